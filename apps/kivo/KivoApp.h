// The trainer program: a single-document application on the sample view,
// with a console for its printed diagnostics when started with "-d" alone.
#pragma once

#include "qnbase.h"

class CKivoApp : public CWinApp {
public:
    CKivoApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    CConsole m_console;
    bool m_bConsole = false;

protected:
    // The arguments after the program's name, as the window layer parsed
    // them; a test hands in its own.
    virtual void ReadCommandLine(CCommandLineInfo& info) { ParseCommandLine(info); }
    void OnAppAbout();
    void OnFilePrintSetup();
    DECLARE_MESSAGE_MAP()
};
