// Diagnostics of the layer itself, for tests and tools; not part of the
// Win32 surface and not included by qnwin.h.
#pragma once

#include "qnwin/types.h"

// Number of blocked waits currently queued on the object of the handle, or -1
// for an invalid handle. The value may change as soon as it is returned.
LONG QnWaiterCount(HANDLE object);
