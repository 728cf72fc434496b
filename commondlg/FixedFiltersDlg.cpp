/*
 * Dialog around one combo box whose selected index is mirrored in an atomic member and stored in
 * an archive after the base dialog's data.
 */
#include "FixedFiltersDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CFixedFiltersDlg, CQnCommonDlg)
ON_CONTROL(CBN_SELCHANGE, IDC_FF_LIST, OnSelChange)
END_MESSAGE_MAP()

CFixedFiltersDlg::CFixedFiltersDlg(CWnd* pParent) : CQnCommonDlg(IDD_FIXED_FILTERS, pParent) {}

BOOL CFixedFiltersDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    // Every time the dialog opens, the first entry is selected.
    static_cast<CComboBox*>(GetDlgItem(IDC_FF_LIST))->SetCurSel(0);
    m_nSelected.store(0, std::memory_order_relaxed);
    return TRUE;
}

// OK does nothing, so the dialog is not ended through it.
void CFixedFiltersDlg::OnOK() {}

void CFixedFiltersDlg::OnSelChange()
{
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_FF_LIST))->GetCurSel();
    // CB_ERR means there is no selection, and the last index is kept.
    if (sel != CB_ERR)
        m_nSelected.store(sel, std::memory_order_relaxed);
}

void CFixedFiltersDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    ar << CurrentSelected();
}

void CFixedFiltersDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    int index = 0;
    ar >> index;
    // Before the window exists only the member is set; the combo box is updated only while the
    // window exists.
    m_nSelected.store(index, std::memory_order_relaxed);
    if (HasWindow())
        static_cast<CComboBox*>(GetDlgItem(IDC_FF_LIST))->SetCurSel(index);
}
