// CImageQueueConfigDlg: the image queue's limits (template 5018
// "CQnImageQueue::Config()"), run modally; the caller fills the public
// fields before and reads them after. OK refuses a maximum size outside
// 1..36500 with the standard range prompt.
//
// Threads: as CDialog (DoModal from any thread, the rest on the GUI thread).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CImageQueueConfigDlg : public CDialog {
public:
    explicit CImageQueueConfigDlg(CWnd* pParent = nullptr);

    UINT m_nMaxSize = 0;
    int m_nWaitTimes = 0;
    DWORD m_dwWaitMilliSec = 0;
    BOOL m_bUnlimitSize = FALSE;
    BOOL m_bWaitNoLimit = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCheckClicked();
    DECLARE_MESSAGE_MAP()

private:
    // The size edit only while "unlimit size" is clear, the times edit only
    // while "wait no limite" is clear.
    void EnableEdits();
};
