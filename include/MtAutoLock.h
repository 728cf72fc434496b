// Scope lock over one of four kinds of lock. Acquires without time-out and
// enters its scope even when a mutex wait failed or found the mutex
// abandoned. Belongs to one scope of one thread.
//
// The destructor throws GetLastError() as `unsigned long` when releasing a
// mutex fails (for example a mutex this thread never got), so it is
// declared noexcept(false); a scope that may unwind through another
// exception must not hold a lock whose release can fail.
#pragma once

#include "MtCriticalSection.h"
#include "MtKernel.h"

class CMtAutoLock {
public:
    explicit CMtAutoLock(HANDLE mutex);
    explicit CMtAutoLock(CMtMutex& mutex);
    explicit CMtAutoLock(CRITICAL_SECTION* cs);
    explicit CMtAutoLock(CMtCriticalSection& cs);
    ~CMtAutoLock() noexcept(false);

    CMtAutoLock(const CMtAutoLock&) = delete;
    CMtAutoLock& operator=(const CMtAutoLock&) = delete;

private:
    // Exactly one is non-NULL.
    HANDLE m_hMutex;
    CRITICAL_SECTION* m_pCriticalSection;
    CMtMutex* m_pMutex;
    CMtCriticalSection* m_pMtCriticalSection;
};
