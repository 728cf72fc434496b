// CSplitterWnd (static): grid layout, bar dragging, pane cycling.
#include "qnmfcgui/splitter.h"

#include "qnmfcgui/winapi.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

// Accepts 1 to 16 rows and columns and resets every row and column to default info. The splitter
// first covers the parent's client area. Panes are added afterwards with CreateView.
BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16)
        return FALSE;
    m_nRows = nRows;
    m_nCols = nCols;
    m_rows.assign(static_cast<size_t>(nRows), Info{});
    m_cols.assign(static_cast<size_t>(nCols), Info{});
    CRect rect;
    pParentWnd->GetClientRect(&rect);
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Fails if the cell is out of range or already has a pane. sizeInit sets the ideal width of the
// whole column and the ideal height of the whole row, so a later view in the same column overrides
// the earlier width.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !pViewClass || GetPane(row, col))
        return FALSE;
    m_cols[static_cast<size_t>(col)].ideal = sizeInit.cx;
    m_rows[static_cast<size_t>(row)].ideal = sizeInit.cy;
    // The created object must be a CWnd; anything else is deleted and the call fails.
    CObject* obj = pViewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(obj);
    if (!wnd) {
        delete obj;
        return FALSE;
    }
    const CRect rect(0, 0, std::max<LONG>(1, sizeInit.cx), std::max<LONG>(1, sizeInit.cy));
    // The child id comes from IdFromRowCol, which is how GetPane finds this pane again.
    if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this,
                     static_cast<UINT>(IdFromRowCol(row, col)), pContext))
        return FALSE;
    // Places every pane, replacing the initial rectangle given above.
    RecalcLayout();
    return TRUE;
}

// Returns null when no child has that cell's id.
CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    return GetDlgItem(IdFromRowCol(row, col));
}

// Negative values clamp to 0. Layout is not redone here, so the change shows at the next
// RecalcLayout.
void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (col < 0 || col >= m_nCols)
        return;
    m_cols[static_cast<size_t>(col)].ideal = std::max(0, cxIdeal);
    m_cols[static_cast<size_t>(col)].min = std::max(0, cxMin);
}

// `cur` is the size assigned by the last RecalcLayout, not the ideal.
void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    cxCur = cxMin = 0;
    if (col < 0 || col >= m_nCols)
        return;
    cxCur = m_cols[static_cast<size_t>(col)].cur;
    cxMin = m_cols[static_cast<size_t>(col)].min;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    if (row < 0 || row >= m_nRows)
        return;
    m_rows[static_cast<size_t>(row)].ideal = std::max(0, cyIdeal);
    m_rows[static_cast<size_t>(row)].min = std::max(0, cyMin);
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    cyCur = cyMin = 0;
    if (row < 0 || row >= m_nRows)
        return;
    cyCur = m_rows[static_cast<size_t>(row)].cur;
    cyMin = m_rows[static_cast<size_t>(row)].min;
}

namespace {

// Sizes along one axis: each item its ideal (at least its minimum) while
// room lasts, the last one the rest.
void Distribute(std::vector<CSplitterWnd::Info>& items, int total, int bar)
{
    // Example: total 300, bar 4, three items with ideal 100. Then left = 292; the first two get
    // 100 each and the last gets the remaining 92. Once room runs out, later items get 0. The last
    // item's ideal is never used.
    int left = total - bar * static_cast<int>(items.size() - 1);
    for (size_t i = 0; i < items.size(); ++i) {
        int want = i + 1 == items.size() ? left : std::max(items[i].ideal, items[i].min);
        // Using max(0, left) keeps the upper bound at or above 0 when the bars alone exceed the
        // total.
        items[i].cur = std::clamp(want, 0, std::max(0, left));
        left -= items[i].cur;
    }
}

} // namespace

void CSplitterWnd::RecalcLayout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    Distribute(m_cols, client.Width(), kBarSize);
    Distribute(m_rows, client.Height(), kBarSize);
    // Panes are placed row-major, each step advancing by the pane size plus one bar.
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        int x = 0;
        const int h = m_rows[static_cast<size_t>(r)].cur;
        for (int c = 0; c < m_nCols; ++c) {
            const int w = m_cols[static_cast<size_t>(c)].cur;
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(x, y, w, h);
            x += w + kBarSize;
        }
        y += h + kBarSize;
    }
    // Invalidates so the bars between panes are repainted.
    Invalidate();
}

void CSplitterWnd::ActivateNext(BOOL bPrev)
{
    CFrameWnd* frame = nullptr;
    // Walks up to the nearest frame ancestor, which holds the active view.
    for (CWnd* w = GetParent(); w && !frame; w = w->GetParent())
        frame = dynamic_cast<CFrameWnd*>(w);
    if (!frame)
        return;
    std::vector<CView*> views;
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (auto* v = dynamic_cast<CView*>(GetPane(r, c)))
                views.push_back(v);
    if (views.empty())
        return;
    const auto it = std::find(views.begin(), views.end(), frame->GetActiveView());
    const int n = static_cast<int>(views.size());
    // Views cycle in row-major order. Example: 3 views with the active one at index 2; next gives
    // 0 and previous gives 1. If the active view is not a pane, next starts from n-1 (landing on
    // 0) and previous starts from 0 (landing on n-1).
    int i = it == views.end() ? (bPrev ? 0 : n - 1) : static_cast<int>(it - views.begin());
    i = (i + (bPrev ? n - 1 : 1)) % n;
    frame->SetActiveView(views[static_cast<size_t>(i)]);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Fills the whole client area, so whatever the panes leave uncovered, the bars, shows button
    // face.
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point)
{
    // Which bar the point is on, if any.
    int x = 0;
    // A bar follows every column except the last. Example: column widths 100 and 200 put bar 0 at
    // x in [100, 100 + kBarSize). A point on both a column bar and a row bar starts a drag of
    // both.
    for (int c = 0; c + 1 < m_nCols; ++c) {
        x += m_cols[static_cast<size_t>(c)].cur;
        if (point.x >= x && point.x < x + kBarSize)
            m_dragCol = c;
        x += kBarSize;
    }
    int y = 0;
    for (int r = 0; r + 1 < m_nRows; ++r) {
        y += m_rows[static_cast<size_t>(r)].cur;
        if (point.y >= y && point.y < y + kBarSize)
            m_dragRow = r;
        y += kBarSize;
    }
    if (m_dragCol >= 0 || m_dragRow >= 0)
        SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_dragCol >= 0) {
        int start = 0;
        for (int c = 0; c < m_dragCol; ++c)
            start += m_cols[static_cast<size_t>(c)].cur + kBarSize;
        auto& info = m_cols[static_cast<size_t>(m_dragCol)];
        // The new ideal is the pointer's offset from the column's start, never below its minimum.
        // RecalcLayout then clamps it to the room available.
        info.ideal = std::max(info.min, static_cast<int>(point.x) - start);
        RecalcLayout();
    }
    if (m_dragRow >= 0) {
        int start = 0;
        for (int r = 0; r < m_dragRow; ++r)
            start += m_rows[static_cast<size_t>(r)].cur + kBarSize;
        auto& info = m_rows[static_cast<size_t>(m_dragRow)];
        info.ideal = std::max(info.min, static_cast<int>(point.y) - start);
        RecalcLayout();
    }
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint)
{
    if (m_dragCol >= 0 || m_dragRow >= 0)
        ::ReleaseCapture();
    // Capture is released only when a drag was in progress, and both drag indices reset to -1.
    m_dragCol = m_dragRow = -1;
}
