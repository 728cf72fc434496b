// Thread queues, CWinThread loops and command routing.
#include "pump.h"
#include "qnmfcgui.h"
#include "qnmfcgui/appexit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/syscall.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A private message ID above WM_USER for the test threads.
constexpr UINT WM_WORK = WM_USER + 20;

class CCountingThread : public CWinThread {
public:
    std::atomic<int> handled{0};
    std::atomic<WPARAM> last{0};
    BOOL InitInstance() override { return TRUE; }
    // Adds 100 so the value passed through ExitInstance can be seen: WM_QUIT with wParam 5 gives
    // 105.
    int ExitInstance() override { return CWinThread::ExitInstance() + 100; }

protected:
    void OnWork(WPARAM w, LPARAM)
    {
        last = w;
        ++handled;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingThread, CWinThread)
ON_THREAD_MESSAGE(WM_WORK, OnWork)
END_MESSAGE_MAP()

TEST(WinThread, ThreadMessagesReachTheMapAndQuitEndsRun)
{
    CCountingThread t;
    // The object is on the stack, so the thread must not delete it when it ends.
    t.m_bAutoDelete = FALSE;
    ASSERT_TRUE(t.CreateThread());
    ASSERT_NE(t.m_nThreadID, 0u);
    for (WPARAM i = 1; i <= 3; ++i)
        ASSERT_TRUE(t.PostThreadMessage(WM_WORK, i, 0));
    // Queued after the three WM_WORK messages, so all of them are handled before the loop stops.
    ASSERT_TRUE(t.PostThreadMessage(WM_QUIT, 5, 0));
    EXPECT_EQ(::WaitForSingleObject(t.m_hThread, INFINITE), WAIT_OBJECT_0) << "the handle is waitable";
    EXPECT_EQ(t.WaitForExit(), 105u) << "exit code is WM_QUIT's wParam through ExitInstance";
    EXPECT_EQ(t.handled.load(), 3);
    EXPECT_EQ(t.last.load(), 3u);
    // A thread's queue stops accepting posts once its thread has ended.
    EXPECT_FALSE(::PostThreadMessage(t.m_nThreadID, WM_WORK, 0, 0)) << "the queue ended with its thread";
}

TEST(WinThread, WorkerFormRunsTheFunctionSuspendedUntilResumed)
{
    // Static so the capture-free lambda, passed as a plain function pointer, can reach it. It is
    // reset because it keeps its value between runs.
    static std::atomic<int> ran{0};
    ran = 0;
    // The int parameter is heap-allocated and freed through m_pThreadParams after the thread
    // exits.
    CWinThread* t = AfxBeginThread([](LPVOID p) -> UINT {
        ran = *static_cast<int*>(p);
        return 9;
    }, new int(4), 0, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    // Set while the thread is still suspended, so it cannot exit and delete t before this takes
    // effect.
    t->m_bAutoDelete = FALSE;
    // Still 0, because CREATE_SUSPENDED keeps the function from starting until ResumeThread.
    EXPECT_EQ(ran.load(), 0);
    t->ResumeThread();
    EXPECT_EQ(t->WaitForExit(), 9u);
    EXPECT_EQ(ran.load(), 4);
    delete static_cast<int*>(t->m_pThreadParams);
    delete t;
}

// The one-message pump of a worker: takes the thread's own posted messages,
// one at a time, and never waits.
TEST(Pump, WorkerPeekTakesOwnMessagesAndNeverBlocks)
{
    std::thread worker([] {
        MSG m{};
        EXPECT_FALSE(::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "empty queue, no wait";
        // The posts use the kernel thread ID as the thread's ID.
        const DWORD self = static_cast<DWORD>(::syscall(SYS_gettid));
        EXPECT_TRUE(::PostThreadMessage(self, WM_WORK, 1, 0));
        EXPECT_TRUE(::PostThreadMessage(self, WM_WORK, 2, 0));
        // PM_NOREMOVE leaves message 1 queued, so the next PM_REMOVE peek gets it again.
        EXPECT_TRUE(::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(m.wParam, 1u);
        EXPECT_TRUE(::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.wParam, 1u);
        EXPECT_EQ(::DispatchMessage(&m), 0) << "thread messages are not dispatched";
        EXPECT_TRUE(::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.wParam, 2u);
        EXPECT_FALSE(::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    });
    worker.join();
}

TEST(Pump, GuiPeekRunsPendingWorkOnce)
{
    std::atomic<bool> ran{false};
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "pump", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    // Posted from another thread and joined first, so WM_CLOSE is queued before the peek.
    std::thread poster([&] { ran = ::PostMessage(wnd.GetSafeHwnd(), WM_CLOSE, 0, 0) != FALSE; });
    poster.join();
    ASSERT_TRUE(ran.load());
    MSG m{};
    // The GUI thread's peek handles the queued WM_CLOSE itself, which destroys the window, and
    // returns no message.
    EXPECT_FALSE(::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "nothing is left for the caller";
    EXPECT_EQ(::IsWindow(wnd.GetSafeHwnd()), 0) << "the posted WM_CLOSE was handled inside the peek";
    wnd.DestroyWindow();
}

// view -> document -> frame -> application, the routing the frames build.
class CRouteTarget : public CCmdTarget {
public:
    // The next target, asked when this one's map has no entry. nullptr ends the chain.
    CCmdTarget* m_pNext = nullptr;
    int m_commands = 0;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        // Checks its own message map first, then passes along the chain.
        if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pInfo))
            return TRUE;
        return m_pNext && m_pNext->OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
};

class CView1 : public CRouteTarget {
protected:
    void OnUpdateChecked(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CView1, CRouteTarget)
ON_UPDATE_COMMAND_UI(32800, OnUpdateChecked)
END_MESSAGE_MAP()

class CDoc1 : public CRouteTarget {
protected:
    void OnDelete() { ++m_commands; }
    void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDoc1, CRouteTarget)
ON_COMMAND(32772, OnDelete)
ON_COMMAND(32801, OnDelete)
ON_UPDATE_COMMAND_UI(32801, OnUpdateDisabled)
END_MESSAGE_MAP()

class CApp1 : public CRouteTarget {
protected:
    // The range handler gets the ID itself, so command 101 adds 101.
    void OnRange(UINT id) { m_commands += static_cast<int>(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CApp1, CRouteTarget)
ON_COMMAND_RANGE(100, 102, OnRange)
END_MESSAGE_MAP()

TEST(CommandRouting, CommandsTravelTheChainAndItemsWithoutHandlersAreDisabled)
{
    CView1 view;
    CDoc1 doc;
    CApp1 app;
    view.m_pNext = &doc;
    doc.m_pNext = &app;

    // 32772 is missing from the view's map and found in the document's.
    EXPECT_TRUE(view.OnCmdMsg(32772, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(doc.m_commands, 1);
    EXPECT_TRUE(view.OnCmdMsg(101, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(app.m_commands, 101);
    // 32999 is in no map, so the whole chain returns FALSE.
    EXPECT_FALSE(view.OnCmdMsg(32999, CN_COMMAND, nullptr, nullptr));

    struct Case {
        UINT id;
        BOOL enabled;
        int check;
    };
    const Case cases[] = {
        {32772, TRUE, 0},  // handled in the document, no update handler
        {32801, FALSE, 0}, // its update handler disables it
        {32800, FALSE, 1}, // update handler but no command handler: still disabled
        {102, TRUE, 0},    // a range at the end of the chain
        {32850, FALSE, 0}, // nobody handles it
    };
    // DoUpdate with TRUE disables an item when no command handler answers along the chain, after
    // any update handler has run.
    for (const Case& c : cases) {
        CCmdUI ui;
        ui.m_nID = c.id;
        ui.DoUpdate(&view, TRUE);
        EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id;
        EXPECT_EQ(ui.m_nCheck, c.check) << c.id;
    }
}

} // namespace

namespace {

// Hooks added from any thread run on the GUI thread, newest first, once; a
// hook that adds another has it run in the same call.
TEST(ApplicationExit, HooksRunNewestFirstOnceIncludingOnesAddedWhileRunning)
{
    // a and b are added first, then c on top. Running c adds d, which is then the newest and runs
    // next, and a runs last, giving cdba.
    std::string order;
    QnAtApplicationExit([&] { order += 'a'; });
    std::thread worker([&] { QnAtApplicationExit([&] { order += 'b'; }); });
    worker.join();
    QnAtApplicationExit([&] {
        order += 'c';
        QnAtApplicationExit([&] { order += 'd'; });
    });
    QnRunApplicationExitHooks();
    EXPECT_EQ(order, "cdba");
    // Hooks are dropped once run, so a second run adds nothing.
    QnRunApplicationExitHooks();
    EXPECT_EQ(order, "cdba") << "forgotten once run";
}

} // namespace
