/*
 * Runs the About box, which plays earth.gif from the install directory in the globe static once
 * the dialog initialises, and stops the player when the window goes and again when the object
 * does.
 */
#include "AboutDlg.h"

#include "MyAboutDlg.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(static_cast<UINT>(IDD)) {}

CAboutDlg::~CAboutDlg()
{
    m_player.Stop();
}

CString CAboutDlg::GlobePath()
{
    CString dir = CMyAboutDlg::InstallDirectory();
    // A separator is added only when missing: "C:\QnCAD" gives "C:\QnCAD/earth.gif", and an empty
    // directory gives "/earth.gif".
    if (dir.IsEmpty() || (dir[dir.GetLength() - 1] != '/' && dir[dir.GetLength() - 1] != '\\'))
        dir += "/";
    return dir + "earth.gif";
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_globe.SubclassDlgItem(IDC_GLOBE, this);
    m_player.SetViewWnd(&m_globe);
    m_player.SetFileName(GlobePath());
    m_player.Start();
    return TRUE;
}

// The player draws into the static: it stops before the window goes.
void CAboutDlg::OnDestroy()
{
    m_player.Stop();
    CDialog::OnDestroy();
}
