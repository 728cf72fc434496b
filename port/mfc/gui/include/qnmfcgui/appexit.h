// QnAtApplicationExit: work for the end of the application while the GUI
// still runs, for windows that outlive any owner object (a library's own
// dialogs, made on first use and shared by the whole module). Static
// destruction is too late for them: it runs after the application object
// and Qt's application are gone.
#pragma once

#include "qnmfc/afxdefs.h"

#include <functional>

// Adds fn to the hooks AfxWinMain runs on the GUI thread when the
// application ends (after Run, or after a failed InitInstance), before the
// main window is destroyed; the last added runs first. Any thread.
AFX_EXT_CLASS void QnAtApplicationExit(std::function<void()> fn);
// Runs the hooks added so far and forgets them. GUI thread only; programs
// that drive the GUI without AfxWinMain (tests) call it themselves. A hook
// that adds another hook has it run in the same call.
AFX_EXT_CLASS void QnRunApplicationExitHooks();
