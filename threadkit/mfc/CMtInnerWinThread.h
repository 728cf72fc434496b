// The CWinThread inside every CMtMfcThread (private to ThreadKitMfc). Its
// CWinThread overrides forward to the owner's virtuals of the same name; the
// WinThread* slots give the owner's defaults CWinThread's own behaviour.
#pragma once

#include "MtMfcThread.h"

#include <atomic>

class CMtInnerWinThread : public CWinThread {
public:
    // Does not delete itself when its thread ends (the owner deletes it).
    explicit CMtInnerWinThread(CMtMfcThread* owner);
    ~CMtInnerWinThread() override;

    // Hides CWinThread::CreateThread only to name its arguments in the order
    // the owner passes them.
    BOOL CreateThread(DWORD createFlags, UINT stackSize, SECURITY_ATTRIBUTES* security);

    BOOL InitInstance() override;
    int Run() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnIdle(LONG count) override;
    BOOL IsIdleMessage(MSG* msg) override;
    int ExitInstance() override;
    LRESULT ProcessWndProcException(CException* e, const MSG* msg) override;
    BOOL ProcessMessageFilter(int code, LPMSG msg) override;

    // Every message the loop takes, thread messages included, is offered to
    // PreTranslateMessage first: a thread without windows receives nothing
    // else, so this is where the owner sees its posted messages.
    BOOL PumpMessage() override;
    CWnd* GetMainWnd() override;

    virtual BOOL WinThreadInitInstance();
    virtual int WinThreadExitInstance();
    virtual BOOL WinThreadOnIdle(LONG count);
    virtual BOOL WinThreadPreTranslateMessage(MSG* msg);
    virtual BOOL WinThreadIsIdleMessage(MSG* msg);
    virtual LRESULT WinThreadProcessWndProcException(CException* e, const MSG* msg);
    virtual BOOL WinThreadProcessMessageFilter(int code, MSG* msg);
    virtual int WinThreadRun();

    // The main window lives here rather than in m_pMainWnd: the owner sets it
    // while the loop's idle processing reads it.
    CWnd* MainWindow() const;
    void SetMainWindow(CWnd* wnd);

private:
    CMtMfcThread* const m_pOwner;
    std::atomic<CWnd*> m_mainWnd{NULL};
};
