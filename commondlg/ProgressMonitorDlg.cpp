/*
 * Modeless progress window with a bar, an info line, an animated icon and a Stop button. Without a
 * window, the setters keep the info text but drop ranges, steps and resets. StepIt also dispatches
 * one pending message, so the window can repaint and Stop can be pressed during a long loop on the
 * calling thread. Stop only sets an atomic flag for the worker to poll.
 */
#include "ProgressMonitorDlg.h"
#include "QnCommonDlgIds.h"

namespace {

constexpr UINT_PTR kAnimationTimer = 121;
constexpr UINT kAnimationMs = 50;

// One pending message of the calling thread, never waiting. QnCore's
// PumpOneMessage does the same, but this library sits below QnCore.
void PumpOneMessage()
{
    MSG msg;
    if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

HICON LoadFrameIcon(int index)
{
    return ::LoadIcon(QnResourceModule("qncommondlg"), MAKEINTRESOURCE(IDI_PROGRESS_FIRST + index));
}

} // namespace

BEGIN_MESSAGE_MAP(CProgressMonitorDlg, CQnCommonDlg)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_COMMAND(IDC_PM_STOP, OnStop)
END_MESSAGE_MAP()

CProgressMonitorDlg::CProgressMonitorDlg(CWnd* pParent)
    : CQnCommonDlg(IDD_PROGRESS_MONITOR, pParent), m_strInfoText("Progress Monitor")
{
    // The icons are loaded once, from consecutive resource ids starting at IDI_PROGRESS_FIRST.
    for (int i = 0; i < kFrames; ++i)
        m_hIcons[i] = LoadFrameIcon(i);
}

BOOL CProgressMonitorDlg::Show()
{
    // The window is created only on the first Show; later calls just show it again.
    if (!HasWindow() && !Create(IDD_PROGRESS_MONITOR, nullptr))
        return FALSE;
    return ShowWindow(SW_SHOWNORMAL);
}

void CProgressMonitorDlg::SetInfoText(const char* text)
{
    m_strInfoText = text ? text : "";
    if (HasWindow())
        m_ctlInfo.SetWindowText(m_strInfoText);
}

void CProgressMonitorDlg::SetRange(int low, int high, int step)
{
    if (!HasWindow())
        return;
    m_ctlProgress.SetRange32(low, high);
    m_ctlProgress.SetStep(step);
}

void CProgressMonitorDlg::StepIt()
{
    if (HasWindow())
        m_ctlProgress.StepIt();
    PumpOneMessage();
}

void CProgressMonitorDlg::Reset()
{
    if (HasWindow())
        m_ctlProgress.SetPos(0);
}

void CProgressMonitorDlg::EnableStopButton(int enable)
{
    if (HasWindow())
        GetDlgItem(IDC_PM_STOP)->EnableWindow(enable);
}

void CProgressMonitorDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PM_ICON, m_ctlIcon);
    DDX_Control(pDX, IDC_PM_INFO, m_ctlInfo);
    DDX_Control(pDX, IDC_PM_PROGRESS, m_ctlProgress);
}

BOOL CProgressMonitorDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    m_ctlInfo.SetWindowText(m_strInfoText);
    m_ctlIcon.SetIcon(m_hIcons[0]);
    m_nCurrentFrame = 0;
    SetTimer(kAnimationTimer, kAnimationMs, nullptr);
    return TRUE;
}

// Left empty so that Enter does not close the monitor.
void CProgressMonitorDlg::OnOK() {}

void CProgressMonitorDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAnimationTimer) {
        CQnCommonDlg::OnTimer(nIDEvent);
        return;
    }
    // Wraps before drawing, so the frames run 0 to kFrames-1 and then start again, one frame every
    // 50 ms.
    if (m_nCurrentFrame >= kFrames)
        m_nCurrentFrame = 0;
    m_ctlIcon.SetIcon(m_hIcons[m_nCurrentFrame]);
    ++m_nCurrentFrame;
}

void CProgressMonitorDlg::OnDestroy()
{
    // The timer stops before the controls are destroyed, so no tick sets an icon on a control that
    // is gone.
    KillTimer(kAnimationTimer);
    CQnCommonDlg::OnDestroy();
}

void CProgressMonitorDlg::OnStop() { m_bStopRequest.store(true, std::memory_order_relaxed); }
