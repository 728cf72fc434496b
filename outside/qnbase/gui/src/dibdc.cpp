#include "qnbase/dibdc.h"

#include "qnbase/dibimage.h"

CDibDC::CDibDC() : m_pDib(NULL), m_hOldBitmap(NULL) {}

CDibDC::CDibDC(CDC* pDC, CDib* dib) : m_pDib(NULL), m_hOldBitmap(NULL)
{
    Attach(pDC, dib);
}

CDibDC::~CDibDC()
{
    Detach();
}

BOOL CDibDC::Create(CDC* pDC, int width, int height)
{
    Detach();
    if (!m_ownDib.Create24Bits(width, height, NULL))
        return FALSE;
    if (!Attach(pDC, &m_ownDib))
        return FALSE;
    PatBlt(0, 0, width, height, WHITENESS);
    return TRUE;
}

BOOL CDibDC::Attach(CDC* pDC, CDib* dib)
{
    if (!dib || !dib->m_lpbi)
        return FALSE;
    if (!CreateCompatibleDC(pDC))
        return FALSE;
    if (!m_bitmap.CreateBitmap(dib->m_width, dib->m_height, 1, 32, NULL)) {
        DeleteDC();
        return FALSE;
    }
    m_hOldBitmap = SelectObject(m_bitmap.GetSafeHandle());
    SetDIBitsToDevice(0, 0, DWORD(dib->m_width), DWORD(dib->m_height), 0, 0, 0, UINT(dib->m_height),
                      dib->GetBits(), reinterpret_cast<const BITMAPINFO*>(dib->m_lpbi), DIB_RGB_COLORS);
    m_pDib = dib;
    return TRUE;
}

void CDibDC::Flush()
{
    if (!m_pDib || !m_hDC)
        return;
    CDibImage image(m_pDib);
    const int w = image.Width(), h = image.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, GetPixel(x, y) & 0xFFFFFF);
}

void CDibDC::Detach()
{
    if (!m_hDC)
        return;
    Flush();
    if (m_hOldBitmap)
        SelectObject(m_hOldBitmap);
    m_hOldBitmap = NULL;
    DeleteDC();
    m_bitmap.DeleteObject();
    m_pDib = NULL;
}

BOOL CDibDC::StretchBltTo(CDC* pDC, int x, int y, int width, int height, DWORD rop)
{
    if (!pDC || !m_pDib || !m_hDC)
        return FALSE;
    return pDC->StretchBlt(x, y, width, height, this, 0, 0, m_pDib->m_width, m_pDib->m_height, rop);
}

BOOL CDibDC::StretchBltTo(CDC* pDC, const CRect& rect, DWORD rop)
{
    return StretchBltTo(pDC, rect.left, rect.top, rect.Width(), rect.Height(), rop);
}
