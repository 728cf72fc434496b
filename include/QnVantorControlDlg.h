// CQnVantorControlDlg: the main window of the linear viewer (template 5017,
// titled "QnVantor"): Run and Stop, the producer and consumer choosers, the
// two queue sizes, a statistics line, and the menu 5019. It shows two
// empty windows, "Producer" and "Consumer", into which the producer and the
// consumer draw, opens the chain editor, restores the last profile from
// "QnVantor.ini" in the Windows directory and saves it there on quitting.
//
// Profile (".vnp", "QnVantor.ini"; MFC archive): the string "QnVantorFile",
// int32 594, then left, top, width, height of the dialog, the producer view
// and the consumer view (int32 each, screen coordinates), then the viewer's
// record (CQnVantor::SaveConfig).
//
// Threads: GUI thread only. Workers post WM_USER+1 to the window titled
// "QnVantor" to stop the viewer. Ownership: the viewer is borrowed
// (SetVantorPtr) and must outlive the dialog.
#pragma once

#include "CmdUIDialog.h"
#include "qnmfcgui.h"

class CQnVantor;

// The producer and consumer views: their close box closes nothing (the
// producer and consumer draw into them while running).
class CQnVantorViewDlg : public CDialog {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE)
            return 0;
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void OnCancel() override {}
    void OnOK() override {}
};

class AFX_EXT_CLASS CQnVantorControlDlg : public CCmdUIDialog {
public:
    enum {
        IDD = 5017,
        IDR_MENU = 5019,
        IDD_VIEW = 5021,
        IDB_RUN = 5036,
        IDB_STOP = 5033,
        IDI_ICON = 5041,
        IDC_RUN = 5042,
        IDC_STOP = 5043,
        IDC_STATISTICS = 5047,
        IDC_PRODUCER = 5048,
        IDC_CONSUMER = 5049,
        IDC_CONFIG_PRODUCER = 5050,
        IDC_CONFIG_CONSUMER = 5051,
        IDC_INPUT_SIZE = 5052,
        IDC_OUTPUT_SIZE = 5053,
        IDC_CONFIG_INPUT = 5054,
        IDC_CONFIG_OUTPUT = 5055,
        ID_INSTALL_PRODUCER = 32771,
        ID_INSTALL_CONSUMER = 32772,
        ID_QUIT = 32773,
        ID_AUTO_SCAN = 32774,
        ID_LOAD_PROFILE = 32775,
        ID_SAVE_PROFILE = 32776,
        ID_ABOUT = 32777,
        ID_RUN_LIMIT = 32784,
        ID_CONFIG_INPUT_QUEUE = 32785,
        ID_CONFIG_OUTPUT_QUEUE = 32786,
        ID_CONFIG_PRODUCER = 32787,
        ID_CONFIG_CONSUMER = 32788,
        ID_VIEW_PRODUCER = 32789,
        ID_VIEW_CONSUMER = 32790,
    };
    static constexpr UINT_PTR kStatisticsTimer = 123;

    explicit CQnVantorControlDlg(CWnd* pParent = NULL);
    ~CQnVantorControlDlg() override;

    void SetVantorPtr(CQnVantor* vantor) { m_pVn = vantor; }
    // Without a viewer: "m_pVn == NULL" and -1 / false.
    INT_PTR DoModal() override;
    bool DoModeless(CWnd* pParent);
    // Handles the thread's messages, waiting for each, until the quit
    // message arrives; then 0.
    int RunMessageLoop();

    // False when the file cannot be opened, or names another signature or
    // version (a line on standard error). A damaged or truncated profile
    // keeps what was read and counts as a failed load (a line names it).
    // A received profile (one chosen in Load Profile's file dialog, which
    // may come from anyone) loads the libraries it lists only as
    // CQnReceivedLibraries admits them and then names, in one box, those it
    // did not load; the user's own (the default profile) loads them all.
    bool LoadProfile(const char* path, bool received = false);
    // Written to a temporary file beside path and renamed over it; false
    // when it cannot be written (the old file stays).
    bool SaveProfile(const char* path);
    void RefreshProducerList();
    void RefreshConsumerList();
    void RefreshIoQueueEdit();

    // -1: no limit.
    int RunLimit() const { return m_nRunLimit; }
    CDialog* ProducerView() { return &m_producerView; }
    CDialog* ConsumerView() { return &m_consumerView; }
    // "QnVantor.ini" in the Windows directory.
    static CString DefaultProfile();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnRunButton();
    void OnStopButton();
    void OnConfigProducer();
    void OnConfigConsumer();
    void OnConfigInputQueue();
    void OnConfigOutputQueue();
    void OnSelchangeProducer();
    void OnSelchangeConsumer();
    void OnInstallProducer();
    void OnInstallConsumer();
    void OnAutoScan();
    void OnLoadProfile();
    void OnSaveProfile();
    void OnAbout();
    void OnRunLimit();
    void OnViewProducer();
    void OnViewConsumer();
    void OnTimer(UINT_PTR nIDEvent);
    void OnClose();
    void OnUpdateRun(CCmdUI* pCmdUI);
    void OnUpdateStop(CCmdUI* pCmdUI);
    void OnUpdateWhileStopped(CCmdUI* pCmdUI);
    void OnUpdateConfigProducer(CCmdUI* pCmdUI);
    void OnUpdateConfigConsumer(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    bool Running();
    // Waits (pumping) until the consumer has consumed the run limit, at
    // most 500 waits of 200 ms; no wait without a limit or a consumer.
    void WaitForRunLimit();
    // Stops a running viewer after the run limit and kills the timer.
    void StopViewer();
    void MoveToRect(CWnd* window, const int rect[4]);
    // The View items' check marks after the two flags, on the window's menu.
    void SetViewChecks();

    CButton m_btnConfigProducer;
    CButton m_btnConfigConsumer;
    CButton m_btnStop;
    CButton m_btnRun;
    CComboBox m_cbProducer;
    CComboBox m_cbConsumer;
    CStatic m_stStatistics;
    int m_nInputQueueSize;
    int m_nOutputQueueSize;
    int m_nRunLimit;
    CBitmap m_bmpRun;
    CBitmap m_bmpStop;
    CQnVantorViewDlg m_producerView;
    CQnVantorViewDlg m_consumerView;
    HICON m_hIcon;
    CQnVantor* m_pVn;
    int m_nProfileVersion;
    UINT_PTR m_nTimerId;
    int m_bShowProducerView;
    int m_bShowConsumerView;
};
