// The consumer base, the image window, the consumer loader and roster:
// drawing (cross, stretched frames), consuming without a window, the
// roster's loading rules and its record byte for byte, and frames passed
// from a producer to a consumer over a queue.
#include "QnImageConsumerRoster.h"
#include "QnImageProducer.h"
#include "QnThreadArray.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every loader and roster test below finds its test plug-ins through this helper, which asks the
// CAD test support for the path.
std::string PluginPath(const char* name) { return CadTestPluginPath(name); }

// Loads `bytes` into `roster`; true when the load threw an archive error.
bool LoadThrows(CQnImageConsumerRoster& roster, const Bytes& bytes)
{
    // The flag starts false, so a load that returns normally counts as no throw, whatever
    // LoadConfig returns; only a CArchiveException sets it.
    bool threw = false;
    LoadBytes(bytes, [&](CArchive& ar) {
        try {
            roster.LoadConfig(ar);
        } catch (CArchiveException* e) {
            threw = true;
            // MFC throws its exceptions as heap pointers, so the catch has to Delete this one.
            // Exceptions of any other type are not caught here and leave LoadBytes.
            e->Delete();
        }
    });
    return threw;
}

} // namespace

TEST(ImageWnd, NullImageDrawsACrossAndFramesFillTheWindow)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "ImageWndParent", WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 40), nullptr, 0));
    CQnImageWnd view;
    ASSERT_TRUE(view.Create(nullptr, "ImageView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &parent, 0));
    CClientDC dc(&view);
    dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    view.DrawImage(nullptr, true);
    // A null image draws a black cross over the white client area. Both diagonals are checked: at
    // a corner, at the centre and near the bottom left. (30,38) lies on neither diagonal, so it
    // stays white.
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(2, 38), RGB(0, 0, 0)) << "bottom left to top right";
    EXPECT_EQ(dc.GetPixel(30, 38), RGB(255, 255, 255)) << "off both diagonals";

    // A frame 2x1 of two colours, stretched: left half red, right half blue.
    BYTE bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    // The eight bytes hold two 24-bit pixels, and the row is padded to four bytes. In DIB order
    // (blue, green, red), pixel 0 is (0,0,255), which is red, and pixel 1 is (255,0,0), which is
    // blue.
    CDib frame;
    ASSERT_TRUE(frame.Create24Bits(2, 1, bits));
    view.DrawImage(&frame, true);
    // Stretched to 40x40, each source pixel covers a half 20 pixels wide. So (5,5) falls in the
    // red half and (35,35) in the blue one.
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(35, 35), RGB(0, 0, 255));
    // Natural size: only the top-left two pixels change.
    dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    view.DrawImage(&frame, false);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 0), RGB(255, 255, 255));

    // A default-constructed CDib holds no bits. DrawImage reports it on stdout instead of drawing,
    // and the test checks that exact line.
    CDib empty;
    testing::internal::CaptureStdout();
    view.DrawImage(&empty, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CQnImageWnd::DrawImage -->Invalid DIB\n");
    view.DestroyWindow();
    parent.DestroyWindow();
}

TEST(ImageWnd, WorkerFitsTheWindowToItsParentWithoutWaitingForTheGuiThread)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "FitParent", WS_OVERLAPPEDWINDOW, CRect(0, 0, 60, 30), nullptr, 0));
    CQnImageWnd view;
    ASSERT_TRUE(view.Create(nullptr, "ImageView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 0));
    CDib frame;
    ASSERT_TRUE(frame.Create24Bits(1, 1));
    // The GUI thread waits for the worker (as a stopping pipeline does), so
    // a move that needed the GUI thread's answer would never end.
    std::thread worker([&] { view.DrawImage(&frame, true); });
    worker.join();
    // The test pumps the GUI thread until the view's client area equals the parent's 60x30. That
    // shows the stretched draw from the worker resized the view to its parent.
    ASSERT_TRUE(PumpUntil([&] {
        CRect r;
        view.GetClientRect(&r);
        return r == CRect(0, 0, 60, 30);
    }));
    view.DestroyWindow();
    parent.DestroyWindow();
}

TEST(LinearConsumer, WithoutAWindowConsumesAndDeletesEveryImage)
{
    CQnImageQueue queue;
    // The limit is set to -1 before the five frames are added, so the consumer finds all five
    // waiting.
    queue.SetMaxSize(-1);
    for (int i = 0; i < 5; ++i)
        queue.Add(NewFrame(i));
    CQnImageConsumer consumer;
    EXPECT_EQ(consumer.Name(), "DisplayOutput");
    EXPECT_FALSE(consumer.BeforeRun());
    // The window is null, yet the consumer still takes each frame and deletes it. The empty queue
    // after the stop shows this.
    ASSERT_TRUE(consumer.Create(nullptr, &queue));
    CQnThreadArray array;
    array.Add(&consumer);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return consumer.NumberOfTotalFrameConsume() == 5; }));
    array.Stop();
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(consumer.NumberOfFrameCount(), 5);
    // ResetFrameCount clears only the frame count; the total consumed stays at 5.
    consumer.ResetFrameCount();
    EXPECT_EQ(consumer.NumberOfFrameCount(), 0);
    EXPECT_EQ(consumer.NumberOfTotalFrameConsume(), 5);
}

namespace {

// Grabs yield frames numbered 0 to limit-1 in order, and then NULL on every later grab.
class CSequenceProducer : public CQnImageProducer {
public:
    explicit CSequenceProducer(int limit) : m_nLimit(limit) {}
    bool Config() override { return true; }

protected:
    CDib* GrabNextImage() override { return m_nNext < m_nLimit ? NewFrame(m_nNext++) : NULL; }

private:
    int m_nLimit;
    int m_nNext = 0;
};

class CCheckingConsumer : public CQnImageConsumer {
public:
    std::atomic<int> outOfOrder{0};

protected:
    // m_nExpected advances on every frame, whatever the frame held. So a swap of two frames counts
    // twice, and a lost frame makes every later frame count.
    void OnNewImage(CDib* image) override
    {
        if (FrameSequence(image) != m_nExpected++)
            outOfOrder.fetch_add(1);
    }

private:
    int m_nExpected = 0;
};

} // namespace

TEST(LinearConsumer, ProducerToConsumerOverASmallQueueLosesNothing)
{
    constexpr int kFrames = 500;
    CQnImageQueue queue;
    // The queue holds only three frames and waits 5 ms, while 500 frames pass through it. The
    // checks require that all 500 were grabbed, none was dropped and none came out of order.
    queue.SetMaxSize(3);
    queue.SetWaitMilliSec(5);
    CSequenceProducer producer(kFrames);
    CCheckingConsumer consumer;
    producer.Create(nullptr, &queue);
    consumer.Create(nullptr, &queue);
    CQnThreadArray array;
    array.Add(&producer);
    array.Add(&consumer);
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return consumer.NumberOfTotalFrameConsume() == kFrames; }));
    array.Stop();
    EXPECT_EQ(producer.NumberOfTotalFrameGrab(), kFrames);
    EXPECT_EQ(producer.NumberOfDroppedFrame(), 0);
    EXPECT_EQ(consumer.outOfOrder.load(), 0);
}

// ---- loader and roster ----

class ConsumerRoster : public testing::Test {
protected:
    CQnMessageBoxScript boxes;
};

TEST_F(ConsumerRoster, EveryLoaderRefusalHasItsLine)
{
    const fs::path text = PrivateTempPath("consumer-text.so");
    { std::ofstream(text) << "text\n"; }
    const std::string noEntry = PluginPath("QnTestConsumerNoEntry");
    // There are three refusals, each with its own stderr line: a text file that is no library, a
    // library without the expected entry, and one whose entry makes no consumer. None of them adds
    // a consumer to the roster.
    const std::pair<std::string, std::string> cases[] = {
        {text.string(), "CQnImageConsumerDll::Load() ->invalid dll " + text.string() + "\n"},
        {noEntry, "CQnImageConsumerDll::Load() ->" + noEntry + " is not CQnImageConsumerDll\n"},
        {PluginPath("QnTestConsumerMakesNothing"), "CQnImageConsumerDll::Load() ->can't create CQnImageConsumer mem\n"},
    };
    for (const auto& [path, line] : cases) {
        SCOPED_TRACE(path);
        CQnImageConsumerRoster roster;
        testing::internal::CaptureStderr();
        // Load's parameter is a non-const char*, so the path is passed through const_cast.
        EXPECT_FALSE(roster.Load(const_cast<char*>(path.c_str()), true));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(roster.NumberOfImageConsumer(), 0);
    }
    CQnImageConsumerDll dll;
    // Unload reports false on a loader that never loaded. After a successful Load it reports true
    // and clears the consumer pointer.
    EXPECT_FALSE(dll.Unload()) << "nothing loaded";
    ASSERT_TRUE(dll.Load(const_cast<char*>(PluginPath("QnTestConsumerBase").c_str())));
    EXPECT_EQ(dll.GetImageConsumer()->Name(), "DisplayOutput");
    EXPECT_TRUE(dll.Unload());
    EXPECT_EQ(dll.GetImageConsumer(), nullptr);
    fs::remove(text);
}

TEST_F(ConsumerRoster, ChoosesByIndexOrNameAndKeepsTheIndexOnARefusal)
{
    CQnImageConsumerRoster roster;
    ASSERT_TRUE(roster.Load(const_cast<char*>(PluginPath("QnTestConsumer").c_str()), true));
    ASSERT_TRUE(roster.Load(const_cast<char*>(PluginPath("QnTestConsumerBase").c_str()), true));
    ASSERT_EQ(roster.NumberOfImageConsumer(), 2);
    CStringArray names;
    roster.GetAllName(names);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], "CountingConsumer");
    EXPECT_EQ(names[1], "DisplayOutput");

    // A valid index makes that consumer current. With two consumers, 5 and -1 return null and
    // leave index 1 current, which is DisplayOutput. A name lookup selects in the same way, so
    // after "Nope" fails, CountingConsumer stays current.
    EXPECT_EQ(roster.GetImageConsumer()->Name(), "CountingConsumer") << "index 0 at first";
    ASSERT_NE(roster.GetImageConsumer(1), nullptr);
    EXPECT_EQ(roster.GetImageConsumer(5), nullptr);
    EXPECT_EQ(roster.GetImageConsumer(-1), nullptr);
    EXPECT_EQ(roster.GetImageConsumer()->Name(), "DisplayOutput") << "index kept";
    char counting[] = "CountingConsumer";
    char nope[] = "Nope";
    EXPECT_EQ(roster.GetImageConsumer(counting)->Name(), "CountingConsumer");
    EXPECT_EQ(roster.GetImageConsumer(nope), nullptr);
    EXPECT_EQ(roster.GetImageConsumer()->Name(), "CountingConsumer");
}

TEST_F(ConsumerRoster, SelectDialogGivesTheChosenRowOrMinusOne)
{
    CQnImageConsumerRoster roster;
    ASSERT_TRUE(roster.Load(const_cast<char*>(PluginPath("QnTestConsumer").c_str()), true));
    ASSERT_TRUE(roster.Load(const_cast<char*>(PluginPath("QnTestConsumerBase").c_str()), true));
    struct Case {
        int button;
        int expected;
    };
    for (const Case c : {Case{IDCANCEL, -1}, Case{IDOK, 0}}) {
        // chosen starts at -2, so an unchanged value would show that the dialog call never ran.
        // Cancel gives -1, and OK on the default row gives 0.
        int chosen = -2;
        ASSERT_TRUE(AnswerDialog(
            "List Selector", [&](CWnd* dlg) { PressButton(dlg, c.button); },
            [&] { chosen = roster.SelectImageConsumerDialog(); }));
        EXPECT_EQ(chosen, c.expected);
    }
}

TEST_F(ConsumerRoster, RecordHoldsIndexPathsAndEachConsumersSettings)
{
    const std::string counting = PluginPath("QnTestConsumer");
    const std::string other = PluginPath("QnTestConsumerOther");
    Bytes record;
    // The record is laid out as the current index (1), then the list of library paths, then each
    // consumer's settings in list order, here one int each (11, then 22).
    PutInt(record, 1);
    PutStrings(record, {counting, other});
    PutInt(record, 11);
    PutInt(record, 22);
    // The marker after the record checks that LoadConfig reads exactly its own bytes. Index 1
    // selects the second library's OtherCountingConsumer, and saving gives the record back byte
    // for byte.
    Bytes withMarker = record;
    PutInt(withMarker, 0x0BADF00D);

    CQnImageConsumerRoster roster;
    int marker = 0;
    LoadBytes(withMarker, [&](CArchive& ar) {
        EXPECT_TRUE(roster.LoadConfig(ar));
        ar >> marker;
    });
    EXPECT_EQ(marker, 0x0BADF00D);
    EXPECT_EQ(roster.NumberOfImageConsumer(), 2);
    EXPECT_EQ(roster.GetImageConsumer()->Name(), "OtherCountingConsumer");
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { roster.SaveConfig(ar); }), record);
}

TEST_F(ConsumerRoster, MissingLibraryStopsTheRecordAfterTheSettingsBeforeIt)
{
    const std::string counting = PluginPath("QnTestConsumer");
    const std::string other = PluginPath("QnTestConsumerOther");
    const std::string gone = (PrivateTempPath("gone-consumer.so")).string();
    Bytes b;
    PutInt(b, 0);
    PutStrings(b, {counting, gone, other});
    PutInt(b, 11); // the first consumer's settings
    PutInt(b, 22); // the missing one's: nobody knows their length
    CQnImageConsumerRoster roster;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadThrows(roster, b));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("consumer " + gone + " was not restored"), std::string::npos) << err;
    // Two loaded and listed; the first has its settings.
    EXPECT_EQ(roster.NumberOfImageConsumer(), 2);
    // The saved record drops the missing path and keeps index 0. The first consumer keeps 11. The
    // third was loaded, but reading stopped at the gap before its settings, so it saves 0.
    Bytes saved;
    PutInt(saved, 0);
    PutStrings(saved, {counting, other});
    PutInt(saved, 11);
    PutInt(saved, 0);
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { roster.SaveConfig(ar); }), saved);
}

TEST_F(ConsumerRoster, LoadingStopsAfterFiftyAttempts)
{
    const std::string counting = PluginPath("QnTestConsumer");
    Bytes b;
    PutInt(b, 0);
    // The record lists the same library 52 times. Loading gives up after 50, so the 51st is never
    // loaded, the load throws, and 50 consumers stay listed.
    PutStrings(b, std::vector<std::string>(52, counting));
    for (int i = 0; i < 52; ++i)
        PutInt(b, i);
    CQnImageConsumerRoster roster;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadThrows(roster, b)) << "the 51st listed library was never loaded";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(roster.NumberOfImageConsumer(), 50);
}

TEST_F(ConsumerRoster, ScanLoadsTheConsumersOfTheFolderAndCountsItsFiles)
{
    const fs::path dir = PrivateTempPath("consumer-scan");
    fs::remove_all(dir);
    // a.so is a consumer, b.so lacks the entry, and c.so sits in a subfolder. ScanDll returns 2,
    // the count of files directly in the folder, yet only a.so becomes a consumer.
    fs::create_directories(dir / "sub");
    fs::copy_file(PluginPath("QnTestConsumer"), dir / "a.so");
    fs::copy_file(PluginPath("QnTestConsumerNoEntry"), dir / "b.so");
    fs::copy_file(PluginPath("QnTestConsumerBase"), dir / "sub" / "c.so");
    CQnImageConsumerRoster roster;
    testing::internal::CaptureStderr();
    EXPECT_EQ(roster.ScanDll(const_cast<char*>(dir.c_str())), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("looking in " + dir.string() + "/ for imageConsumer\n"), std::string::npos) << err;
    EXPECT_NE(err.find("found ImageConsumer at a.so\n"), std::string::npos) << err;
    EXPECT_EQ(roster.NumberOfImageConsumer(), 1) << "only files directly in the folder";

    // With a null folder, ScanDll asks for one through a folder dialog. The scripted Cancel makes
    // it return 0, and the test checks the dialog's title.
    CQnCommonDialogScript folders({QnCommonDialogAnswer::Cancel()});
    EXPECT_EQ(roster.ScanDll(nullptr), 0);
    ASSERT_EQ(folders.Records().size(), 1u);
    EXPECT_EQ(folders.Records()[0].title, "Please select a directory where I should scan for ImageConsumer DLL");
    fs::remove_all(dir);
}
