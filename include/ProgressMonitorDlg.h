// CProgressMonitorDlg: a modeless window that long operations show while
// they run (template 9002 "Progress Monitor"): a text, a tall progress bar,
// a small animation (12 frames, one every 50 ms) and a Stop button that
// starts disabled.
//
// Threads: the window belongs to the GUI thread, and the operations that
// touch it (Show, SetInfoText, SetRange, StepIt, Reset, EnableStopButton)
// are for the GUI thread; the long loop that drives the monitor runs there
// and keeps it alive through StepIt, which lets one pending message of the
// calling thread through. RequestStop may be read from any thread.
#pragma once

#include "QnCommonDlg.h"

#include <atomic>

class AFX_EXT_CLASS CProgressMonitorDlg : public CQnCommonDlg {
public:
    enum { kFrames = 12 };

    explicit CProgressMonitorDlg(CWnd* pParent = nullptr);

    // Creates the window (no parent) when it does not exist, then shows it
    // in its normal state; the result is ShowWindow's.
    BOOL Show();
    // Kept for the window; shown at once when the window exists.
    void SetInfoText(const char* text);
    // The bar's 32-bit range and its step (nothing without a window).
    void SetRange(int low, int high, int step);
    // One step of the bar, then one pending message of the calling thread.
    void StepIt();
    // The bar back to position 0; the stop request stays as it is.
    void Reset();
    void EnableStopButton(int enable);
    // Whether Stop was pressed; once set it stays set for the object's life.
    bool RequestStop() const { return m_bStopRequest.load(std::memory_order_relaxed); }

    CStatic m_ctlIcon;
    CStatic m_ctlInfo;
    CProgressCtrl m_ctlProgress;
    int m_nCurrentFrame = 0;
    HICON m_hIcons[kFrames];
    std::atomic<bool> m_bStopRequest{false};
    CString m_strInfoText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter does nothing: only Stop stops.
    void OnOK() override;
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnStop();
    DECLARE_MESSAGE_MAP()
};
