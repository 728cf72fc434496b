/*
 * Lays out up to two child panes side by side in a single row. Column 0 gets its ideal width,
 * raised to the minimum and clipped to the client width less the gap; column 1 fills everything to
 * the right of the gap. RecalcLayout runs after every pane creation, every column change and every
 * resize.
 */
#include "QnCadSplitter.h"

namespace {
// Width in pixels of the gap between the two columns.
constexpr int kSplitterBar = 6;
}

BEGIN_MESSAGE_MAP(CQnCadSplitter, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CQnCadSplitter::CreateStatic(CWnd* pParent, UINT nID)
{
    CRect rect;
    pParent->GetClientRect(&rect);
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, pParent, nID);
}

BOOL CQnCadSplitter::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit,
                                CCreateContext* pContext)
{
    // Only row 0 exists, with columns 0 and 1.
    if (row != 0 || col < 0 || col > 1 || !pViewClass)
        return FALSE;
    CObject* obj = pViewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(obj);
    if (!wnd) {
        delete obj;
        return FALSE;
    }
    CCreateContext context;
    if (pContext)
        context = *pContext;
    // The caller's context is copied, so it is left unchanged, and the view class for this pane is
    // set in the copy.
    context.m_pNewViewClass = pViewClass;
    const CRect rect(0, 0, sizeInit.cx, sizeInit.cy);
    // A view that fails creation deletes itself.
    if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this, AFX_IDW_PANE_FIRST + col,
                     &context))
        return FALSE;
    RecalcLayout();
    return TRUE;
}

void CQnCadSplitter::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    // Only column 0 has settings; column 1 always takes whatever width remains.
    if (col != 0)
        return;
    m_cxIdeal = cxIdeal;
    m_cxMin = cxMin;
    RecalcLayout();
}

CWnd* CQnCadSplitter::GetPane(int row, int col) const
{
    if (row != 0 || col < 0 || col > 1)
        return nullptr;
    return GetDlgItem(AFX_IDW_PANE_FIRST + col);
}

int CQnCadSplitter::ColumnWidth() const
{
    return m_cxLaid;
}

void CQnCadSplitter::RecalcLayout()
{
    // Before the window exists, for example when SetColumnInfo runs early, layout is skipped.
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // With an ideal of 150 and a minimum of 50, a 400-wide client gives 150 and a 100-wide client
    // gives 94. A client narrower than 6 pixels gives 0.
    int left = m_cxIdeal < m_cxMin ? m_cxMin : m_cxIdeal;
    if (left > client.Width() - kSplitterBar)
        left = client.Width() - kSplitterBar;
    if (left < 0)
        left = 0;
    m_cxLaid = left;
    if (CWnd* pane = GetPane(0, 0))
        pane->MoveWindow(0, 0, left, client.Height());
    if (CWnd* pane = GetPane(0, 1)) {
        const int x = left + kSplitterBar;
        // Column 1 starts after the gap, and its width floors at 0 when the client is too narrow.
        pane->MoveWindow(x, 0, client.Width() > x ? client.Width() - x : 0, client.Height());
    }
}

void CQnCadSplitter::OnSize(UINT, int, int)
{
    RecalcLayout();
}
