#include "ColorChooserDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CColorChooserDlg, CDialog)
ON_COMMAND(IDC_CC_CHOOSER, OnColorChooser)
END_MESSAGE_MAP()

CColorChooserDlg::CColorChooserDlg(CWnd* pParent) : CDialog(IDD_COLOR_CHOOSER, pParent) {}

void CColorChooserDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CC_BLUE, m_nBlue);
    DDV_MinMaxByte(pDX, m_nBlue, 0, 255);
    DDX_Text(pDX, IDC_CC_GREEN, m_nGreen);
    DDV_MinMaxByte(pDX, m_nGreen, 0, 255);
    DDX_Text(pDX, IDC_CC_RED, m_nRed);
    DDV_MinMaxByte(pDX, m_nRed, 0, 255);
}

void CColorChooserDlg::OnColorChooser()
{
    // A refused edit has just been reported and focused; opening the colour
    // dialog on the older fields would start from a colour nobody typed.
    if (!UpdateData(TRUE))
        return;
    CColorDialog dlg(RGB(m_nRed, m_nGreen, m_nBlue), 0, this);
    if (dlg.DoModal() != IDOK)
        return;
    const COLORREF c = dlg.GetColor();
    SetDlgItemInt(IDC_CC_RED, GetRValue(c), FALSE);
    SetDlgItemInt(IDC_CC_GREEN, GetGValue(c), FALSE);
    SetDlgItemInt(IDC_CC_BLUE, GetBValue(c), FALSE);
}
