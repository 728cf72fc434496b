#include "CMtInnerWinThread.h"

#include <new>

CMtMfcThread::CMtMfcThread() : m_pInnerThread(NULL) {
    m_pInnerThread = new (std::nothrow) CMtInnerWinThread(this);
    if (!m_pInnerThread) {
        // A failed allocation sets no last error here; report it as one.
        m_dwStatus = ERROR_NOT_ENOUGH_MEMORY;
        ThrowError(m_dwStatus);
    }
    m_dwStatus = 0;
    m_hHandle = NULL;
}

CMtMfcThread::~CMtMfcThread() {
    // The handle belongs to the CMtKernel part, which closes it once; the
    // inner object must not close it too.
    m_pInnerThread->m_hThread = NULL;
    delete m_pInnerThread;
    m_pInnerThread = NULL;
}

void CMtMfcThread::StartMfcThread(unsigned createFlags, SECURITY_ATTRIBUTES* security, unsigned stackSize) {
    // Held until the handle is stored, so code on the new thread finds it.
    if (!m_pInnerThread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        m_dwStatus = GetLastError();
        ThrowError(m_dwStatus);
    }
    m_hHandle = m_pInnerThread->m_hThread;
    if (!(createFlags & CREATE_SUSPENDED))
        ResumeThread(m_hHandle);
}

BOOL CMtMfcThread::InitInstance() { return m_pInnerThread->WinThreadInitInstance(); }

int CMtMfcThread::ExitInstance() { return m_pInnerThread->WinThreadExitInstance(); }

BOOL CMtMfcThread::OnIdle(LONG count) { return m_pInnerThread->WinThreadOnIdle(count); }

BOOL CMtMfcThread::PreTranslateMessage(MSG* msg) { return m_pInnerThread->WinThreadPreTranslateMessage(msg); }

BOOL CMtMfcThread::IsIdleMessage(MSG* msg) { return m_pInnerThread->WinThreadIsIdleMessage(msg); }

LRESULT CMtMfcThread::ProcessWndProcException(CException* e, const MSG* msg) {
    return m_pInnerThread->WinThreadProcessWndProcException(e, msg);
}

BOOL CMtMfcThread::ProcessMessageFilter(int code, MSG* msg) {
    return m_pInnerThread->WinThreadProcessMessageFilter(code, msg);
}

int CMtMfcThread::Run() { return m_pInnerThread->WinThreadRun(); }

DWORD CMtMfcThread::GetThreadId() const { return m_pInnerThread->m_nThreadID; }

DWORD CMtMfcThread::Suspend() { return SuspendThread(m_hHandle); }

DWORD CMtMfcThread::Resume() { return ResumeThread(m_hHandle); }

BOOL CMtMfcThread::Terminate(DWORD exitCode) { return TerminateThread(m_hHandle, exitCode); }

BOOL CMtMfcThread::GetExitCode(DWORD* exitCode) { return GetExitCodeThread(m_hHandle, exitCode); }

BOOL CMtMfcThread::SetPriority(int priority) { return SetThreadPriority(m_hHandle, priority); }

int CMtMfcThread::GetPriority() { return GetThreadPriority(m_hHandle); }
