// Work run on a thread through CMtThreadHandler, and the plain thread that
// runs it.
#pragma once

#include "MtKernel.h"

#include <atomic>

// One unit of work: ThreadHandlerProc is the whole body of a thread and its
// result the thread's exit code. Owned by whoever created it; it must
// outlive every thread that runs it.
class CMtThreadHandler {
public:
    CMtThreadHandler() = default;
    CMtThreadHandler(const CMtThreadHandler&) = default;
    virtual ~CMtThreadHandler();
    virtual DWORD ThreadHandlerProc() = 0;
};

// A run-time-library thread on a handler, started by the constructor (init
// flag 0 runs at once, CREATE_SUSPENDED waits for Resume()). The object owns
// the thread handle only: destroying it neither stops nor waits for the
// thread. Any thread may wait on it. Throws errno when the thread cannot be
// started.
class CMtThread : public CMtKernel {
public:
    CMtThread(CMtThreadHandler* handler, unsigned initFlag, SECURITY_ATTRIBUTES* security,
              unsigned stackSize);

    DWORD GetThreadId() const;
    DWORD Suspend();
    DWORD Resume();
    BOOL Terminate(DWORD exitCode);
    BOOL GetExitCode(DWORD* exitCode);
    BOOL SetPriority(int priority);
    int GetPriority();

private:
    static unsigned CallThreadHandlerProc(void* handler);

    // Taken from the system at the first GetThreadId (0 until then).
    mutable std::atomic<DWORD> m_dwThreadId;
    CMtThreadHandler* m_pHandler;
};
