// CWinThread and CWinApp.
//
// The GUI thread is the thread that calls QnGuiInit (AfxWinMain does); it
// runs Qt's event loop through CWinApp::Run and owns every window. Any other
// CWinThread runs the layer's own message loop on its queue: GetMessage,
// PreTranslateMessage, thread-message map or DispatchMessage, OnIdle when
// the queue is empty.
#pragma once

#include "qnmfcgui/cmdtarget.h"

#include <memory>

class CWnd;
class CDocTemplate;
class CDocument;
class CCommandLineInfo;

typedef UINT (*AFX_THREADPROC)(LPVOID);

class AFX_EXT_CLASS CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE; // the thread deletes the object when it ends
    // The Win32 layer's thread handle: waitable, signalled when the thread
    // has ended, with the exit code. Owned and closed by this object.
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    LPVOID m_pThreadParams = nullptr;
    AFX_THREADPROC m_pfnThreadProc = nullptr;

    // Starts the thread (suspended with CREATE_SUSPENDED until ResumeThread).
    // When it returns the thread's message queue exists, so
    // PostThreadMessage works at once. FALSE with the last error on failure.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    DWORD SuspendThread();
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Waits on m_hThread and returns the exit code. Not for a thread whose
    // object deletes itself (m_bAutoDelete).
    DWORD WaitForExit();
    BOOL SetThreadPriority(int nPriority);
    int GetThreadPriority();
    operator HANDLE() const { return m_hThread; }

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Whether a message restarts idle processing (mouse moves that did not
    // move do not).
    virtual BOOL IsIdleMessage(MSG* pMsg);
    // A CException thrown by a window procedure of this thread: -1 for
    // WM_CREATE (creation fails), the window validated for WM_PAINT, 0
    // otherwise; the message is reported on standard error.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* pMsg);
    // Hook for message filters; nothing is filtered.
    virtual BOOL ProcessMessageFilter(int code, LPMSG lpMsg);
    virtual BOOL PumpMessage();
    virtual CWnd* GetMainWnd();
    virtual void Delete();

    // The message being handled by this thread's loop.
    MSG m_msgCur{};

    // Calls the ON_THREAD_MESSAGE handler of a message posted to the thread
    // (no window); FALSE when there is none.
    BOOL DispatchThreadMessage(MSG* pMsg);

    struct State;

protected:
    std::shared_ptr<State> m_state;
    int m_nPriority = 0;
    POINT m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;

private:
    static unsigned ThreadEntry(void* param);
};

class AFX_EXT_CLASS CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // One per program; registers itself as AfxGetApp().
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    // Qt's event loop with idle processing: OnIdle(0), OnIdle(1), ... runs
    // while the loop has nothing to do and OnIdle returns TRUE.
    int Run() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;

    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadCursor(LPCTSTR lpszResourceName) const;
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const;
    // Icons from the resource registry (any module when m_hInstance is no
    // resource table); LoadStandardIcon takes the IDI_ names.
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCTSTR lpszResourceName) const;
    HICON LoadStandardIcon(LPCTSTR lpszIconName) const;

    // The profile (src/profile.cpp; see profile.h for where it is kept).
    // m_pszRegistryKey / m_pszProfileName point into the application's own
    // copies and change only through SetRegistryKey.
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);

    // Documents (src/docview/appdoc.cpp): templates, the recent-file list
    // kept in the profile's "Recent File List" section, the File commands
    // a program maps with ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew) etc.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    // The recent files, most recent first (GUI thread).
    int GetRecentFileCount() const;
    CString GetRecentFile(int nIndex) const;
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    virtual BOOL SaveAllModified();
    // Closes every document of every template (each destroys its frames
    // and views, then deletes itself): the main frame's close runs it, so
    // documents go while the application still lives.
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    void OnFileNew();
    void OnFileOpen();
    BOOL OnOpenRecentFile(UINT nID);
    void OnAppExit();
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

private:
    CString m_strAppName;
    CString m_strExeName;
    CString m_strCmdLine;
    friend int AfxWinMain(int argc, char** argv);
};

AFX_EXT_CLASS CWinApp* AfxGetApp();
// The calling thread's main window (the application's on the GUI thread).
AFX_EXT_CLASS CWnd* AfxGetMainWnd();
AFX_EXT_CLASS CWinThread* AfxGetThread();
AFX_EXT_CLASS LPCTSTR AfxGetAppName();
AFX_EXT_CLASS HINSTANCE AfxGetInstanceHandle();
AFX_EXT_CLASS HINSTANCE AfxGetResourceHandle();
// Worker form: runs pfnThreadProc(pParam) on a new CWinThread.
AFX_EXT_CLASS CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = 0,
                                         UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                         LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// User-interface form: a CWinThread subclass made from its run-time class.
AFX_EXT_CLASS CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = 0, UINT nStackSize = 0,
                                         DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
AFX_EXT_CLASS void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// Starts the GUI: makes the calling thread the GUI thread, creates Qt's
// application object when there is none and sets LC_NUMERIC back to "C".
// Returns FALSE when no display can be opened. Safe to call again.
AFX_EXT_CLASS BOOL QnGuiInit(int& argc, char** argv);
// Whether a GUI application exists and the caller is its thread.
AFX_EXT_CLASS BOOL QnIsGuiThread();
// A host's own message loop, for programs without a CWinApp: on the GUI
// thread the event loop runs (waiting for events) until WM_QUIT reaches it;
// on another thread GetMessage / DispatchMessage until WM_QUIT. Returns the
// quit code.
AFX_EXT_CLASS int QnRunMessageLoop();
AFX_EXT_CLASS BOOL QnHasGui();
// The program's entry: QnGuiInit, then the application's InitApplication,
// InitInstance and Run (ExitInstance when InitInstance fails). Before it
// returns, the application's document state (templates and any document
// still open) is released, so nothing the application owns is left for a
// static destructor that runs after main returns.
AFX_EXT_CLASS int AfxWinMain(int argc, char** argv);
