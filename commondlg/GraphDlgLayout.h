// The resize rule the graph dialogs share.
#pragma once

#include "qnmfcgui.h"

namespace qncommondlg {

// Keeps the control's top-left corner in its parent and makes it end
// `margin` pixels short of the parent's new right (cx) and, unless
// keepHeight, bottom (cy) edges. Nothing for a control without a window.
void StretchToEdges(CWnd& control, CWnd& parent, int cx, int cy, int margin, bool keepHeight);

} // namespace qncommondlg
