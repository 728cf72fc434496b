/*
 * Runs the viewer's main dialog: buttons and menu commands call into the CQnVantor set as m_pVn,
 * which must be set before DoModal or DoModeless. Update-UI handlers grey out whatever would
 * change the setup while Status() reports running. OnInitDialog builds the producer and consumer
 * views, opens the chain editor and loads the default profile, scanning libraries instead when
 * that fails. A profile holds a signature string, a version number and three rectangles, then
 * CQnVantor's own configuration, and SaveProfile and LoadProfile must keep that order. A
 * one-second timer shows frame rates while running; quitting stops the pipeline and saves the
 * default profile.
 */
#include "QnVantorControlDlg.h"

#include "ArchiveFile.h"
#include "DirectoryString.h"
#include "FileSelectorDlg.h"
#include "MyAboutDlg.h"
#include "ParameterDlg.h"
#include "QnCoreUtil.h"
#include "QnReceivedLibraries.h"
#include "QnThreadHandler.h"
#include "QnVantor.h"
#include "QnVersion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const char kSignature[] = "QnVantorFile";
const char kProfileName[] = "QnVantor.ini";
const char kProfileFilter[] = "Vantor Profile (*.vnp)|*.vnp|All Files (*.*)|*.*||";
// Producers and consumers install from the File menu, chain items with the
// chain editor's Load DLL.
const char kMissingLibraries[] =
    "This profile uses libraries that are not loaded here:\n%sThey were not loaded: a library runs its code as "
    "soon as it loads.\nIf you trust them, install them (File menu, or Load DLL in the chain editor) and load the "
    "profile again.";
// A rectangle larger than any screen comes only from a damaged profile; a
// window of that size would need a surface nobody can allocate.
const int kLargestSide = 16384;

// Falls back to fixed text when the exception gives no message, so the log line always names a
// reason.
CString Reason(CException* e) {
    char text[512] = {};
    if (!e->GetErrorMessage(text, sizeof text))
        std::snprintf(text, sizeof text, "unreadable data");
    return text;
}

} // namespace

// Buttons and menu items share handlers, ID_QUIT goes through OnCancel like the close box, and the
// update-UI entries enable or grey controls while running.
BEGIN_MESSAGE_MAP(CQnVantorControlDlg, CCmdUIDialog)
ON_COMMAND(IDC_RUN, OnRunButton)
ON_COMMAND(IDC_STOP, OnStopButton)
ON_COMMAND(IDC_CONFIG_PRODUCER, OnConfigProducer)
ON_COMMAND(IDC_CONFIG_CONSUMER, OnConfigConsumer)
ON_COMMAND(IDC_CONFIG_INPUT, OnConfigInputQueue)
ON_COMMAND(IDC_CONFIG_OUTPUT, OnConfigOutputQueue)
ON_CONTROL(CBN_SELCHANGE, IDC_PRODUCER, OnSelchangeProducer)
ON_CONTROL(CBN_SELCHANGE, IDC_CONSUMER, OnSelchangeConsumer)
ON_COMMAND(ID_INSTALL_PRODUCER, OnInstallProducer)
ON_COMMAND(ID_INSTALL_CONSUMER, OnInstallConsumer)
ON_COMMAND(ID_AUTO_SCAN, OnAutoScan)
ON_COMMAND(ID_LOAD_PROFILE, OnLoadProfile)
ON_COMMAND(ID_SAVE_PROFILE, OnSaveProfile)
ON_COMMAND(ID_QUIT, OnCancel)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_RUN_LIMIT, OnRunLimit)
ON_COMMAND(ID_CONFIG_PRODUCER, OnConfigProducer)
ON_COMMAND(ID_CONFIG_CONSUMER, OnConfigConsumer)
ON_COMMAND(ID_CONFIG_INPUT_QUEUE, OnConfigInputQueue)
ON_COMMAND(ID_CONFIG_OUTPUT_QUEUE, OnConfigOutputQueue)
ON_COMMAND(ID_VIEW_PRODUCER, OnViewProducer)
ON_COMMAND(ID_VIEW_CONSUMER, OnViewConsumer)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_UPDATE_COMMAND_UI(IDC_RUN, OnUpdateRun)
ON_UPDATE_COMMAND_UI(IDC_STOP, OnUpdateStop)
ON_UPDATE_COMMAND_UI(IDC_CONFIG_PRODUCER, OnUpdateConfigProducer)
ON_UPDATE_COMMAND_UI(IDC_CONFIG_CONSUMER, OnUpdateConfigConsumer)
ON_UPDATE_COMMAND_UI(IDC_CONFIG_INPUT, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_CONFIG_OUTPUT, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_PRODUCER, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_CONSUMER, OnUpdateWhileStopped)
END_MESSAGE_MAP()

CQnVantorControlDlg::CQnVantorControlDlg(CWnd* pParent)
    : CCmdUIDialog(static_cast<UINT>(IDD), pParent), m_nInputQueueSize(0), m_nOutputQueueSize(0),
      m_nRunLimit(-1), m_hIcon(NULL), m_pVn(NULL), m_nProfileVersion(GQnGetVersion(0)),
      m_nTimerId(kStatisticsTimer), m_bShowProducerView(1), m_bShowConsumerView(1) {}

CQnVantorControlDlg::~CQnVantorControlDlg() = default;

// The profile is always QnVantor.ini in the Windows directory, read at start-up and written on
// quit.
CString CQnVantorControlDlg::DefaultProfile() {
    CDirectoryString dir("[windowsdir]");
    return dir.m_strPath + kProfileName;
}

// Status() of 0 means the threads are running; with no CQnVantor, nothing is running.
bool CQnVantorControlDlg::Running() {
    return m_pVn != NULL && m_pVn->Status() == 0;
}

INT_PTR CQnVantorControlDlg::DoModal() {
    if (m_pVn == NULL) {
        AfxMessageBox("m_pVn == NULL");
        return -1;
    }
    return CCmdUIDialog::DoModal();
}

bool CQnVantorControlDlg::DoModeless(CWnd* pParent) {
    if (m_pVn == NULL) {
        AfxMessageBox("m_pVn == NULL");
        return false;
    }
    // A window that already exists is only shown again, so a second call never creates a second
    // dialog.
    if (m_hWnd != NULL && ::IsWindow(m_hWnd)) {
        ShowWindow(SW_SHOW);
        return true;
    }
    return Create(static_cast<UINT>(IDD), pParent) != FALSE;
}

int CQnVantorControlDlg::RunMessageLoop() {
    // Waits for the next event instead of polling; the quit message ends
    // the wait as it ends a poll.
    QnRunMessageLoop();
    return 0;
}

void CQnVantorControlDlg::DoDataExchange(CDataExchange* pDX) {
    CCmdUIDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INPUT_SIZE, m_nInputQueueSize);
    // Queue sizes must lie in -1..30000; a value outside that range makes UpdateData(TRUE) fail.
    DDV_MinMaxInt(pDX, m_nInputQueueSize, -1, 30000);
    DDX_Text(pDX, IDC_OUTPUT_SIZE, m_nOutputQueueSize);
    DDV_MinMaxInt(pDX, m_nOutputQueueSize, -1, 30000);
}

BOOL CQnVantorControlDlg::OnInitDialog() {
    CCmdUIDialog::OnInitDialog();
    if (m_pVn == NULL) {
        AfxMessageBox("m_pVn == NULL, this should not happen");
        return FALSE;
    }
    m_btnConfigProducer.SubclassDlgItem(IDC_CONFIG_PRODUCER, this);
    m_btnConfigConsumer.SubclassDlgItem(IDC_CONFIG_CONSUMER, this);
    m_btnStop.SubclassDlgItem(IDC_STOP, this);
    m_btnRun.SubclassDlgItem(IDC_RUN, this);
    m_cbProducer.SubclassDlgItem(IDC_PRODUCER, this);
    m_cbConsumer.SubclassDlgItem(IDC_CONSUMER, this);
    m_stStatistics.SubclassDlgItem(IDC_STATISTICS, this);

    // The icon comes from the qncore.vantor resource module; if loading fails, the default icon
    // stays.
    m_hIcon = ::LoadIcon(QnResourceModule("qncore.vantor"), MAKEINTRESOURCE(IDI_ICON));
    if (m_hIcon != NULL) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }

    SetWindowText("QnVantor");

    // QnCommonDlg has a template 5021 of its own.
    const QN_DLGTEMPLATE* view = QnFindDialog(QnResourceModule("qncore.framework"), IDD_VIEW);
    // Both views are built from one template found in the framework module and are then told apart
    // only by their titles.
    m_producerView.CreateIndirect(view, this);
    m_producerView.SetWindowText("Producer");
    m_consumerView.CreateIndirect(view, this);
    m_consumerView.SetWindowText("Consumer");
    // The producer and consumer draw into the views while running: their
    // Close is greyed, so the window manager's close box closes nothing.
    for (CDialog* v : {static_cast<CDialog*>(&m_producerView), static_cast<CDialog*>(&m_consumerView)})
        if (CMenu* sys = v->GetSafeHwnd() ? v->GetSystemMenu(FALSE) : NULL)
            sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

    m_pVn->ShowPipelineControlDlg(this);

    CRect r;
    GetWindowRect(&r);
    // The default layout puts the producer view at the top left, the consumer view below it, and
    // the dialog below both at y = 318; the profile loaded next can override these places.
    MoveWindow(0, 318, r.Width(), r.Height(), TRUE);
    m_producerView.MoveWindow(0, 0, 171, 156, TRUE);
    m_consumerView.MoveWindow(0, 157, 171, 156, TRUE);

    const CString profile = DefaultProfile();
    std::fprintf(stderr, "wellcome to Quillon2\n%s\n", static_cast<LPCTSTR>(profile));
    // A missing, foreign, other-version or damaged profile leads to a library scan of the current
    // directory.
    if (!LoadProfile(profile))
        m_pVn->ScanDll(CDirectoryString("[currentdir]").m_strPath);

    if (m_bmpRun.LoadBitmap(IDB_RUN))
        m_btnRun.SetBitmap(static_cast<HBITMAP>(m_bmpRun.GetSafeHandle()));
    if (m_bmpStop.LoadBitmap(IDB_STOP))
        m_btnStop.SetBitmap(static_cast<HBITMAP>(m_bmpStop.GetSafeHandle()));

    // The lists are filled after the profile or scan, so they show the rosters' final contents and
    // selections.
    RefreshConsumerList();
    RefreshProducerList();
    RefreshIoQueueEdit();

    // The about box finds its globe through this marker.
    const CString marker = CDirectoryString("[windowsdir]").m_strPath + "QnIsHere.ini";
    // Written only where there is nothing: a named pipe would hold the
    // dialog, for reading as for writing, until some program opened its
    // other end.
    if (FILE* f = QnOpenDataStream(marker)) {
        std::fclose(f);
    } else if (errno == ENOENT && (f = std::fopen(marker, "w")) != NULL) {
        std::fputs(CDirectoryString("[currentdir]").m_strPath, f);
        std::fclose(f);
    }

    SetViewChecks();
    return TRUE;
}

// Names go in roster order, so a combo index is a roster index, which the selection handlers rely
// on.
void CQnVantorControlDlg::RefreshProducerList() {
    if (m_pVn == NULL || m_cbProducer.GetSafeHwnd() == NULL)
        return;
    CStringArray names;
    m_pVn->ImageProducerRoster()->GetAllProducerName(names);
    m_cbProducer.ResetContent();
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        m_cbProducer.AddString(names[i]);
    const int current = m_pVn->ImageProducerRoster()->GetCurrentProducerIndex();
    if (current != -1)
        m_cbProducer.SetCurSel(current);
}

void CQnVantorControlDlg::RefreshConsumerList() {
    if (m_pVn == NULL || m_cbConsumer.GetSafeHwnd() == NULL)
        return;
    CStringArray names;
    m_pVn->ImageConsumerRoster()->GetAllName(names);
    m_cbConsumer.ResetContent();
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        m_cbConsumer.AddString(names[i]);
    const int current = m_pVn->ImageConsumerRoster()->GetCurrentConsumerIndex();
    if (current != -1)
        m_cbConsumer.SetCurSel(current);
}

// The member values update even before the window exists, and the edits show them signed, so -1
// appears as -1.
void CQnVantorControlDlg::RefreshIoQueueEdit() {
    if (m_pVn == NULL)
        return;
    m_nInputQueueSize = m_pVn->GetInputQueueSize();
    m_nOutputQueueSize = m_pVn->GetOutputQueueSize();
    if (m_hWnd == NULL)
        return;
    SetDlgItemInt(IDC_INPUT_SIZE, static_cast<UINT>(m_nInputQueueSize), TRUE);
    SetDlgItemInt(IDC_OUTPUT_SIZE, static_cast<UINT>(m_nOutputQueueSize), TRUE);
}

void CQnVantorControlDlg::OnRunButton() {
    if (m_pVn == NULL || Running())
        return;
    const int input = m_nInputQueueSize;
    const int output = m_nOutputQueueSize;
    // Invalid edit text keeps the last good sizes instead of aborting the run.
    if (!UpdateData(TRUE)) {
        m_nInputQueueSize = input;
        m_nOutputQueueSize = output;
    }
    m_pVn->SetInputQueueSize(m_nInputQueueSize);
    m_pVn->SetOutputQueueSize(m_nOutputQueueSize);
    // Producer and consumer draw into the two view dialogs on every run.
    m_pVn->SetConsumerWnd(&m_consumerView);
    m_pVn->SetProducerWnd(&m_producerView);
    // The limit set while no producer was chosen reaches the producer now.
    if (CQnImageProducer* producer = m_pVn->ImageProducer())
        producer->SetNumberOfFrameToProduce(m_nRunLimit);
    // The statistics timer starts only on a successful run; StopViewer kills it.
    if (m_pVn->Run())
        SetTimer(m_nTimerId, 1000, NULL);
    else
        MessageBoxPrintf("Fail to start thread\nRun() return false");
}

// With a run limit set, waits until the consumer has consumed that many frames, for at most 500
// waits of 200 ms (100 seconds), pumping messages so the window keeps responding.
void CQnVantorControlDlg::WaitForRunLimit() {
    if (m_nRunLimit == -1 || m_pVn == NULL)
        return;
    CQnImageConsumer* consumer = m_pVn->ImageConsumer();
    if (consumer == NULL)
        return;
    for (int waits = 0; waits < 500 && consumer->NumberOfTotalFrameConsume() < m_nRunLimit;
         ++waits) {
        PumpOneMessage();
        ::Sleep(200);
    }
}

void CQnVantorControlDlg::StopViewer() {
    // The wait comes before Stop, so a limited run gets the chance to deliver its last frames.
    WaitForRunLimit();
    m_pVn->Stop();
    KillTimer(m_nTimerId);
}

void CQnVantorControlDlg::OnStopButton() {
    if (Running())
        StopViewer();
}

LRESULT CQnVantorControlDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_STOP_PIPELINE stops the viewer like the Stop button, and the message still goes on to
    // default handling.
    if (message == WM_STOP_PIPELINE && Running())
        StopViewer();
    return CCmdUIDialog::WindowProc(message, wParam, lParam);
}

void CQnVantorControlDlg::OnTimer(UINT_PTR nIDEvent) {
    // Other timers go to the base class.
    if (nIDEvent != m_nTimerId || m_pVn == NULL) {
        CCmdUIDialog::OnTimer(nIDEvent);
        return;
    }
    CQnImageProducer* producer = m_pVn->ImageProducer();
    CQnImageConsumer* consumer = m_pVn->ImageConsumer();
    // The counts are read once per 1000 ms tick, which is why the text labels them f/s; a missing
    // end counts as 0.
    const int produced = producer != NULL ? producer->TakeFrameCount() : 0;
    const int processed = static_cast<int>(m_pVn->PipelineProcessor()->TakeFrameCount());
    const int consumed = consumer != NULL ? consumer->TakeFrameCount() : 0;
    CString text;
    text.Format("Producer=%d f/s;Pipeline=%d f/s;Consumer=%d f/s InputQueue=%d; OutputQueue=%d;",
                produced, processed, consumed, m_pVn->GetInputQueueItemCount(),
                m_pVn->GetOutputQueueItemCount());
    m_stStatistics.SetWindowText(text);
}

void CQnVantorControlDlg::OnConfigProducer() {
    if (m_pVn == NULL || Running() || m_pVn->ImageProducer() == NULL)
        return;
    std::printf("config producer\n");
    std::fflush(stdout);
    m_pVn->ImageProducer()->Config();
}

void CQnVantorControlDlg::OnConfigConsumer() {
    if (m_pVn == NULL || Running() || m_pVn->ImageConsumer() == NULL)
        return;
    std::printf("config consumer\n");
    std::fflush(stdout);
    m_pVn->ImageConsumer()->Config();
}

void CQnVantorControlDlg::OnConfigInputQueue() {
    if (m_pVn == NULL || Running())
        return;
    // A queue's own dialog can change its size, so the edits are refreshed from CQnVantor
    // afterwards.
    m_pVn->InputQueue()->Config();
    RefreshIoQueueEdit();
}

void CQnVantorControlDlg::OnConfigOutputQueue() {
    if (m_pVn == NULL || Running())
        return;
    m_pVn->OutputQueue()->Config();
    RefreshIoQueueEdit();
}

void CQnVantorControlDlg::OnSelchangeProducer() {
    if (m_pVn == NULL || Running())
        return;
    const int index = m_cbProducer.GetCurSel();
    const int old = m_pVn->ImageProducerRoster()->GetCurrentProducerIndex();
    if (index == -1 || index == old)
        return;
    // A failed switch tries to reconnect the old producer, because a failed SetImageProducer
    // leaves no roster producer; if that fails too, the combo shows no selection.
    if (!m_pVn->SetImageProducer(index, NULL)) {
        if (old != -1 && m_pVn->SetImageProducer(old, NULL))
            m_cbProducer.SetCurSel(old);
        else
            m_cbProducer.SetCurSel(-1);
    }
    // Whatever producer is now connected gets the run limit.
    if (CQnImageProducer* producer = m_pVn->ImageProducer())
        producer->SetNumberOfFrameToProduce(m_nRunLimit);
}

void CQnVantorControlDlg::OnSelchangeConsumer() {
    if (m_pVn == NULL || Running())
        return;
    const int index = m_cbConsumer.GetCurSel();
    const int old = m_pVn->ImageConsumerRoster()->GetCurrentConsumerIndex();
    if (index == -1 || index == old)
        return;
    // A failed switch keeps the old consumer pointer, and reconnecting the old index then
    // reselecting it brings the combo back in line.
    if (!m_pVn->SetImageConsumer(index, NULL) && old != -1 && m_pVn->SetImageConsumer(old, NULL))
        m_cbConsumer.SetCurSel(old);
}

void CQnVantorControlDlg::OnInstallProducer() {
    if (m_pVn == NULL || Running())
        return;
    m_pVn->ImageProducerRoster()->LoadProducerDll(NULL);
    RefreshProducerList();
}

void CQnVantorControlDlg::OnInstallConsumer() {
    if (m_pVn == NULL || Running())
        return;
    CString path = FileSelectorDlg(1, "ImageConsumer DLL (*.so)|*.so|All Files (*.*)|*.*||", NULL);
    // An empty path means the picker was cancelled; the list is refreshed either way.
    if (!path.IsEmpty())
        m_pVn->ImageConsumerRoster()->Load(path.GetBuffer(0), true);
    RefreshConsumerList();
}

void CQnVantorControlDlg::OnAutoScan() {
    if (m_pVn == NULL || Running())
        return;
    m_pVn->ScanDll(NULL);
    RefreshProducerList();
    RefreshConsumerList();
}

void CQnVantorControlDlg::OnLoadProfile() {
    if (m_pVn == NULL || Running())
        return;
    const CString path = FileSelectorDlg(1, kProfileFilter, "vnp");
    // Passing true makes CQnVantor collect the libraries the profile names, so missing ones are
    // reported.
    if (!path.IsEmpty() && !LoadProfile(path, true))
        MessageBoxPrintf("Fail to open %s\nbecause of incorrect version or signature",
                         static_cast<LPCTSTR>(path));
}

void CQnVantorControlDlg::OnSaveProfile() {
    if (m_pVn == NULL || Running())
        return;
    const CString path = FileSelectorDlg(0, kProfileFilter, "vnp");
    if (!path.IsEmpty())
        SaveProfile(path);
}

void CQnVantorControlDlg::OnAbout() {
    CMyAboutDlg about;
    about.SetApp(0);
    about.DoModal();
}

void CQnVantorControlDlg::OnRunLimit() {
    if (m_pVn == NULL || Running())
        return;
    CParameterDlg dlg;
    dlg.BufferValue().Format("%d", m_nRunLimit);
    dlg.SetInfoText("Please Enter number of frame to run\n-1 for no limit");
    dlg.SetTitle("Run Limit");
    dlg.SetNumberOfParameter(1);
    dlg.DoModal();
    m_nRunLimit = std::atoi(dlg.BufferValue());
    // atoi returns 0 for non-numeric text too, and both cases become -1, meaning no limit; the
    // current producer gets the limit at once, and a later one gets it on selection or run.
    if (m_nRunLimit == 0)
        m_nRunLimit = -1;
    if (CQnImageProducer* producer = m_pVn->ImageProducer())
        producer->SetNumberOfFrameToProduce(m_nRunLimit);
    std::fprintf(stderr, "RunLimit is setted to %d frames\n", m_nRunLimit);
}

void CQnVantorControlDlg::OnViewProducer() {
    // The flag toggles even before the view exists, and the menu check follows it.
    m_bShowProducerView = !m_bShowProducerView;
    if (m_producerView.GetSafeHwnd() != NULL)
        m_producerView.ShowWindow(m_bShowProducerView ? SW_SHOWNORMAL : SW_HIDE);
    SetViewChecks();
}

void CQnVantorControlDlg::OnViewConsumer() {
    m_bShowConsumerView = !m_bShowConsumerView;
    if (m_consumerView.GetSafeHwnd() != NULL)
        m_consumerView.ShowWindow(m_bShowConsumerView ? SW_SHOWNORMAL : SW_HIDE);
    SetViewChecks();
}

// The marks go on the menu the window shows (the template's menu 5019).
void CQnVantorControlDlg::SetViewChecks() {
    CMenu* menu = m_hWnd ? GetMenu() : NULL;
    if (!menu)
        return;
    menu->CheckMenuItem(ID_VIEW_PRODUCER,
                        MF_BYCOMMAND | (m_bShowProducerView ? MF_CHECKED : MF_UNCHECKED));
    menu->CheckMenuItem(ID_VIEW_CONSUMER,
                        MF_BYCOMMAND | (m_bShowConsumerView ? MF_CHECKED : MF_UNCHECKED));
}

// Enter in an edit would end the dialog; the viewer has no OK.
void CQnVantorControlDlg::OnOK() {}

void CQnVantorControlDlg::OnClose() {
    // The close box takes the same stop, confirm, save and quit path as Quit.
    OnCancel();
}

void CQnVantorControlDlg::OnCancel() {
    // The pipeline is stopped before asking, so answering No leaves the viewer stopped.
    if (Running())
        StopViewer();
    if (YesNoBoxPrintf("Quit Vantor!\nAre you sure?") != IDYES)
        return;
    // The default profile is saved only on a confirmed quit, and the posted quit message then ends
    // the message loop.
    SaveProfile(DefaultProfile());
    ::PostQuitMessage(0);
    CCmdUIDialog::OnCancel();
}

void CQnVantorControlDlg::OnUpdateRun(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!Running());
}

void CQnVantorControlDlg::OnUpdateStop(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Running());
}

void CQnVantorControlDlg::OnUpdateWhileStopped(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!Running());
}

void CQnVantorControlDlg::OnUpdateConfigProducer(CCmdUI* pCmdUI) {
    CQnImageProducer* producer = m_pVn != NULL ? m_pVn->ImageProducer() : NULL;
    // Config stays grey unless the current end offers a dialog of its own.
    pCmdUI->Enable(!Running() && producer != NULL && producer->HasConfigDlg());
}

void CQnVantorControlDlg::OnUpdateConfigConsumer(CCmdUI* pCmdUI) {
    CQnImageConsumer* consumer = m_pVn != NULL ? m_pVn->ImageConsumer() : NULL;
    pCmdUI->Enable(!Running() && consumer != NULL && consumer->HasConfigDlg());
}

void CQnVantorControlDlg::MoveToRect(CWnd* window, const int rect[4]) {
    // rect holds left, top, width and height as SaveProfile writes them; the zeros saved for a
    // window without a handle, and any side above kLargestSide, are ignored.
    if (window->GetSafeHwnd() == NULL || rect[2] <= 0 || rect[3] <= 0 || rect[2] > kLargestSide ||
        rect[3] > kLargestSide)
        return;
    window->MoveWindow(rect[0], rect[1], rect[2], rect[3], TRUE);
}

bool CQnVantorControlDlg::SaveProfile(const char* path) {
    if (m_pVn == NULL || path == NULL)
        return false;
    // Restoring the dialog first means its rectangle is read from the normal window.
    if (m_hWnd != NULL)
        ShowWindow(SW_SHOWNORMAL);
    // CArchiveFile writes beside the profile and renames over it, so a save
    // that fails half-way never destroys the profile there was.
    try {
        CArchiveFile file;
        if (!file.OpenArchive(path, CArchive::store))
            return false;
        CArchive& ar = file.Archive();
        // Layout: signature, version, then left, top, width and height for the dialog, producer
        // view and consumer view, then CQnVantor's configuration.
        ar << CString(kSignature) << m_nProfileVersion;
        for (CWnd* window : {static_cast<CWnd*>(this), static_cast<CWnd*>(&m_producerView),
                             static_cast<CWnd*>(&m_consumerView)}) {
            CRect r(0, 0, 0, 0);
            if (window->GetSafeHwnd() != NULL)
                window->GetWindowRect(&r);
            ar << static_cast<int>(r.left) << static_cast<int>(r.top) << static_cast<int>(r.Width())
               << static_cast<int>(r.Height());
        }
        m_pVn->SaveConfig(ar);
        file.Close();
    } catch (CException* e) {
        // Any archive or file error is reported only as false; the caller decides whether to tell
        // the user.
        e->Delete();
        return false;
    }
    return true;
}

bool CQnVantorControlDlg::LoadProfile(const char* path, bool received) {
    if (m_pVn == NULL || path == NULL)
        return false;
    CArchiveFile file;
    if (!file.OpenArchive(path, CArchive::load))
        return false;
    CQnReceivedLibraries libraries;
    bool loaded = false;
    try {
        CArchive& ar = file.Archive();
        CString signature;
        ar >> signature;
        // A signature or version mismatch returns before anything is applied and also skips the
        // report and list refresh below.
        if (signature != kSignature) {
            std::fprintf(stderr, "%s got Incorrect Signature", path);
            return false;
        }
        int version = 0;
        ar >> version;
        if (version != m_nProfileVersion) {
            std::fprintf(stderr, "wrong version in profiles, force rescan dlls\n");
            return false;
        }
        int rects[3][4];
        for (auto& rect : rects)
            for (int& v : rect)
                ar >> v;
        // The rectangles are applied before the rest of the profile is read, so a profile damaged
        // further on still restores the layout.
        MoveToRect(this, rects[0]);
        MoveToRect(&m_producerView, rects[1]);
        MoveToRect(&m_consumerView, rects[2]);
        // Without received, NULL is passed and no missing libraries are collected.
        m_pVn->LoadConfig(ar, received ? &libraries : NULL);
        loaded = true;
    } catch (CException* e) {
        // CQnVantor::LoadConfig rethrows after adopting what it read, so a damaged profile keeps
        // that partial state here but returns false.
        std::fprintf(stderr,
                     "CQnVantorControlDlg::LoadProfile %s is damaged (%s); what was read is kept\n",
                     path, static_cast<LPCTSTR>(Reason(e)));
        e->Delete();
    }
    // Runs after a complete or a damaged load alike.
    libraries.ReportMissing(kMissingLibraries);
    RefreshProducerList();
    RefreshConsumerList();
    return loaded;
}
