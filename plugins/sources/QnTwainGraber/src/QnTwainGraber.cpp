/*
 * Puts the scanning device behind the pipeline's producer interface. The constructor registers the
 * back-drop window class through Init, Config opens the source chooser, and each grab runs a whole
 * scan.
 */
#include "QnTwainGraber.h"

CQnTwainGraber::CQnTwainGraber(HINSTANCE hInstance)
{
    Name() = "Twain device Grabber";
    m_TwainDevice.Init(hInstance);
}

bool CQnTwainGraber::Config()
{
    CWinThread* thread = AfxGetThread();
    CWnd* main = thread ? thread->m_pMainWnd : nullptr;
    // When the calling thread has no main window, the application's main window is used, but only
    // when this thread is the application thread.
    if (!main && thread == AfxGetApp() && AfxGetApp())
        main = AfxGetApp()->m_pMainWnd;
    if (!main)
        return false;
    return m_TwainDevice.SelectSource(main->GetSafeHwnd()) == 1;
}

bool CQnTwainGraber::SaveConfig(CArchive&) { return true; }

bool CQnTwainGraber::LoadConfig(CArchive&) { return false; }

CDib* CQnTwainGraber::GrabNextImage() { return m_TwainDevice.ScanImage(); }
