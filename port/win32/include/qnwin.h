// Umbrella header of our Win32 layer: include this, not the topic headers.
#pragma once

#include "qnwin/types.h"
#include "qnwin/lasterror.h"
#include "qnwin/handle.h"
#include "qnwin/sync.h"
#include "qnwin/thread.h"
#include "qnwin/mapping.h"
#include "qnwin/module.h"
#include "qnwin/time.h"
#include "qnwin/files.h"
#include "qnwin/savefile.h"
#include "qnwin/rand.h"
#include "qnwin/guard.h"
#include "qnwin/sysinfo.h"
