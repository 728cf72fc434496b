/*
 * Implements the CWinThread that carries each CMtMfcThread. Every virtual that MFC calls on the
 * thread goes to the owner. The owner's defaults come back through the WinThread* methods to
 * CWinThread's own code, so a derived owner overrides only what it needs.
 */
#include "CMtInnerWinThread.h"

CMtInnerWinThread::CMtInnerWinThread(CMtMfcThread* owner) : m_pOwner(owner) {
    // The owner deletes this object, so MFC must not delete it when the thread ends.
    m_bAutoDelete = FALSE;
    // Left unused; the main window is kept in m_mainWnd.
    m_pMainWnd = NULL;
}

CMtInnerWinThread::~CMtInnerWinThread() {}

BOOL CMtInnerWinThread::CreateThread(DWORD createFlags, UINT stackSize, SECURITY_ATTRIBUTES* security) {
    return CWinThread::CreateThread(createFlags, stackSize, security);
}

BOOL CMtInnerWinThread::InitInstance() { return m_pOwner->InitInstance(); }

int CMtInnerWinThread::Run() { return m_pOwner->Run(); }

BOOL CMtInnerWinThread::PreTranslateMessage(MSG* msg) { return m_pOwner->PreTranslateMessage(msg); }

BOOL CMtInnerWinThread::OnIdle(LONG count) { return m_pOwner->OnIdle(count); }

BOOL CMtInnerWinThread::IsIdleMessage(MSG* msg) { return m_pOwner->IsIdleMessage(msg); }

int CMtInnerWinThread::ExitInstance() { return m_pOwner->ExitInstance(); }

LRESULT CMtInnerWinThread::ProcessWndProcException(CException* e, const MSG* msg) {
    return m_pOwner->ProcessWndProcException(e, msg);
}

BOOL CMtInnerWinThread::ProcessMessageFilter(int code, LPMSG msg) {
    return m_pOwner->ProcessMessageFilter(code, msg);
}

BOOL CMtInnerWinThread::PumpMessage() {
    // GetMessage returns 0 for WM_QUIT, which ends the loop without that message being
    // pre-translated.
    if (!::GetMessage(&m_msgCur, NULL, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

// AfxGetMainWnd on this thread ends up here, so it returns the window the owner set.
CWnd* CMtInnerWinThread::GetMainWnd() { return MainWindow(); }

// Lets the thread go on to Run; returning FALSE would skip straight to ExitInstance.
BOOL CMtInnerWinThread::WinThreadInitInstance() { return TRUE; }

int CMtInnerWinThread::WinThreadExitInstance() { return CWinThread::ExitInstance(); }

BOOL CMtInnerWinThread::WinThreadOnIdle(LONG count) { return CWinThread::OnIdle(count); }

BOOL CMtInnerWinThread::WinThreadPreTranslateMessage(MSG* msg) {
    // A thread message goes to the thread's message map, a window message
    // through the windows' own PreTranslateMessage.
    if (msg && !msg->hwnd)
        return DispatchThreadMessage(msg);
    return CWinThread::PreTranslateMessage(msg);
}

BOOL CMtInnerWinThread::WinThreadIsIdleMessage(MSG* msg) { return CWinThread::IsIdleMessage(msg); }

LRESULT CMtInnerWinThread::WinThreadProcessWndProcException(CException* e, const MSG* msg) {
    return CWinThread::ProcessWndProcException(e, msg);
}

BOOL CMtInnerWinThread::WinThreadProcessMessageFilter(int code, MSG* msg) {
    return CWinThread::ProcessMessageFilter(code, msg);
}

int CMtInnerWinThread::WinThreadRun() { return CWinThread::Run(); }

// Acquire pairs with the release in SetMainWindow, so the loop sees the window the owner stored
// along with the writes made before storing it.
CWnd* CMtInnerWinThread::MainWindow() const { return m_mainWnd.load(std::memory_order_acquire); }

void CMtInnerWinThread::SetMainWindow(CWnd* wnd) { m_mainWnd.store(wnd, std::memory_order_release); }
