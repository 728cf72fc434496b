// CFixedFiltersDlg: the choice of one of the image library's eleven fixed
// filters (template 146 "IPL Fixed Filters"; the list index is the filter
// kind). Record after the base rectangle: int32 selected index.
//
// Threads: the window is the GUI thread's; CurrentSelected may be read from
// any thread.
#pragma once

#include "QnCommonDlg.h"

#include <atomic>

class AFX_EXT_CLASS CFixedFiltersDlg : public CQnCommonDlg {
public:
    explicit CFixedFiltersDlg(CWnd* pParent = nullptr);

    int CurrentSelected() const { return m_nSelected.load(std::memory_order_relaxed); }

    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

    static constexpr int kFilterCount = 11;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override; // Enter does nothing
    void OnSelChange();
    DECLARE_MESSAGE_MAP()

private:
    std::atomic<int> m_nSelected{0};
};
