#include "ListSelectorDlg.h"
#include "QnCommonDlgIds.h"

CListSelectorDlg::CListSelectorDlg(CWnd* pParent) : CQnCommonDlg(IDD_LIST_SELECTOR, pParent) {}

void CListSelectorDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_LBIndex(pDX, IDC_LS_LIST, m_nIndex);
}

void CListSelectorDlg::SetListToDisplay(const CStringArray& list)
{
    m_List.Copy(list);
    if (!HasWindow())
        return;
    auto* box = static_cast<CListBox*>(GetDlgItem(IDC_LS_LIST));
    for (INT_PTR i = 0; i < m_List.GetSize(); ++i)
        box->AddString(m_List[i]);
}

void CListSelectorDlg::SetInfoText(const CString& text)
{
    m_strInfo = text;
    if (HasWindow())
        SetDlgItemText(IDC_LS_INFO, m_strInfo);
}

BOOL CListSelectorDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    auto* box = static_cast<CListBox*>(GetDlgItem(IDC_LS_LIST));
    for (INT_PTR i = 0; i < m_List.GetSize(); ++i)
        box->AddString(m_List[i]);
    // The data exchange above ran on an empty box, so a preset choice (the
    // caller's current mode) is applied here; without one the first row is
    // chosen.
    box->SetCurSel(m_nIndex >= 0 && m_nIndex < box->GetCount() ? m_nIndex : 0);
    SetDlgItemText(IDC_LS_INFO, m_strInfo);
    return TRUE;
}
