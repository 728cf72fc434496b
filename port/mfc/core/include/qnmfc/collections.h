// Collection templates and the fixed-type collections.
#pragma once

#include "qnmfc/array.h"
#include "qnmfc/list.h"
#include "qnmfc/templ.h"
#include "qnmfc/typedcoll.h"
