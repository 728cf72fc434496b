// Umbrella header of our image-library layer: include this, not the topic
// headers. Decisions the callers rely on (border mode, rounding, scaling)
// are listed in port/ipl/README.md.
#pragma once

#include "qnipl/types.h"
#include "qnipl/image.h"
#include "qnipl/operations.h"
