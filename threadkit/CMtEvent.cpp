/*
 * Creates or opens a Win32 event. The creating constructor throws on failure, while the opening
 * one never throws and leaves the error in the status instead.
 */
#include "MtKernel.h"

CMtEvent::CMtEvent(BOOL manualReset, BOOL initialState, const char* name,
                   SECURITY_ATTRIBUTES* security) {
    m_hHandle = CreateEventA(security, manualReset, initialState, name);
    if (!CMtIsValidHandle(m_hHandle)) {
        m_hHandle = NULL;
        m_dwStatus = GetLastError();
        ThrowError(m_dwStatus);
    }
    // For a named event, the last error tells whether one already existed (ERROR_ALREADY_EXISTS).
    m_dwStatus = name != NULL ? GetLastError() : 0;
}

CMtEvent::CMtEvent(const char* name, BOOL inheritHandle, DWORD desiredAccess) {
    m_hHandle = OpenEventA(desiredAccess, inheritHandle, name);
    m_dwStatus = CMtIsValidHandle(m_hHandle) ? 0 : GetLastError();
}

BOOL CMtEvent::Set() { return SetEvent(m_hHandle); }

BOOL CMtEvent::Reset() { return ResetEvent(m_hHandle); }

BOOL CMtEvent::Pulse() { return PulseEvent(m_hHandle); }
