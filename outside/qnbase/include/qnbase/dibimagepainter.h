// CDibImagePainter: writes text into an image in a chosen colour.
//
// One thread uses one painter; the image must outlive it.
#pragma once

#include "qnbase/dibdc.h"
#include "qnbase/dibimage.h"

class AFX_EXT_CLASS CDibImagePainter {
public:
    explicit CDibImagePainter(CDib* dib);
    explicit CDibImagePainter(CDibImage* image);
    virtual ~CDibImagePainter();

    // Colour of the text (0x00BBGGRR); black at first.
    void SetLineColor(COLORREF colour);
    COLORREF GetLineColor() const { return m_colour; }

    // Text with its top-left corner at (x, y), y = 0 the top row, in the
    // system font on a transparent background. Non-zero on success.
    BOOL DrawTextA(int x, int y, LPCSTR text);
    BOOL DrawTextA(LPCSTR text, int x, int y) { return DrawTextA(x, y, text); }

private:
    CDib* m_pDib;
    COLORREF m_colour;
};
