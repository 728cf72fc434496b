// CQueueConfigDlg: a queue's limits (template 144 "Queue Config"). OK
// refuses a maximum size outside 1..5000 or wait times outside -1..5000
// with the standard range prompt. A click on "Wait Unlimit" enables the
// wait edit only while the check is clear; the edit is not adjusted when
// the dialog opens. The record is the base rectangle alone.
//
// Threads: the GUI thread only; the caller reads the fields after OK.
#pragma once

#include "QnCommonDlg.h"

class AFX_EXT_CLASS CQueueConfigDlg : public CQnCommonDlg {
public:
    explicit CQueueConfigDlg(CWnd* pParent = nullptr);

    int m_nMaxSize = 0;
    int m_nWaitTimes = 0;
    BOOL m_bWaitUnlimit = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWaitUnlimit();
    DECLARE_MESSAGE_MAP()
};
