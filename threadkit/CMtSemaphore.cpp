/*
 * Wraps a Win32 semaphore: the creating constructor throws on failure, and the opening one leaves
 * a NULL handle with the error in m_dwStatus.
 */
#include "MtKernel.h"

CMtSemaphore::CMtSemaphore(int initialCount, int maximumCount, const char* name,
                           SECURITY_ATTRIBUTES* security) {
    m_hHandle = CreateSemaphoreA(security, initialCount, maximumCount, name);
    if (!CMtIsValidHandle(m_hHandle)) {
        m_hHandle = NULL;
        m_dwStatus = GetLastError();
        ThrowError(m_dwStatus);
    }
    // For a named semaphore that already existed, this is ERROR_ALREADY_EXISTS.
    m_dwStatus = name != NULL ? GetLastError() : 0;
}

CMtSemaphore::CMtSemaphore(const char* name, BOOL inheritHandle, DWORD desiredAccess) {
    m_hHandle = OpenSemaphoreA(desiredAccess, inheritHandle, name);
    m_dwStatus = CMtIsValidHandle(m_hHandle) ? 0 : GetLastError();
}

BOOL CMtSemaphore::Release(LONG count, LONG* previous) {
    LONG before = 0;
    BOOL ok = ReleaseSemaphore(m_hHandle, count, &before);
    // *previous is written only when the release succeeded.
    if (ok && previous != NULL)
        *previous = before;
    return ok;
}
