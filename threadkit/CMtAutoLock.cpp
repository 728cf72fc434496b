/*
 * Holds one lock for the life of a scope. Each constructor takes a plain mutex handle, a CMtMutex,
 * a raw critical section or a CMtCriticalSection, then registers with QnGuardHoldLock the release
 * function for that lock kind, keyed by the lock's address. The destructor undoes both steps in
 * reverse order. Each constructor sets only the pointer field of its own kind, and that field
 * tells the destructor which kind it holds.
 */
#include "MtAutoLock.h"

#include "qnwin/guard.h"

// How a guarded call abandoned by a fault gives back a lock still held
// through a CMtAutoLock: what each needs is the lock, never the scope object.
namespace {
void ReleaseHandle(void* mutex, void*) { ReleaseMutex(static_cast<HANDLE>(mutex)); }
void ReleaseMtMutex(void* mutex, void*) { static_cast<CMtMutex*>(mutex)->Release(); }
void LeaveSection(void* cs, void*) { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(cs)); }
void LeaveMtSection(void* cs, void*) { static_cast<CMtCriticalSection*>(cs)->Leave(); }
} // namespace

CMtAutoLock::CMtAutoLock(HANDLE mutex)
    : m_hMutex(mutex), m_pCriticalSection(NULL), m_pMutex(NULL), m_pMtCriticalSection(NULL) {
    WaitForSingleObject(m_hMutex, INFINITE);
    QnGuardHoldLock(ReleaseHandle, m_hMutex, NULL);
}

CMtAutoLock::CMtAutoLock(CMtMutex& mutex)
    : m_hMutex(NULL), m_pCriticalSection(NULL), m_pMutex(&mutex), m_pMtCriticalSection(NULL) {
    m_pMutex->Wait(INFINITE);
    QnGuardHoldLock(ReleaseMtMutex, m_pMutex, NULL);
}

CMtAutoLock::CMtAutoLock(CRITICAL_SECTION* cs)
    : m_hMutex(NULL), m_pCriticalSection(cs), m_pMutex(NULL), m_pMtCriticalSection(NULL) {
    EnterCriticalSection(m_pCriticalSection);
    QnGuardHoldLock(LeaveSection, m_pCriticalSection, NULL);
}

CMtAutoLock::CMtAutoLock(CMtCriticalSection& cs)
    : m_hMutex(NULL), m_pCriticalSection(NULL), m_pMutex(NULL), m_pMtCriticalSection(&cs) {
    m_pMtCriticalSection->Enter();
    QnGuardHoldLock(LeaveMtSection, m_pMtCriticalSection, NULL);
}

// The registration is dropped before the release, so the registered function is never left to give
// back a lock this object has already released. noexcept(false) lets a failed mutex release throw
// out of the destructor; critical sections report no failure.
CMtAutoLock::~CMtAutoLock() noexcept(false) {
    if (m_hMutex != NULL) {
        QnGuardDropLock(ReleaseHandle, m_hMutex, NULL);
        if (!ReleaseMutex(m_hMutex))
            CMtInternalThrowError(GetLastError(), __FILE__, __LINE__);
    } else if (m_pMutex != NULL) {
        QnGuardDropLock(ReleaseMtMutex, m_pMutex, NULL);
        if (!m_pMutex->Release())
            CMtInternalThrowError(GetLastError(), __FILE__, __LINE__);
    } else if (m_pCriticalSection != NULL) {
        QnGuardDropLock(LeaveSection, m_pCriticalSection, NULL);
        LeaveCriticalSection(m_pCriticalSection);
    } else if (m_pMtCriticalSection != NULL) {
        QnGuardDropLock(LeaveMtSection, m_pMtCriticalSection, NULL);
        m_pMtCriticalSection->Leave();
    }
}
