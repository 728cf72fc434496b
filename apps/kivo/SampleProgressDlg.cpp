/*
 * Wraps a modeless progress window that may or may not exist. Every setter checks m_hWnd first, so
 * calls made before Show or after Close do nothing, and GetPos then returns 0. One shared instance
 * comes from TheSampleProgressDlg.
 */
#include "SampleProgressDlg.h"

#include "resource.h"

CSampleProgressDlg::CSampleProgressDlg() : CKivoDialog(IDD_SAMPLE_PROGRESS) {}

CSampleProgressDlg::~CSampleProgressDlg()
{
    // If the window is still open, it is destroyed together with the object.
    if (m_hWnd)
        DestroyWindow();
}

void CSampleProgressDlg::Show(CWnd* pParent)
{
    if (!m_hWnd) {
        // If Create fails, m_hWnd stays null and every later call stays a no-op.
        Create(IDD_SAMPLE_PROGRESS, pParent);
        if (m_hWnd)
            ShowWindow(SW_SHOW);
    } else {
        ShowWindow(SW_SHOWNORMAL);
    }
}

void CSampleProgressDlg::Close()
{
    if (m_hWnd)
        DestroyWindow();
}

void CSampleProgressDlg::SetText(LPCTSTR text)
{
    if (m_hWnd)
        SetDlgItemText(IDC_PROGRESS_TEXT, text);
}

void CSampleProgressDlg::SetRange(int low, int high)
{
    if (m_hWnd)
        SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void CSampleProgressDlg::SetPos(int n)
{
    if (m_hWnd)
        SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETPOS, n, 0);
}

void CSampleProgressDlg::SetStep(int n)
{
    if (m_hWnd)
        SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETSTEP, n, 0);
}

void CSampleProgressDlg::StepIt()
{
    if (m_hWnd)
        SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
}

int CSampleProgressDlg::GetPos()
{
    // Returns 0 when the window is gone or the bar item is not a CProgressCtrl.
    auto* bar = m_hWnd ? dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS_BAR)) : nullptr;
    return bar ? bar->GetPos() : 0;
}

CSampleProgressDlg& TheSampleProgressDlg()
{
    // Allocated once and never freed, so the returned reference stays valid until the program
    // exits.
    static CSampleProgressDlg* dlg = new CSampleProgressDlg;
    return *dlg;
}
