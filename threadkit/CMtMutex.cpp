/*
 * Wraps a Win32 mutex: the creating constructor throws on failure, and the opening one keeps the
 * error in m_dwStatus.
 */
#include "MtKernel.h"

CMtMutex::CMtMutex(BOOL initialOwner, const char* name, SECURITY_ATTRIBUTES* security) {
    m_hHandle = CreateMutexA(security, initialOwner, name);
    if (!CMtIsValidHandle(m_hHandle)) {
        m_hHandle = NULL;
        m_dwStatus = GetLastError();
        ThrowError(m_dwStatus);
    }
    // A named create that found an existing mutex leaves ERROR_ALREADY_EXISTS here.
    m_dwStatus = name != NULL ? GetLastError() : 0;
}

CMtMutex::CMtMutex(const char* name, BOOL inheritHandle, DWORD desiredAccess) {
    m_hHandle = OpenMutexA(desiredAccess, inheritHandle, name);
    m_dwStatus = CMtIsValidHandle(m_hHandle) ? 0 : GetLastError();
}

BOOL CMtMutex::Release() { return ReleaseMutex(m_hHandle); }
