/*
 * Modal size dialog: DoDataExchange moves height and width as unsigned values, each checked to lie
 * from 1 to 30000.
 */
#include "SizeDlg.h"
#include "QnCommonDlgIds.h"

CSizeDlg::CSizeDlg(CWnd* pParent) : CDialog(IDD_SIZE_DLG, pParent) {}

void CSizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SIZE_HEIGHT, m_nHeight);
    DDV_MinMaxUInt(pDX, m_nHeight, 1, 30000);
    DDX_Text(pDX, IDC_SIZE_WIDTH, m_nWidth);
    DDV_MinMaxUInt(pDX, m_nWidth, 1, 30000);
}
