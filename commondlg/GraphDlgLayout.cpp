/*
 * Moves and resizes a control after its parent resizes, taking the new size from the control's
 * current place in the parent's client area.
 */
#include "GraphDlgLayout.h"

#include <algorithm>

namespace qncommondlg {

void StretchToEdges(CWnd& control, CWnd& parent, int cx, int cy, int margin, bool keepHeight)
{
    if (!control.GetSafeHwnd())
        return;
    CRect r;
    control.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    // A control already past the new edge gets zero width rather than a negative one.
    const int width = std::max(0, cx - margin - r.left);
    const int height = keepHeight ? r.Height() : std::max(0, cy - margin - r.top);
    control.MoveWindow(r.left, r.top, width, height, TRUE);
}

} // namespace qncommondlg
