// The thread array: refusals while running, a refused run undone, index
// bounds, and a stop that waits for threads that are only starting.
#include "MtAutoLock.h"
#include "QnCoreUtil.h"
#include "QnThreadArray.h"
#include "ShareClientDC.h"
#include "support/core_test_support.h"
#include "support/progress_monitor_view.h"
#include "support/step_window.h"
#include "qnmfcgui/windowrecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// An address inside the first page: what reading a field of a null object
// does.
volatile std::uintptr_t g_nullObjectField = 16;

TEST(ThreadArray, RunWithoutHandlersFailsAndStopWhenIdleShowsNothing)
{
    CQnMessageBoxScript boxes;
    CQnThreadArray array;
    EXPECT_FALSE(array.Run());
    EXPECT_FALSE(array.Stop());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(ThreadArray, MutatorsAreRefusedWithTheirMessageWhileRunning)
{
    CTestHandler a("A"), b("B"), extra("Extra");
    CQnThreadArray array;
    ASSERT_TRUE(array.Add(&a));
    ASSERT_TRUE(array.Add(&b));
    ASSERT_TRUE(array.Run());
    EXPECT_TRUE(array.Run()) << "a second Run reports running";

    struct Refusal {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Refusal refusals[] = {
        {"Add", [&] { EXPECT_FALSE(array.Add(&extra)); },
         "trying to add new CQnThreadHandler\nwhile CQnThreadArray is running"},
        {"SetSize", [&] { array.SetSize(5); }, "trying to size new size\nwhile CQnThreadArray is running"},
        {"SetAt", [&] { EXPECT_FALSE(array.SetAt(0, &extra)); }, "trying to SetAt\nwhile CQnThreadArray is running"},
        {"Clear", [&] { array.Clear(); }, "trying to Clear threads\nwhile CQnThreadArray is running"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        CQnMessageBoxScript boxes;
        r.call();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, r.message);
        EXPECT_EQ(array.GetSize(), 2);
        EXPECT_EQ(array.GetAt(0), &a);
        EXPECT_EQ(array.GetAt(1), &b);
    }
    ASSERT_TRUE(array.Stop());
    EXPECT_EQ(a.loopsEntered.load(), 1);
    EXPECT_EQ(b.loopsEntered.load(), 1);
    EXPECT_EQ(a.afterStops.load(), 1);
    EXPECT_EQ(b.afterStops.load(), 1);
    EXPECT_FALSE(a.IsRunning());
    EXPECT_FALSE(array.Stop());
}

TEST(ThreadArray, ThirdOfFiveRefusingBeforeRunUndoesTheFirstTwoAndStartsNothing)
{
    CCallLog log;
    std::vector<std::unique_ptr<CTestHandler>> handlers;
    CQnThreadArray array;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Node" + std::to_string(i);
        handlers.push_back(std::make_unique<CTestHandler>(name.c_str()));
        handlers.back()->beforeRun = [&log, name, i] {
            log.Add("BeforeRun " + name);
            return i != 2;
        };
        handlers.back()->afterStop = [&log, name] {
            log.Add("AfterStop " + name);
            return true;
        };
        ASSERT_TRUE(array.Add(handlers.back().get()));
    }
    CQnMessageBoxScript boxes;
    EXPECT_FALSE(array.Run());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Thread Handler Node2.BeforeRun()\nreturns false");
    const std::vector<std::string> expected = {"BeforeRun Node0", "BeforeRun Node1", "BeforeRun Node2",
                                               "AfterStop Node0", "AfterStop Node1"};
    EXPECT_EQ(log.Entries(), expected);
    for (const auto& h : handlers)
        EXPECT_EQ(h->loopsEntered.load(), 0);
    EXPECT_FALSE(array.Stop()) << "the array is not running";
    EXPECT_TRUE(array.Add(handlers[0].get())) << "mutators are allowed again";
}

TEST(ThreadArray, IndexBounds)
{
    CTestHandler h;
    CQnThreadArray array;
    array.SetSize(5);
    EXPECT_EQ(array.GetSize(), 5);
    EXPECT_FALSE(array.SetAt(5, &h));
    EXPECT_FALSE(array.SetAt(-1, &h));
    EXPECT_TRUE(array.SetAt(4, &h));
    EXPECT_EQ(array.GetAt(4), &h);
    EXPECT_EQ(array.GetAt(-1), nullptr);
    EXPECT_EQ(array.GetAt(5), nullptr);

    array.SetSize(3);
    EXPECT_EQ(array.GetAt(2), nullptr) << "SetSize empties the list first";
    for (int i = 0; i < 3; ++i)
        array.SetAt(i, &h);
    h.SetRunPriority(THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(array.GetPriority(7), -1);
    EXPECT_EQ(array.GetPriority(-1), -1);
    EXPECT_EQ(array.GetPriority(1), THREAD_PRIORITY_BELOW_NORMAL);
    array.SetSize(0);
    EXPECT_EQ(array.GetSize(), 0);
}

TEST(ThreadArray, PrioritiesReachRunningThreads)
{
    CTestHandler a("A"), b("B");
    b.SetRunPriority(THREAD_PRIORITY_LOWEST);
    CQnThreadArray array;
    array.Add(&a);
    array.Add(&b);
    ASSERT_TRUE(array.Run());
    EXPECT_EQ(array.GetPriority(0), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(array.GetPriority(1), THREAD_PRIORITY_LOWEST);
    array.SetPriorityAll(THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(array.GetPriority(0), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(a.GetRunPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    ASSERT_TRUE(array.Stop());
    EXPECT_EQ(array.GetPriority(1), THREAD_PRIORITY_BELOW_NORMAL);
}

// Stop right after Run: a thread that has not reached its loop yet must not
// be taken for stopped, or AfterStop would run while the loop is still to
// come.
TEST(ThreadArray, StopWaitsForThreadsThatHaveNotReachedTheirLoop)
{
    std::atomic<int> loopsAfterStop{0};
    std::vector<std::unique_ptr<CTestHandler>> handlers;
    CQnThreadArray array;
    for (int i = 0; i < 4; ++i) {
        handlers.push_back(std::make_unique<CTestHandler>());
        CTestHandler* h = handlers.back().get();
        h->loop = [&loopsAfterStop, h](CTestHandler&) -> unsigned {
            if (h->afterStops.load() != h->loopsEntered.load() - 1)
                loopsAfterStop.fetch_add(1);
            return 0;
        };
        array.Add(h);
    }
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(array.Run());
        ASSERT_TRUE(array.Stop());
        for (const auto& h : handlers) {
            EXPECT_EQ(h->loopsLeft.load(), h->afterStops.load());
            EXPECT_FALSE(h->IsRunning());
        }
    }
    EXPECT_EQ(loopsAfterStop.load(), 0);
}

TEST(ThreadArray, DestroyingARunningArrayStopsItFirst)
{
    CTestHandler a("A");
    {
        CQnThreadArray array;
        array.Add(&a);
        ASSERT_TRUE(array.Run());
        ASSERT_TRUE(PumpUntil([&] { return a.IsRunning(); }));
    }
    EXPECT_EQ(a.loopsLeft.load(), 1);
    EXPECT_EQ(a.afterStops.load(), 1);
    EXPECT_FALSE(a.IsRunning());
}

TEST(ThreadArray, NullEntriesAreSkipped)
{
    CTestHandler a("A");
    CQnThreadArray array;
    array.SetSize(3);
    array.SetAt(1, &a);
    ASSERT_TRUE(array.Run());
    EXPECT_EQ(array.GetPriority(0), -1);
    ASSERT_TRUE(array.Stop());
    EXPECT_EQ(a.loopsLeft.load(), 1);
    EXPECT_EQ(a.afterStops.load(), 1);
}

// A stage that ignores the stop flag is ended with Kill; Stop then finishes
// and every handler gets AfterStop. Kill outside the array or while idle does
// nothing.
TEST(ThreadArray, KilledStageLetsStopFinish)
{
    // A killed thread is parked with its frames as they were, still
    // referring to its handler: the handler must outlive the process. Each
    // run (--gtest_repeat) gets a fresh one, its counts start at zero.
    static std::vector<CTestHandler*> kept;
    kept.push_back(new CTestHandler("Stubborn"));
    CTestHandler* const stubborn = kept.back();
    CTestHandler polite("Polite");
    stubborn->loop = [](CTestHandler&) -> unsigned {
        for (;;)
            std::this_thread::yield();
    };
    CQnThreadArray array;
    array.Kill(0);
    array.Add(stubborn);
    array.Add(&polite);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return stubborn->loopsEntered.load() == 1; }));
    array.Kill(2);
    array.Kill(-1);
    array.Kill(0);
    ASSERT_TRUE(array.Stop());
    EXPECT_EQ(stubborn->afterStops.load(), 1);
    EXPECT_EQ(polite.afterStops.load(), 1);
    EXPECT_EQ(polite.loopsLeft.load(), 1);
}

// A crashing stage under the array: the stop request reaches the handler's
// window and the array still stops cleanly once the box is answered.
TEST(ThreadArray, CrashedStageStopsCleanly)
{
    CQnMessageBoxScript boxes;
    CTestHandler crashing("Crasher"), steady("Steady");
    crashing.loop = [](CTestHandler&) -> unsigned { throw std::string("lost"); };
    CQnThreadArray array;
    array.Add(&crashing);
    array.Add(&steady);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1; }));
    ASSERT_TRUE(array.Stop());
    EXPECT_EQ(boxes.Records()[0].text, "Crasher thread crashed,\nProcessing will stop");
    EXPECT_EQ(crashing.afterStops.load(), 1);
    EXPECT_EQ(steady.loopsLeft.load(), 1);
}

// A stage that faults while it holds a lock through one of our scope objects
// must not leave that lock held: the other stage, which takes the same lock
// every 10 ms, goes on, the test thread gets the lock, and Stop ends.
TEST(ThreadArray, FaultInsideALockScopeLeavesTheLockFree)
{
    static CMtCriticalSection section;
    CWnd canvas;
    ASSERT_TRUE(canvas.CreateEx(0, nullptr, "Canvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 32, 24), nullptr, 0));
    struct Case {
        const char* what;
        std::function<void(const std::function<void()>&)> locked;
    };
    const Case cases[] = {
        {"drawing lock", [&](const std::function<void()>& body) {
             CShareClientDC dc(&canvas);
             dc.SetPixel(1, 1, RGB(255, 0, 0));
             body();
         }},
        {"critical section through CMtAutoLock", [&](const std::function<void()>& body) {
             CMtAutoLock lock(section);
             body();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQnMessageBoxScript boxes;
        CTestHandler faulting("Faulting"), drawing("Drawing");
        std::atomic<int> draws{0};
        faulting.loop = [&c](CTestHandler&) -> unsigned {
            c.locked([] { *reinterpret_cast<volatile int*>(g_nullObjectField) = 1; });
            return 0;
        };
        drawing.loop = [&c, &draws](CTestHandler& h) -> unsigned {
            while (!h.RequestStop()) {
                c.locked([&draws] { draws.fetch_add(1); });
                Sleep(10);
            }
            return 0;
        };
        CQnThreadArray array;
        array.Add(&faulting);
        array.Add(&drawing);
        ASSERT_TRUE(array.Run());
        ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1; }));
        const int before = draws.load();
        ASSERT_TRUE(PumpUntil([&] { return draws.load() >= before + 3; })) << "the other stage goes on";
        std::atomic<bool> took{false};
        std::thread test([&] { c.locked([&took] { took = true; }); });
        EXPECT_TRUE(PumpUntil([&] { return took.load(); }, 100));
        test.join();
        EXPECT_TRUE(array.Stop());
        EXPECT_EQ(boxes.Records()[0].text, "Faulting thread crashed,\nProcessing will stop");
        EXPECT_EQ(drawing.afterStops.load(), 1);
    }
    canvas.DestroyWindow();
}

// While Stop waits it shows the progress monitor with its text and the Stop
// button left disabled; the window is gone when Stop returns.
TEST(ThreadArray, StopShowsTheProgressMonitorWhileWaiting)
{
    std::atomic<bool> seen{false};
    CTestHandler slow("Slow");
    slow.loop = [&seen](CTestHandler& h) -> unsigned {
        while (!seen.load() || !h.RequestStop())
            std::this_thread::yield();
        return 0;
    };
    CQnThreadArray array;
    array.Add(&slow);
    ASSERT_TRUE(array.Run());

    ProgressMonitorView monitor;
    monitor.stopEnabled = true;
    CStepWindow driver;
    driver.step = [&]() {
        if (!monitor.Read())
            return false;
        seen = true;
        return true;
    };
    ASSERT_TRUE(driver.Open());
    EXPECT_TRUE(array.Stop());
    driver.DestroyWindow();
    EXPECT_TRUE(seen.load());
    EXPECT_EQ(monitor.text, "Waiting for ThreadArray to stop");
    EXPECT_FALSE(monitor.stopEnabled);
    EXPECT_EQ(monitor.lower, 0);
    EXPECT_EQ(monitor.upper, 90);
    EXPECT_EQ(slow.afterStops.load(), 1);
    EXPECT_EQ(::FindWindow(nullptr, "Progress Monitor"), nullptr);
}

// A Pervasive chain's thread controls an array of its own: its Stop asks the
// GUI thread for the monitor, which shows while the GUI thread pumps and is
// gone once Stop has returned and the GUI thread has pumped again.
TEST(ThreadArray, StopOnAWorkerShowsTheMonitorThroughTheGuiThread)
{
    std::atomic<bool> seen{false};
    CTestHandler slow("Slow");
    slow.loop = [&seen](CTestHandler& h) -> unsigned {
        while (!seen.load() || !h.RequestStop())
            std::this_thread::yield();
        return 0;
    };
    std::atomic<bool> stopped{false}, ran{false};
    std::thread controller([&] {
        CQnThreadArray array;
        array.Add(&slow);
        ran = array.Run();
        if (ran)
            stopped = array.Stop();
    });
    ProgressMonitorView monitor;
    EXPECT_TRUE(PumpUntil([&] { return monitor.Read(); }));
    seen = true;
    EXPECT_TRUE(PumpUntil([&] { return stopped.load() || !ran.load(); }));
    controller.join();
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(monitor.text, "Waiting for ThreadArray to stop");
    EXPECT_EQ(monitor.upper, 90);
    EXPECT_EQ(slow.afterStops.load(), 1);
    EXPECT_TRUE(PumpUntil([] { return ::FindWindow(nullptr, "Progress Monitor") == nullptr; }));
}

// A stop request that arrives while Stop waits (its poll dispatches
// messages, so a menu command or a posted stop runs inside it) leaves the
// stop to the waiting call: AfterStop runs once per handler per run.
TEST(ThreadArray, StopCalledInsideAWaitingStopLeavesItToTheOuterOne)
{
    std::atomic<bool> nestedCalled{false};
    CTestHandler slow("Slow"), quick("Quick");
    slow.loop = [&nestedCalled](CTestHandler& h) -> unsigned {
        while (!nestedCalled.load() || !h.RequestStop())
            std::this_thread::yield();
        return 0;
    };
    CQnThreadArray array;
    array.Add(&slow);
    array.Add(&quick);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        nestedCalled = false;
        ASSERT_TRUE(array.Run());
        bool nested = true;
        int afterStopsInside = -1;
        CStepWindow driver;
        driver.step = [&]() {
            nestedCalled = true;
            nested = array.Stop();
            afterStopsInside = slow.afterStops.load() + quick.afterStops.load();
            return true;
        };
        ASSERT_TRUE(driver.Open());
        EXPECT_TRUE(array.Stop());
        driver.DestroyWindow();
        EXPECT_FALSE(nested) << "the nested call reports it did not stop";
        EXPECT_EQ(afterStopsInside, 2 * (run - 1)) << "the nested call ran no AfterStop";
        EXPECT_EQ(slow.afterStops.load(), run);
        EXPECT_EQ(quick.afterStops.load(), run);
        EXPECT_FALSE(array.Stop()) << "stopped";
    }
}

// Each Stop shows and destroys a progress monitor: nothing the layer keeps
// per window may stay behind (the monitor's subclassed controls did), and
// the monitor's widgets go once the pump runs outside any message, as they
// would in the program's loop.
TEST(ThreadArray, RepeatedStopsLeaveNoWindowRecordsOrWidgetsBehind)
{
    CTestHandler a("A");
    CQnThreadArray array;
    array.Add(&a);
    const auto cycle = [&] {
        ASSERT_TRUE(array.Run());
        ASSERT_TRUE(array.Stop());
        PumpOneMessage();
    };
    cycle();
    const std::size_t records = QnWindowRecordCount();
    const std::size_t widgets = QnLiveWidgetCount();
    for (int i = 0; i < 100; ++i)
        cycle();
    EXPECT_EQ(QnWindowRecordCount(), records);
    EXPECT_EQ(QnLiveWidgetCount(), widgets);
    EXPECT_EQ(a.afterStops.load(), 101);
}

} // namespace
