// The linear viewer: a new viewer's queues, refused runs, frames flowing
// from a producer through the chain to a consumer, the stop emptying the
// queues, folder scans choosing a producer and a consumer, records that
// restore no producer, and the ownership rules (a running viewer destroyed,
// a borrowed producer dropped when its roster reloads).
#include "QnVantor.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_liveFrames{0};

// A frame that counts itself, so a test sees every frame deleted.
class CCountedDib : public CDib {
public:
    CCountedDib() { g_liveFrames.fetch_add(1); }
    ~CCountedDib() override { g_liveFrames.fetch_sub(1); }
};

class CHostProducer : public CQnImageProducer {
public:
    CHostProducer() { Name() = "HostProducer"; }
    bool Config() override { return true; }
    std::atomic<int> grabs{0};

protected:
    CDib* GrabNextImage() override {
        auto* frame = new CCountedDib;
        const unsigned char bits[4 * 2 * 3] = {};
        frame->Create24Bits(4, 2, bits);
        grabs.fetch_add(1);
        return frame;
    }
};

// Holds the first frame until released or asked to stop, so frames pile up
// in the queues behind it.
class CHostConsumer : public CQnImageConsumer {
public:
    CHostConsumer() { Name() = "HostConsumer"; }
    std::atomic<bool> hold{false};
    std::atomic<int> seen{0};

protected:
    void OnNewImage(CDib*) override {
        seen.fetch_add(1);
        while (hold.load() && !RequestStop())
            std::this_thread::yield();
    }
};

std::string Plugin(const char* name) {
    return CadTestPluginPath(name);
}

bool LoadProducer(CQnVantor& vn, const char* name) {
    std::string path = Plugin(name);
    return vn.ImageProducerRoster()->LoadProducerDll(path.data());
}

bool LoadConsumer(CQnVantor& vn, const char* name) {
    std::string path = Plugin(name);
    return vn.ImageConsumerRoster()->Load(path.data(), true);
}

Bytes ConfigBytes(CQnVantor& vn) {
    return ArchiveBytes([&](CArchive& ar) { vn.SaveConfig(ar); });
}

} // namespace

TEST(Vantor, NewViewerIsStoppedWithAQueueOf15AndAnUnboundedOne) {
    CQnVantor vn;
    EXPECT_EQ(vn.GetInputQueueSize(), 15);
    EXPECT_EQ(vn.GetOutputQueueSize(), -1);
    EXPECT_EQ(vn.InputQueue()->GetWaitLimit(), -1);
    EXPECT_EQ(vn.OutputQueue()->GetWaitMilliSec(), 100u);
    EXPECT_EQ(vn.Status(), 1);
    EXPECT_EQ(vn.ImageProducer(), nullptr);
    EXPECT_EQ(vn.ImageConsumer(), nullptr);
    EXPECT_EQ(vn.PipelineProcessor()->Size(), 0);
}

TEST(Vantor, RunWithoutBothEndsStartsNothing) {
    const struct {
        const char* what;
        bool producer;
        bool consumer;
    } cases[] = {
        {"neither", false, false}, {"no consumer", true, false}, {"no producer", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQnVantor vn;
        CHostProducer producer;
        CHostConsumer consumer;
        if (c.producer)
            vn.SetImageProducer(&producer, nullptr);
        if (c.consumer)
            vn.SetImageConsumer(&consumer, nullptr);
        EXPECT_FALSE(vn.Run());
        EXPECT_EQ(vn.Status(), 1);
        EXPECT_EQ(producer.grabs.load(), 0);
        EXPECT_FALSE(producer.IsRunning());
    }
}

TEST(Vantor, FramesFlowThroughTheChainAndStopDeletesWhatIsQueued) {
    CQnMessageBoxScript boxes;
    CHostProducer producer;
    CHostConsumer consumer;
    {
        CQnVantor vn;
        ASSERT_TRUE(vn.PipelineProcessor()->AddImageProcessor("Negation", "BuildInIpClass"));
        vn.SetImageProducer(&producer, nullptr);
        vn.SetImageConsumer(&consumer, nullptr);
        vn.SetOutputQueueSize(3);

        ASSERT_TRUE(vn.Run());
        EXPECT_EQ(vn.Status(), 0);
        ASSERT_TRUE(PumpUntil([&] { return consumer.NumberOfTotalFrameConsume() >= 5; }));
        EXPECT_GE(vn.PipelineProcessor()->FrameCount(), 5);

        // The consumer holds a frame: both queues fill to their limits.
        consumer.hold = true;
        const int before = consumer.seen.load();
        ASSERT_TRUE(PumpUntil([&] {
            return consumer.seen.load() > before && vn.GetInputQueueItemCount() == 15 &&
                   vn.GetOutputQueueItemCount() == 3;
        }));
        EXPECT_TRUE(vn.Stop());
        EXPECT_EQ(vn.Status(), 1);
        EXPECT_EQ(vn.GetInputQueueItemCount(), 0);
        EXPECT_EQ(vn.GetOutputQueueItemCount(), 0);
        EXPECT_EQ(g_liveFrames.load(), 0) << "every frame still queued is deleted";
        vn.PipelineProcessor()->RemoveAll(false);
    }
    EXPECT_FALSE(producer.IsRunning());
    EXPECT_FALSE(consumer.IsRunning());
}

TEST(Vantor, ScanKeepsWhatIsSetAndOtherwiseAsksAndTakesDisplayOutput) {
    CQnMessageBoxScript boxes;
    CHostProducer hostProducer;
    CHostConsumer hostConsumer;
    const std::string folder = QN_CAD_TEST_PLUGIN_DIR;
    const struct {
        const char* what;
        bool set;
        bool asked;
        const char* producer;
        const char* consumer;
    } cases[] = {
        {"both set stay", true, false, "HostProducer", "HostConsumer"},
        {"none set: asked, DisplayOutput", false, true, nullptr, "DisplayOutput"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQnVantor vn;
        if (c.set) {
            vn.SetImageProducer(&hostProducer, nullptr);
            vn.SetImageConsumer(&hostConsumer, nullptr);
        }
        bool asked = false;
        CDialogDriver driver;
        driver.Run(
            [&] {
                if (CWnd* dlg = FindCaptioned("List Selector")) {
                    asked = true;
                    PressButton(dlg, IDOK);
                }
                return asked;
            },
            [&] { vn.ScanDll(folder.c_str()); });
        EXPECT_EQ(asked, c.asked);
        EXPECT_GE(vn.ImageProducerRoster()->NumberOfProducer(), 2);
        ASSERT_NE(vn.ImageProducer(), nullptr);
        ASSERT_NE(vn.ImageConsumer(), nullptr);
        if (c.producer != nullptr)
            EXPECT_EQ(vn.ImageProducer()->Name(), c.producer);
        else
            EXPECT_EQ(vn.ImageProducer(), vn.ImageProducerRoster()->ImageProducer())
                << "the first producer listed, chosen with OK";
        EXPECT_EQ(vn.ImageConsumer()->Name(), c.consumer);
    }
}

// A record whose producer roster restores none: the user is asked, and a
// cancel connects the first producer listed.
TEST(Vantor, RecordWithoutProducerAsksAndTakesTheFirstOnCancel) {
    CQnMessageBoxScript boxes;
    Bytes record;
    {
        CQnVantor saved;
        ASSERT_TRUE(LoadProducer(saved, "QnTestProducerOther"));
        ASSERT_TRUE(LoadProducer(saved, "QnTestProducer"));
        ASSERT_TRUE(LoadConsumer(saved, "QnTestConsumer"));
        record = ConfigBytes(saved);
    }
    const struct {
        int button;
        const char* producer;
    } cases[] = {{IDCANCEL, "OtherPatternProducer"}, {IDOK, "OtherPatternProducer"}};
    for (const auto& c : cases) {
        CQnVantor vn;
        bool loaded = false;
        ASSERT_TRUE(AnswerDialog(
            "List Selector", [&](CWnd* dlg) { PressButton(dlg, c.button); },
            [&] { LoadBytes(record, [&](CArchive& ar) { loaded = vn.LoadConfig(ar); }); }));
        EXPECT_TRUE(loaded);
        ASSERT_NE(vn.ImageProducer(), nullptr);
        EXPECT_EQ(vn.ImageProducer()->Name(), c.producer);
        EXPECT_EQ(vn.ImageProducerRoster()->GetCurrentProducerIndex(), 0);
        ASSERT_NE(vn.ImageConsumer(), nullptr);
        EXPECT_EQ(vn.ImageConsumer()->Name(), "CountingConsumer");
    }
}

// The rosters would delete a borrowed producer and consumer under their
// running threads; the viewer stops first (AddressSanitizer and
// ThreadSanitizer watch this one).
TEST(Vantor, DestroyingARunningViewerStopsItFirst) {
    CQnMessageBoxScript boxes;
    auto vn = std::make_unique<CQnVantor>();
    ASSERT_TRUE(LoadProducer(*vn, "QnTestProducer"));
    ASSERT_TRUE(LoadConsumer(*vn, "QnTestConsumer"));
    ASSERT_TRUE(vn->SetImageProducer("TestPatternProducer", nullptr));
    ASSERT_TRUE(vn->SetImageConsumer("CountingConsumer", nullptr));
    ASSERT_TRUE(vn->PipelineProcessor()->AddImageProcessor("Identity", "BuildInIpClass"));
    ASSERT_TRUE(vn->Run());
    CQnImageConsumer* consumer = vn->ImageConsumer();
    ASSERT_TRUE(PumpUntil([&] { return consumer->NumberOfTotalFrameConsume() >= 3; }));
    vn.reset();
}

// A producer taken from the roster goes with the roster's reload or a
// failed connect; one the host gave stays.
TEST(Vantor, BorrowedProducerIsDroppedWhenItsRosterChanges) {
    CQnMessageBoxScript boxes;
    CHostProducer host;
    // A record naming a producer that cannot be connected: the load stops
    // there with an archive error.
    Bytes broken;
    {
        CQnVantor saved;
        ASSERT_TRUE(LoadProducer(saved, "QnTestProducer"));
        broken = ConfigBytes(saved);
    }
    const std::string good = Plugin("QnTestProducer");
    const std::size_t at =
        std::search(broken.begin(), broken.end(), good.begin(), good.end()) - broken.begin();
    ASSERT_LT(at, broken.size());
    broken[at + good.size() - 3] = 'X'; // ".so" becomes "Xso": no such file
    // The index after the lists names the first producer.
    for (std::size_t i = at + good.size(); i < at + good.size() + 4; ++i)
        broken[i] = 0;

    const struct {
        const char* what;
        bool hostGiven;
        bool viaReload; // else a failed connect by index
        bool keeps;
    } cases[] = {
        {"borrowed, roster reloaded", false, true, false},
        {"borrowed, failed connect", false, false, false},
        {"host's, roster reloaded", true, true, true},
        {"host's, failed connect", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQnVantor vn;
        ASSERT_TRUE(LoadProducer(vn, "QnTestProducer"));
        if (c.hostGiven)
            vn.SetImageProducer(&host, nullptr);
        else
            ASSERT_TRUE(vn.SetImageProducer(0, nullptr));
        if (c.viaReload) {
            bool threw = false;
            testing::internal::CaptureStderr();
            LoadBytes(broken, [&](CArchive& ar) {
                try {
                    vn.LoadConfig(ar);
                } catch (CException* e) {
                    threw = true;
                    e->Delete();
                }
            });
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE(threw);
        } else {
            EXPECT_FALSE(vn.SetImageProducer(5, nullptr));
            EXPECT_FALSE(vn.SetImageProducer("NoSuchProducer", nullptr));
        }
        EXPECT_EQ(vn.ImageProducer(), c.keeps ? &host : nullptr);
        CHostConsumer consumer;
        vn.SetImageConsumer(&consumer, nullptr);
        if (!c.keeps) {
            EXPECT_FALSE(vn.Run()) << "nothing stale is run";
        }
    }
}
