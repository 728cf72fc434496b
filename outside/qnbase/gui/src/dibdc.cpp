/*
 * Lets GDI drawing land in a CDib. Attach copies the image's pixels into a 32-bit bitmap selected
 * into a memory DC, and the DC records the bounds of whatever is drawn. Flush copies that
 * rectangle back into the image. Detach runs from the destructor and from Create, and it flushes
 * before releasing the DC and bitmap, so drawing reaches the image when the object goes away.
 */
#include "qnbase/dibdc.h"

#include "qnbase/dibimage.h"

#include <cstring>
#include <memory>
#include <vector>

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
    // Detach comes first, so a previously attached image gets its pending drawing before the DC
    // and m_ownDib are reused.
    Detach();
    if (!m_ownDib.Create24Bits(width, height, NULL))
        return FALSE;
    if (!Attach(pDC, &m_ownDib))
        return FALSE;
    // Bounds collection is already on by this point, so the white fill counts as drawing and
    // reaches m_ownDib on the next Flush.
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
    // From here on the DC gathers the rectangle its drawing touches: only
    // that goes back into the image.
    SetBoundsRect(NULL, DCB_ENABLE | DCB_RESET);
    return TRUE;
}

void CDibDC::Flush()
{
    if (!m_pDib || !m_hDC)
        return;
    CRect r;
    // Nothing drawn means nothing to copy. DCB_RESET clears the bounds so each Flush copies only
    // drawing done since the previous one.
    if ((GetBoundsRect(&r, DCB_RESET) & DCB_SET) != DCB_SET)
        return;
    LPtoDP(&r);
    const int w = m_pDib->m_width, h = m_pDib->m_height;
    r.IntersectRect(&r, CRect(0, 0, w, h));
    if (r.IsRectEmpty())
        return;
    const BITMAPINFOHEADER* bi = m_pDib->m_lpbi;
    const LONG rows = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
    if (bi->biBitCount == 24 && bi->biCompression == BI_RGB && bi->biWidth == w && rows == h) {
        // The bitmap's rows come out in the image's own layout; scan lines
        // count in the image's stored order.
        const bool bottomUp = bi->biHeight > 0;
        // For a bottom-up image of height 100, rect rows 10 to 29 are stored rows 70 to 89, so
        // first is 70 and count is 20.
        const int first = bottomUp ? h - r.bottom : r.top;
        const int count = r.Height();
        // Rows are padded to 4 bytes: width 10 gives 30 bytes, rounded up to 32.
        const std::size_t stride = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
        BYTE* bits = reinterpret_cast<BYTE*>(m_pDib->GetBits()) + static_cast<std::size_t>(first) * stride;
        BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(m_pDib->m_lpbi);
        if (r.left == 0 && r.right == w) {
            if (::GetDIBits(m_hDC, static_cast<HBITMAP>(m_bitmap.GetSafeHandle()), UINT(first), UINT(count), bits,
                            info, DIB_RGB_COLORS) == count)
                return;
        } else {
            // Not cleared first: GetDIBits writes every row, and only the
            // rectangle's bytes are copied on (clearing a band as large as
            // the frame cost RCSum a tenth of its time).
            const std::unique_ptr<BYTE[]> band(new BYTE[static_cast<std::size_t>(count) * stride]);
            if (::GetDIBits(m_hDC, static_cast<HBITMAP>(m_bitmap.GetSafeHandle()), UINT(first), UINT(count),
                            band.get(), info, DIB_RGB_COLORS) == count) {
                const std::size_t from = static_cast<std::size_t>(r.left) * 3, n = static_cast<std::size_t>(r.Width()) * 3;
                for (int k = 0; k < count; ++k)
                    std::memcpy(bits + k * stride + from, band.get() + k * stride + from, n);
                return;
            }
        }
    }
    // Other layouts, or a failed GetDIBits, copy each pixel of the rectangle through CDibImage
    // instead, and the mask drops GetPixel's top byte.
    CDibImage image(m_pDib);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            image.SetPixel(x, y, GetPixel(x, y) & 0xFFFFFF);
}

void CDibDC::Detach()
{
    if (!m_hDC)
        return;
    // Flush reads from the bitmap, so it must run while the bitmap is still selected and the DC
    // still exists.
    Flush();
    if (m_hOldBitmap)
        SelectObject(m_hOldBitmap);
    m_hOldBitmap = NULL;
    DeleteDC();
    // The bitmap is deleted only after the old bitmap is restored, since a bitmap selected into a
    // DC cannot be deleted.
    m_bitmap.DeleteObject();
    m_pDib = NULL;
}

BOOL CDibDC::StretchBltTo(CDC* pDC, int x, int y, int width, int height, DWORD rop)
{
    if (!pDC || !m_pDib || !m_hDC)
        return FALSE;
    // Copies the whole bitmap, including drawing not yet flushed to the image.
    return pDC->StretchBlt(x, y, width, height, this, 0, 0, m_pDib->m_width, m_pDib->m_height, rop);
}

BOOL CDibDC::StretchBltTo(CDC* pDC, const CRect& rect, DWORD rop)
{
    return StretchBltTo(pDC, rect.left, rect.top, rect.Width(), rect.Height(), rop);
}
