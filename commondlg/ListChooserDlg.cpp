/*
 * Combo-box chooser whose selected index is kept in an atomic member. Rows are added only while
 * the window exists, and each selection change runs data exchange to store the new index.
 */
#include "ListChooserDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CListChooserDlg, CQnCommonDlg)
ON_CONTROL(CBN_SELCHANGE, IDC_LC_LIST, OnSelChange)
END_MESSAGE_MAP()

CListChooserDlg::CListChooserDlg(CWnd* pParent) : CQnCommonDlg(IDD_LIST_CHOOSER, pParent) {}

void CListChooserDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    // DDX_CBIndex needs a plain int reference, so the atomic value is copied out and then stored
    // back.
    int index = m_nIndex.load(std::memory_order_relaxed);
    DDX_CBIndex(pDX, IDC_LC_LIST, index);
    m_nIndex.store(index, std::memory_order_relaxed);
}

void CListChooserDlg::AddListText(const char* text)
{
    if (!HasWindow())
        return;
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_LC_LIST));
    list->AddString(text);
    list->SetCurSel(0);
}

void CListChooserDlg::OnSelChange() { UpdateData(TRUE); }
