// Reaching the Qt widgets behind the layer's windows, for tests that drive
// or inspect them directly. GUI thread only.
#pragma once

#include "qnmfcgui.h"

class QWidget;

namespace qntest {

// The Qt widget that shows a control; nullptr when there is none.
QWidget* QtOf(CWnd* ctl);
// The Qt widget that hosts a window (a dialog's window, with its menu bar).
QWidget* HostOf(const CWnd* wnd);

} // namespace qntest
