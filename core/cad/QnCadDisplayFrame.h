// What the four display nodes share: their fixed layout, the frame they
// draw around their picture, and the picture rectangle inside it.
#pragma once

#include "qnmfcgui.h"

// The size of a new display node: (0, 0, 109, 109).
CRect QnCadDisplayViewRect();
// The resize handle of a display node whose view rectangle is view.
CRect QnCadDisplayHandleRect(const CRect& view);
// Input pin pin's square (pins 12 pixels apart down the left edge).
CRect QnCadDisplayInputRect(const CRect& view, int pin);
// The output pin's square at the top right.
CRect QnCadDisplayOutputRect(const CRect& view);
// Outline, centred label and resize mark; the pins are the caller's.
void QnCadDrawDisplayFrame(CDC* pDC, const CRect& view, const CRect& handle, const char* label);
// The picture area in canvas coordinates: view inset by side pixels left and
// right and by one pixel at top and bottom.
CRect QnCadDisplayPictureRect(const CRect& view, int side);
