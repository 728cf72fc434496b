/*
 * Dialog editing a rectangle as four ints: SetRect and GetRect copy between a CRect and the
 * members, and DoDataExchange copies between the members and the four edits.
 */
#include "RectSettingDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CRectSettingDlg, CQnCommonDlg)
ON_COMMAND(IDC_RS_SETEMPTY, OnSetEmpty)
END_MESSAGE_MAP()

CRectSettingDlg::CRectSettingDlg(CWnd* pParent) : CQnCommonDlg(IDD_RECT_SETTING, pParent) {}

void CRectSettingDlg::GetRect(CRect& rect) const { rect.SetRect(m_nLeft, m_nTop, m_nRight, m_nBottom); }

void CRectSettingDlg::SetRect(const CRect& rect)
{
    m_nLeft = rect.left;
    m_nTop = rect.top;
    m_nRight = rect.right;
    m_nBottom = rect.bottom;
}

void CRectSettingDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RS_RIGHT, m_nRight);
    DDX_Text(pDX, IDC_RS_LEFT, m_nLeft);
    DDX_Text(pDX, IDC_RS_BOTTOM, m_nBottom);
    DDX_Text(pDX, IDC_RS_TOP, m_nTop);
}

void CRectSettingDlg::OnSetEmpty()
{
    // Only the edits are zeroed; the members take the zeros when data is next pulled from the
    // controls.
    for (int id : {IDC_RS_LEFT, IDC_RS_TOP, IDC_RS_RIGHT, IDC_RS_BOTTOM})
        SetDlgItemInt(id, 0);
}
