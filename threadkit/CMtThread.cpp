#include "MtThread.h"

#include <cerrno>

CMtThread::CMtThread(CMtThreadHandler* handler, unsigned initFlag, SECURITY_ATTRIBUTES* security,
                     unsigned stackSize)
    : m_dwThreadId(0), m_pHandler(handler) {
    // The id is asked for later: filling it here would wait until the new
    // thread has been scheduled, a turn of a busy machine's scheduler for
    // every thread a caller starts.
    uintptr_t h = _beginthreadex(security, stackSize, &CMtThread::CallThreadHandlerProc,
                                 m_pHandler, initFlag, nullptr);
    if (h == 0 || h == ~static_cast<uintptr_t>(0)) {
        m_dwStatus = static_cast<DWORD>(errno);
        ThrowError(m_dwStatus);
    }
    m_hHandle = reinterpret_cast<HANDLE>(h);
    m_dwStatus = 0;
}

unsigned CMtThread::CallThreadHandlerProc(void* handler) {
    return static_cast<CMtThreadHandler*>(handler)->ThreadHandlerProc();
}

DWORD CMtThread::GetThreadId() const {
    DWORD id = m_dwThreadId.load(std::memory_order_relaxed);
    if (id == 0) {
        id = ::GetThreadId(m_hHandle);
        m_dwThreadId.store(id, std::memory_order_relaxed);
    }
    return id;
}

DWORD CMtThread::Suspend() { return SuspendThread(m_hHandle); }

DWORD CMtThread::Resume() { return ResumeThread(m_hHandle); }

BOOL CMtThread::Terminate(DWORD exitCode) { return TerminateThread(m_hHandle, exitCode); }

BOOL CMtThread::GetExitCode(DWORD* exitCode) { return GetExitCodeThread(m_hHandle, exitCode); }

BOOL CMtThread::SetPriority(int priority) { return SetThreadPriority(m_hHandle, priority); }

int CMtThread::GetPriority() { return GetThreadPriority(m_hHandle); }
