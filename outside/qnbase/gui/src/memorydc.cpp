/*
 * Double-buffers drawing: the constructor copies the target's area into a compatible bitmap,
 * callers draw on this DC in the target's coordinates, and the destructor copies the result back.
 */
#include "qnbase/memorydc.h"

CMemoryDC::CMemoryDC(CDC* pDC, const CRect* pRect) : m_pDC(pDC), m_hOldBitmap(NULL), m_bMemDC(FALSE)
{
    if (!pDC)
        return;
    if (pRect)
        m_rect = *pRect;
    else
        pDC->GetClipBox(&m_rect);
    m_rect.NormalizeRect();
    if (!m_rect.IsRectEmpty() && CreateCompatibleDC(pDC) &&
        m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height())) {
        m_hOldBitmap = SelectObject(m_bitmap.GetSafeHandle());
        // Shifting the origin makes the bitmap's top-left stand for m_rect's top-left.
        SetWindowOrg(m_rect.left, m_rect.top);
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), pDC, m_rect.left, m_rect.top, SRCCOPY);
        m_bMemDC = TRUE;
        return;
    }
    if (m_hDC)
        DeleteDC();
    // No off-screen bitmap: draw straight into the target.
    m_hDC = pDC->m_hDC;
    m_hAttribDC = pDC->m_hAttribDC;
}

CMemoryDC::~CMemoryDC()
{
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                      SRCCOPY);
        SelectObject(m_hOldBitmap);
        DeleteDC();
    } else {
        // The handles borrowed from the target are cleared so the base destructor does not delete
        // the target's DC.
        m_hDC = m_hAttribDC = NULL;
    }
}
