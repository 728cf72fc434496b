/*
 * Dialog showing m_dib in its m_frame control: OnCap only sets m_nCaptureRequest for other code to
 * act on, OnSize keeps the frame stretched with the dialog, and Draw paints the image.
 */
#include "CapDibDlg.h"
#include "GraphDlgLayout.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CCapDibDlg, CQnCommonDlg)
ON_COMMAND(IDC_CD_CAP, OnCap)
ON_WM_PAINT()
ON_WM_SIZE()
END_MESSAGE_MAP()

CCapDibDlg::CCapDibDlg(CWnd* pParent) : CQnCommonDlg(IDD_CAP_DIB, pParent) {}

void CCapDibDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CD_FRAME, m_frame);
}

void CCapDibDlg::OnCap() { m_nCaptureRequest.store(1); }

// Paint only validates; the image reaches the frame through Draw, not through WM_PAINT.
void CCapDibDlg::OnPaint() { ValidateRect(nullptr); }

void CCapDibDlg::OnSize(UINT nType, int cx, int cy)
{
    CQnCommonDlg::OnSize(nType, cx, cy);
    if (cx > 0 && cy > 0)
        qncommondlg::StretchToEdges(m_frame, *this, cx, cy, 7, false);
}

void CCapDibDlg::Draw()
{
    if (!m_dib.IsValid() || !m_frame.GetSafeHwnd())
        return;
    CClientDC dc(&m_frame);
    CRect rect;
    m_frame.GetClientRect(&rect);
    m_dib.Draw(&dc, rect);
}
