// Whether the process has begun to end, for code that tears windows down
// from a library's static destructors: at process exit the layer's own
// statics may already be gone, while a library unloaded during the run must
// still destroy what it showed. Not included by qnmfcgui.h.
#pragma once

#include "qnmfc.h"

// True once the program's application run is over (AfxWinMain) or exit()
// has started.
AFX_EXT_CLASS BOOL QnGuiExiting();
// Makes QnGuiExiting() true already when the exit handlers registered before
// this call run: a library loaded after the GUI started calls it when it
// first shows a window, so its static destructors see the mark at exit (and
// do not at dlclose, which runs no exit handlers of this layer).
AFX_EXT_CLASS void QnGuiMarkExitFromHere();
