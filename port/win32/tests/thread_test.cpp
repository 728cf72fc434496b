// Thread objects: start, suspension, termination, exit codes, priorities.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <utility>
#include <vector>

#include "qnwin.h"
#include "qnwin/diag.h"
#include "test_util.h"

namespace {

// The test and the thread body share this record. seenId is the id the thread sees for itself, and
// runs counts how often the body started. A non-null release blocks the body until it is
// signalled. code is the body's return value and so becomes the exit code.
struct Probe {
    std::atomic<unsigned> seenId{0};
    std::atomic<int> runs{0};
    HANDLE release = nullptr;
    unsigned code = 0;
};

// The id and the run are recorded before any blocking. A thread that has started can therefore be
// told apart from one that is still held.
unsigned probeBody(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    probe->seenId = GetCurrentThreadId();
    probe->runs++;
    if (probe->release) WaitForSingleObject(probe->release, INFINITE);
    return probe->code;
}

// Wraps _beginthreadex and casts its integer result to a HANDLE. By default the thread starts at
// once and no id is written back.
HANDLE start(unsigned (*fn)(void*), void* arg, unsigned flags = 0, unsigned* id = nullptr)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, fn, arg, flags, id));
}

// The id comes back through start's out parameter before the thread can finish. While the body is
// blocked, the exit code reads STILL_ACTIVE and the handle is unsignalled. After release, the exit
// code is probe.code, 7.
TEST(Thread, IdKnownBeforeStartReturnsAndExitCodeAfterEnd)
{
    Probe probe;
    probe.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    probe.code = 7;
    unsigned id = 0;
    HANDLE t = start(probeBody, &probe, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(probe.release);
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    // The id handed out at start must equal the one the thread read for itself.
    EXPECT_EQ(probe.seenId.load(), id);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "a finished thread stays signalled";
    CloseHandle(t);
    CloseHandle(probe.release);
}

// The id is the one the thread sees for itself, whether the start waited
// to fill it in or GetThreadId asks for it afterwards (also of a thread still
// held suspended, and from several threads at once).
TEST(Thread, GetThreadIdGivesTheIdTheThreadSeesHoweverItWasStarted)
{
    // flags chooses a running or a suspended start. askAtStart chooses whether start is asked to
    // write the id back.
    struct Case {
        const char* name;
        unsigned flags;
        bool askAtStart;
    };
    const Case cases[] = {
        {"running, id at start", 0, true},
        {"running, id later", 0, false},
        {"suspended, id at start", CREATE_SUSPENDED, true},
        {"suspended, id later", CREATE_SUSPENDED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        probe.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        unsigned atStart = 0;
        HANDLE t = start(probeBody, &probe, c.flags, c.askAtStart ? &atStart : nullptr);
        ASSERT_NE(t, nullptr);
        // Three asker threads call GetThreadId(t) at the same time as the main thread, which
        // covers the case of concurrent lookups.
        std::atomic<DWORD> fromOthers[3] = {};
        std::vector<HANDLE> askers;
        for (auto& seen : fromOthers)
            askers.push_back(start(
                [](void* p) -> unsigned {
                    // Each asker gets its own heap pair holding the target handle and a result
                    // slot. The asker frees the pair once it has stored the id.
                    auto* a = static_cast<std::pair<HANDLE, std::atomic<DWORD>*>*>(p);
                    a->second->store(GetThreadId(a->first));
                    delete a;
                    return 0;
                },
                new std::pair<HANDLE, std::atomic<DWORD>*>(t, &seen)));
        const DWORD id = GetThreadId(t);
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, GetCurrentThreadId());
        if (c.askAtStart) {
            EXPECT_EQ(atStart, id);
        }
        // The wait-all makes sure all three askers have stored their results before they are
        // compared.
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(askers.size()), askers.data(), TRUE, 10000),
                  WAIT_OBJECT_0);
        for (auto& seen : fromOthers) EXPECT_EQ(seen.load(), id);
        // Asking for the id must not have started a held thread, so runs stays 0. ResumeThread
        // returns 1, the suspend count from CREATE_SUSPENDED, which shows it is untouched.
        if (c.flags & CREATE_SUSPENDED) {
            EXPECT_EQ(probe.runs.load(), 0) << "asking for the id let a held thread run";
            EXPECT_EQ(ResumeThread(t), 1u);
        }
        SetEvent(probe.release);
        EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(probe.seenId.load(), id);
        EXPECT_EQ(GetThreadId(t), id) << "an ended thread keeps its id";
        for (HANDLE h : askers) CloseHandle(h);
        CloseHandle(t);
        CloseHandle(probe.release);
    }
    // The pseudo handle from GetCurrentThread resolves to the caller. A null handle and a handle
    // of another kind both give id 0.
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    SetLastError(0);
    EXPECT_EQ(GetThreadId(nullptr), 0u);
    EXPECT_EQ(GetLastError(), 6u);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(GetThreadId(event), 0u) << "an event is no thread";
    CloseHandle(event);
}

// A start that did not wait for the thread hands out its handle before the
// thread has run at all: suspending or terminating it then
// must still reach it.
TEST(Thread, ControlsReachAThreadThatHasNotRunYet)
{
    // Twenty rounds of terminating, with code 9, a thread created suspended. Each round checks
    // that the handle signals, the exit code is 9, runs stays 0 and the id survives. Repeating the
    // round gives any race between creation and termination more chances to appear.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Probe probe;
        HANDLE t = start(probeBody, &probe, CREATE_SUSPENDED);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(TerminateThread(t, 9));
        EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 9u);
        EXPECT_EQ(probe.runs.load(), 0);
        EXPECT_NE(GetThreadId(t), 0u) << "a thread ended before it ran still has its id";
        CloseHandle(t);
    }
    Probe held;
    held.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The thread is started running with no id requested and then blocks on release. SuspendThread
    // returns the previous count, 0.
    HANDLE t = start(probeBody, &held);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SuspendThread(t), 0u);
    SetEvent(held.release);
    // release is already set, so only the suspension can keep the thread from finishing within 50
    // ms.
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT) << "the suspension was lost";
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(held.runs.load(), 1);
    CloseHandle(t);
    CloseHandle(held.release);
}

// CREATE_SUSPENDED leaves a count of 1. SuspendThread reports that 1 and raises the count to 2.
// ResumeThread reports 2 and lowers it to 1, so the thread stays held. A second resume reports 1
// and lets it run, and after the end a resume reports 0.
TEST(Thread, CreateSuspendedRunsNothingUntilResumed)
{
    Probe probe;
    HANDLE t = start(probeBody, &probe, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

// laps counts loop turns and stop ends the loop. Relaxed order is enough because the tests only
// look for progress.
struct Spinner {
    std::atomic<long> laps{0};
    std::atomic<bool> stop{false};
};

unsigned spin(void* p)
{
    auto* s = static_cast<Spinner*>(p);
    while (!s->stop.load(std::memory_order_relaxed)) s->laps.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

TEST(Thread, SuspendStopsARunningThreadUntilResumed)
{
    Spinner s;
    HANDLE t = start(spin, &s);
    // More than 1000 laps proves the thread is running before it is suspended.
    WaitUntil([&] { return s.laps.load() > 1000; });
    EXPECT_EQ(SuspendThread(t), 0u);
    // Once stopped, the counter stays still.
    long before = -1;
    // The predicate compares laps with the previous poll and sleeps 5 ms after any change. Since
    // before starts at -1, it holds only once two reads at least 5 ms apart agree.
    WaitUntil([&] {
        long now = s.laps.load();
        bool still = now == before;
        before = now;
        if (!still) Sleep(5);
        return still;
    });
    EXPECT_EQ(ResumeThread(t), 1u);
    long resumedAt = s.laps.load();
    // Another 1000 laps after the resume shows the thread is running again.
    WaitUntil([&] { return s.laps.load() > resumedAt + 1000; });
    s.stop = true;
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST(Thread, TerminateStopsASpinningThreadAndAbandonsItsMutex)
{
    // A terminated thread never synchronises again, so what it touched must
    // never be reused: the context lives as long as the process.
    struct Ctx {
        Spinner s;
        HANDLE mutex;
    };
    // kept is static, so every Ctx, with its spinner and mutex handle, outlives the test.
    static std::vector<Ctx*> kept;
    kept.push_back(new Ctx);
    Ctx& ctx = *kept.back();
    ctx.mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE t = start(
        [](void* p) -> unsigned {
            auto* c = static_cast<Ctx*>(p);
            // The mutex is taken before spinning, so termination leaves it owned by a thread that
            // has ended.
            WaitForSingleObject(c->mutex, INFINITE);
            return spin(&c->s);
        },
        &ctx);
    WaitUntil([&] { return ctx.s.laps.load() > 1000; });
    EXPECT_TRUE(TerminateThread(t, 42));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "signalled as soon as TerminateThread returns";
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    // The first wait after termination reports abandonment and makes this thread the owner, so the
    // release succeeds.
    EXPECT_EQ(WaitForSingleObject(ctx.mutex, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(ctx.mutex));
    // It runs no more user code.
    long stopped = -1;
    // This is the same stillness check as in the suspend test. Here it shows the terminated thread
    // adds no more laps.
    WaitUntil([&] {
        long now = ctx.s.laps.load();
        bool still = now == stopped;
        stopped = now;
        if (!still) Sleep(5);
        return still;
    });
    CloseHandle(t);
    CloseHandle(ctx.mutex);
}

TEST(Thread, TerminatedThreadIsStillOnceItsHandleIsSignalled)
{
    // A waiter on the handle may reuse what the target touched at once; the
    // target must not be running by then, in any of many trials. Spinners
    // outlive the parked threads, which never end.
    constexpr int kTrials = 300;
    // One spinner per trial is allocated once and never freed, so no terminated thread's counter
    // is ever reused.
    static Spinner* spinners = new Spinner[kTrials];
    int moved = 0;
    for (int i = 0; i < kTrials; ++i) {
        Spinner& s = spinners[i];
        // This calls _beginthreadex directly to request a 64 * 1024 byte stack.
        auto* t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 64 * 1024, spin, &s, 0, nullptr));
        ASSERT_NE(t, nullptr);
        WaitUntil([&] { return s.laps.load() > 100; });
        ASSERT_TRUE(TerminateThread(t, 5));
        ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        // laps is read once the handle is signalled. Fifty yields then give a still-running target
        // the processor, and a trial counts as moved if laps changed meanwhile.
        long at = s.laps.load();
        for (int k = 0; k < 50; ++k) sched_yield();
        if (s.laps.load() != at) ++moved;
        CloseHandle(t);
    }
    EXPECT_EQ(moved, 0) << "trials in which the target ran on after its handle was signalled";
}

// The thread blocks forever on an auto-reset event, so it ends only by termination, with code 3.
// Right after TerminateThread its wait must be gone. A later set then stays for this thread's
// zero-timeout wait instead of being used up by the dead waiter.
TEST(Thread, TerminateWakesNobodyWrongWhileTheTargetWaits)
{
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = start([](void* p) -> unsigned { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE); }, ev);
    WaitUntil([&] { return QnWaiterCount(ev) == 1; });
    EXPECT_TRUE(TerminateThread(t, 3));
    EXPECT_EQ(QnWaiterCount(ev), 0) << "the terminated thread's wait is withdrawn";
    SetEvent(ev);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0) << "the signal is not lost to the dead waiter";
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(ev);
}

// The thread ends through _endthreadex(11), not by returning, so 11 must show up as the exit code.
// The original handle is closed before the thread is allowed to go on. The duplicate alone must
// still become signalled and report the code.
TEST(Thread, EndThreadexAndClosingOwnHandle)
{
    struct Ctx {
        HANDLE self = nullptr;
        HANDLE ready = nullptr;
    } ctx;
    ctx.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = start(
        [](void* p) -> unsigned {
            auto* c = static_cast<Ctx*>(p);
            WaitForSingleObject(c->ready, INFINITE);
            _endthreadex(11);
        },
        &ctx);
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(CloseHandle(t));
    SetEvent(ctx.ready);
    EXPECT_EQ(WaitForSingleObject(dup, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(dup, &code));
    EXPECT_EQ(code, 11u);
    CloseHandle(dup);

    // A thread that closes its own handle still runs to its end.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The captureless lambda has to become a function pointer, so it reaches the handle and the
    // event through statics. gate holds the thread until s_handle has been assigned, so it closes
    // the handle start returned.
    static HANDLE s_handle;
    static HANDLE s_done;
    s_done = done;
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    s_handle = start(
        [](void* g) -> unsigned {
            WaitForSingleObject(static_cast<HANDLE>(g), INFINITE);
            EXPECT_TRUE(CloseHandle(s_handle));
            SetEvent(s_done);
            return 0;
        },
        gate);
    SetEvent(gate);
    // done is set only after CloseHandle(s_handle), so this wait proves the thread ran on after
    // closing its own handle.
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    CloseHandle(done);
    CloseHandle(gate);
    CloseHandle(ctx.ready);
}

// The thread comes from std::thread, not start. DuplicateHandle turns its GetCurrentThread pseudo
// handle into a handle the main thread can wait on. The published event orders the writes to dup
// and idInside before the main thread reads them.
TEST(Thread, ForeignThreadGetsAWaitableHandleThroughDuplicateHandle)
{
    HANDLE dup = nullptr;
    DWORD idInside = 0;
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE published = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread t([&] {
        EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &dup, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        idInside = GetCurrentThreadId();
        SetEvent(published);
        WaitForSingleObject(go, INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(published, 10000), WAIT_OBJECT_0);
    EXPECT_NE(idInside, GetCurrentThreadId());
    // The thread is blocked on go, so its handle is not yet signalled.
    EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(dup, 10000), WAIT_OBJECT_0) << "signalled when the thread ends";
    t.join();
    CloseHandle(dup);
    CloseHandle(go);
    CloseHandle(published);
}

// A new thread and the calling thread both report normal priority. Each value that is set reads
// back unchanged. The value 5 is refused with a bad-argument code, and a null handle reads
// THREAD_PRIORITY_ERROR_RETURN.
TEST(Thread, PriorityIsStoredAsGiven)
{
    Probe probe;
    probe.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = start(probeBody, &probe);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    for (int p : {THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_TIME_CRITICAL}) {
        EXPECT_TRUE(SetThreadPriority(t, p));
        EXPECT_EQ(GetThreadPriority(t), p);
    }
    EXPECT_FALSE(SetThreadPriority(t, 5));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    SetEvent(probe.release);
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    CloseHandle(probe.release);
}

TEST(Thread, WaitAnyOverThreadHandles)
{
    Probe slow;
    slow.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Probe fast;
    fast.code = 5;
    // slow blocks on its release event. fast has no release event and returns 5 at once, so the
    // wait-any reports index 1.
    HANDLE ts[2] = {start(probeBody, &slow), start(probeBody, &fast)};
    EXPECT_EQ(WaitForMultipleObjects(2, ts, FALSE, 10000), WAIT_OBJECT_0 + 1);
    SetEvent(slow.release);
    // A finished thread's handle stays signalled. The wait-all therefore completes as soon as slow
    // ends too.
    EXPECT_EQ(WaitForMultipleObjects(2, ts, TRUE, 10000), WAIT_OBJECT_0);
    for (HANDLE h : ts) CloseHandle(h);
    CloseHandle(slow.release);
}

}  // namespace
