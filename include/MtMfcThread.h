// ThreadKit's MFC-shaped threads (library ThreadKitMfc, on the GUI layer):
// a CWinThread of that layer with its own message queue and loop, wrapped so
// that a class customises it by overriding the wrapper's virtuals only.
//
// Which thread calls what:
// - The eight overridable virtuals run on the new thread (the message loop's
//   thread); they are called by its start-up and its loop, not by the owner.
// - Construction, Suspend/Resume/Terminate/priority, SetMainWnd and
//   destruction belong to the owner. Waits (the CMtKernel part), GetExitCode,
//   GetThreadId, GetMainWnd and CMtGuiThread::PostThreadMessageA may be
//   called from any thread.
//
// Lifetime: the object owns its inner CWinThread and the thread handle and
// closes the handle once. Destroying it neither stops nor waits for the
// thread, and the running thread calls into the object; so the owner ends
// the work (its own flag, or WM_QUIT for a message loop), waits on the object
// and only then destroys it.
//
// Deriving: the constructors start the thread at once. A class that derives
// further and overrides a virtual must pass CREATE_SUSPENDED and call Resume()
// at the end of its own constructor, so the thread never calls a virtual of
// an object still being built.
#pragma once

#include "MtThread.h"
#include "qnmfcgui.h"

class CMtInnerWinThread;

class CMtMfcThread : public CMtKernel {
public:
    ~CMtMfcThread() override = 0;

    // Defaults: TRUE for InitInstance, CWinThread's own behaviour for the
    // others (Run is the message loop; the loop pre-translates every message,
    // thread messages included).
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual BOOL OnIdle(LONG count);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* msg);
    virtual BOOL ProcessMessageFilter(int code, MSG* msg);
    virtual int Run();

    // As CMtThread's, on the thread handle; they never throw.
    DWORD GetThreadId() const;
    DWORD Suspend();
    DWORD Resume();
    BOOL Terminate(DWORD exitCode);
    BOOL GetExitCode(DWORD* exitCode);
    BOOL SetPriority(int priority);
    int GetPriority();

protected:
    // Builds the inner thread object without starting a thread: status 0,
    // handle NULL. Throws ERROR_NOT_ENOUGH_MEMORY when it cannot be made.
    CMtMfcThread();
    // Starts the inner thread; throws GetLastError() when it cannot.
    void StartMfcThread(unsigned createFlags, SECURITY_ATTRIBUTES* security, unsigned stackSize);

    CMtInnerWinThread* m_pInnerThread;
};

// Runs one handler as the body of an MFC thread: its ThreadHandlerProc is
// the thread's Run and its result the exit code. The handler is not owned
// and must outlive the thread.
class CMtWorkerThread : public CMtMfcThread {
public:
    CMtWorkerThread(CMtThreadHandler* handler, unsigned createFlags, SECURITY_ATTRIBUTES* security,
                    unsigned stackSize);
    ~CMtWorkerThread() override;

protected:
    int Run() override;

private:
    CMtThreadHandler* m_pHandler;
};

// Runs CWinThread's message loop on a thread of its own. WM_QUIT ends it;
// the exit code is then ExitInstance()'s, by default WM_QUIT's wParam.
class CMtGuiThread : public CMtMfcThread {
public:
    explicit CMtGuiThread(unsigned createFlags = 0, SECURITY_ATTRIBUTES* security = NULL,
                          unsigned stackSize = 0);
    ~CMtGuiThread() override;

    // The thread's main window, initially NULL (what AfxGetMainWnd() returns
    // on the thread). Set by the owner; read from any thread.
    CWnd* GetMainWnd() const;
    void SetMainWnd(CWnd* wnd);
    // Posts a thread message to the loop; any thread may call it, at once
    // after construction (suspended or not). FALSE once the thread has ended.
    BOOL PostThreadMessageA(UINT message, UINT wParam, LONG lParam);
};
