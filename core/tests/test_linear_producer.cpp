// The producer base, its plug-in loader and roster: the grab loop (preview,
// frame limit, refused images), every loader refusal with its exact text,
// folder scans and the roster record, byte for byte.
#include "QnCoreUtil.h"
#include "QnImageProducerRoster.h"
#include "QnThreadArray.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A producer made in the test: numbered 4x2 frames, or null grabs while
// `idle` is set.
class CCountingProducer : public CQnImageProducer {
public:
    // The producer needs no settings, so configuring always succeeds.
    bool Config() override { return true; }
    // Counts the frames made; it is atomic because the test reads it while the producer's thread
    // increments it.
    std::atomic<int> grabs{0};
    // While true, each grab returns null and makes no frame.
    std::atomic<bool> idle{false};

protected:
    // fetch_add returns the old count, so frames are numbered 1, 2, 3 and grabs ends equal to the
    // last number.
    CDib* GrabNextImage() override
    {
        if (idle.load())
            return NULL;
        CDib* frame = NewFrame(grabs.fetch_add(1) + 1);
        return frame;
    }
};

// Runs `producer` on its own thread until `done` holds, then stops it.
bool RunUntil(CQnImageProducer& producer, const std::function<bool()>& done)
{
    // The thread array starts the producer's loop on its own thread. Stop is called whatever
    // PumpUntil returns, so the thread is stopped before the producer leaves scope.
    CQnThreadArray array;
    array.Add(&producer);
    if (!array.Run())
        return false;
    const bool met = PumpUntil(done);
    array.Stop();
    return met;
}

// A top-level window that takes the place of the viewer and notes the stop
// request.
class CFakeViewer : public CWnd {
public:
    // Counts WM_STOP_PIPELINE messages; it is atomic because the test polls it while the producer
    // thread runs.
    std::atomic<int> stops{0};

protected:
    // Every message, the stop included, still goes on to normal window handling.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_STOP_PIPELINE)
            stops.fetch_add(1);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Counts matches, overlapping ones too, because the search resumes one past each hit: "aa" in
// "aaa" counts 2.
int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string PluginPath(const char* name) { return CadTestPluginPath(name); }

} // namespace

TEST(LinearProducer, CreateWithoutParentTurnsThePreviewOff)
{
    CWnd parent;
    // A 64x48 parent; Create with a parent makes a child preview that fills its whole client area.
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "ProducerParent", WS_OVERLAPPEDWINDOW, CRect(0, 0, 64, 48), nullptr, 0));
    CQnImageQueue queue;
    queue.SetMaxSize(-1);
    CCountingProducer producer;
    ASSERT_TRUE(producer.Create(&parent, &queue));
    CWnd* preview = CWnd::FromHandle(::GetWindow(parent.m_hWnd, GW_CHILD));
    ASSERT_NE(preview, nullptr);
    CRect area;
    preview->GetClientRect(&area);
    EXPECT_EQ(area, CRect(0, 0, 64, 48));
    {
        // The preview is marked with RGB(1,2,3), a colour no frame here has, so any drawing would
        // show.
        CClientDC dc(preview);
        dc.FillSolidRect(area, RGB(1, 2, 3));
    }
    // The same producer is created again without a parent, which turns the preview off.
    ASSERT_TRUE(producer.Create(nullptr, &queue));
    // Three grabs are enough that frames would have been drawn if the preview were on.
    ASSERT_TRUE(RunUntil(producer, [&] { return producer.NumberOfTotalFrameGrab() >= 3; }));
    {
        CClientDC dc(preview);
        EXPECT_EQ(dc.GetPixel(10, 10), RGB(1, 2, 3)) << "nothing drawn with the preview off";
    }

    // The parent again counts as a new one: a new preview, and the frames
    // are drawn over all of it.
    ASSERT_TRUE(producer.Create(&parent, &queue));
    // The parent's first child is the new preview; it has no next sibling, so the earlier preview
    // was destroyed.
    preview = CWnd::FromHandle(::GetWindow(parent.m_hWnd, GW_CHILD));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(::GetWindow(preview->m_hWnd, GW_HWNDNEXT), nullptr) << "the old preview is gone";
    CClientDC dc(preview);
    dc.FillSolidRect(area, RGB(1, 2, 3));
    // Frames from the earlier run are cleared from the queue before the next run.
    queue.RemoveAll();
    // The count of the run before stays until the new run resets it; the
    // grabs only grow.
    const int before = producer.grabs.load();
    ASSERT_TRUE(RunUntil(producer, [&] { return producer.grabs.load() >= before + 3; }));
    // Black at 10,10 and at the far corner 63,47 shows that the frame covers the whole preview.
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(0, 0, 0)) << "the 1x1 black frame stretched";
    EXPECT_EQ(dc.GetPixel(63, 47), RGB(0, 0, 0));
    parent.DestroyWindow();
}

TEST(LinearProducer, FrameLimitWithoutViewerSaysSoOnceAndGoesOn)
{
    CQnImageQueue queue;
    queue.SetMaxSize(-1);
    CCountingProducer producer;
    // Name() yields something assignable, so this sets the name that appears in the messages.
    producer.Name() = "Limited";
    producer.SetImageQueue(&queue);
    producer.SetNumberOfFrameToProduce(3);
    testing::internal::CaptureStderr();
    // The wait is for 10 grabs, well past the limit of 3: without a viewer window the loop does
    // not stop at the limit.
    ASSERT_TRUE(RunUntil(producer, [&] { return producer.NumberOfTotalFrameGrab() >= 10; }));
    const std::string err = testing::internal::GetCapturedStderr();
    // The failed-stop message is written once, not on every grab past the limit.
    EXPECT_EQ(Occurrences(err, "Can't stop ImageProducer Limited\npVN == NULL\n"), 1) << err;
    EXPECT_NE(err.find("ImageProducer Limited started\n"), std::string::npos);
    EXPECT_NE(err.find("ImageProducer Limited stopped, produce "), std::string::npos);
}

TEST(LinearProducer, FrameLimitPostsTheStopToTheViewerAndLeavesTheLoop)
{
    CFakeViewer viewer;
    // A top-level window captioned QnVantor. With it present, reaching the limit posts
    // WM_STOP_PIPELINE to it instead of writing the message from the test before.
    ASSERT_TRUE(viewer.CreateEx(0, nullptr, "QnVantor", WS_OVERLAPPEDWINDOW, CRect(0, 0, 20, 20), nullptr, 0));
    CQnImageQueue queue;
    queue.SetMaxSize(-1);
    CCountingProducer producer;
    producer.SetImageQueue(&queue);
    producer.SetNumberOfFrameToProduce(3);
    CQnThreadArray array;
    array.Add(&producer);
    ASSERT_TRUE(array.Run());
    // Exactly one stop is posted.
    ASSERT_TRUE(PumpUntil([&] { return viewer.stops.load() == 1; }));
    // The loop left on its own: the count stays at the limit.
    ASSERT_TRUE(PumpUntil([&] { return !producer.IsRunning(); }));
    EXPECT_EQ(producer.NumberOfTotalFrameGrab(), 3);
    // The queue holds the three frames and no more.
    EXPECT_EQ(queue.Size(), 3);
    array.Stop();
    viewer.DestroyWindow();
}

TEST(LinearProducer, QueueThatRefusesEverythingCountsEveryImageDropped)
{
    CQnImageQueue queue;
    // A queue of size 0 with no wait refuses each image at once.
    queue.SetMaxSize(0);
    queue.SetWaitLimit(0);
    CCountingProducer producer;
    producer.SetImageQueue(&queue);
    ASSERT_TRUE(RunUntil(producer, [&] { return producer.NumberOfDroppedFrame() >= 5; }));
    EXPECT_EQ(producer.NumberOfTotalFrameGrab(), 0);
    EXPECT_EQ(producer.NumberOfFrameCount(), 0);
    // Every frame made was dropped: the dropped count equals the grabs, and none count as grabbed.
    EXPECT_EQ(producer.NumberOfDroppedFrame(), producer.grabs.load());
}

TEST(LinearProducer, NullGrabsLetTheLoopStopAndNeitherCountNorDrop)
{
    CQnImageQueue queue;
    CCountingProducer producer;
    // Every grab returns null.
    producer.idle = true;
    producer.SetImageQueue(&queue);
    // A producer with no queue fails set-up.
    EXPECT_FALSE(CCountingProducer().BeforeRun()) << "no queue, no run";
    ASSERT_TRUE(producer.BeforeRun());
    CQnThreadArray array;
    array.Add(&producer);
    ASSERT_TRUE(array.Run());
    // The loop runs even though it yields nothing.
    ASSERT_TRUE(PumpUntil([&] { return producer.IsRunning(); }));
    // Stop ends a loop that only gets null grabs.
    array.Stop();
    EXPECT_FALSE(producer.IsRunning());
    // Null grabs count neither as grabbed nor as dropped.
    EXPECT_EQ(producer.NumberOfTotalFrameGrab(), 0);
    EXPECT_EQ(producer.NumberOfDroppedFrame(), 0);
}

// ---- loader and roster ----

class ProducerRoster : public testing::Test {
protected:
    // Records the message boxes shown, so they can be counted and their texts checked.
    CQnMessageBoxScript boxes;
    // A private folder, emptied and recreated before each test and removed after it.
    fs::path dir = PrivateTempPath("producer-roster");

    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A text file with a .so name, for the loader to refuse.
    std::string NotALibrary()
    {
        const fs::path p = dir / "text.so";
        std::ofstream(p) << "not a library\n";
        return p.string();
    }
};

TEST_F(ProducerRoster, EveryLoaderRefusalHasItsLineAndRegistersNothing)
{
    struct Case {
        std::string path;
        std::string line;
    };
    const std::string noEntry = PluginPath("QnTestProducerNoEntry");
    const std::string text = NotALibrary();
    // Three refusals, each with its own line: a file that is not a library, a library without the
    // expected entry, and a library whose entry makes no producer.
    const Case cases[] = {
        {text, "CQnImageProducerDll::Load() ->invalid dll " + text + "\n"},
        {noEntry, "CQnImageProducerDll::Load() ->" + noEntry + " is not CQnImagerDll\n"},
        {PluginPath("QnTestProducerMakesNothing"), "CQnImageProducerDll::Load() ->can't create CQnImageProducer mem\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The bare loader goes first and must leave no producer behind.
        CQnImageProducerDll dll;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dll.Load(const_cast<char*>(c.path.c_str())));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(dll.GetImageProducer(), nullptr);

        // Then the roster loads the same path. It must wrap the loader's output in its own opening
        // lines and End Testing, and register nothing.
        CQnImageProducerRoster roster;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(roster.LoadProducerDll(const_cast<char*>(c.path.c_str())));
        err = testing::internal::GetCapturedStderr();
        // rfind at position 0 checks that the output starts with the roster's opening lines.
        EXPECT_EQ(err.rfind("Calling in CQnImageProducerRoster::LoadProducerDll\nThere may be error, it's just testing OK\n", 0), 0u);
        // End Testing must follow the loader's line directly.
        EXPECT_NE(err.find(c.line + "End Testing\n"), std::string::npos) << err;
        EXPECT_EQ(roster.NumberOfProducer(), 0);
    }
    // The six refused loads show three boxes in all; the second box names the library without the
    // entry.
    ASSERT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(boxes.Records()[1].text, "File " + noEntry + "\nis not a ImageProducer DLL");
}

TEST_F(ProducerRoster, ConnectsByIndexOrNameAndRefusesTheRest)
{
    CQnImageProducerRoster roster;
    const std::string good = PluginPath("QnTestProducer");
    const std::string other = PluginPath("QnTestProducerOther");
    ASSERT_TRUE(roster.LoadProducerDll(const_cast<char*>(good.c_str())));
    ASSERT_TRUE(roster.LoadProducerDll(const_cast<char*>(other.c_str())));
    CStringArray names, paths;
    roster.GetAllProducerName(names);
    roster.GetAllProducerFileName(paths);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], "TestPatternProducer");
    EXPECT_EQ(names[1], "OtherPatternProducer");
    EXPECT_EQ(paths[1], other.c_str());

    // With two producers registered, -1 and 2 lie outside 0..1 and are refused, leaving no
    // connection.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(roster.ConnectProducer(index));
        EXPECT_EQ(roster.GetCurrentProducerIndex(), -1);
        EXPECT_FALSE(roster.IsProducerReady());
    }
    CString name("OtherPatternProducer");
    // Connecting by name picks the matching index, here 1.
    ASSERT_TRUE(roster.ConnectProducer(name));
    EXPECT_EQ(roster.GetCurrentProducerIndex(), 1);
    ASSERT_NE(roster.ImageProducer(), nullptr);
    EXPECT_EQ(roster.ImageProducer()->Name(), "OtherPatternProducer");

    // A refused index keeps the connected producer.
    EXPECT_FALSE(roster.ConnectProducer(5));
    EXPECT_EQ(roster.GetCurrentProducerIndex(), 1);
    EXPECT_TRUE(roster.IsProducerReady());

    CString missing("Nope");
    testing::internal::CaptureStderr();
    // An unknown name is refused with a line naming the list that was searched.
    EXPECT_FALSE(roster.ConnectProducer(missing));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't find Nope in m_graberNameList\n");

    // Disconnecting drops the producer but keeps the index.
    EXPECT_TRUE(roster.DisconnectProducer());
    EXPECT_FALSE(roster.IsProducerReady());
    EXPECT_EQ(roster.GetCurrentProducerIndex(), 1) << "disconnect keeps the index";
    // None of these refusals shows a box.
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ProducerRoster, LibraryGoneSinceRegisteringFailsToConnectWithItsBox)
{
    const fs::path copy = dir / "copy.so";
    // A copy is registered and then deleted. Registration succeeded, so the failure comes when
    // connecting, which reports loading the file.
    fs::copy_file(PluginPath("QnTestProducer"), copy);
    CQnImageProducerRoster roster;
    ASSERT_TRUE(roster.LoadProducerDll(const_cast<char*>(copy.c_str())));
    fs::remove(copy);
    EXPECT_FALSE(roster.ConnectProducer(0));
    // The failed connect leaves the index at -1.
    EXPECT_EQ(roster.GetCurrentProducerIndex(), -1);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Fail loading " + copy.string());
}

TEST_F(ProducerRoster, LoadWithoutPathAsksWithTheFileDialog)
{
    CQnImageProducerRoster roster;
    // The chooser script answers Cancel first, then a real plug-in path.
    CQnCommonDialogScript files({QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Path(PluginPath("QnTestProducer"))});
    // A null path opens the chooser; Cancel loads nothing.
    EXPECT_FALSE(roster.LoadProducerDll(nullptr));
    EXPECT_EQ(roster.NumberOfProducer(), 0);
    EXPECT_TRUE(roster.LoadProducerDll(nullptr));
    EXPECT_EQ(roster.NumberOfProducer(), 1);
    const auto asked = files.Records();
    ASSERT_EQ(asked.size(), 2u);
    // The chooser offers .so libraries first, then all files.
    EXPECT_EQ(asked[0].filter, "ImageProducer DLL (*.so)|*.so|All Files (*.*)|*.*||");
}

TEST_F(ProducerRoster, ScanTriesTheFilesOfTheFolderAndCountsThem)
{
    // The folder holds a good plug-in, one without the entry, a text file, and a sub-folder with
    // another good plug-in.
    fs::copy_file(PluginPath("QnTestProducer"), dir / "a.so");
    fs::copy_file(PluginPath("QnTestProducerNoEntry"), dir / "b.so");
    NotALibrary();
    fs::create_directories(dir / "sub");
    fs::copy_file(PluginPath("QnTestProducerOther"), dir / "sub" / "c.so");
    CQnImageProducerRoster roster;
    testing::internal::CaptureStderr();
    // 3 counts the files at the top level. Only a.so is registered, and c.so in the sub-folder is
    // not.
    EXPECT_EQ(roster.ScanDll(const_cast<char*>(dir.c_str())), 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("looking in " + dir.string() + "/ for grabber\n"), std::string::npos);
    EXPECT_NE(err.find("\nFound ImageProducer DLL " + (dir / "a.so").string() + "\n"), std::string::npos);
    CStringArray names;
    roster.GetAllProducerName(names);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "TestPatternProducer");
    EXPECT_EQ(boxes.Count(), 0u) << "a scan shows no refusal boxes";

    // A cancelled folder chooser scans nothing and returns 0.
    CQnCommonDialogScript folders({QnCommonDialogAnswer::Cancel()});
    EXPECT_EQ(roster.ScanDll(nullptr), 0);
}

// ---- the roster record ----

TEST_F(ProducerRoster, RecordHoldsListsIndexAndTheProducersSettings)
{
    const std::string good = PluginPath("QnTestProducer");
    const std::string other = PluginPath("QnTestProducerOther");
    CQnImageProducerRoster roster;
    ASSERT_TRUE(roster.LoadProducerDll(const_cast<char*>(good.c_str())));
    ASSERT_TRUE(roster.LoadProducerDll(const_cast<char*>(other.c_str())));

    // The record holds the producer names, then their library paths, then the index, which is -1
    // when no producer is connected.
    Bytes none;
    PutStrings(none, {"TestPatternProducer", "OtherPatternProducer"});
    PutStrings(none, {good, other});
    PutInt(none, -1);
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { roster.SaveConfig(ar); }), none);

    // Index set but nothing connected: still "none", no settings follow.
    ASSERT_TRUE(roster.ConnectProducer(1));
    // After the disconnect the index stays 1 inside the roster, yet the record writes -1 and no
    // settings.
    roster.DisconnectProducer();
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { roster.SaveConfig(ar); }), none);

    // Connected: the producer's own integer follows the index. Load a record
    // whose producer setting is 77 and save it back unchanged, followed by a
    // marker the enclosing record would hold.
    Bytes full;
    PutStrings(full, {"TestPatternProducer", "OtherPatternProducer"});
    PutStrings(full, {good, other});
    PutInt(full, 1);
    // The connected producer's own setting, 77, follows the index.
    PutInt(full, 77);
    Bytes withMarker = full;
    // A marker after the record; reading it back proves LoadConfig consumed exactly the record's
    // bytes, the producer setting included.
    PutInt(withMarker, 0x12345678);
    CQnImageProducerRoster loaded;
    int marker = 0;
    LoadBytes(withMarker, [&](CArchive& ar) {
        EXPECT_TRUE(loaded.LoadConfig(ar));
        ar >> marker;
    });
    EXPECT_EQ(marker, 0x12345678);
    EXPECT_EQ(loaded.GetCurrentProducerIndex(), 1);
    // Loading connects the producer named by the index.
    ASSERT_TRUE(loaded.IsProducerReady());
    EXPECT_EQ(loaded.ImageProducer()->Name(), "OtherPatternProducer");
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { loaded.SaveConfig(ar); }), full);
}

TEST_F(ProducerRoster, RecordWhoseProducerCannotConnectReportsAndStops)
{
    const std::string good = PluginPath("QnTestProducer");
    const std::string gone = (dir / "gone.so").string();
    struct Case {
        const char* what;
        int index;
        std::size_t boxes;
        std::string line;
    };
    // A library that is gone at index 1, reported with a box, and an index of 4 past the two
    // entries, with no box and ? in place of the name.
    const Case cases[] = {
        {"library missing", 1, 1, "producer Gone (index 1) was not restored"},
        {"index past the list", 4, 0, "producer ? (index 4) was not restored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQnMessageBoxScript localBoxes;
        Bytes b;
        PutStrings(b, {"TestPatternProducer", "Gone"});
        PutStrings(b, {good, gone});
        PutInt(b, c.index);
        PutInt(b, 77); // the settings nobody can read
        CQnImageProducerRoster roster;
        bool threw = false;
        testing::internal::CaptureStderr();
        // LoadConfig ends by throwing a CArchiveException pointer, which the catcher must Delete
        // as MFC exceptions require.
        LoadBytes(b, [&](CArchive& ar) {
            try {
                roster.LoadConfig(ar);
            } catch (CArchiveException* e) {
                threw = true;
                e->Delete();
            }
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(threw);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(localBoxes.Count(), c.boxes);
        // What was read stays.
        EXPECT_EQ(roster.NumberOfProducer(), 2);
        // No producer is connected, and the index is reset to -1.
        EXPECT_FALSE(roster.IsProducerReady());
        EXPECT_EQ(roster.GetCurrentProducerIndex(), -1);
    }
}
