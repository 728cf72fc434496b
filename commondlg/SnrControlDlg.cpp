/*
 * Resizable output dialog with two framing statics. A read-only multiline edit, created as a child
 * of the lower static, serves as a scrolling console. OnSize stretches both statics with the
 * window and then refits the console to the lower static's client area.
 */
#include "SnrControlDlg.h"
#include "GraphDlgLayout.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CSnrControlDlg, CQnCommonDlg)
ON_WM_SIZE()
END_MESSAGE_MAP()

CSnrControlDlg::CSnrControlDlg(CWnd* pParent) : CQnCommonDlg(IDD_SNR_CONTROL, pParent) {}

void CSnrControlDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SNR_UPPER, m_upper);
    DDX_Control(pDX, IDC_SNR_LOWER, m_lower);
}

BOOL CSnrControlDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    CRect rect;
    m_lower.GetClientRect(&rect);
    m_console.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, rect, &m_lower,
                     IDC_SNR_CONSOLE);
    return TRUE;
}

void CSnrControlDlg::OnSize(UINT nType, int cx, int cy)
{
    CQnCommonDlg::OnSize(nType, cx, cy);
    // A zero size, as when the window is minimised, leaves nothing to lay out.
    if (cx <= 0 || cy <= 0)
        return;
    qncommondlg::StretchToEdges(m_lower, *this, cx, cy, 10, false);
    qncommondlg::StretchToEdges(m_upper, *this, cx, cy, 10, true);
    // Sizing can arrive before OnInitDialog has created the console.
    if (m_console.GetSafeHwnd()) {
        CRect rect;
        m_lower.GetClientRect(&rect);
        m_console.MoveWindow(&rect, TRUE);
    }
}
