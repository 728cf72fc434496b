/*
 * Runs thread and application objects over a per-thread message queue. CreateThread always starts
 * the thread suspended, makes its queue under the new thread id, and only then lets it run.
 * ThreadEntry adopts that queue, runs either the thread procedure or InitInstance, Run and
 * ExitInstance, catches the exception AfxEndThread throws, releases the queue and deletes
 * auto-delete objects. CWinThread::Run is a PeekMessage, OnIdle and PumpMessage loop, while
 * CWinApp::Run hands the GUI thread to the Qt event loop, where DispatchPosted routes posted
 * messages. AfxWinMain fills in the single registered CWinApp from argv, runs initialisation and
 * the loop, then runs the exit hooks and tears down the main window and templates before marking
 * the process as exiting.
 */
#include "qnmfcgui/winthread.h"
#include "qnmfcgui/guipost.h"
#include "qnmfcgui/appexit.h"
#include "qnmfcgui/exiting.h"

#include "appstate.h"
#include "guibridge.h"
#include "msgqueue.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/icons.h"
#include "qnmfcgui/wnd.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

struct CWinThread::State {
    // Filled by CreateThread while the thread is still suspended, so ThreadEntry can always adopt
    // it, and messages posted before the resume are already waiting in it.
    std::shared_ptr<qn::gui::ThreadQueue> queue; // made before the thread runs
};

namespace {

// The first CWinApp constructed. The compare-exchange in the constructor and destructor means only
// that object ever sets or clears it.
std::atomic<CWinApp*> g_app{nullptr};
// Set by ThreadEntry for as long as a CreateThread thread runs. AfxGetThread falls back to the
// application object on the GUI thread.
thread_local CWinThread* t_thread = nullptr;

// Thrown by AfxEndThread, caught where the thread started.
struct ThreadExit {
    // The value AfxEndThread was given. ThreadEntry returns it as the thread's exit code.
    UINT code;
};

} // namespace

// The start routine of every thread made by CreateThread, with param being the CWinThread itself.
unsigned CWinThread::ThreadEntry(void* param)
{
    auto* self = static_cast<CWinThread*>(param);
    t_thread = self;
    // This must come before any user code, so that GetMessage and PostThreadMessage on this thread
    // use the queue CreateThread registered under this id.
    qn::gui::ThreadQueue::AdoptCurrent(self->m_state->queue);
    UINT code = 0;
    try {
        // Three outcomes. A thread procedure's return value is the code. A failed InitInstance
        // gives ExitInstance's value. Otherwise Run's value is used, which itself ends in
        // ExitInstance.
        if (self->m_pfnThreadProc)
            code = self->m_pfnThreadProc(self->m_pThreadParams);
        else if (!self->InitInstance())
            code = static_cast<UINT>(self->ExitInstance());
        else
            code = static_cast<UINT>(self->Run());
    } catch (const ThreadExit& e) {
        // AfxEndThread unwinds to here. On this path the code is exactly the one it was given, and
        // ExitInstance is not called.
        code = e.code;
    }
    t_thread = nullptr;
    // The queue ends before the handle is signalled.
    qn::gui::ThreadQueue::ReleaseCurrent();
    // Delete frees the object only when m_bAutoDelete is set. After this line self may be gone, so
    // only the local code is used.
    if (self->m_bAutoDelete)
        self->Delete();
    return code;
}

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pThreadParams(pParam), m_pfnThreadProc(pfnThreadProc)
{
}

CWinThread::~CWinThread()
{
    // Covers an object destroyed on its own thread, so AfxGetThread never returns a dangling
    // pointer.
    if (t_thread == this)
        t_thread = nullptr;
    if (m_hThread)
        ::CloseHandle(m_hThread);
}

// A second call on an object that already has a handle fails, so each object starts at most one
// thread. CREATE_SUSPENDED is forced because the queue is keyed by the thread id, which is known
// only once _beginthreadex returns.
BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (m_hThread)
        return FALSE;
    m_state = std::make_shared<State>();
    unsigned id = 0;
    const uintptr_t h = ::_beginthreadex(lpSecurityAttrs, nStackSize, &CWinThread::ThreadEntry, this,
                                         dwCreateFlags | CREATE_SUSPENDED, &id);
    // Both 0 and the all-ones value count as failure. The state is dropped and m_hThread stays
    // null, so a later call may try again.
    if (h == 0 || h == ~static_cast<uintptr_t>(0)) {
        m_state.reset();
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = id;
    m_state->queue = qn::gui::ThreadQueue::CreateFor(id);
    // A priority set before the thread existed was only stored, and it is applied here.
    if (m_nPriority != 0)
        ::SetThreadPriority(m_hThread, m_nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

// Without a thread both calls return 0xFFFFFFFF, the failure value the Win32 calls themselves
// return.
DWORD CWinThread::SuspendThread() { return m_hThread ? ::SuspendThread(m_hThread) : 0xFFFFFFFFu; }
DWORD CWinThread::ResumeThread() { return m_hThread ? ::ResumeThread(m_hThread) : 0xFFFFFFFFu; }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

// Blocks until the thread ends and returns its exit code. With no thread it returns 0 at once.
DWORD CWinThread::WaitForExit()
{
    if (!m_hThread)
        return 0;
    ::WaitForSingleObject(m_hThread, INFINITE);
    DWORD code = 0;
    ::GetExitCodeThread(m_hThread, &code);
    return code;
}

// The value is always stored, so CreateThread can apply it later. Before the thread exists this
// reports success.
BOOL CWinThread::SetThreadPriority(int nPriority)
{
    m_nPriority = nPriority;
    return m_hThread ? ::SetThreadPriority(m_hThread, nPriority) : TRUE;
}

int CWinThread::GetThreadPriority() { return m_hThread ? ::GetThreadPriority(m_hThread) : m_nPriority; }

BOOL CWinThread::InitInstance() { return FALSE; }

// Two phases. First, while idle processing is on and the queue is empty, OnIdle is called with a
// rising count until it returns FALSE. Then every queued message is pumped, and a message that
// IsIdleMessage accepts turns idle processing back on with the count reset. With the base OnIdle
// this means one call each with 0 and 1, and then GetMessage blocks. A WM_QUIT makes PumpMessage
// return FALSE, and the loop ends in ExitInstance.
int CWinThread::Run()
{
    BOOL idle = TRUE;
    LONG count = 0;
    MSG m;
    for (;;) {
        while (idle && !::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(count++))
                idle = FALSE;
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                count = 0;
            }
        } while (::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// After WM_QUIT, m_msgCur holds that message, so this returns the code given to PostQuitMessage.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

// Only count 0 does any work, and it returns TRUE so Run calls once more with 1, which returns
// FALSE and stops idle processing. The command-UI update runs only on the GUI thread.
BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        if (CWnd* main = GetMainWnd(); main && main->GetSafeHwnd() && qn::gui::IsGuiThread()) {
            // The frame itself first (its menu bar and title), then its bars.
            main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            // The frame's own update handler may have destroyed it.
            if (main->GetSafeHwnd())
                main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        }
        return TRUE;
    }
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // Thread messages have no window chain and are never pretranslated. Along the chain, the first
    // window that returns TRUE stops both the walk and the dispatch.
    if (!pMsg || !pMsg->hwnd)
        return FALSE;
    // From the target up to its top-level window, as the original walks
    // the tree.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h))
        if (CWnd* w = CWnd::FromHandle(h); w && w->PreTranslateMessage(pMsg))
            return TRUE;
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    // A mouse move to the same point as the mouse move just before it does not restart idle
    // updates. For example, moves at (10,20) and then (10,20) give TRUE and then FALSE, and a
    // following move to (10,21) gives TRUE.
    if (pMsg->message == WM_MOUSEMOVE) {
        const POINT p{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        if (m_nMsgLast == WM_MOUSEMOVE && p.x == m_ptCursorLast.x && p.y == m_ptCursorLast.y)
            return FALSE;
        m_ptCursorLast = p;
    }
    m_nMsgLast = pMsg->message;
    return TRUE;
}

LRESULT CWinThread::ProcessWndProcException(CException* e, const MSG* pMsg)
{
    return qn::gui::DefaultWndProcException(e, pMsg);
}

// WM_CREATE yields -1, which makes CreateEx destroy the window and fail. WM_PAINT validates the
// whole window, so the failed paint is not asked for again at once. All other messages are logged
// and return 0.
LRESULT qn::gui::DefaultWndProcException(CException* e, const MSG* pMsg)
{
    if (pMsg && pMsg->message == WM_CREATE)
        return -1;
    if (pMsg && pMsg->message == WM_PAINT)
        ::ValidateRect(pMsg->hwnd, nullptr);
    char text[512] = {};
    // Used when there is no exception object or it supplies no text.
    if (!e || !e->GetErrorMessage(text, sizeof text))
        std::snprintf(text, sizeof text, "unknown error");
    std::fprintf(stderr, "qnmfcgui: exception in the handler of message 0x%04x: %s\n", pMsg ? pMsg->message : 0u,
                 text);
    return 0;
}

BOOL CWinThread::ProcessMessageFilter(int, LPMSG) { return FALSE; }

// Returns FALSE only when GetMessage does, that is on WM_QUIT. Messages without a window go to the
// thread's message map. Window messages pass the PreTranslateMessage chain and are dispatched only
// if nothing took them.
BOOL CWinThread::PumpMessage()
{
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!m_msgCur.hwnd) {
        DispatchThreadMessage(&m_msgCur);
        return TRUE;
    }
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::DispatchThreadMessage(MSG* pMsg)
{
    // The thread's map is searched by message id alone. An unmatched message returns FALSE and is
    // dropped.
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), pMsg->message, 0, 0);
    if (!e)
        return FALSE;
    AFX_MSGARGS a{pMsg->message, pMsg->wParam, pMsg->lParam, 0, nullptr, 0};
    return e->pfn(this, a);
}

// The active window, when set, wins over the main window.
CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

// CWinApp clears m_bAutoDelete, so the application object is never deleted here.
void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

// The application starts with no name unless one is given. AfxWinMain later fills in the
// executable's name.
CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    m_bAutoDelete = FALSE;
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    CWinApp* expected = nullptr;
    // A second CWinApp still works as an object, but AfxGetApp keeps returning the first.
    if (!g_app.compare_exchange_strong(expected, this))
        std::fprintf(stderr, "qnmfcgui: a second CWinApp was made; AfxGetApp keeps the first\n");
}

CWinApp::~CWinApp()
{
    // The global pointer is cleared only if it still points at this object.
    qn::gui::ForgetAppState(this);
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

// On the GUI thread the Qt loop runs. Its result is stored in m_msgCur.wParam, so ExitInstance
// returns it just as it returns WM_QUIT's code on a worker.
int CWinApp::Run()
{
    if (!qn::gui::IsGuiThread()) {
        std::fprintf(stderr, "qnmfcgui: CWinApp::Run needs the GUI thread (QnGuiInit)\n");
        return ExitInstance();
    }
    m_msgCur.wParam = static_cast<WPARAM>(qn::gui::RunEventLoop());
    return ExitInstance();
}

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return ::LoadCursor(m_hInstance, MAKEINTRESOURCE(nIDResource));
}
HCURSOR CWinApp::LoadCursor(LPCTSTR lpszResourceName) const { return ::LoadCursor(m_hInstance, lpszResourceName); }
HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursor(nullptr, lpszCursorName); }
HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(nIDResource)); }
HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const { return ::LoadIcon(m_hInstance, lpszResourceName); }
HICON CWinApp::LoadStandardIcon(LPCTSTR lpszIconName) const { return ::LoadIcon(nullptr, lpszIconName); }

// The acquire load pairs with the compare-exchange in the constructor, so another thread sees a
// fully constructed application.
CWinApp* AfxGetApp() { return g_app.load(std::memory_order_acquire); }

// A CreateThread thread gets its own object, the GUI thread gets the application, and any other
// thread gets nullptr.
CWinThread* AfxGetThread()
{
    if (t_thread)
        return t_thread;
    return qn::gui::IsGuiThread() ? AfxGetApp() : nullptr;
}

CWnd* AfxGetMainWnd()
{
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

LPCTSTR AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

HINSTANCE AfxGetInstanceHandle()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

// The priority is stored first, so CreateThread applies it. The thread is created suspended and
// resumed here unless the caller asked for it suspended. On failure the new object is deleted.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    auto* t = new CWinThread(pfnThreadProc, pParam);
    t->SetThreadPriority(nPriority);
    if (!t->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete t;
        return nullptr;
    }
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        t->ResumeThread();
    return t;
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    // The class must derive from CWinThread and be dynamically creatable. Otherwise nullptr is
    // returned.
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    auto* t = static_cast<CWinThread*>(pThreadClass->CreateObject());
    if (!t)
        return nullptr;
    t->SetThreadPriority(nPriority);
    if (!t->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete t;
        return nullptr;
    }
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        t->ResumeThread();
    return t;
}

// ThreadEntry catches this exception and ends the thread with nExitCode after the stack unwinds.
// The second argument is ignored.
void AfxEndThread(UINT nExitCode, BOOL)
{
    throw ThreadExit{nExitCode};
}

namespace {
// Set by the atexit handler or at the end of AfxWinMain. QnGuiExiting reports it.
std::atomic<bool> g_exiting{false};
void MarkExiting() { g_exiting.store(true, std::memory_order_release); }
} // namespace

BOOL QnGuiInit(int& argc, char** argv)
{
    // The function-local static registers the handler once, however often QnGuiInit is called.
    static const bool registered = std::atexit(MarkExiting) == 0;
    (void)registered;
    return qn::gui::Init(argc, argv) ? TRUE : FALSE;
}

BOOL QnGuiExiting() { return g_exiting.load(std::memory_order_acquire) ? TRUE : FALSE; }

// The handler belongs to this library, which is never unloaded, so it runs
// at exit only, before every handler registered earlier.
void QnGuiMarkExitFromHere() { std::atexit(MarkExiting); }
BOOL QnIsGuiThread() { return qn::gui::IsGuiThread() ? TRUE : FALSE; }

void QnPostToGuiThread(std::function<void()> fn) { qn::gui::RunOnGuiAsync(std::move(fn)); }
BOOL QnHasGui() { return qn::gui::HasGui() ? TRUE : FALSE; }

namespace {

std::mutex g_exitHooksLock;
std::vector<std::function<void()>> g_exitHooks;

} // namespace

// Hooks may be added from any thread. QnRunApplicationExitHooks runs them newest first.
void QnAtApplicationExit(std::function<void()> fn)
{
    std::lock_guard<std::mutex> g(g_exitHooksLock);
    g_exitHooks.push_back(std::move(fn));
}

// Each hook is popped under the lock, and the loop keeps going until the list is empty. A hook
// that adds another hook therefore has that one run too, before the older hooks.
void QnRunApplicationExitHooks()
{
    for (;;) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g(g_exitHooksLock);
            if (g_exitHooks.empty())
                return;
            hook = std::move(g_exitHooks.back());
            g_exitHooks.pop_back();
        }
        // Run outside the lock: a hook may add hooks or destroy windows
        // whose handlers add them.
        hook();
    }
}

// On the GUI thread this is the Qt loop. A worker gets a plain GetMessage loop with no
// pretranslation or idle work, and the return value is WM_QUIT's code.
int QnRunMessageLoop()
{
    if (qn::gui::IsGuiThread())
        return qn::gui::RunEventLoop();
    MSG m{};
    while (::GetMessage(&m, nullptr, 0, 0)) {
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
    }
    return static_cast<int>(m.wParam);
}

int AfxWinMain(int argc, char** argv)
{
    // Qt keeps a reference to the argument count for the application's life.
    static int s_argc = argc;
    // The CWinApp must already be constructed, normally as a static, before this runs.
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "qnmfcgui: the program has no CWinApp object\n");
        return 1;
    }
    if (!QnGuiInit(s_argc, argv)) {
        std::fprintf(stderr, "qnmfcgui: no display could be opened\n");
        return 1;
    }
    // Only the part after the last slash is kept, so /usr/bin/app gives app.
    std::string exe = argc > 0 && argv[0] ? argv[0] : "";
    if (const auto slash = exe.find_last_of('/'); slash != std::string::npos)
        exe = exe.substr(slash + 1);
    app->m_strExeName = exe.c_str();
    app->m_pszExeName = app->m_strExeName;
    // The application name falls back to the executable name when the constructor got none.
    if (!app->m_pszAppName) {
        app->m_strAppName = exe.c_str();
        app->m_pszAppName = app->m_strAppName;
    }
    // Arguments are joined with single spaces and no quoting, so prog, "a b", c gives the command
    // line a b c.
    std::string cmd;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmd += ' ';
        cmd += argv[i];
    }
    app->m_strCmdLine = cmd.c_str();
    // m_lpCmdLine points into m_strCmdLine's own buffer, so it lives as long as the application
    // object.
    app->m_lpCmdLine = app->m_strCmdLine.GetBuffer(app->m_strCmdLine.GetLength());
    int code = 0;
    // When initialisation fails, the main window is destroyed and ExitInstance supplies the exit
    // code.
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd())
            app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    // Exit hooks run while the main window may still exist, before the teardown below.
    QnRunApplicationExitHooks();
    // The application object is usually static: whatever it still owns
    // (templates, a document a program never closed) goes now, while the
    // statics of the program and of this layer are alive, not in its
    // destructor after main has returned.
    if (app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd())
        app->m_pMainWnd->DestroyWindow();
    qn::gui::ReleaseAppTemplates(app);
    // Set only after teardown, so QnGuiExiting is false while the main window and templates are
    // being destroyed.
    MarkExiting();
    return code;
}

namespace qn::gui {

// Handles posted messages on the GUI thread. A WM_QUIT without a window is stored in the
// application's m_msgCur and ends the Qt loop with its code. Other thread messages go to the
// application's message map. Window messages pass the application's PreTranslateMessage chain
// first.
void DispatchPosted(MSG& m)
{
    CWinApp* app = AfxGetApp();
    if (!m.hwnd) {
        if (m.message == WM_QUIT) {
            if (app)
                app->m_msgCur = m;
            ExitEventLoop(static_cast<int>(m.wParam));
            return;
        }
        if (app)
            app->DispatchThreadMessage(&m);
        return;
    }
    if (app && app->PreTranslateMessage(&m))
        return;
    QnDispatchToWindow(m.hwnd, m.message, m.wParam, m.lParam);
}

} // namespace qn::gui
