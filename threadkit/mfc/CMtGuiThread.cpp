/*
 * Starts an MFC thread with a message loop; its main window and its queue are reached through the
 * inner thread.
 */
#include "CMtInnerWinThread.h"

CMtGuiThread::CMtGuiThread(unsigned createFlags, SECURITY_ATTRIBUTES* security, unsigned stackSize) {
    StartMfcThread(createFlags, security, stackSize);
}

CMtGuiThread::~CMtGuiThread() {}

CWnd* CMtGuiThread::GetMainWnd() const { return m_pInnerThread->MainWindow(); }

void CMtGuiThread::SetMainWnd(CWnd* wnd) { m_pInnerThread->SetMainWindow(wnd); }

// Posts by thread id, so it fails once the thread has ended.
BOOL CMtGuiThread::PostThreadMessageA(UINT message, UINT wParam, LONG lParam) {
    return ::PostThreadMessageA(m_pInnerThread->m_nThreadID, message, static_cast<WPARAM>(wParam),
                                static_cast<LPARAM>(lParam));
}
