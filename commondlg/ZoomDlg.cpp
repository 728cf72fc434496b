/*
 * Modal zoom dialog: DoDataExchange moves the factor as a double and the two centre values, with
 * no range checks.
 */
#include "ZoomDlg.h"
#include "QnCommonDlgIds.h"

CZoomDlg::CZoomDlg(CWnd* pParent) : CDialog(IDD_ZOOM_DLG, pParent) {}

void CZoomDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ZOOM_FACTOR, m_dFactor);
    DDX_Text(pDX, IDC_ZOOM_XCENTER, m_nXCenter);
    DDX_Text(pDX, IDC_ZOOM_YCENTER, m_nYCenter);
}
