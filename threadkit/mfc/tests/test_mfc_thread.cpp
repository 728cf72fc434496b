// CMtWorkerThread and CMtGuiThread: start, the thread's message loop and
// what it offers the wrapper's virtuals, quit and exit codes, suspension.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MtMfcThread.h"

namespace {

// Private thread-message ids above WM_USER; the thread has no windows, so each one reaches the
// loop only as a thread message.
constexpr UINT WM_A = WM_USER + 1;
constexpr UINT WM_B = WM_USER + 2;
constexpr UINT WM_C = WM_USER + 3;

// What the thread did, in order: written by the thread only and read by the
// test after the thread has ended.
struct Entry {
    std::string what;
    UINT message;
    WPARAM wParam;
    // The thread that made the call, checked against the wrapper's GetThreadId.
    DWORD threadId;
};

// Logs every virtual the loop calls. Built suspended and resumed by its own
// constructor (or left suspended), so the thread never calls a virtual of a
// half-built object.
class CLoggingGuiThread : public CMtGuiThread {
public:
    // Always created suspended; with resume false it stays suspended, so a test can post messages
    // or set fields before the thread first runs.
    explicit CLoggingGuiThread(bool resume = true) : CMtGuiThread(CREATE_SUSPENDED) {
        if (resume)
            Resume();
    }

    BOOL InitInstance() override {
        Log("init", 0, 0);
        // Returning FALSE makes the thread skip Run and go straight to ExitInstance.
        return m_initResult;
    }
    int Run() override {
        Log("run", 0, 0);
        return CMtGuiThread::Run();
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        Log("pre", msg->message, msg->wParam);
        // Read on the thread itself, so it records what AfxGetMainWnd gives there.
        m_mainWndSeen = AfxGetMainWnd();
        return CMtGuiThread::PreTranslateMessage(msg);
    }
    BOOL OnIdle(LONG count) override {
        Log("idle", 0, static_cast<WPARAM>(count));
        const BOOL more = CMtGuiThread::OnIdle(count);
        // FALSE ends an idle round: the base OnIdle has nothing more to do.
        if (!more)
            m_idleDone.Set();
        return more;
    }
    BOOL IsIdleMessage(MSG* msg) override {
        // WM_B counts as not idle, so handling it does not restart idle processing.
        return msg->message == WM_B ? FALSE : CMtGuiThread::IsIdleMessage(msg);
    }
    int ExitInstance() override {
        Log("exit", 0, 0);
        // The offset makes the override visible in the exit code: WM_QUIT with wParam 5 gives 105.
        return CMtGuiThread::ExitInstance() + m_exitAdd;
    }

    // Log entries of one kind ("pre", "idle", ...), or all with "".
    std::vector<Entry> Entries(const std::string& what = "") const {
        std::vector<Entry> out;
        for (const Entry& e : m_log)
            if (what.empty() || e.what == what)
                out.push_back(e);
        return out;
    }

    BOOL m_initResult = TRUE;
    int m_exitAdd = 100;
    CMtEvent m_idleDone;  // auto-reset: one idle round ended
    CWnd* m_mainWndSeen = NULL;

private:
    void Log(const char* what, UINT message, WPARAM wParam) {
        // No lock is taken: only the thread writes, and tests read after Wait has seen the thread
        // end.
        m_log.push_back({what, message, wParam, GetCurrentThreadId()});
    }

    std::vector<Entry> m_log;
};

DWORD ExitCodeOf(CMtMfcThread& thread) {
    // A marker value, so a failed GetExitCode does not look like exit code 0.
    DWORD code = 0xDEADBEEF;
    EXPECT_TRUE(thread.GetExitCode(&code));
    return code;
}

}  // namespace

TEST(GuiThread, LoopPreTranslatesEveryPostedMessageInOrderAndQuitGivesTheExitCode) {
    CLoggingGuiThread thread(false);
    EXPECT_EQ(thread.Status(), 0u);
    ASSERT_NE(thread.GetHandle(), nullptr);
    // The id is already known while the thread is still suspended.
    ASSERT_NE(thread.GetThreadId(), 0u);

    // The queue exists before the thread first runs.
    for (UINT i = 1; i <= 3; ++i)
        ASSERT_TRUE(thread.PostThreadMessageA(WM_A, i, 0));
    // Resume returns the previous suspend count, 1 from the CREATE_SUSPENDED start.
    EXPECT_EQ(thread.Resume(), 1u);

    constexpr int kPosters = 3, kEach = 20;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&thread, p] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(thread.PostThreadMessageA(WM_B, static_cast<UINT>(p * 100 + i), 0));
        });
    for (std::thread& t : posters)
        t.join();
    ASSERT_TRUE(thread.PostThreadMessageA(WM_QUIT, 5, 0));

    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    // A finished thread stays signalled.
    EXPECT_EQ(thread.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 105u) << "WM_QUIT's wParam through the overridden ExitInstance";
    EXPECT_FALSE(thread.PostThreadMessageA(WM_A, 0, 0)) << "the queue ended with the thread";

    std::vector<Entry> all = thread.Entries();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().what, "init");
    EXPECT_EQ(all[1].what, "run");
    EXPECT_EQ(all.back().what, "exit");
    for (const Entry& e : all)
        EXPECT_EQ(e.threadId, thread.GetThreadId()) << e.what << " ran on another thread";

    std::vector<Entry> pre = thread.Entries("pre");
    // 3 WM_A plus 3*20 WM_B gives 63 entries.
    ASSERT_EQ(pre.size(), 3u + kPosters * kEach) << "WM_QUIT ends the loop without being pre-translated";
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(pre[i].message, WM_A);
        EXPECT_EQ(pre[i].wParam, i + 1);
    }
    // Only each poster's own order is checked; different posters' messages may interleave in any
    // way.
    int next[kPosters] = {0, 0, 0};
    for (size_t i = 3; i < pre.size(); ++i) {
        ASSERT_EQ(pre[i].message, WM_B);
        // For example, 207 decodes to poster 2 and index 7.
        const int p = static_cast<int>(pre[i].wParam / 100);
        ASSERT_LT(p, kPosters);
        EXPECT_EQ(static_cast<int>(pre[i].wParam % 100), next[p]++) << "poster " << p << " out of order";
    }
}

// Idle processing runs while the queue is empty, from count 0 until OnIdle
// returns FALSE, and restarts only after a message IsIdleMessage accepts.
TEST(GuiThread, IdleProcessingRestartsOnlyAfterAnIdleMessage) {
    CLoggingGuiThread thread(false);
    ASSERT_TRUE(thread.PostThreadMessageA(WM_A, 0, 0));
    thread.Resume();
    // First round: A, then idle counts 0 and 1 until OnIdle returns FALSE.
    ASSERT_EQ(thread.m_idleDone.Wait(10000), WAIT_OBJECT_0);
    // WM_B is not an idle message: no idle round between it and WM_C.
    ASSERT_TRUE(thread.PostThreadMessageA(WM_B, 0, 0));
    ASSERT_TRUE(thread.PostThreadMessageA(WM_C, 0, 0));
    // m_idleDone is auto-reset, so this waits for a new round, which WM_C starts.
    ASSERT_EQ(thread.m_idleDone.Wait(10000), WAIT_OBJECT_0);
    ASSERT_TRUE(thread.PostThreadMessageA(WM_QUIT, 0, 0));
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);

    std::vector<std::string> seen;
    for (const Entry& e : thread.Entries()) {
        if (e.what == "pre")
            seen.push_back(e.message == WM_A ? "A" : e.message == WM_B ? "B" : e.message == WM_C ? "C" : "?");
        else if (e.what == "idle")
            seen.push_back("I" + std::to_string(e.wParam));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "I0", "I1", "B", "C", "I0", "I1"}));
}

TEST(GuiThread, FailedInitInstanceSkipsTheLoop) {
    CLoggingGuiThread thread(false);
    thread.m_initResult = FALSE;
    thread.m_exitAdd = 42;
    thread.Resume();
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    // The base ExitInstance gives 0 here, with no message taken, plus m_exitAdd 42.
    EXPECT_EQ(ExitCodeOf(thread), 42u);
    std::vector<Entry> all = thread.Entries();
    // Only init and exit: Run was never called.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].what, "init");
    EXPECT_EQ(all[1].what, "exit");
}

TEST(GuiThread, MainWindowIsWhatTheThreadSeesAsItsMainWindow) {
    // Declared before the thread so that it outlives it.
    CWnd wnd;
    CLoggingGuiThread thread;
    EXPECT_EQ(thread.GetMainWnd(), nullptr);
    thread.SetMainWnd(&wnd);
    EXPECT_EQ(thread.GetMainWnd(), &wnd);
    ASSERT_TRUE(thread.PostThreadMessageA(WM_A, 0, 0));
    ASSERT_TRUE(thread.PostThreadMessageA(WM_QUIT, 0, 0));
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    // The pointer set from the test thread was seen on the GUI thread.
    EXPECT_EQ(thread.m_mainWndSeen, &wnd);
}

// The wrapper's defaults reach CWinThread's own behaviour. Called while the
// thread is held suspended, so the loop does not use them at the same time.
TEST(GuiThread, DefaultsAreTheWinThreadsOwn) {
    CMtGuiThread thread(CREATE_SUSPENDED);
    // Calls go through the wrapper to CWinThread's defaults while the loop is held suspended.
    EXPECT_TRUE(thread.InitInstance());

    MSG move{NULL, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20), 0, {}};
    EXPECT_TRUE(thread.IsIdleMessage(&move));
    // CWinThread remembers the last mouse position, so the same point again is not an idle
    // message.
    EXPECT_FALSE(thread.IsIdleMessage(&move)) << "a mouse move that did not move";
    move.lParam = MAKELPARAM(11, 20);
    EXPECT_TRUE(thread.IsIdleMessage(&move));
    MSG posted{NULL, WM_A, 0, 0, 0, {}};
    EXPECT_TRUE(thread.IsIdleMessage(&posted));

    MSG create{NULL, WM_CREATE, 0, 0, 0, {}};
    // CWinThread returns -1 for an exception during WM_CREATE.
    EXPECT_EQ(thread.ProcessWndProcException(NULL, &create), -1) << "window creation fails";
    EXPECT_FALSE(thread.ProcessMessageFilter(0, &posted));
    EXPECT_FALSE(thread.PreTranslateMessage(&posted)) << "no thread-message handler";

    ASSERT_TRUE(thread.PostThreadMessageA(WM_QUIT, 9, 0));
    // Only now does the loop run; it finds WM_QUIT with wParam 9 and exits.
    EXPECT_EQ(thread.Resume(), 1u);
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 9u) << "CWinThread's ExitInstance: WM_QUIT's wParam";
}

namespace {

class GateHandler : public CMtThreadHandler {
public:
    // With blocks FALSE the gate starts open and the handler returns at once; with TRUE the
    // handler waits on a gate that nothing opens here.
    explicit GateHandler(DWORD exitCode, BOOL blocks = FALSE) : m_exitCode(exitCode), m_gate(TRUE, !blocks) {}

    DWORD ThreadHandlerProc() override {
        m_seenId.store(GetCurrentThreadId());
        m_hadWinThread.store(AfxGetThread() != NULL);
        // Set before waiting, so a test can tell that the handler has started.
        m_ran.store(true);
        m_gate.Wait(INFINITE);
        return m_exitCode;
    }

    DWORD m_exitCode;
    CMtEvent m_gate;
    std::atomic<bool> m_ran{false};
    std::atomic<bool> m_hadWinThread{false};
    std::atomic<DWORD> m_seenId{0};
};

}  // namespace

TEST(WorkerThread, RunIsTheHandlerAndItsResultTheExitCode) {
    GateHandler handler(7);
    HANDLE handle = NULL;
    {
        CMtWorkerThread thread(&handler, 0, NULL, 0);
        EXPECT_EQ(thread.Status(), 0u);
        handle = thread.GetHandle();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(thread.Wait(0), WAIT_OBJECT_0) << "a finished thread stays signalled";
        EXPECT_EQ(ExitCodeOf(thread), 7u);
        // The wrapper's id matches the id the handler saw on its own thread.
        EXPECT_EQ(thread.GetThreadId(), handler.m_seenId.load());
        EXPECT_TRUE(handler.m_hadWinThread.load()) << "the handler runs inside an MFC thread";
    }
    // The handle is kept from inside the scope to show that the object's destructor closed it.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << "the handle was closed with the object";
}

TEST(WorkerThread, SuspendedStartWaitsForResume) {
    GateHandler handler(3);
    CMtWorkerThread thread(&handler, CREATE_SUSPENDED, NULL, 0);
    EXPECT_EQ(thread.Wait(50), WAIT_TIMEOUT);
    EXPECT_FALSE(handler.m_ran.load());
    // A suspended thread that never ran reports STILL_ACTIVE.
    EXPECT_EQ(ExitCodeOf(thread), static_cast<DWORD>(STILL_ACTIVE));
    // Priority can be set while the thread is still suspended.
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(thread.GetPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(thread.Resume(), 1u);
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(handler.m_ran.load());
    EXPECT_EQ(ExitCodeOf(thread), 3u);
}

TEST(WorkerThread, TerminateEndsAHandlerThatDoesNotReturn) {
    GateHandler handler(0, TRUE);
    CMtWorkerThread thread(&handler, 0, NULL, 0);
    // Polls for up to about 10 s for the handler to start before ending it.
    for (int i = 0; i < 10000 && !handler.m_ran.load(); ++i)
        Sleep(1);
    ASSERT_TRUE(handler.m_ran.load());
    EXPECT_TRUE(thread.Terminate(42));
    ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
    // Terminate's code becomes the exit code.
    EXPECT_EQ(ExitCodeOf(thread), 42u);
}
