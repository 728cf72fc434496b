// Umbrella header of our Win32 layer: include this, not the topic headers.
#pragma once

#include "qnwin/types.h"
#include "qnwin/lasterror.h"
