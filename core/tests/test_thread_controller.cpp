// The thread controller: checks and their standard error lines, the order
// of BeforeRun and AfterStop, and the stop that waits for all three stages.
#include "QnThreadController.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct Stages {
    CCallLog log;
    CTestHandler producer{"Producer"};
    CTestHandler pipeline{"Pipeline"};
    CTestHandler consumer{"Consumer"};
    bool refuse[3] = {false, false, false};

    Stages()
    {
        CTestHandler* all[3] = {&producer, &pipeline, &consumer};
        for (int i = 0; i < 3; ++i) {
            CTestHandler* h = all[i];
            const std::string name = (LPCTSTR)h->Name();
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

TEST(ThreadController, MissingHandlerIsNamedOnStandardErrorBeforeAnyBeforeRun)
{
    struct Case {
        bool producer, pipeline, consumer;
        const char* line;
    };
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

TEST(ThreadController, RefusingBeforeRunEndsTheRunQuietly)
{
    Stages s;
    s.refuse[2] = true; // the consumer, asked second
    CQnThreadController controller;
    controller.SetImageProducerHandler(&s.producer);
    controller.SetPipelineHandler(&s.pipeline);
    controller.SetImageConsumerHandler(&s.consumer);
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

    CaptureStderr();
    EXPECT_TRUE(controller.StopAllThreads());
    EXPECT_EQ(GetCapturedStderr(), "CQnThreadController::Stop() -> All thread Stops\n");

    ASSERT_TRUE(controller.RunAllThreads());
    EXPECT_EQ(controller.Status(), 0);
    CaptureStderr();
    EXPECT_TRUE(controller.RunAllThreads());
    EXPECT_EQ(GetCapturedStderr(), "CQnThreadController::Run() -> All threads is running\n");
    ASSERT_TRUE(PumpUntil([&] {
        return s.producer.IsRunning() && s.pipeline.IsRunning() && s.consumer.IsRunning();
    }));

    CaptureStderr();
    EXPECT_TRUE(controller.StopAllThreads());
    const std::string err = GetCapturedStderr();
    ASSERT_GE(err.size(), std::string("waiting ..\n\nwait done ..\n").size());
    EXPECT_EQ(err.substr(0, 11), "waiting ..\n");
    EXPECT_EQ(err.substr(err.size() - 14), "\nwait done ..\n");
    EXPECT_EQ(err.find_first_not_of('.', 11), err.size() - 14) << err;

    const std::vector<std::string> expected = {"BeforeRun Producer", "BeforeRun Consumer", "BeforeRun Pipeline",
                                               "AfterStop Producer", "AfterStop Consumer", "AfterStop Pipeline"};
    EXPECT_EQ(s.log.Entries(), expected);
    EXPECT_EQ(controller.Status(), 1);
    for (CTestHandler* h : {&s.producer, &s.pipeline, &s.consumer}) {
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
        EXPECT_EQ(h->loopsLeft.load(), h->loopsEntered.load());
    }
}

} // namespace
