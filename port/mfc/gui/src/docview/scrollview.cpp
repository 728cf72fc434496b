// CScrollView: a scroll position applied as the DC's viewport origin, with
// Qt scroll bars over the view's right and bottom edges.
#include "qnmfcgui/docview.h"
#include "qnmfcgui/print.h"
#include "qnmfcgui/winapi.h"

#include "../guibridge.h"
#include "../wndtable.h"

#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace qn::gui {

// The two bars of a scroll view, children of its widget. A value the user
// sets reaches the view as WM_HSCROLL/WM_VSCROLL; values the view sets are
// not reported back.
class ViewScrollBars {
public:
    // When the view has no widget, no bars are made and every later call on this object does
    // nothing.
    explicit ViewScrollBars(HWND view) : view_(view)
    {
        auto s = WndTable::Find(view);
        if (!s || !s->widget)
            return;
        h_ = Make(s->widget, Qt::Horizontal, WM_HSCROLL);
        v_ = Make(s->widget, Qt::Vertical, WM_VSCROLL);
    }
    ~ViewScrollBars()
    {
        // A QPointer reads null once Qt has deleted a bar along with its parent widget, and
        // deleting null does nothing.
        delete h_.data();
        delete v_.data();
    }
    ViewScrollBars(const ViewScrollBars&) = delete;
    ViewScrollBars& operator=(const ViewScrollBars&) = delete;

    // Bar thickness in pixels, which is also the strip cut from the client area.
    static int Thickness() { return 16; }
    bool Shown(bool vertical) const
    {
        const QScrollBar* b = vertical ? v_.data() : h_.data();
        return b && !b->isHidden();
    }
    // Lays out and sets one bar; maximum <= 0 hides it.
    void Set(bool vertical, bool show, const QRect& geometry, int maximum, int page, int line, int value)
    {
        QScrollBar* b = vertical ? v_.data() : h_.data();
        if (!b)
            return;
        // setting_ stops valueChanged from sending the view a scroll message for a value the view
        // set itself.
        setting_ = true;
        b->setVisible(show);
        if (show) {
            b->setGeometry(geometry);
            // The range is never negative, and the page and line steps are at least 1.
            b->setRange(0, std::max(0, maximum));
            b->setPageStep(std::max(1, page));
            b->setSingleStep(std::max(1, line));
            b->setValue(value);
        }
        setting_ = false;
    }

private:
    QPointer<QScrollBar> Make(QWidget* parent, Qt::Orientation o, UINT message)
    {
        auto* b = new QScrollBar(o, parent);
        b->hide();
        // The bar's new value goes in the high word of wParam with SB_THUMBPOSITION in the low
        // word, as a thumb drag would send it.
        QObject::connect(b, &QScrollBar::valueChanged, b, [this, message](int value) {
            if (!setting_)
                ::SendMessage(view_, message, MAKEWPARAM(SB_THUMBPOSITION, value), 0);
        });
        return b;
    }

    HWND view_;
    QPointer<QScrollBar> h_, v_;
    bool setting_ = false;
};

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
ON_WM_DESTROY()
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
    UpdateBars();
}

// Gives the client area minus the strip of each visible bar, never with negative width or height;
// with no window the rectangle stays empty.
void CScrollView::GetScrollClient(LPRECT lpRect) const
{
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    if (m_pBars && m_pBars->Shown(true))
        client.right = std::max(client.left, client.right - qn::gui::ViewScrollBars::Thickness());
    if (m_pBars && m_pBars->Shown(false))
        client.bottom = std::max(client.top, client.bottom - qn::gui::ViewScrollBars::Thickness());
    *lpRect = client;
}

void CScrollView::UpdateBars()
{
    // Bars are touched only on the GUI thread and with a live window, and are created on first
    // use.
    if (!GetSafeHwnd() || !qn::gui::IsGuiThread())
        return;
    if (!m_pBars)
        m_pBars = new qn::gui::ViewScrollBars(m_hWnd);
    CRect full;
    GetClientRect(&full);
    const int t = qn::gui::ViewScrollBars::Thickness();
    // A bar needs the other when its own strip makes the rest too small.
    bool h = m_totalLog.cx > full.Width(), v = m_totalLog.cy > full.Height();
    // Example: client 300x200, total 290x250. The vertical bar is needed (250 > 200), which leaves
    // 284 wide, less than 290, so the horizontal bar is needed too. The visible area is then
    // 284x184, giving maxima of 6 and 66 with pages of 284 and 184.
    v = v || (h && m_totalLog.cy > full.Height() - t);
    h = h || (v && m_totalLog.cx > full.Width() - t);
    const int cx = full.Width() - (v ? t : 0), cy = full.Height() - (h ? t : 0);
    const CPoint pos = GetScrollPosition();
    m_pBars->Set(false, h, QRect(0, full.Height() - t, std::max(0, cx), t), m_totalLog.cx - cx, cx, m_lineDev.cx,
                 pos.x);
    m_pBars->Set(true, v, QRect(full.Width() - t, 0, t, std::max(0, cy)), m_totalLog.cy - cy, cy, m_lineDev.cy,
                 pos.y);
}

void CScrollView::OnDestroy()
{
    // The bars are deleted while the view's widget still exists.
    delete m_pBars;
    m_pBars = nullptr;
    CView::OnDestroy();
}

// Clamps pt to 0 through total minus visible size: a total of 1000 with 300 visible allows 0..700,
// so 900 becomes 700. An unchanged position does not repaint; a changed one repaints the whole
// view because the drawing origin moves.
void CScrollView::ScrollToPosition(POINT pt)
{
    CRect client;
    GetScrollClient(&client);
    const LONG maxX = std::max<LONG>(0, m_totalLog.cx - client.Width());
    const LONG maxY = std::max<LONG>(0, m_totalLog.cy - client.Height());
    const CPoint next(std::clamp<LONG>(pt.x, 0, maxX), std::clamp<LONG>(pt.y, 0, maxY));
    if (next == GetScrollPosition())
        return;
    StoreScrollPosition(next);
    if (GetSafeHwnd())
        Invalidate(TRUE);
    UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    CView::OnPrepareDC(pDC, pInfo);
    // Printing draws the whole document from its own origin.
    if (!pInfo) {
        const CPoint pos = GetScrollPosition();
        // A negative origin puts logical point pos at the client area's top-left corner.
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
    // SB_BOTTOM asks for the full total; ScrollToPosition later cuts it back to the last position
    // that fits.
    case SB_BOTTOM: return total;
    default: return pos;
    }
}

} // namespace

BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    // The code holds the horizontal action in its low byte and the vertical action in the next
    // byte; 0xFF leaves that axis where it is. OnVScroll(SB_LINEDOWN) packs 0x01FF, which moves
    // only y, down one line.
    const UINT h = nScrollCode & 0xFF, v = (nScrollCode >> 8) & 0xFF;
    const CPoint pos = GetScrollPosition();
    const LONG x = h == 0xFF ? pos.x : Step(h, nPos, pos.x, m_lineDev.cx, m_pageDev.cx, m_totalLog.cx);
    const LONG y = v == 0xFF ? pos.y : Step(v, nPos, pos.y, m_lineDev.cy, m_pageDev.cy, m_totalLog.cy);
    return OnScrollBy(CSize(x - pos.x, y - pos.y), bDoScroll);
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const CPoint before = GetScrollPosition();
    // Without bDoScroll nothing moves; the result only tells whether a move was asked for, before
    // any clamping.
    if (!bDoScroll)
        return sizeScroll.cx != 0 || sizeScroll.cy != 0;
    ScrollToPosition(CPoint(before.x + sizeScroll.cx, before.y + sizeScroll.cy));
    // TRUE only when the clamped position actually changed.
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
    // Bars are laid out first so the clamp uses the client area left beside them. The last call
    // updates the bars in case the clamp did not move the position.
    UpdateBars();
    ScrollToPosition(GetScrollPosition());
    UpdateBars();
}

CPoint CScrollView::GetScrollPosition() const
{
    // x sits in the low 32 bits and y in the high 32 bits of one atomic word, so a reader always
    // gets both halves from the same store.
    const std::uint64_t v = m_pos.load(std::memory_order_relaxed);
    return CPoint(static_cast<LONG>(static_cast<std::uint32_t>(v)),
                  static_cast<LONG>(static_cast<std::uint32_t>(v >> 32)));
}

void CScrollView::StoreScrollPosition(CPoint pt)
{
    m_pos.store(static_cast<std::uint32_t>(pt.x) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pt.y)) << 32),
                std::memory_order_relaxed);
}
