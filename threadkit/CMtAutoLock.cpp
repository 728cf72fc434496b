#include "MtAutoLock.h"

CMtAutoLock::CMtAutoLock(HANDLE mutex)
    : m_hMutex(mutex), m_pCriticalSection(NULL), m_pMutex(NULL), m_pMtCriticalSection(NULL) {
    WaitForSingleObject(m_hMutex, INFINITE);
}

CMtAutoLock::CMtAutoLock(CMtMutex& mutex)
    : m_hMutex(NULL), m_pCriticalSection(NULL), m_pMutex(&mutex), m_pMtCriticalSection(NULL) {
    m_pMutex->Wait(INFINITE);
}

CMtAutoLock::CMtAutoLock(CRITICAL_SECTION* cs)
    : m_hMutex(NULL), m_pCriticalSection(cs), m_pMutex(NULL), m_pMtCriticalSection(NULL) {
    EnterCriticalSection(m_pCriticalSection);
}

CMtAutoLock::CMtAutoLock(CMtCriticalSection& cs)
    : m_hMutex(NULL), m_pCriticalSection(NULL), m_pMutex(NULL), m_pMtCriticalSection(&cs) {
    m_pMtCriticalSection->Enter();
}

CMtAutoLock::~CMtAutoLock() noexcept(false) {
    if (m_hMutex != NULL) {
        if (!ReleaseMutex(m_hMutex))
            CMtInternalThrowError(GetLastError(), __FILE__, __LINE__);
    } else if (m_pMutex != NULL) {
        if (!m_pMutex->Release())
            CMtInternalThrowError(GetLastError(), __FILE__, __LINE__);
    } else if (m_pCriticalSection != NULL) {
        LeaveCriticalSection(m_pCriticalSection);
    } else if (m_pMtCriticalSection != NULL) {
        m_pMtCriticalSection->Leave();
    }
}
