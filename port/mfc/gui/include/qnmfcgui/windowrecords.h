// For tests: the records the layer keeps per window (live windows,
// subclassed windows, controls, window icons), summed. Steady over cycles
// that create and destroy the same windows.
#pragma once

#include "qnmfc.h"

#include <cstddef>

AFX_EXT_CLASS std::size_t QnWindowRecordCount();
// Qt widgets alive, those of destroyed windows until their deferred delete
// has run included.
AFX_EXT_CLASS std::size_t QnLiveWidgetCount();
