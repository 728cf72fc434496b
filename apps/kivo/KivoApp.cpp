/*
 * Sets up the application: it registers the single document template, then opens a file from the
 * command line unless the whole line is -d. Next it shows the main window and reports the opened
 * document's missing images. With -d it creates a console and redirects output to it, and
 * ExitInstance destroys that console again. Last it starts the screenshot driver, which stays off
 * unless its environment variable is set.
 */
#include "KivoApp.h"

#include "DemoDriver.h"
#include "KivoDoc.h"
#include "KivoSampleView.h"
#include "MainFrame.h"
#include "MyAboutDlg.h"
#include "resource.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CKivoApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(57606, OnFilePrintSetup)
END_MESSAGE_MAP()

CKivoApp::CKivoApp() : CWinApp("Kivo") {}

BOOL CKivoApp::InitInstance()
{
    SetRegistryKey("Revovu-ridovozar");
    // Keeps four entries in the recent-file list.
    LoadStdProfileSettings(4);
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKivoDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CKivoSampleView)));
    // Only the whole command line "-d" asks for the console; it is then no
    // file to open.
    const bool console = m_lpCmdLine && std::strcmp(m_lpCmdLine, "-d") == 0;
    CCommandLineInfo cmdInfo;
    // With -d, cmdInfo keeps its default, so ProcessShellCommand runs File New.
    if (!console)
        ReadCommandLine(cmdInfo);
    // FALSE when the document cannot be opened or made; the application then ends.
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;
    // Shown at the size and state the frame restored, laid out with all its
    // bars.
    m_pMainWnd->ShowWindow(SW_SHOW);
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        frame->RecalcLayout();
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->DragAcceptFiles(TRUE);
    // Runs only when the frame's active document is a CKivoDoc.
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        if (auto* doc = dynamic_cast<CKivoDoc*>(frame->GetActiveDocument()))
            doc->ReportMissingImages();
    if (console) {
        m_console.Create(TRUE);
        m_console.RedirectToConsole(0);
        m_bConsole = true;
    }
    KivoStartScreenshotDriver(dynamic_cast<CMainFrame*>(m_pMainWnd));
    return TRUE;
}

int CKivoApp::ExitInstance()
{
    if (m_bConsole) {
        m_console.DestroyConsole();
        m_bConsole = false;
    }
    return CWinApp::ExitInstance();
}

void CKivoApp::OnAppAbout()
{
    CMyAboutDlg about;
    about.SetApp(5);
    about.DoModal();
}

void CKivoApp::OnFilePrintSetup()
{
    // TRUE makes this the print set-up form rather than the full print dialog.
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}
