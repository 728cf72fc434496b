// A graph of plug-in nodes running with one thread per node: frames pass in
// order, Stop ends it and empties the links, a node's stop request ends it
// through the canvas, an unlinked pin refuses the run, and runs and stops,
// with nodes that crash too, leave the heap where it was.
#include "QnCadPipeline.h"
#include "QnThreadArray.h"
#include "QnCadProcessorRoster.h"
#include "TestNodeProbe.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
        QnSetIdleWaitForTest(0);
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

// A graph bigger than the threads the machine can start is refused before
// any node prepares (no node thread, no AfterStop), with the reason; one
// that fits runs as before.
TEST_F(CadRun, GraphPastTheMachinesThreadsIsRefusedBeforeAnythingStarts)
{
    LinkChain();
    QnSetThreadRoomForTest(3);
    EXPECT_FALSE(pipeline.Run(&window));
    QnSetThreadRoomForTest(-1);
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_EQ(source->GetViewWnd(), nullptr) << "the nodes were prepared";
    EXPECT_EQ(pipeline.GetThreadArray()->GetSize(), 0);
    const auto texts = boxes.Records();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "This graph needs a thread for each of its 4 nodes,\nbut this machine can start only 3 "
                             "more threads.\nThe graph is not run.");
    EXPECT_GT(QnThreadRoom(), 4);
    sourceProbe.sourceLimit = 5;
    ASSERT_TRUE(pipeline.Run(&window));
    ASSERT_TRUE(PumpUntil([&] { return sinkProbe.processed.load() >= 5; }));
    pipeline.Stop();
}

// Every node of a large graph runs: the threads, made held and let go
// together, each reach their node's loop.
TEST_F(CadRun, EveryNodeOfALargeGraphRuns)
{
    std::vector<CQnCadProcessor*> nodes;
    for (int i = 0; i < 150; ++i) {
        CQnCadProcessor* generator = pipeline.NewProcessor("FrameGenerator", "BuildInIpClass", false);
        CQnCadProcessor* trash = pipeline.NewProcessor("Trash", "BuildInIpClass", false);
        ASSERT_TRUE(generator && trash);
        SQnCadLinkInfo out{generator, 0, eOutputPin};
        SQnCadLinkInfo in{trash, 0, eInputPin};
        ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
        nodes.push_back(generator);
        nodes.push_back(trash);
    }
    pipeline.RemoveProcessor(source);
    pipeline.RemoveProcessor(pass);
    pipeline.RemoveProcessor(sink);
    ASSERT_TRUE(pipeline.Run(&window));
    EXPECT_TRUE(PumpUntil([&] {
        for (CQnCadProcessor* node : nodes)
            if (node->FrameCount() < 1)
                return false;
        return true;
    }));
    pipeline.Stop();
    for (CQnCadProcessor* node : nodes)
        EXPECT_FALSE(node->IsRunning());
    EXPECT_EQ(boxes.Count(), 0u);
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

// Nodes asleep on empty links with ten-minute waits (the links' interval
// and every idle wait) are woken by the stop itself: Stop returns, where
// waiting the intervals out would outlast the test's time-out.
TEST_F(CadRun, StopWakesNodesWaitingOnEmptyLinks)
{
    QnSetIdleWaitForTest(600000);
    LinkChain();
    pipeline.SetAllLinksParameter(4, -1, 600000);
    sourceProbe.sourceLimit = 5;
    ASSERT_TRUE(pipeline.Run(&window));
    ASSERT_TRUE(PumpUntil([&] { return sinkProbe.processed.load() >= 5; }));
    pipeline.Stop();
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_EQ(sinkProbe.processed.load(), 5);
    for (CQnCadProcessor* node : {source, pass, sink, extra})
        EXPECT_FALSE(node->IsRunning());
}

// Heap in use, with freed memory handed back first so that only what is
// still held counts.
std::size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Run and stop many times, with a pass-through that runs, throws or faults
// over the frame it holds: once the caches of the first runs are filled
// (fonts, thread stacks, the GUI's), the heap stays where it was. Each stop
// makes and destroys the stop monitor, so a window that leaves records
// behind shows up here too; what a stop or a crash really loses (1 KB per
// stop, a frame per crash) goes well past the allowance.
TEST_F(CadRun, RunsAndStopsLeaveTheHeapWhereItWas)
{
    LinkChain();
    const struct {
        const char* what;
        int crash;
        int warmUp;
        int cycles;
    } cases[] = {{"runs", 0, 100, 150}, {"throws", 1, 10, 40}, {"faults", 2, 10, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        passProbe.crash = c.crash;
        // Frames of 48 KB: one lost a crash is plain to see.
        sourceProbe.frameSide = c.crash != 0 ? 128 : 1;
        bool ok = true;
        auto cycle = [&] {
            sinkProbe.processed = 0;
            const std::size_t boxesBefore = boxes.Count();
            ok = ok && pipeline.Run(&window);
            if (c.crash == 0)
                ok = ok && PumpUntil([&] { return sinkProbe.processed.load() >= 3; });
            else
                ok = ok && PumpUntil([&] { return boxes.Count() > boxesBefore; });
            pipeline.Stop();
        };
        for (int i = 0; i < c.warmUp; ++i)
            cycle();
        const std::size_t before = HeapInUse();
        for (int i = 0; i < c.cycles; ++i)
            cycle();
        const std::size_t after = HeapInUse();
        ASSERT_TRUE(ok);
        // The allowance holds the last of the caches' growth and the crash
        // boxes' records the test keeps.
        const double grown = static_cast<double>(after) - static_cast<double>(before);
        EXPECT_LT(grown, 64.0 * 1024) << grown / c.cycles << " bytes per cycle";
    }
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

// One node's cycle on its own thread, with links made by hand.
class CCycleNode : public CQnCadProcessor {
public:
    CCycleNode(int nIn, int nOut, std::function<bool(CCycleNode&)> body) : m_body(std::move(body))
    {
        SetNumberOfInputOutputPin(nIn, nOut);
    }
    std::atomic<int> calls{0};
    using CQnCadProcessor::GetDibFromInputSlot;
    using CQnCadProcessor::SetDibToOutputSlot;

protected:
    bool ProcessCode() override
    {
        calls.fetch_add(1);
        return m_body(*this);
    }

private:
    std::function<bool(CCycleNode&)> m_body;
};

// Enters link into pin i of node (by type) and runs node alone.
void Attach(CQnCadProcessor& node, CQnCadLink& link, EAreaType type, int pin)
{
    SQnCadLinkInfo end{&node, pin, type};
    SQnCadLinkInfo none;
    link.Link(&end, &none);
}

TEST(CadCycle, FirstInputThatYieldsNothingEndsTheCycleBeforeTheSecondIsRead)
{
    CCycleNode node(2, 0, [](CCycleNode&) { return true; });
    CQnCadLink first, second;
    first.SetWaitLimit(1);
    first.SetWaitMilliSec(1);
    first.Add(NewFrame(0, false)); // discarded by the first try
    second.Add(NewFrame(1));
    Attach(node, first, eInputPin, 0);
    Attach(node, second, eInputPin, 1);
    CQnThreadArray array;
    array.Add(&node);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return first.Size() == 0; }));
    array.Stop();
    EXPECT_EQ(second.Size(), 1);
    EXPECT_EQ(node.calls.load(), 0);
    EXPECT_EQ(node.FrameCount(), 0);
}

TEST(CadCycle, FrameWithoutPixelsIsDeletedNotQueued)
{
    CCycleNode node(0, 2, [](CCycleNode& n) {
        n.SetDibToOutputSlot(0, NewFrame(0, false));
        n.SetDibToOutputSlot(1, NewFrame(1));
        return true;
    });
    CQnCadLink empty, full;
    full.SetWaitLimit(1); // one try: once full the link refuses, the frame is deleted
    full.SetWaitMilliSec(1);
    Attach(node, empty, eOutputPin, 0);
    Attach(node, full, eOutputPin, 1);
    CQnThreadArray array;
    array.Add(&node);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return node.FrameCount() >= 20; }));
    array.Stop();
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(full.Size(), 10);
}

TEST(CadCycle, OutputsLeftByARefusedCallAreHandedOnByTheNextOne)
{
    CCycleNode node(0, 1, [](CCycleNode& n) {
        if (n.calls.load() == 1) {
            n.SetDibToOutputSlot(0, NewFrame(7));
            return false;
        }
        return true;
    });
    CQnCadLink out;
    Attach(node, out, eOutputPin, 0);
    CQnThreadArray array;
    array.Add(&node);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return out.Size() == 1; }));
    array.Stop();
    CDib* frame = out.Remove();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(FrameSequence(frame), 7);
    delete frame;
    EXPECT_GE(node.FrameCount(), 1);
}

// A frame that counts its deletions.
class CCountedDib : public CDib {
public:
    explicit CCountedDib(std::atomic<int>& deleted) : m_deleted(deleted) { Create24Bits(2, 2); }
    ~CCountedDib() override { m_deleted.fetch_add(1); }

private:
    std::atomic<int>& m_deleted;
};

// An address inside the first page: what reading a field of a null object
// does.
volatile std::uintptr_t g_nullField = 16;

// Frames a cycle leaves behind are freed once each: the input a call was
// given when it threw or faulted (freed by the next run or the node's end),
// an input a refused call put in an output slot (deleted with the refused
// inputs, never handed on), and a frame a refused call left in an output
// slot when the run ends.
TEST(CadCycle, FramesACycleLeavesBehindAreFreedOnce)
{
    struct Case {
        const char* what;
        int inputs; // frames waiting on the input link, all taken by the node
        std::function<bool(CCycleNode&, std::atomic<int>&)> body;
        int frames; // made in all
        bool crashes;
    } cases[] = {
        {"throws", 1, [](CCycleNode&, std::atomic<int>&) -> bool { throw std::string("lost"); }, 1, true},
        {"faults", 1,
         [](CCycleNode&, std::atomic<int>&) -> bool { return *reinterpret_cast<volatile int*>(g_nullField) == 0; }, 1,
         true},
        // The second call takes its input and hands on what the slots hold.
        {"refused with its input in an output slot", 2,
         [](CCycleNode& n, std::atomic<int>&) {
             if (n.calls.load() == 1) {
                 n.SetDibToOutputSlot(0, n.GetDibFromInputSlot(0));
                 return false;
             }
             delete n.GetDibFromInputSlot(0);
             return true;
         },
         2, false},
        {"refused with a new frame in an output slot", 1,
         [](CCycleNode& n, std::atomic<int>& deleted) {
             n.SetDibToOutputSlot(0, new CCountedDib(deleted));
             return false;
         },
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> deleted{0};
        CQnMessageBoxScript boxes;
        {
            CCycleNode node(1, 1, [&](CCycleNode& n) { return c.body(n, deleted); });
            node.Name() = "Leaver";
            CQnCadLink in, out;
            for (int i = 0; i < c.inputs; ++i)
                in.Add(new CCountedDib(deleted));
            Attach(node, in, eInputPin, 0);
            Attach(node, out, eOutputPin, 0);
            CQnThreadArray array;
            array.Add(&node);
            ASSERT_TRUE(array.Run());
            ASSERT_TRUE(PumpUntil([&] { return node.calls.load() == c.inputs && in.Size() == 0; }));
            if (c.crashes)
                ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1; }));
            array.Stop();
            EXPECT_EQ(out.Size(), 0);
            EXPECT_EQ(node.calls.load(), c.inputs);
            if (c.crashes)
                EXPECT_EQ(boxes.Records()[0].text, "Leaver thread crashed,\nProcessing will stop");
        }
        EXPECT_EQ(deleted.load(), c.frames);
    }
}

} // namespace
