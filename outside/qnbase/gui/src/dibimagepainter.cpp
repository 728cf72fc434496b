/*
 * Draws text into a CDib through a temporary CDibDC, in the colour set by SetLineColor.
 */
#include "qnbase/dibimagepainter.h"

#include <cstring>

CDibImagePainter::CDibImagePainter(CDib* dib) : m_pDib(dib), m_colour(0) {}

CDibImagePainter::CDibImagePainter(CDibImage* image) : m_pDib(image ? image->GetDib() : NULL), m_colour(0) {}

CDibImagePainter::~CDibImagePainter() = default;

void CDibImagePainter::SetLineColor(COLORREF colour)
{
    m_colour = colour & 0xFFFFFF;
}

BOOL CDibImagePainter::DrawTextA(int x, int y, LPCSTR text)
{
    if (!m_pDib || !text)
        return FALSE;
    // NULL makes the DC screen-compatible, and the text reaches the image when dc's destructor
    // flushes it.
    CDibDC dc(NULL, m_pDib);
    if (!dc.GetSafeHdc())
        return FALSE;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_colour);
    return dc.TextOut(x, y, text, int(std::strlen(text)));
}
