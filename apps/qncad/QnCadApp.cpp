#include "QnCadApp.h"

#include "AboutDlg.h"
#include "MainFrame.h"
#include "QnCadDoc.h"
#include "QnCadTreeView.h"
#include "SplashWnd.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CQnCadApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_VIEW_CONSOLE, OnViewConsole)
ON_UPDATE_COMMAND_UI(ID_VIEW_CONSOLE, OnUpdateViewConsole)
END_MESSAGE_MAP()

// The name is string 57344's text; the layer takes an application's name
// from its constructor (else the executable's name).
CQnCadApp::CQnCadApp() : CWinApp("QuillonCAD") {}

BOOL CQnCadApp::InitInstance()
{
    {
        CCommandLineInfo splashInfo;
        ParseCommandLine(splashInfo);
        CSplashWnd::AllowSplash(splashInfo.m_bShowSplash != FALSE);
    }
    SetRegistryKey("Revovu-ridovozar");
    LoadStdProfileSettings(4);
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CQnCadDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CQnCadTreeView)));
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;
    // The template's menu gives way to the owner-drawn one, which becomes
    // the frame's default menu too.
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) {
        CMenu* old = frame->GetMenu();
        const HMENU oldMenu = old ? old->GetSafeHmenu() : nullptr;
        const HMENU menu = frame->NewMenu();
        frame->SetMenu(menu);
        frame->m_hMenuDefault = menu;
        if (oldMenu) {
            CMenu discarded;
            discarded.Attach(oldMenu);
            discarded.DestroyMenu();
        }
    }
    // Shown, in the state the frame restored (a maximised window stays so).
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

void CQnCadApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}

// While shown, the console receives standard output, so the diagnostics the
// pipeline's classes print become visible.
void CQnCadApp::OnViewConsole()
{
    if (!m_bConsoleShown) {
        m_console.Create(1);
        m_console.RedirectToConsole(0);
        m_bConsoleShown = true;
    } else {
        m_console.DestroyConsole();
        m_bConsoleShown = false;
    }
}

void CQnCadApp::OnUpdateViewConsole(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bConsoleShown ? 1 : 0);
}

void CQnCadApp::OnFilePrintSetup()
{
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}

BOOL CQnCadApp::PreTranslateMessage(MSG* pMsg)
{
    if (CSplashWnd::SplashFilterMessage(pMsg))
        return TRUE;
    return CWinApp::PreTranslateMessage(pMsg);
}
