// The progress monitor the runners show while they wait for threads to stop.
// It stands for QnCommonDlg's CProgressMonitorDlg, which is not part of the
// build yet: until it is, the monitor keeps its state but shows no window,
// and its Stop button is never pressed. Only this class changes when the
// dialog arrives. GUI thread only, like the dialog.
#pragma once

#include "qnmfcgui.h"

class CQnStopMonitor {
public:
    // Created without a parent and shown.
    CQnStopMonitor();
    // Destroys the window.
    ~CQnStopMonitor();

    CQnStopMonitor(const CQnStopMonitor&) = delete;
    CQnStopMonitor& operator=(const CQnStopMonitor&) = delete;

    void EnableStop();
    void SetText(const char* text);
    void SetRange(int lower, int upper);
    void SetStep(int step);
    void StepIt();
    // Whether the user pressed Stop; stays true once pressed.
    bool RequestStop() const;

private:
    CString m_strText;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 1;
    int m_nPos = 0;
    bool m_bStopEnabled = false;
};
