// The drawing members of CDib, kept out of the Qt-free image core.
#include "qnbase/dib.h"

#include "qnmfcgui.h"

#include <cstdio>

BOOL CDib::Draw(CDC* pDC)
{
    if (!pDC || !m_lpbi)
        return FALSE;
    return pDC->SetDIBitsToDevice(0, 0, DWORD(m_width), DWORD(m_height), 0, 0, 0, UINT(m_height), GetBits(),
                                  reinterpret_cast<const BITMAPINFO*>(m_lpbi), DIB_RGB_COLORS) != 0;
}

// Stretching picks the nearest source pixel (COLORONCOLOR): frames keep their
// exact colours, and the DC's own mode is restored afterwards.
BOOL CDib::Draw(CDC* pDC, CRect& rect)
{
    if (!pDC || !m_lpbi)
        return FALSE;
    const int oldMode = pDC->SetStretchBltMode(COLORONCOLOR);
    const int lines = pDC->StretchDIBits(rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, m_width,
                                         m_height, GetBits(), reinterpret_cast<const BITMAPINFO*>(m_lpbi),
                                         DIB_RGB_COLORS, SRCCOPY);
    if (oldMode)
        pDC->SetStretchBltMode(oldMode);
    return lines != 0;
}

BOOL CDib::PasteFromClipboard(CWnd* pWnd)
{
    static const char kWho[] = "CDib::PasteFromClipboard()";
    if (!OpenClipboard(pWnd ? pWnd->GetSafeHwnd() : NULL)) {
        std::fprintf(stderr, "%s -> the clipboard is open elsewhere\n", kWho);
        return FALSE;
    }
    BOOL ok = FALSE;
    HANDLE block = GetClipboardData(CF_DIB);
    if (!block) {
        std::fprintf(stderr, "%s -> no image on the clipboard\n", kWho);
    } else {
        // The block stays the clipboard's; it is only read here.
        const void* dib = GlobalLock(block);
        ok = ReadPackedDib(dib, dib ? GlobalSize(block) : 0, kWho);
        if (dib)
            GlobalUnlock(block);
    }
    CloseClipboard();
    return ok;
}
