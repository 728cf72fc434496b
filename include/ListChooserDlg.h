// CListChooserDlg: one drop-down list and no buttons (template 5023
// "List Selector"), shown modeless; a processor fills the list with
// AddListText after creating the window and reads the choice with
// CurrentSeleted(). The record is the base rectangle alone.
//
// Threads: the window is the GUI thread's. CurrentSeleted() may be called
// from any thread (the index is an atomic: a processing thread reads it
// once per frame while the user changes it).
#pragma once

#include "QnCommonDlg.h"

#include <atomic>

class AFX_EXT_CLASS CListChooserDlg : public CQnCommonDlg {
public:
    explicit CListChooserDlg(CWnd* pParent = nullptr);

    // Appends an item and selects the first one; does nothing while the
    // window does not exist. The index field is not changed.
    void AddListText(const char* text);
    // The index pulled at the last selection change (0 until then).
    int CurrentSeleted() const { return m_nIndex.load(std::memory_order_relaxed); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSelChange();
    DECLARE_MESSAGE_MAP()

private:
    std::atomic<int> m_nIndex{0};
};
