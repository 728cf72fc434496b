// CQnThreadHandler: the unit of work every pipeline thread runs. A runner
// (CQnThreadArray, CQnThreadController) points it at the runner's stop flag
// and starts one CMtThread on it; the thread runs the handler's loop QnProc
// under a guard that catches every C++ exception and every machine fault.
//
// Threads:
// - The stop flag is written by the runner and read by the handler's thread;
//   both go through relaxed atomic accesses on the runner's int, so a plain
//   int can still be handed over with SetStopFlag.
// - The running flag is written only by ThreadHandlerProc and may be read
//   from any thread (IsRunning).
// - Name, DLL name, window and run priority are set on the controlling
//   thread while the handler does not run; the handler's thread only reads
//   them.
// Ownership: the handler never owns its stop flag, its window or its thread.
#pragma once

#include "MtThread.h"
#include "qnmfcgui.h"

#include <atomic>

typedef struct _EXCEPTION_POINTERS EXCEPTION_POINTERS;

// The stop request a crashed handler posts (wParam 0, lParam 0).
#define WM_STOP_PIPELINE (WM_USER + 1)

class AFX_EXT_CLASS CQnThreadHandler : public CMtThreadHandler {
public:
    CQnThreadHandler();
    // Member by member, all seven fields.
    CQnThreadHandler(const CQnThreadHandler& other);
    CQnThreadHandler& operator=(const CQnThreadHandler& other);
    ~CQnThreadHandler() override;

private:
    // Slot 1: the thread entry. Runs QnProc under the catch-all guard.
    DWORD ThreadHandlerProc() override;

public:
    // Slot 2: on the runner's thread before any thread of the run starts;
    // false refuses the run.
    virtual bool BeforeRun();
    // Slot 3: on the runner's thread after every thread of the run has ended.
    virtual bool AfterStop();
    // Slot 4: a hook for derived handlers that take a configuration block.
    virtual bool SetConfigBuffer(void* buffer, unsigned size);

private:
    // Slot 5: the loop. Runs passes until RequestStop() is true; may throw
    // anything.
    virtual unsigned QnProc() = 0;

protected:
    // Slots 6 and 7: hooks for derived handlers; the runners never call them.
    virtual int ExceptionFilter(DWORD code, EXCEPTION_POINTERS* pointers);
    virtual unsigned TerminateHandler(DWORD code);

public:
    void SetStopFlag(int* flag);
    // True when the stop flag holds exactly 1 (no flag: false).
    bool RequestStop();
    bool IsRunning() const;
    CString& Name();
    CString& DllName();
    int& IdNumber();
    void SetWnd(CWnd* window);
    void SetRunPriority(int priority);
    int GetRunPriority() const;

private:
    int* m_pStopFlag;
    std::atomic<bool> m_bRunning;
    CString m_strName;
    CString m_strDllName;
    int m_nIdNumber;
    CWnd* m_pWnd;
    int m_nRunPriority;
};

// For tests: every idle wait of a handler thread (a processor waiting for
// input, a Pervasive chain watching its items, a queue's waiting Add or
// Remove) lasts up to `milliseconds` before it looks at its stop flag on
// its own; 0 restores the built-in lengths. A runner's stop ends those
// waits at once whatever their length.
AFX_EXT_CLASS void QnSetIdleWaitForTest(DWORD milliseconds);
