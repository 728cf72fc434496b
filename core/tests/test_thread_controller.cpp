// The thread controller: checks and their standard error lines, the order
// of BeforeRun and AfterStop, and the stop that waits for all three stages.
#include "QnThreadController.h"
#include "support/core_test_support.h"
#include "support/step_window.h"
#include "../../commondlg/QnCommonDlgIds.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Three test handlers sharing one call log; BeforeRun and AfterStop on each append a line naming
// the handler, and refuse[i] makes BeforeRun of the i-th handler return false.
struct Stages {
    CCallLog log;
    CTestHandler producer{"Producer"};
    CTestHandler pipeline{"Pipeline"};
    CTestHandler consumer{"Consumer"};
    // Indexed in the order of the array built in the constructor (0 producer, 1 pipeline, 2
    // consumer), which is not the order the controller asks them in.
    bool refuse[3] = {false, false, false};

    Stages()
    {
        CTestHandler* all[3] = {&producer, &pipeline, &consumer};
        for (int i = 0; i < 3; ++i) {
            CTestHandler* h = all[i];
            const std::string name = (LPCTSTR)h->Name();
            // The lambdas capture this, so they read this object's log and refuse flags; the entry
            // is logged before the answer, so a refusing stage still shows in the log.
            h->beforeRun = [this, name, i] {
                log.Add("BeforeRun " + name);
                return !refuse[i];
            };
            h->afterStop = [this, name] {
                log.Add("AfterStop " + name);
                return true;
            };
        }
    }
};

// The error line names the first missing handler, checked producer, pipeline, consumer; no
// BeforeRun runs, and the controller stays at Status 1, the value these tests see whenever it is
// not running.
TEST(ThreadController, MissingHandlerIsNamedOnStandardErrorBeforeAnyBeforeRun)
{
    struct Case {
        bool producer, pipeline, consumer;
        const char* line;
    };
    // The last case lacks all three yet expects only the producer line: the check stops at the
    // first null handler.
    const Case cases[] = {
        {false, true, true, "CQnThreadController::Run() -> m_pProducer == NULL\n"},
        {true, false, true, "CQnThreadController::Run() -> m_pPipeline == NULL\n"},
        {true, true, false, "CQnThreadController::Run() -> m_pConsumer == NULL\n"},
        {false, false, false, "CQnThreadController::Run() -> m_pProducer == NULL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Stages s;
        CQnThreadController controller;
        controller.SetImageProducerHandler(c.producer ? &s.producer : nullptr);
        controller.SetPipelineHandler(c.pipeline ? &s.pipeline : nullptr);
        controller.SetImageConsumerHandler(c.consumer ? &s.consumer : nullptr);
        CaptureStderr();
        EXPECT_FALSE(controller.RunAllThreads());
        EXPECT_EQ(GetCapturedStderr(), c.line);
        EXPECT_TRUE(s.log.Entries().empty());
        EXPECT_EQ(controller.Status(), 1);
    }
}

// The consumer refuses after the producer accepted, so the pipeline is never asked and the
// producer gets no AfterStop; the run fails with no error line and no message box.
TEST(ThreadController, RefusingBeforeRunEndsTheRunQuietly)
{
    Stages s;
    s.refuse[2] = true; // the consumer, asked second
    CQnThreadController controller;
    controller.SetImageProducerHandler(&s.producer);
    controller.SetPipelineHandler(&s.pipeline);
    controller.SetImageConsumerHandler(&s.consumer);
    // Records every message box shown while it lives; Count() of 0 proves none appeared.
    CQnMessageBoxScript boxes;
    CaptureStderr();
    EXPECT_FALSE(controller.RunAllThreads());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(boxes.Count(), 0u);
    const std::vector<std::string> expected = {"BeforeRun Producer", "BeforeRun Consumer"};
    EXPECT_EQ(s.log.Entries(), expected);
    EXPECT_EQ(controller.Status(), 1);
}

TEST(ThreadController, RunAndStopInTheSystemsOrderWithTheirLines)
{
    Stages s;
    CQnThreadController controller;
    controller.SetImageProducerHandler(&s.producer);
    controller.SetPipelineHandler(&s.pipeline);
    controller.SetImageConsumerHandler(&s.consumer);

    // Stopping a controller that never ran still returns true and prints its line.
    CaptureStderr();
    EXPECT_TRUE(controller.StopAllThreads());
    EXPECT_EQ(GetCapturedStderr(), "CQnThreadController::Stop() -> All thread Stops\n");

    ASSERT_TRUE(controller.RunAllThreads());
    EXPECT_EQ(controller.Status(), 0);
    CaptureStderr();
    // A second Run while running returns true without starting anything again: the log keeps one
    // BeforeRun per stage.
    EXPECT_TRUE(controller.RunAllThreads());
    EXPECT_EQ(GetCapturedStderr(), "CQnThreadController::Run() -> All threads is running\n");
    // Run can return before the loops are entered, so the stop below waits until all three report
    // running.
    ASSERT_TRUE(PumpUntil([&] {
        return s.producer.IsRunning() && s.pipeline.IsRunning() && s.consumer.IsRunning();
    }));

    CaptureStderr();
    EXPECT_TRUE(controller.StopAllThreads());
    const std::string err = GetCapturedStderr();
    // "waiting ..\n" is 11 characters and "\nwait done ..\n" is 14, so any output is at least 25
    // long.
    ASSERT_GE(err.size(), std::string("waiting ..\n\nwait done ..\n").size());
    EXPECT_EQ(err.substr(0, 11), "waiting ..\n");
    EXPECT_EQ(err.substr(err.size() - 14), "\nwait done ..\n");
    // Only dots may lie between the two lines: with 3 dots the size is 28 and the first non-dot is
    // at 11 + 3 = 14 = 28 - 14; with none, 11 = 25 - 14.
    EXPECT_EQ(err.find_first_not_of('.', 11), err.size() - 14) << err;

    // Both BeforeRun and AfterStop go producer, consumer, pipeline.
    const std::vector<std::string> expected = {"BeforeRun Producer", "BeforeRun Consumer", "BeforeRun Pipeline",
                                               "AfterStop Producer", "AfterStop Consumer", "AfterStop Pipeline"};
    EXPECT_EQ(s.log.Entries(), expected);
    EXPECT_EQ(controller.Status(), 1);
    for (CTestHandler* h : {&s.producer, &s.pipeline, &s.consumer}) {
        // Each loop returned exactly once on the stop flag; none was killed.
        EXPECT_EQ(h->loopsLeft.load(), 1);
        EXPECT_FALSE(h->IsRunning());
    }
}

TEST(ThreadController, DestroyingARunningControllerStopsItFirst)
{
    Stages s;
    {
        CQnThreadController controller;
        controller.SetImageProducerHandler(&s.producer);
        controller.SetPipelineHandler(&s.pipeline);
        controller.SetImageConsumerHandler(&s.consumer);
        ASSERT_TRUE(controller.RunAllThreads());
        CaptureStderr();
    }
    GetCapturedStderr();
    for (CTestHandler* h : {&s.producer, &s.pipeline, &s.consumer}) {
        EXPECT_EQ(h->afterStops.load(), 1);
        // Every loop that was entered also returned, so the destructor waited for it.
        EXPECT_EQ(h->loopsLeft.load(), h->loopsEntered.load());
    }
}

// A stage that ignores the stop flag: the monitor's Stop button brings the
// kill question after each poll until Yes; then the live thread is ended,
// every stage gets AfterStop and the monitor goes away.
TEST(ThreadController, StopButtonAsksToKillUntilYes)
{
    // A killed thread is parked, still referring to its handler: the handler
    // must outlive the process. Each run (--gtest_repeat) gets a fresh one,
    // its counts start at zero.
    static std::vector<CTestHandler*> kept;
    kept.push_back(new CTestHandler("Stubborn"));
    CTestHandler* const stubborn = kept.back();
    // The loop never reads the stop flag and never returns, so only killing ends it.
    stubborn->loop = [](CTestHandler&) -> unsigned {
        for (;;)
            std::this_thread::yield();
    };
    CTestHandler producer("Producer"), consumer("Consumer");
    CQnThreadController controller;
    controller.SetImageProducerHandler(&producer);
    controller.SetPipelineHandler(stubborn);
    controller.SetImageConsumerHandler(&consumer);
    ASSERT_TRUE(controller.RunAllThreads());
    // Stop must meet a loop that has really started.
    ASSERT_TRUE(PumpUntil([&] { return stubborn->loopsEntered.load() == 1; }));

    std::string text;
    bool stopEnabled = false;
    CStepWindow driver;
    // Returns false while no window titled Progress Monitor exists; once it does, it reads the
    // info text and the Stop button's state, then clicks Stop.
    driver.step = [&]() {
        CWnd* monitor = CWnd::FromHandle(::FindWindow(nullptr, "Progress Monitor"));
        if (monitor == nullptr)
            return false;
        CString info;
        monitor->GetDlgItemText(IDC_PM_INFO, info);
        text = (LPCTSTR)info;
        stopEnabled = monitor->GetDlgItem(IDC_PM_STOP)->IsWindowEnabled() != FALSE;
        monitor->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PM_STOP, BN_CLICKED), 0);
        return true;
    };
    ASSERT_TRUE(driver.Open());
    // Answers the kill question No, No, then Yes, so exactly three boxes are expected.
    CQnMessageBoxScript boxes({IDNO, IDNO, IDYES});
    CaptureStderr();
    EXPECT_TRUE(controller.StopAllThreads());
    const std::string err = GetCapturedStderr();
    driver.DestroyWindow();

    EXPECT_EQ(text, "Waiting for threads to stop");
    EXPECT_TRUE(stopEnabled);
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        EXPECT_EQ(r.text, "Thread won't stop by itself.\nYes(kill it) No(wait)");
        EXPECT_EQ(r.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_EQ(err.substr(err.size() - 14), "\nwait done ..\n");
    EXPECT_EQ(controller.Status(), 1);
    EXPECT_EQ(stubborn->afterStops.load(), 1);
    EXPECT_EQ(producer.afterStops.load(), 1);
    EXPECT_EQ(consumer.afterStops.load(), 1);
    EXPECT_EQ(::FindWindow(nullptr, "Progress Monitor"), nullptr);
}

// A stop request dispatched inside a waiting StopAllThreads returns at once;
// handlers set while running (replaced or cleared) do not change which ones
// the stop ends: exactly those started get AfterStop, once.
TEST(ThreadController, StopEndsTheHandlersItStartedOnceEvenWhenCalledAgainOrReplaced)
{
    // Each case changes the handlers after Run; the stop must still end the three that were
    // started, and only those.
    enum Change { kNone, kReplaceConsumer, kClearConsumer, kClearAll };
    for (Change change : {kNone, kReplaceConsumer, kClearConsumer, kClearAll}) {
        SCOPED_TRACE(static_cast<int>(change));
        Stages s;
        CTestHandler replacement("Replacement");
        std::atomic<bool> nestedCalled{false};
        // The pipeline loop cannot return before the nested StopAllThreads has run, so the outer
        // stop is still waiting when the driver's step runs; RequestStop is read only after
        // nestedCalled is set.
        s.pipeline.loop = [&nestedCalled](CTestHandler& h) -> unsigned {
            while (!nestedCalled.load() || !h.RequestStop())
                std::this_thread::yield();
            return 0;
        };
        CQnThreadController controller;
        controller.SetImageProducerHandler(&s.producer);
        controller.SetPipelineHandler(&s.pipeline);
        controller.SetImageConsumerHandler(&s.consumer);
        ASSERT_TRUE(controller.RunAllThreads());
        if (change == kReplaceConsumer)
            controller.SetImageConsumerHandler(&replacement);
        if (change == kClearConsumer || change == kClearAll)
            controller.SetImageConsumerHandler(nullptr);
        if (change == kClearAll) {
            controller.SetImageProducerHandler(nullptr);
            controller.SetPipelineHandler(nullptr);
        }

        bool nested = true;
        std::size_t logInside = 99;
        CStepWindow driver;
        driver.step = [&]() {
            nestedCalled = true;
            // A StopAllThreads made while another is waiting returns false at once.
            nested = controller.StopAllThreads();
            // At that moment no AfterStop has run yet, so the log holds only the three BeforeRun
            // lines.
            logInside = s.log.Entries().size();
            return true;
        };
        ASSERT_TRUE(driver.Open());
        CaptureStderr();
        EXPECT_TRUE(controller.StopAllThreads());
        GetCapturedStderr();
        driver.DestroyWindow();

        EXPECT_FALSE(nested);
        EXPECT_EQ(logInside, 3u) << "only the three BeforeRun entries when the nested call returned";
        const std::vector<std::string> expected = {"BeforeRun Producer", "BeforeRun Consumer", "BeforeRun Pipeline",
                                                   "AfterStop Producer", "AfterStop Consumer", "AfterStop Pipeline"};
        EXPECT_EQ(s.log.Entries(), expected);
        // The replacement was set after the run began; it was never started, so it gets no
        // AfterStop.
        EXPECT_EQ(replacement.afterStops.load(), 0);
        EXPECT_EQ(controller.Status(), 1);
        for (CTestHandler* h : {&s.producer, &s.pipeline, &s.consumer})
            EXPECT_EQ(h->loopsLeft.load(), 1);
    }
}

} // namespace
