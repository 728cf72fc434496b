#include "ProcessControlDlgBar.h"

#include "AboutDlg.h"

BEGIN_MESSAGE_MAP(CProcessControlDlgBar, CResizableDlgBar)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProcessControlDlgBar::CProcessControlDlgBar() = default;

CProcessControlDlgBar::~CProcessControlDlgBar()
{
    m_player.Stop();
}

void CProcessControlDlgBar::InitBar()
{
    m_console.SubclassDlgItem(IDC_CONSOLE, this);
    m_console.SetWindowText("Wellcome to QuillonCAD\r\nDrag a processor from the tree onto the canvas, wire its pins, "
                            "then Pipeline > Run.");
    m_globe.SubclassDlgItem(IDC_GLOBE, this);
    m_player.SetViewWnd(&m_globe);
    m_player.SetFileName(CAboutDlg::GlobePath());
    // Lay the children out for the size the bar already has.
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

void CProcessControlDlgBar::StartAnimation()
{
    m_player.Start();
}

void CProcessControlDlgBar::StopAnimation()
{
    m_player.Stop();
}

void CProcessControlDlgBar::OnSize(UINT, int cx, int cy)
{
    Default();
    if (!m_globe.GetSafeHwnd())
        return;
    CRect globe;
    m_globe.GetWindowRect(&globe);
    ScreenToClient(&globe);
    const CSize size = globe.Size();
    globe.right = cx - 3;
    globe.bottom = cy - 4;
    globe.left = globe.right - size.cx;
    globe.top = globe.bottom - size.cy;
    m_globe.MoveWindow(&globe);
    if (!m_console.GetSafeHwnd())
        return;
    CRect edit;
    m_console.GetWindowRect(&edit);
    ScreenToClient(&edit);
    edit.right = globe.left - 8;
    m_console.MoveWindow(&edit);
}

// The player draws into the globe's static: it stops before the window goes.
void CProcessControlDlgBar::OnDestroy()
{
    m_player.Stop();
    CResizableDlgBar::OnDestroy();
}
