// CQnCadApp: QnCAD's application object: the profile key, four recent
// files, the single-document template joining CQnCadDoc, CMainFrame and
// CQnCadTreeView, the About box and the console toggle.
//
// Threads: GUI thread only.
#pragma once

#include "qnbase/console.h"
#include "qnmfcgui.h"

class CQnCadApp : public CWinApp {
public:
    CQnCadApp();
    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool ConsoleShown() const { return m_bConsoleShown; }

protected:
    void OnAppAbout();
    void OnFilePrintSetup();
    void OnViewConsole();
    void OnUpdateViewConsole(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    CConsole m_console;
    bool m_bConsoleShown = false;
};
