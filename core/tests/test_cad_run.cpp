// A graph of plug-in nodes running with one thread per node: frames pass in
// order, Stop ends it and empties the links, a node's stop request ends it
// through the canvas, and an unlinked pin refuses the run.
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "TestNodeProbe.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

namespace {

const char kPlugin[] = "QnCadTestNodes";

class CadRun : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Open());
        window.pipeline = &pipeline;
        ASSERT_TRUE(roster.LoadDll(CadTestPluginPath(kPlugin).c_str(), false));
        pipeline.SetRoster(&roster);
        source = pipeline.NewProcessor("TestSource", kPlugin, false);
        pass = pipeline.NewProcessor("TestPassThrough", kPlugin, false);
        sink = pipeline.NewProcessor("TestSink", kPlugin, false);
        ASSERT_TRUE(source && pass && sink);
        source->SetConfigBuffer(&sourceProbe, sizeof(STestNodeProbe));
        pass->SetConfigBuffer(&passProbe, sizeof(STestNodeProbe));
        sink->SetConfigBuffer(&sinkProbe, sizeof(STestNodeProbe));
    }

    void TearDown() override
    {
        pipeline.Stop();
        window.DestroyWindow();
    }

    // Source -> pass-through -> sink pin 0, and a second source into sink
    // pin 1 so that every pin is linked.
    void LinkChain()
    {
        ASSERT_NE(Connect(source, pass, 0), nullptr);
        ASSERT_NE(Connect(pass, sink, 0), nullptr);
        extra = pipeline.NewProcessor("TestSource", kPlugin, false);
        ASSERT_NE(extra, nullptr);
        ASSERT_NE(Connect(extra, sink, 1), nullptr);
    }

    CQnCadLink* Connect(CQnCadProcessor* from, CQnCadProcessor* to, int inPin)
    {
        SQnCadLinkInfo out{from, 0, eOutputPin};
        SQnCadLinkInfo in{to, inPin, eInputPin};
        return pipeline.NewLink(&out, &in, false);
    }

    CQnMessageBoxScript boxes;
    CCadStopWindow window;
    CQnCadProcessorRoster roster;
    CQnCadPipeline pipeline;
    CQnCadProcessor* source = nullptr;
    CQnCadProcessor* pass = nullptr;
    CQnCadProcessor* sink = nullptr;
    CQnCadProcessor* extra = nullptr;
    STestNodeProbe sourceProbe, passProbe, sinkProbe;
};

TEST_F(CadRun, ChainPassesEveryFrameInOrderAndStopEmptiesTheLinks)
{
    LinkChain();
    sourceProbe.sourceLimit = 25;
    ASSERT_TRUE(pipeline.Run(&window));
    EXPECT_TRUE(pipeline.IsRunning());
    EXPECT_EQ(pipeline.GetThreadArray()->GetSize(), 4);
    EXPECT_EQ(source->GetViewWnd(), &window);
    ASSERT_TRUE(PumpUntil([&] { return sinkProbe.processed.load() >= 25; }));

    pipeline.Stop();
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_EQ(sinkProbe.processed.load(), 25);
    EXPECT_EQ(passProbe.processed.load(), 25);
    EXPECT_EQ(sinkProbe.outOfOrder.load(), 0);
    EXPECT_EQ(pass->FrameCount(), 25);
    EXPECT_EQ(source->FrameCount(), 25);
    EXPECT_EQ(pipeline.GetThreadArray()->GetSize(), 0);
    for (int i = 0; i < pipeline.NumberOfLink(); ++i)
        EXPECT_EQ(pipeline.GetLink(i)->Size(), 0) << "link " << i;
    for (CQnCadProcessor* node : {source, pass, sink, extra})
        EXPECT_FALSE(node->IsRunning());
    EXPECT_EQ(window.requests.load(), 0);
    EXPECT_EQ(boxes.Count(), 0u);

    // A stopped graph runs again from frame 0.
    sinkProbe.processed = 0;
    sourceProbe.sourceLimit = 5;
    ASSERT_TRUE(pipeline.Run(&window));
    ASSERT_TRUE(PumpUntil([&] { return sinkProbe.processed.load() >= 5; }));
    pipeline.Stop();
    EXPECT_EQ(sinkProbe.outOfOrder.load(), 0);
}

TEST_F(CadRun, NodeAskingForTheStopEndsTheRunThroughTheCanvas)
{
    LinkChain();
    sinkProbe.stopAfter = 10;
    ASSERT_TRUE(pipeline.Run(&window));
    ASSERT_TRUE(PumpUntil([&] { return !pipeline.IsRunning(); }));
    EXPECT_EQ(window.requests.load(), 1);
    EXPECT_GE(sinkProbe.processed.load(), 10);
    EXPECT_EQ(sinkProbe.outOfOrder.load(), 0);
    for (CQnCadProcessor* node : {source, pass, sink, extra})
        EXPECT_FALSE(node->IsRunning());
}

TEST_F(CadRun, UnlinkedPinRefusesTheRunWithItsBoxes)
{
    ASSERT_NE(Connect(source, pass, 0), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.Run(&window));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TestPassThrough output pin no 0 has no connection\n");
    EXPECT_FALSE(pipeline.IsRunning());
    std::vector<std::string> texts;
    for (const QnMessageBoxRecord& r : boxes.Records())
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"[TestPassThrough] output pin no [0] has no connection\n",
                                               "Thread Handler TestPassThrough.BeforeRun()\nreturns false"}));
}

} // namespace
