/*
 * Layout and outline drawing shared by the display nodes: a 109-pixel square view, 10-pixel pin
 * squares and resize handle at its corners, and an outline drawn 10 pixels in from the left and
 * right so the pins sit outside it.
 */
#include "QnCadDisplayFrame.h"

CRect QnCadDisplayViewRect() {
    return CRect(0, 0, 109, 109);
}

CRect QnCadDisplayHandleRect(const CRect& view) {
    return CRect(view.right - 10, view.bottom - 10, view.right, view.bottom);
}

CRect QnCadDisplayInputRect(const CRect& view, int pin) {
    // Pins stack down the left edge; for view (0, 0, 109, 109), pin 1 is (0, 12, 10, 22).
    return CRect(view.left, view.top + 12 * pin, view.left + 10, view.top + 12 * pin + 10);
}

CRect QnCadDisplayOutputRect(const CRect& view) {
    return CRect(view.right - 10, view.top, view.right, view.top + 10);
}

void QnCadDrawDisplayFrame(CDC* pDC, const CRect& view, const CRect& handle, const char* label) {
    const int left = view.left + 10;
    const int right = view.right - 10;
    pDC->MoveTo(left, view.top);
    pDC->LineTo(right, view.top);
    pDC->LineTo(right, view.bottom);
    pDC->LineTo(left, view.bottom);
    pDC->LineTo(left, view.top);

    // The label strip is 20 pixels tall and one pixel clear of the outline on each side.
    CRect labelRect(view.left + 11, view.top, view.right - 11, view.top + 20);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(label, &labelRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SetBkMode(oldMode);

    // A diagonal and then the bottom edge of the handle square form a triangular resize mark.
    pDC->MoveTo(handle.left, handle.top);
    pDC->LineTo(handle.right, handle.bottom);
    pDC->LineTo(handle.left, handle.bottom);
}

// With side 11 on (0, 0, 109, 109) this gives (11, 1, 98, 108), just inside the outline at x 10
// and 99.
CRect QnCadDisplayPictureRect(const CRect& view, int side) {
    return CRect(view.left + side, view.top + 1, view.right - side, view.bottom - 1);
}
