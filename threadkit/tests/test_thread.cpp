// CMtThread: start, suspension, exit code, identity, detached lifetime.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "ThreadKit.h"
#include "stdout_capture.h"

namespace {

// Records what the thread saw and blocks until released.
class GateHandler : public CMtThreadHandler {
public:
    explicit GateHandler(DWORD exitCode, BOOL blocks = FALSE)
        : m_exitCode(exitCode), m_gate(TRUE, !blocks), m_done(TRUE, FALSE) {}

    DWORD ThreadHandlerProc() override {
        m_ran.store(true);
        m_seenId.store(GetCurrentThreadId());
        m_gate.Wait(INFINITE);
        // A test may end, and destroy the handler, as soon as m_done is set.
        const DWORD exitCode = m_exitCode;
        m_done.Set();
        return exitCode;
    }

    DWORD m_exitCode;
    CMtEvent m_gate;
    CMtEvent m_done;
    std::atomic<bool> m_ran{false};
    std::atomic<DWORD> m_seenId{0};
};

} // namespace

TEST(Thread, RunsItsHandlerAndKeepsTheExitCode) {
    GateHandler handler(7);
    CMtThread thread(&handler, 0, NULL, 0);
    EXPECT_EQ(thread.Status(), 0u);
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(thread.Wait(0), WAIT_OBJECT_0) << "a finished thread stays signalled";
    DWORD code = 0;
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(thread.GetThreadId(), handler.m_seenId.load());
}

TEST(Thread, SuspendedStartWaitsForResume) {
    GateHandler handler(0);
    CMtThread thread(&handler, CREATE_SUSPENDED, NULL, 0);
    EXPECT_EQ(thread.Wait(50), WAIT_TIMEOUT);
    EXPECT_FALSE(handler.m_ran.load());
    DWORD code = 0;
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(thread.Resume(), 1u);
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(handler.m_ran.load());
}

TEST(Thread, PriorityIsKept) {
    GateHandler handler(0, TRUE);
    CMtThread thread(&handler, 0, NULL, 0);
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(thread.GetPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    handler.m_gate.Set();
    thread.Wait(INFINITE);
}

TEST(Thread, DestroyingTheObjectLeavesTheThreadRunning) {
    GateHandler handler(0, TRUE);
    {
        CMtThread thread(&handler, 0, NULL, 0);
        ASSERT_TRUE(WaitUntil([&] { return handler.m_ran.load(); }));
    }
    handler.m_gate.Set();
    EXPECT_EQ(handler.m_done.Wait(10000), WAIT_OBJECT_0);
}

TEST(Thread, TerminateEndsAThreadThatDoesNotEnd) {
    // The terminated thread stays parked inside the handler's frames: the
    // handler must outlive it, so every run gets one kept for the process.
    static std::vector<GateHandler*> kept;
    kept.push_back(new GateHandler(0, TRUE));
    GateHandler& handler = *kept.back();
    CMtThread thread(&handler, 0, NULL, 0);
    ASSERT_TRUE(WaitUntil([&] { return handler.m_ran.load(); }));
    EXPECT_TRUE(thread.Terminate(42));
    ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(handler.m_done.Wait(0), WAIT_TIMEOUT);
}
