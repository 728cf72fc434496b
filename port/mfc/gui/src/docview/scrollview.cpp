// CScrollView: a scroll position applied as the DC's viewport origin.
#include "qnmfcgui/docview.h"
#include "qnmfcgui/print.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

CScrollView::CScrollView() = default;

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    if (nMapMode != MM_TEXT)
        return;
    m_nMapMode = nMapMode;
    m_totalLog = CSize(std::max<LONG>(0, sizeTotal.cx), std::max<LONG>(0, sizeTotal.cy));
    m_pageDev = sizePage;
    m_lineDev = sizeLine;
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalLog.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalLog.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    ScrollToPosition(GetScrollPosition());
}

void CScrollView::ScrollToPosition(POINT pt)
{
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    const LONG maxX = std::max<LONG>(0, m_totalLog.cx - client.Width());
    const LONG maxY = std::max<LONG>(0, m_totalLog.cy - client.Height());
    const CPoint next(std::clamp<LONG>(pt.x, 0, maxX), std::clamp<LONG>(pt.y, 0, maxY));
    if (next == GetScrollPosition())
        return;
    StoreScrollPosition(next);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    CView::OnPrepareDC(pDC, pInfo);
    // Printing draws the whole document from its own origin.
    if (!pInfo) {
        const CPoint pos = GetScrollPosition();
        pDC->SetViewportOrg(-pos.x, -pos.y);
    }
}

namespace {

// The new position along one axis for a scroll-bar code, or `pos` when the
// code does not move.
LONG Step(UINT code, UINT thumb, LONG pos, LONG line, LONG page, LONG total)
{
    switch (code) {
    case SB_LINEUP: return pos - line;
    case SB_LINEDOWN: return pos + line;
    case SB_PAGEUP: return pos - page;
    case SB_PAGEDOWN: return pos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return static_cast<LONG>(thumb);
    case SB_TOP: return 0;
    case SB_BOTTOM: return total;
    default: return pos;
    }
}

} // namespace

BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    const UINT h = nScrollCode & 0xFF, v = (nScrollCode >> 8) & 0xFF;
    const CPoint pos = GetScrollPosition();
    const LONG x = h == 0xFF ? pos.x : Step(h, nPos, pos.x, m_lineDev.cx, m_pageDev.cx, m_totalLog.cx);
    const LONG y = v == 0xFF ? pos.y : Step(v, nPos, pos.y, m_lineDev.cy, m_pageDev.cy, m_totalLog.cy);
    return OnScrollBy(CSize(x - pos.x, y - pos.y), bDoScroll);
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const CPoint before = GetScrollPosition();
    if (!bDoScroll)
        return sizeScroll.cx != 0 || sizeScroll.cy != 0;
    ScrollToPosition(CPoint(before.x + sizeScroll.cx, before.y + sizeScroll.cy));
    return GetScrollPosition() != before;
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CWnd*) { OnScroll(0xFF00u | nSBCode, nPos); }
void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CWnd*) { OnScroll((nSBCode << 8) | 0xFFu, nPos); }

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // One notch (120) moves three lines, as the desktop's default.
    const LONG lines = -zDelta * 3 / 120;
    return OnScrollBy(CSize(0, lines * std::max<LONG>(1, m_lineDev.cy)));
}

void CScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    ScrollToPosition(GetScrollPosition());
}

CPoint CScrollView::GetScrollPosition() const
{
    const std::uint64_t v = m_pos.load(std::memory_order_relaxed);
    return CPoint(static_cast<LONG>(static_cast<std::uint32_t>(v)),
                  static_cast<LONG>(static_cast<std::uint32_t>(v >> 32)));
}

void CScrollView::StoreScrollPosition(CPoint pt)
{
    m_pos.store(static_cast<std::uint32_t>(pt.x) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pt.y)) << 32),
                std::memory_order_relaxed);
}
