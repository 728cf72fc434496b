// The image-processor chain: editing with its ownership rules, the run
// modes between a producing and a consuming handler, and its record.
#include "QnImageProcessor.h"
#include "QnPipelineProcessor.h"
#include "QnPointProcessors.h"
#include "QnThreadArray.h"
#include "QnThreadController.h"
#include "ip_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

std::atomic<int> g_deleted{0};

// A caller-made item that counts its deletions; Init answers as told.
class CLocalItem : public CQnImageProcessor {
public:
    explicit CLocalItem(bool initOk = true) : m_initOk(initOk) { Name() = "Local"; }
    ~CLocalItem() override { g_deleted.fetch_add(1); }
    bool Init() override { return m_initOk; }
    bool ProcessImage(CDib*) override
    {
        ++processed;
        return true;
    }
    int processed = 0;

private:
    bool m_initOk;
};

class IpChain : public testing::Test {
protected:
    void SetUp() override { g_deleted = 0; }
    void TearDown() override
    {
        QnSetProcessorCountForTest(0);
        QnSetIdleWaitForTest(0);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& r : boxes.Records())
            out.push_back(r.text);
        return out;
    }
    CQnMessageBoxScript boxes;
};

// Each of the four failing adds leaves Size at 0: a caller-made item whose Init fails, a plug-in
// item whose Init fails, an unknown class name and an unknown library. The expected texts show
// that only the two Init failures show a box; the unknown name and the unknown library fail
// without one.
TEST_F(IpChain, AddingAnItemWhoseInitFailsLeavesTheChainAsItWas)
{
    CQnPipelineProcessor chain;
    CLocalItem local(false);
    EXPECT_FALSE(chain.AddImageProcessor(&local, "NONE"));
    ASSERT_TRUE(chain.ImageProcessorRoster()->LoadDll(IpTestPluginPath("QnIpTest").c_str(), true));
    EXPECT_FALSE(chain.AddImageProcessor("FailInit", "QnIpTest"));
    EXPECT_FALSE(chain.AddImageProcessor("Nope", "QnIpTest"));
    EXPECT_FALSE(chain.AddImageProcessor("Negation", "Nope"));
    EXPECT_EQ(chain.Size(), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Fail to init ImageProcessor Local from NONE",
                                                 "Fail to init ImageProcessor FailInit from QnIpTest"}));
    // The failed add did not delete the caller's item. g_deleted counts up only later, when local
    // leaves scope at the end of the test.
    EXPECT_EQ(g_deleted, 0) << "the caller's item stays the caller's";

    // After the failures the chain still accepts a good item, and it records the library the item
    // came from.
    EXPECT_TRUE(chain.AddImageProcessor("Stamp", "QnIpTest"));
    EXPECT_EQ(chain.Size(), 1);
    EXPECT_EQ(chain.ImageProcessorLibrary(0), "QnIpTest");
}

TEST_F(IpChain, RemovalDeletesCallerItemsOnlyWhenAskedAndGivesLibraryItemsBack)
{
    CQnPipelineProcessor chain;
    CLocalItem* kept = new CLocalItem;
    CLocalItem* dropped = new CLocalItem;
    ASSERT_TRUE(chain.AddImageProcessor(kept, "NONE"));
    ASSERT_TRUE(chain.AddImageProcessor(dropped, "NONE"));
    ASSERT_TRUE(chain.AddImageProcessor("Negation", "BuildInIpClass"));
    ASSERT_TRUE(chain.AddImageProcessor("Identity", "BuildInIpClass"));
    // Negation sits at index 2 because the two caller-made items were added first. Its pointer is
    // kept so the test can check, after the removal, whether the library still owns it.
    CQnImageProcessor* negation = chain.ImageProcessor(2);
    CQnImageProcessorDll* lib = chain.ImageProcessorRoster()->GetIpDll("BuildInIpClass");
    ASSERT_TRUE(lib->Owns(negation));

    // These three removals fail and leave the chain unchanged. Index 4 equals Size, so the valid
    // indices are 0 to 3; -1 is below the range; and stranger was never added.
    EXPECT_FALSE(chain.RemoveImageProcessor(4, true));
    EXPECT_FALSE(chain.RemoveImageProcessor(-1, true));
    CLocalItem stranger;
    EXPECT_FALSE(chain.RemoveImageProcessor(&stranger, true));

    // Removing by index with false only unlinks kept, so g_deleted stays 0 and the test deletes
    // kept itself at the end. The later items shift down, so dropped is now at index 0.
    EXPECT_TRUE(chain.RemoveImageProcessor(0, false));
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(chain.ImageProcessor(0), dropped);
    // Removing by pointer with true deletes the caller's item, so the count goes from 0 to 1.
    EXPECT_TRUE(chain.RemoveImageProcessor(dropped, true));
    EXPECT_EQ(g_deleted, 1);
    // The whole stderr output of this removal must match exactly. Although the flag is false, the
    // Negation item afterwards no longer belongs to its library.
    CaptureStderr();
    EXPECT_TRUE(chain.RemoveImageProcessor(0, false));
    EXPECT_EQ(GetCapturedStderr(), "removing Negation BuildInIpClass\ninside X\ninside Y\n");
    EXPECT_FALSE(lib->Owns(negation));
    EXPECT_EQ(chain.Size(), 1);
    EXPECT_EQ(chain.ImageProcessor(0)->Name(), "Identity");
    // kept was only unlinked at index 0, so the test still owns it and must delete it.
    delete kept;
}

TEST_F(IpChain, SwapAndLookupOutsideTheChain)
{
    CQnPipelineProcessor chain;
    ASSERT_TRUE(chain.AddImageProcessor("Negation", "BuildInIpClass"));
    ASSERT_TRUE(chain.AddImageProcessor("Identity", "BuildInIpClass"));
    CaptureStderr();
    // Only the first swap logs anything and changes the order. The others use the same index
    // twice, an index equal to Size (2) or -1, and they print nothing.
    chain.SwapPipelineItem(0, 1);
    chain.SwapPipelineItem(1, 1);
    chain.SwapPipelineItem(0, 2);
    chain.SwapPipelineItem(-1, 0);
    EXPECT_EQ(GetCapturedStderr(), "CQnPipelineProcessor::SwapPipelineItem() Swaping 0 1\n");
    EXPECT_EQ(chain.ImageProcessor(0)->Name(), "Identity");
    EXPECT_EQ(chain.ImageProcessor(1)->Name(), "Negation");
    // Looking up index 2 returns null and shows the one box of this test. So none of the invalid
    // swaps shows a box.
    EXPECT_EQ(chain.ImageProcessor(2), nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{"CQnPipelineProcessor::ImageProcessor(int i)\ni is out of range of m_arPipeline array"});
}

TEST_F(IpChain, ProcessRunsEveryItemInOrderOnTheCallersThread)
{
    CQnPipelineProcessor chain;
    CDib frame;
    // The frame is two pixels wide and one high. Pixel 0 is set to 0x123456 and pixel 1 is left as
    // Create24Bits made it.
    frame.Create24Bits(2, 1);
    CDibImage(&frame).SetPixel(0, 0x123456);
    // An empty chain returns false and leaves the frame untouched.
    EXPECT_FALSE(chain.Process(&frame));
    EXPECT_EQ(CDibImage(&frame).GetPixel(0), 0x123456u);
    ASSERT_TRUE(chain.AddImageProcessor("Negation", "BuildInIpClass"));
    // The single Negation item works in place on this thread. 0x123456 becomes 0xEDCBA9 because
    // each byte is taken from 0xFF (0x12→0xED, 0x34→0xCB, 0x56→0xA9). Pixel 1 reads 0xFFFFFF, the
    // negation of a zero pixel.
    EXPECT_TRUE(chain.Process(&frame));
    EXPECT_EQ(CDibImage(&frame).GetPixel(0), 0xEDCBA9u);
    EXPECT_EQ(CDibImage(&frame).GetPixel(1), 0xFFFFFFu);
    EXPECT_TRUE(chain.InitImageProcessor());
}

TEST_F(IpChain, MultiThreadModeAsksWhenTheMachineIsNotSuitable)
{
    CQnPipelineProcessor chain;
    ASSERT_TRUE(chain.AddImageProcessor("Negation", "BuildInIpClass"));
    // With one item the mode is refused with a box before any processor count is considered.
    EXPECT_FALSE(chain.SetRunMutiThread(true));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Can't run multithread pipeline\nNumber of Items in pipe must >= 2"});
    ASSERT_TRUE(chain.AddImageProcessor("Identity", "BuildInIpClass"));

    const std::string question = "Your system is not suitable to use this option\n or\nNumber of Processor <= 2\n"
                                 "Do you want to set it anyway?";
    // With 2 or fewer processors the question is asked, and the scripted answer decides: IDYES
    // turns the mode on and IDNO leaves it off. With 3 or 8 processors nothing is asked, and the
    // mode turns on whatever the scripted answer is.
    struct Case {
        DWORD processors;
        int answer;
        bool mode;
        bool asked;
    } cases[] = {{2, IDYES, true, true}, {2, IDNO, false, true}, {1, IDYES, true, true}, {3, IDNO, true, false},
                 {8, IDNO, true, false}};
    for (const Case& c : cases) {
        // The script answers the next box with c.answer. Its Count shows whether the question was
        // shown at all.
        CQnMessageBoxScript script({c.answer});
        // Each case first goes back to single-thread mode, so the return value and the mode
        // reflect this case alone.
        chain.SetRunMutiThread(false);
        QnSetProcessorCountForTest(c.processors);
        EXPECT_EQ(chain.SetRunMutiThread(true), c.mode) << c.processors;
        EXPECT_EQ(chain.IsRunningMultiThread(), c.mode);
        ASSERT_EQ(script.Count(), c.asked ? 1u : 0u) << c.processors;
        if (c.asked) {
            EXPECT_EQ(script.Records()[0].text, question);
        }
    }
    // SetRunMutiThread returns the mode now in effect, so turning the mode off returns false. The
    // IDNO row above returns false for the same reason.
    EXPECT_FALSE(chain.SetRunMutiThread(false));
    EXPECT_FALSE(chain.IsRunningMultiThread());
}

TEST_F(IpChain, BeforeRunNeedsItemsAndBothQueuesAndPreparesInnerQueues)
{
    CQnImageQueue in, out;
    {
        CQnPipelineProcessor empty;
        empty.SetIoQueue(&in, &out);
        // An empty chain refuses to start even with both queues set, and it shows one box.
        EXPECT_FALSE(empty.BeforeRun());
        EXPECT_EQ(Texts(), std::vector<std::string>{"Pipeline is empty,\nIt will not start\n"});
    }
    CQnPipelineProcessor chain;
    for (const char* name : {"Negation", "Identity", "Negation"})
        ASSERT_TRUE(chain.AddImageProcessor(name, "BuildInIpClass"));
    // With items but a missing input or output queue, BeforeRun fails without a further box. The
    // count stays at the single box from the empty chain.
    chain.SetIoQueue(&in, nullptr);
    EXPECT_FALSE(chain.BeforeRun());
    chain.SetIoQueue(nullptr, &out);
    EXPECT_FALSE(chain.BeforeRun());
    EXPECT_EQ(boxes.Count(), 1u) << "silently";
    chain.SetIoQueue(&in, &out);
    // In single-thread mode no inner queues are made.
    EXPECT_TRUE(chain.BeforeRun());
    EXPECT_EQ(chain.InnerQueueCount(), 0);

    // Four processors let multi-thread mode turn on without the question.
    QnSetProcessorCountForTest(4);
    ASSERT_TRUE(chain.SetRunMutiThread(true));
    CaptureStdout();
    // Three items get two inner queues, one between each adjacent pair (items minus one). Each
    // queue has max size 10, wait limit -1 and a 200 ms wait, and every item is marked pipelined.
    EXPECT_TRUE(chain.BeforeRun());
    ASSERT_EQ(chain.InnerQueueCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chain.InnerQueue(i)->GetMaxSize(), 10);
        EXPECT_EQ(chain.InnerQueue(i)->GetWaitLimit(), -1);
        EXPECT_EQ(chain.InnerQueue(i)->GetWaitMilliSec(), 200u);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(chain.ImageProcessor(i)->IsPipelined());
    // A frame is left inside an inner queue, yet AfterStop still succeeds. It removes the inner
    // queues and clears every item's pipelined mark.
    chain.InnerQueue(1)->Add(NewFrame(1));
    EXPECT_TRUE(chain.AfterStop());
    GetCapturedStdout();
    EXPECT_EQ(chain.InnerQueueCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(chain.ImageProcessor(i)->IsPipelined());
}

// Feeds kFrames numbered frames into `in` and collects what reaches `out`.
struct FrameRun {
    // Frames are numbered 0 to 39 by NewFrame, and the tests compare the received order with that
    // sequence.
    static constexpr int kFrames = 40;
    CQnImageQueue in, out;
    CTestHandler producer{"Producer"};
    CTestHandler consumer{"Consumer"};
    std::mutex lock;
    std::vector<int> received;
    std::vector<DWORD> pixels;

    FrameRun()
    {
        // With a capacity of 4 against 40 frames, both queues fill and empty many times in each
        // run.
        in.SetMaxSize(4);
        out.SetMaxSize(4);
        // The producer adds with a waiting Add tied to its handler, and deletes any frame that Add
        // did not take. After its frames it idles until asked to stop, so its thread keeps running
        // for the whole run.
        producer.loop = [this](CTestHandler& h) {
            for (int i = 0; i < kFrames && !h.RequestStop(); ++i) {
                CDib* f = NewFrame(i);
                if (!in.Add(f, true, &h))
                    delete f;
            }
            while (!h.RequestStop())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0u;
        };
        // The consumer holds the lock while it records each frame's sequence number and first
        // pixel, then deletes the frame. A null Remove just loops back to check RequestStop.
        consumer.loop = [this](CTestHandler& h) {
            while (!h.RequestStop()) {
                if (CDib* f = out.Remove(true, &h)) {
                    std::lock_guard<std::mutex> g(lock);
                    received.push_back(FrameSequence(f));
                    pixels.push_back(CDibImage(f).GetPixel(0));
                    delete f;
                }
            }
            return 0u;
        };
    }
    // Count takes the same lock the consumer writes under, because the test thread polls it while
    // the consumer runs.
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return received.size();
    }
};

TEST_F(IpChain, BothModesPassEveryFrameOnceAndInOrder)
{
    // Four processors grant multi-thread mode without a question, so SetRunMutiThread returns the
    // requested mode.
    QnSetProcessorCountForTest(4);
    for (bool multi : {false, true}) {
        CQnPipelineProcessor chain;
        // The list holds three Negations and one Identity. An odd number of negations decides each
        // frame's first pixel, and the pixel check expects 0xFFFFFF.
        for (const char* name : {"Negation", "Identity", "Negation", "Negation"})
            ASSERT_TRUE(chain.AddImageProcessor(name, "BuildInIpClass"));
        EXPECT_EQ(chain.SetRunMutiThread(multi), multi);
        FrameRun run;
        chain.SetIoQueue(&run.in, &run.out);
        // The array holds producer, chain and consumer. Run starts all three and Stop ends them.
        CQnThreadArray array;
        array.Add(&run.producer);
        array.Add(&chain);
        array.Add(&run.consumer);
        CaptureStderr();
        CaptureStdout();
        ASSERT_TRUE(array.Run());
        // The run is stopped only after all 40 frames reach the consumer, so the stop cannot cut
        // the count short.
        ASSERT_TRUE(PumpUntil([&] { return run.Count() == FrameRun::kFrames; })) << multi;
        array.Stop();
        GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        std::vector<int> want(FrameRun::kFrames);
        for (int i = 0; i < FrameRun::kFrames; ++i)
            want[i] = i;
        // In both modes every frame arrives exactly once and in the order 0..39.
        EXPECT_EQ(run.received, want) << multi;
        EXPECT_EQ(run.pixels, std::vector<DWORD>(FrameRun::kFrames, 0xFFFFFFu));
        if (multi) {
            EXPECT_NE(err.find("Pervasive PipelineProcessor started\n"), std::string::npos) << err;
            EXPECT_NE(err.find("Pervasive PipelineProcessor stopped\n"), std::string::npos) << err;
            // In multi-thread mode a read of FrameCount returns 40 and restarts the count, so the
            // second read gives 0. The single-thread branch needs ResetFrameCount for that.
            EXPECT_EQ(chain.FrameCount(), FrameRun::kFrames);
            EXPECT_EQ(chain.FrameCount(), 0) << "the items' counts start again";
            EXPECT_EQ(chain.InnerQueueCount(), 0);
        } else {
            EXPECT_NE(err.find("SingleThread PipelineProcessor started\n"), std::string::npos) << err;
            EXPECT_NE(err.find("SingleThread PipelineProcessor stopped, process 40, drop 0 frames\n"), std::string::npos)
                << err;
            EXPECT_EQ(chain.FrameCount(), FrameRun::kFrames);
            chain.ResetFrameCount();
            EXPECT_EQ(chain.FrameCount(), 0);
        }
        EXPECT_EQ(chain.FrameDrop(), 0);
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

TEST_F(IpChain, AControllerStopsAPervasiveChain)
{
    QnSetProcessorCountForTest(4);
    CQnPipelineProcessor chain;
    for (const char* name : {"Negation", "Negation"})
        ASSERT_TRUE(chain.AddImageProcessor(name, "BuildInIpClass"));
    ASSERT_TRUE(chain.SetRunMutiThread(true));
    FrameRun run;
    chain.SetIoQueue(&run.in, &run.out);
    CQnThreadController controller;
    controller.SetImageProducerHandler(&run.producer);
    controller.SetPipelineHandler(&chain);
    controller.SetImageConsumerHandler(&run.consumer);
    CaptureStderr();
    CaptureStdout();
    // The controller takes the same three handlers by role. After StopAllThreads returns true,
    // Status reads 1 and no inner queues remain.
    ASSERT_TRUE(controller.RunAllThreads());
    ASSERT_TRUE(PumpUntil([&] { return run.Count() == FrameRun::kFrames; }));
    EXPECT_TRUE(controller.StopAllThreads());
    GetCapturedStdout();
    GetCapturedStderr();
    EXPECT_EQ(controller.Status(), 1);
    EXPECT_EQ(run.Count(), static_cast<size_t>(FrameRun::kFrames));
    EXPECT_EQ(chain.InnerQueueCount(), 0);
}

// A stop request reaches the threads asleep in idle waits at once. With
// every idle wait made ten minutes long, a Stop that waited them out would
// outlast the test's time-out: the chain idling on its empty input (single
// thread, or the Pervasive chain watching its items, which idle on their
// inner queues) and the consumer in a waiting Remove on the empty output.
TEST_F(IpChain, StopWakesThreadsIdleOnEmptyQueues)
{
    QnSetProcessorCountForTest(4);
    // Every idle wait lasts 600000 ms, ten minutes. The output queue's wait below is set to the
    // same, so only a wake-up lets Stop return in time.
    QnSetIdleWaitForTest(600000);
    struct Case {
        const char* what;
        bool pervasive;
        bool controller;
    };
    const Case cases[] = {
        {"single-thread chain in an array", false, false},
        {"Pervasive chain in an array", true, false},
        {"single-thread chain in a controller", false, true},
        {"Pervasive chain in a controller", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQnPipelineProcessor chain;
        for (const char* name : {"Negation", "Negation"})
            ASSERT_TRUE(chain.AddImageProcessor(name, "BuildInIpClass"));
        // Each case asserts the mode it asked for, so the Pervasive cases really run multi-thread.
        ASSERT_EQ(chain.SetRunMutiThread(c.pervasive), c.pervasive);
        FrameRun run;
        run.out.SetWaitMilliSec(600000);
        chain.SetIoQueue(&run.in, &run.out);
        CQnThreadArray array;
        CQnThreadController controller;
        CaptureStderr();
        CaptureStdout();
        if (c.controller) {
            controller.SetImageProducerHandler(&run.producer);
            controller.SetPipelineHandler(&chain);
            controller.SetImageConsumerHandler(&run.consumer);
            ASSERT_TRUE(controller.RunAllThreads());
        } else {
            // The handlers go in the same producer, chain, consumer order that the controller
            // cases set by role.
            for (CQnThreadHandler* h : std::initializer_list<CQnThreadHandler*>{&run.producer, &chain, &run.consumer})
                array.Add(h);
            ASSERT_TRUE(array.Run());
        }
        ASSERT_TRUE(PumpUntil([&] { return run.Count() == FrameRun::kFrames; }));
        // After the stop the chain is no longer running, all 40 frames were kept and the inner
        // queues are gone.
        EXPECT_TRUE(c.controller ? controller.StopAllThreads() : array.Stop());
        GetCapturedStdout();
        GetCapturedStderr();
        EXPECT_FALSE(chain.IsRunning());
        EXPECT_EQ(run.Count(), static_cast<size_t>(FrameRun::kFrames));
        EXPECT_EQ(chain.InnerQueueCount(), 0);
    }
}

// The wake-up a stop sends is no stop for the threads of another run:
// after one array stops, a second one, idle the whole time, still takes
// the next frame through its chain.
TEST_F(IpChain, StoppingOneRunLeavesAnotherRunning)
{
    // Long idle waits keep the second run's threads in waits while the first array stops.
    QnSetIdleWaitForTest(600000);
    FrameRun first, second;
    // Neither chain calls SetRunMutiThread, so both runs are single-thread.
    CQnPipelineProcessor chains[2];
    CQnThreadArray arrays[2];
    FrameRun* runs[2] = {&first, &second};
    CaptureStderr();
    CaptureStdout();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(chains[i].AddImageProcessor("Negation", "BuildInIpClass"));
        runs[i]->out.SetWaitMilliSec(600000);
        chains[i].SetIoQueue(&runs[i]->in, &runs[i]->out);
        for (CQnThreadHandler* h :
             std::initializer_list<CQnThreadHandler*>{&runs[i]->producer, &chains[i], &runs[i]->consumer})
            arrays[i].Add(h);
        ASSERT_TRUE(arrays[i].Run());
    }
    for (FrameRun* run : runs)
        ASSERT_TRUE(PumpUntil([&] { return run->Count() == FrameRun::kFrames; }));
    // After the first array stops, frame number 40 is put into the second run's input. Its
    // reaching the consumer shows that the second chain kept working.
    EXPECT_TRUE(arrays[0].Stop());
    ASSERT_TRUE(second.in.Add(NewFrame(FrameRun::kFrames)));
    EXPECT_TRUE(PumpUntil([&] { return second.Count() == FrameRun::kFrames + 1; }));
    EXPECT_TRUE(chains[1].IsRunning());
    EXPECT_TRUE(arrays[1].Stop());
    GetCapturedStdout();
    GetCapturedStderr();
    // The first run's count stays at 40 after its stop.
    EXPECT_EQ(first.Count(), static_cast<size_t>(FrameRun::kFrames));
}

TEST_F(IpChain, RecordOfANegationChainIsByteExactAndLoadsBack)
{
    CQnPipelineProcessor chain;
    ASSERT_TRUE(chain.AddImageProcessor("Negation", "BuildInIpClass"));
    // The saved record must equal the expected bytes exactly. The record is then loaded into a
    // fresh chain and saved again unchanged.
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) { chain.SaveConfig(ar); });
    const Bytes expected = {0x01, 0x00, 0x0E, 'B', 'u', 'i', 'l', 'd', 'I', 'n', 'I', 'p', 'C', 'l', 'a', 's', 's',
                              0x01, 0x00, 0x00, 0x00, 0x08, 'N', 'e', 'g', 'a', 't', 'i', 'o', 'n',
                              0x0E, 'B', 'u', 'i', 'l', 'd', 'I', 'n', 'I', 'p', 'C', 'l', 'a', 's', 's',
                              0x0A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xC8, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);

    CQnPipelineProcessor loaded;
    // LoadConfig rebuilds the item from the library and class names held in the record.
    LoadBytes(bytes, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadConfig(ar)); });
    ASSERT_EQ(loaded.Size(), 1);
    EXPECT_EQ(loaded.ImageProcessor(0)->Name(), "Negation");
    EXPECT_EQ(loaded.ImageProcessorLibrary(0), "BuildInIpClass");
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { loaded.SaveConfig(ar); }), expected);
}

// The record of a chain over the test plug-in: path list, pairs, queue
// settings, flag, then each item's settings.
Bytes PlugInChainRecord(const std::vector<const char*>& items, const std::vector<int>& settings, int flag = 0)
{
    Bytes b;
    // The list holds two library names, the built-in one and the test plug-in's path.
    PutCount(b, 2);
    PutString(b, "BuildInIpClass");
    PutString(b, IpTestPluginPath("QnIpTest").c_str());
    // An item count comes next, then a name and library pair for each item.
    PutInt(b, static_cast<int>(items.size()));
    for (const char* item : items) {
        PutString(b, item);
        PutString(b, "QnIpTest");
    }
    // Three queue settings come next, then the flag. A record with flag 1 loads in multi-thread
    // mode, as the next test checks.
    for (int v : {10, -1, 200, flag})
        PutInt(b, v);
    // One setting value follows for each item, read in the items' order.
    for (int v : settings)
        PutInt(b, v);
    return b;
}

// StampOf runs the item on a fresh 1x1 frame and returns its first byte. For Stamp items that byte
// matches the setting, 7 after Init or the loaded value.
int StampOf(CQnImageProcessor* p)
{
    CDib frame;
    frame.Create24Bits(1, 1);
    p->ProcessImage(&frame);
    return frame.GetBits()[0];
}

TEST_F(IpChain, RecordHoldsThePlugInItemsSettings)
{
    CQnPipelineProcessor chain;
    ASSERT_TRUE(chain.ImageProcessorRoster()->LoadDll(IpTestPluginPath("QnIpTest").c_str(), true));
    ASSERT_TRUE(chain.AddImageProcessor("Stamp", "QnIpTest"));
    // A freshly made Stamp item saves its Init value 7 and flag 0.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { chain.SaveConfig(ar); }), PlugInChainRecord({"Stamp"}, {7}));

    CQnPipelineProcessor loaded;
    // The two Stamp items take 42 and 43 in order. Flag 1 turns on multi-thread mode without the
    // question box, so the box count stays 0.
    LoadBytes(PlugInChainRecord({"Stamp", "Stamp"}, {42, 43}, 1), [&](CArchive& ar) { loaded.LoadConfig(ar); });
    ASSERT_EQ(loaded.Size(), 2);
    EXPECT_EQ(StampOf(loaded.ImageProcessor(0)), 42);
    EXPECT_EQ(StampOf(loaded.ImageProcessor(1)), 43);
    EXPECT_TRUE(loaded.IsRunningMultiThread()) << "no system check on loading";
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(IpChain, AnItemThatCannotBeMadeStopsTheSettingsThereAndThrows)
{
    struct Case {
        const char* missing;
        std::vector<std::string> texts;
    } cases[] = {
        {"Nope",
         {"CQnPipelineProcessor::AddImageProcessor(Nope, QnIpTest)\nreturns false;\n",
          "Nope from QnIpTest was not restored;\nthe items after it keep their initial settings."}},
        {"FailInit",
         {"Fail to init ImageProcessor FailInit from QnIpTest",
          "CQnPipelineProcessor::AddImageProcessor(FailInit, QnIpTest)\nreturns false;\n",
          "FailInit from QnIpTest was not restored;\nthe items after it keep their initial settings."}},
    };
    for (const Case& c : cases) {
        CQnMessageBoxScript script;
        CQnPipelineProcessor chain;
        // The second item's settings (99) would be read as the third's.
        const Bytes record = PlugInChainRecord({"Stamp", c.missing, "Stamp"}, {42, 99, 43});
        bool thrown = false;
        try {
            // Items that can be made are added from the pairs, so the chain ends with two Stamps.
            // Settings are read in item order and stop at the missing item, which throws a
            // CArchiveException that the caller must Delete. The first Stamp gets 42 and the last
            // keeps 7 rather than reading 99.
            LoadBytes(record, [&](CArchive& ar) { chain.LoadConfig(ar); });
        } catch (CArchiveException* e) {
            e->Delete();
            thrown = true;
        }
        EXPECT_TRUE(thrown) << c.missing;
        ASSERT_EQ(chain.Size(), 2);
        EXPECT_EQ(StampOf(chain.ImageProcessor(0)), 42);
        EXPECT_EQ(StampOf(chain.ImageProcessor(1)), 7) << "left at its Init value";
        std::vector<std::string> texts;
        for (const auto& r : script.Records())
            texts.push_back(r.text);
        // For FailInit the Init failure box comes before the two boxes about the failed add.
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(IpChain, DamagedRecordsThrowWithoutAllocatingForTheirCounts)
{
    // huge holds one library name and an item count of 0x7FFFFFFF with no items after it. negative
    // holds no library names and an item count of -1. cut is a plug-in record with no setting
    // values. Loading each one must throw.
    Bytes huge;
    PutCount(huge, 1);
    PutString(huge, "BuildInIpClass");
    PutInt(huge, 0x7FFFFFFF);
    Bytes negative;
    PutCount(negative, 0);
    PutInt(negative, -1);
    Bytes cut = PlugInChainRecord({"Stamp"}, {});
    for (const Bytes& record : {huge, negative, cut}) {
        CQnPipelineProcessor chain;
        bool thrown = false;
        try {
            LoadBytes(record, [&](CArchive& ar) { chain.LoadConfig(ar); });
        } catch (CArchiveException* e) {
            e->Delete();
            thrown = true;
        }
        EXPECT_TRUE(thrown);
    }
}

} // namespace
