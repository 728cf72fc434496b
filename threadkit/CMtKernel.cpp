/*
 * Base for objects that own one kernel handle. It starts with a NULL handle and status
 * ERROR_INVALID_HANDLE, and the destructor closes any valid handle.
 */
#include "MtKernel.h"

CMtKernel::CMtKernel() : m_hHandle(NULL), m_dwStatus(ERROR_INVALID_HANDLE) {}

CMtKernel::~CMtKernel() {
    if (CMtIsValidHandle(m_hHandle)) {
        CloseHandle(m_hHandle);
        m_hHandle = NULL;
    }
}

HANDLE CMtKernel::GetHandle() const { return m_hHandle; }

DWORD CMtKernel::Status() const { return m_dwStatus; }

DWORD CMtKernel::Wait(DWORD timeoutMs) const { return WaitForSingleObject(m_hHandle, timeoutMs); }

DWORD CMtKernel::WaitForTwo(CMtWaitableObject& other, BOOL waitAll, DWORD timeoutMs) const {
    // This object's handle is first, so its signal returns WAIT_OBJECT_0 and the other's returns
    // WAIT_OBJECT_0 + 1.
    HANDLE handles[2] = {m_hHandle, other.GetHandle()};
    return WaitForMultipleObjects(2, handles, waitAll, timeoutMs);
}

CMtKernel::operator void*() const { return GetHandle(); }

void CMtKernel::ThrowError(DWORD code) { CMtInternalThrowError(code, __FILE__, __LINE__); }
