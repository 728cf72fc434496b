// The SDI example program: the test program's document, views and frame
// with a splitter, run as an application. `qnmfcgui_sdi [file.sdi]`.
#include "../tests/sdi_app.h"

namespace {

class CSdiDemoApp : public CWinApp {
public:
    CSdiDemoApp() : CWinApp("SdiDemo") {}

    BOOL InitInstance() override
    {
        SdiRegisterResources();
        SetRegistryKey("Qn Examples");
        LoadStdProfileSettings(4);
        AddDocTemplate(new CSingleDocTemplate(IDR_SDI, RUNTIME_CLASS(CSdiDoc), RUNTIME_CLASS(CSdiSplitFrame),
                                              RUNTIME_CLASS(CSdiView)));
        CCommandLineInfo info;
        ParseCommandLine(info);
        if (!ProcessShellCommand(info))
            return FALSE;
        m_pMainWnd->MoveWindow(40, 40, 640, 420);
        return TRUE;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSdiDemoApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CSdiDemoApp theApp;

} // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
