// The video-capture node on replay devices: refusals with their boxes, frames
// handed to the node thread, a stop while waiting, two nodes on two devices,
// the preview box following the node, a device failing mid-run, the record,
// and the settings dialog driven as a user would.
#include "QnCadVfwFrameCapture.h"
#include "QnVfwCaptureDeviceConfigDlg.h"
#include "replay_files.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qncaptest::ReplayFile;

// Writes the replay list into the process environment and overwrites any earlier value, then
// rescans so the capture layer sees it; the rescan must come after the write. Entries are
// comma-separated, each "Name=file" followed by colon options.
void SetDevices(const std::string& list)
{
    ::setenv("QN_CAPTURE_REPLAY", list.c_str(), 1);
    QnCapRescanDevices();
}

// A node on a canvas window with its output linked, and a thread that runs
// its cycle the way the pipeline's thread does, keeping what it makes.
struct RunningNode {
    // Members are destroyed in reverse order, so the thread goes first and the node last; the
    // destructor must finish with the thread before that happens.
    CNodeCycle<CQnCadVfwFrameCapture> node;
    CQnCadLink link;
    // A plain int shared with the node thread, so both sides touch it only through the __atomic
    // builtins; 1 means stop.
    int stopFlag = 0;
    // The node thread counts here and the GUI thread polls it while pumping.
    std::atomic<int> made{0};
    // Set by the node thread once it leaves its loop; this is what lets Stop's pump return.
    std::atomic<bool> done{false};
    std::vector<std::unique_ptr<CDib>> frames;  // the node thread's, read after join
    std::thread thread;

    // The output pin is linked before anything else. The index is written through the reference
    // that DeviceIndex() returns.
    explicit RunningNode(CWnd* canvas, int index)
    {
        node.SetOutputPinLinkQueue(0, &link);
        node.SetViewWnd(canvas);
        node.SetStopFlag(&stopFlag);
        node.DeviceIndex() = index;
    }
    // Stop comes before AfterStop, so ProcessCode is no longer running when the node winds down.
    // The pin is unlinked because link is destroyed before node. A second Stop finds the thread
    // already joined and returns.
    ~RunningNode()
    {
        Stop();
        node.AfterStop();
        node.SetOutputPinLinkQueue(0, nullptr);
    }
    // Cycles until `cycles` frames came or the stop flag is set.
    void Start(int cycles)
    {
        // The loop ends on whichever comes first: the stop flag, or the frame count reaching
        // cycles. For example, Start(4) ends after the fourth frame it takes.
        thread = std::thread([this, cycles] {
            while (__atomic_load_n(&stopFlag, __ATOMIC_RELAXED) != 1 && made.load() < cycles) {
                node.ProcessCode();
                // Take returns nullptr when the cycle produced nothing. Otherwise the unique_ptr
                // in frames takes ownership of the frame.
                if (CDib* f = node.Take(0)) {
                    frames.emplace_back(f);
                    made.fetch_add(1);
                }
            }
            done = true;
        });
    }
    void Stop()
    {
        // Setting the flag does not interrupt a ProcessCode call already under way; the loop only
        // sees it on its next check.
        __atomic_store_n(&stopFlag, 1, __ATOMIC_RELAXED);
        // The GUI thread keeps delivering while the node thread winds down.
        PumpUntil([&] { return !thread.joinable() || done.load(); });
        if (thread.joinable())
            thread.join();
    }
};

// The window is created hidden at 300 by 200 and destroyed with the object. The mid-run failure
// test reads its requests counter.
struct Canvas : CCadStopWindow {
    Canvas() { CreateEx(0, nullptr, "CadCanvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0); }
    ~Canvas() { DestroyWindow(); }
};

// Every refusal must produce exactly one box with the exact text. BeforeRun must return false, the
// device must stay closed, and no frame window may be created.
TEST(VfwNode, RefusalsShowTheirBoxesAndStartNothing)
{
    const std::string file = ReplayFile("y4m422");
    struct Case {
        const char* what;
        std::string devices;
        std::string box;
    };
    // In the second case the only device sits in slot 1 while the node asks for index 0. The third
    // case's expected text carries the fourcc as a decimal integer.
    const Case cases[] = {
        {"busy device", "Cam=" + file + ":busy:slot=0", "Fail to connect to VFW device 0"},
        {"no device at the index", "Cam=" + file + ":slot=1", "Fail to connect to VFW device 0"},
        {"format nothing decodes", "Cam=" + file + ":fourcc=QNZZ:slot=0",
         "VfwGraber can't find decoder for pixel format " +
             std::to_string(static_cast<int>(QN_FOURCC('Q', 'N', 'Z', 'Z')))},
    };
    // Each case gets a fresh canvas, box script and node. The pin is unlinked at the end because
    // link is declared after node and destroyed before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDevices(c.devices);
        Canvas canvas;
        CQnMessageBoxScript boxes;
        CNodeCycle<CQnCadVfwFrameCapture> node;
        CQnCadLink link;
        node.SetOutputPinLinkQueue(0, &link);
        node.SetViewWnd(&canvas);
        EXPECT_FALSE(node.BeforeRun());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, c.box);
        EXPECT_FALSE(node.Device().IsOpen());
        EXPECT_EQ(node.Device().FrameWnd().GetSafeHwnd(), nullptr);
        node.SetOutputPinLinkQueue(0, nullptr);
    }
}

TEST(VfwNode, FramesReachTheNodeThreadConvertedOrDecoded)
{
    struct Case {
        const char* what;
        std::string options;
    };
    // Three routes, one result. With no options the layer converts to 24 bits. With ":noconvert"
    // the YUY2 reaches the node's own decoder. "mjpeg:noconvert" selects the MJPG replay file and
    // keeps only the part after "mjpeg".
    for (const Case& c : {Case{"24-bit by the layer", ""}, Case{"YUY2 through the node's decoder", ":noconvert"},
                          Case{"MJPG through the node's decoder", "mjpeg:noconvert"}}) {
        SCOPED_TRACE(c.what);
        // An rfind starting at position 0 matches only at the start, so this is a prefix test.
        const bool mjpeg = c.options.rfind("mjpeg", 0) == 0;
        // For the MJPG case this builds "Cam=<mjpeg file>:noconvert".
        SetDevices("Cam=" + ReplayFile(mjpeg ? "mjpeg" : "y4m422", 64, 48, 6, 60) +
                   (mjpeg ? c.options.substr(5) : c.options));
        Canvas canvas;
        CQnMessageBoxScript boxes;
        RunningNode n(&canvas, 0);
        ASSERT_TRUE(n.node.BeforeRun());
        n.Start(4);
        ASSERT_TRUE(PumpUntil([&] { return n.made.load() >= 4; }));
        n.Stop();
        // Every frame taken, whichever route it took, must arrive as 64 by 48 with 24 bits per
        // pixel.
        for (const auto& f : n.frames) {
            EXPECT_EQ(f->Width(), 64);
            EXPECT_EQ(f->Height(), 48);
            EXPECT_EQ(f->m_lpbi->biBitCount, 24);
        }
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

TEST(VfwNode, StopWhileWaitingReturnsNothing)
{
    // One frame a second: the node thread is surely waiting when asked to stop.
    SetDevices("Slow=" + ReplayFile("y4m422") + ":fps=1");
    Canvas canvas;
    RunningNode n(&canvas, 0);
    ASSERT_TRUE(n.node.BeforeRun());
    // Asks for far more frames than will come, so the loop can end only through the stop flag.
    n.Start(1000);
    ASSERT_TRUE(PumpUntil([&] { return n.made.load() >= 1; }));
    const int before = n.made.load();
    n.Stop();
    // At most the one frame already in flight when the flag was set may still arrive.
    EXPECT_LE(n.made.load(), before + 1);
    EXPECT_TRUE(n.node.AfterStop());
    EXPECT_FALSE(n.node.Device().IsOpen());
}

TEST(VfwNode, TwoNodesOnTwoDevicesBothProduce)
{
    const std::string file = ReplayFile("y4m422", 64, 48, 6, 60);
    // Both devices replay the same file, in slots 0 and 1, and the two nodes share one canvas.
    SetDevices("A=" + file + ":slot=0,B=" + file + ":slot=1");
    Canvas canvas;
    RunningNode a(&canvas, 0), b(&canvas, 1);
    ASSERT_TRUE(a.node.BeforeRun());
    ASSERT_TRUE(b.node.BeforeRun());
    a.Start(5);
    b.Start(5);
    // Before the mend only the node opened last got frames.
    EXPECT_TRUE(PumpUntil([&] { return a.made.load() >= 5 && b.made.load() >= 5; }));
}

// A view position (x, y) gives a 31 by 31 preview at (x, y+18). So (40, 30) becomes (40, 48, 71,
// 79), and (120, 60) becomes (120, 78, 151, 109).
TEST(VfwNode, PreviewSitsInTheNodesBoxAndFollowsIt)
{
    SetDevices("Cam=" + ReplayFile("y4m422", 64, 48, 6, 60));
    Canvas canvas;
    // Hidden widgets get their move events only once shown.
    canvas.ShowWindow(SW_SHOW);
    RunningNode n(&canvas, 0);
    CPoint at(40, 30);
    n.node.SetViewPosition(at);
    EXPECT_EQ(n.node.PreviewRect(), CRect(40, 48, 71, 79));
    ASSERT_TRUE(n.node.BeforeRun());
    // Converts a window's screen rectangle into the canvas's client coordinates.
    auto placeOf = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        canvas.ScreenToClient(&r);
        return r;
    };
    EXPECT_EQ(placeOf(n.node.Device().FrameWnd()), CRect(40, 48, 71, 79));
    // The live picture is on the capture window inside the box.
    CWnd* capture = CWnd::FromHandle(n.node.Device().GetSafeHwnd());
    ASSERT_NE(capture, nullptr);
    const CRect inner = placeOf(*capture);
    EXPECT_TRUE(CRect(40, 48, 71, 79).PtInRect(inner.TopLeft()));
    // Waits until two sampled points differ, which means a non-uniform picture has been drawn
    // rather than a flat fill.
    ASSERT_TRUE(PumpUntil([&] {
        CClientDC dc(capture);
        CRect c;
        capture->GetClientRect(&c);
        return dc.GetPixel(1, 1) != dc.GetPixel(c.Width() - 3, c.Height() / 2);
    }));
    CPoint moved(120, 60);
    n.node.SetViewPosition(moved);
    // The frame window follows SetViewPosition at once; the capture child inside it only catches
    // up later.
    EXPECT_EQ(placeOf(n.node.Device().FrameWnd()), CRect(120, 78, 151, 109));
    // The child's place is taken again once the layer has seen the move.
    EXPECT_TRUE(PumpUntil([&] { return CRect(120, 78, 151, 109).PtInRect(placeOf(*capture).TopLeft()); }));
}

TEST(VfwNode, DeviceFailingMidRunSaysSoOnceAndAsksForTheStop)
{
    // The device fails after three frames. The canvas counts the stop requests it receives.
    SetDevices("Flaky=" + ReplayFile("y4m422", 64, 48, 6, 60) + ":failafter=3");
    Canvas canvas;
    CQnMessageBoxScript boxes;
    RunningNode n(&canvas, 0);
    ASSERT_TRUE(n.node.BeforeRun());
    n.Start(1000);
    ASSERT_TRUE(PumpUntil([&] { return canvas.requests.load() >= 1; }));
    n.Stop();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Video capture device Flaky stopped: No such device");
    // Frames from before the failure are the only ones taken.
    EXPECT_LE(n.made.load(), 3);
}

TEST(VfwNode, RecordHoldsIndexAndPreviewRectangle)
{
    CQnCadVfwFrameCapture fresh;
    // The last list is the device index followed by the preview's left, top, right and bottom. A
    // fresh node writes index 0 and preview (0, 18, 31, 49).
    Bytes want = NodeRecord("VfwCaptureDevice", 0, 1, {0, 0, 43, 49, 0, 0, 0, 0, 33, 29, 43, 40}, {0, 0, 18, 31, 49});
    EXPECT_EQ(SavedRecord(fresh), want);
    Bytes other = NodeRecord("VfwCaptureDevice", 0, 1, {0, 0, 43, 49, 0, 0, 0, 0, 33, 29, 43, 40}, {7, 5, 23, 36, 54});
    CQnCadVfwFrameCapture loaded;
    LoadBytes(other, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(loaded.DeviceIndex(), 7);
    EXPECT_EQ(loaded.PreviewRect(), CRect(5, 23, 36, 54));
    // Saving a loaded record must give back the same bytes it was loaded from.
    EXPECT_EQ(SavedRecord(loaded), other);
}

// A preview rectangle no window could have (a damaged or hostile record)
// comes back as the node's own preview at the node's place, and the graph
// starts with it; a sane one, however placed, is kept.
TEST(VfwNode, ImpossiblePreviewFromARecordBecomesTheNodesOwn)
{
    struct Case {
        std::vector<int> view, preview, want;
    };
    // The farthest a node may lie: a record's squares stay within +-2^24.
    constexpr int kFar = 1 << 24;
    const std::vector<int> view{0, 0, 43, 49}, far{kFar - 43, kFar - 49, kFar, kFar};
    // A node's record with the given view and preview rectangles.
    auto Record = [](const std::vector<int>& viewRect, const std::vector<int>& preview) {
        Bytes b = NodeRecord("VfwCaptureDevice", 0, 1, {});
        for (int v : viewRect)
            PutInts(b, {v});
        PutInts(b, {0, 0, 0, 0, 33, 29, 43, 40, 0});
        for (int v : preview)
            PutInts(b, {v});
        return b;
    };
    // The first four cases fail: too wide, everything extreme, inverted, and 4097 wide. Each
    // becomes the default (0, 18, 31, 49). The far view gives (kFar-43, kFar-49+18, kFar-43+31,
    // kFar). A 4096 by 4096 preview is kept, and so is a 31 by 31 one at the integer limit.
    const Case cases[] = {
        {view, {0, 18, INT_MAX, 49}, {0, 18, 31, 49}},
        {view, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 18, 31, 49}},
        {view, {40, 60, 10, 20}, {0, 18, 31, 49}},
        {view, {10, 10, 4107, 20}, {0, 18, 31, 49}},
        {far, {5, 5, INT_MAX, 5}, {kFar - 43, kFar - 31, kFar - 12, kFar}},
        {view, {10, 10, 4106, 4106}, {10, 10, 4106, 4106}},
        {view, {INT_MAX - 31, -7, INT_MAX, 24}, {INT_MAX - 31, -7, INT_MAX, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preview[0] << "," << c.preview[1] << "," << c.preview[2] << ","
                                        << c.preview[3]);
        const Bytes record = Record(c.view, c.preview);
        CQnCadVfwFrameCapture loaded;
        // Anything the load writes to stderr is captured and dropped, keeping it out of the test
        // output.
        testing::internal::CaptureStderr();
        LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.PreviewRect(), CRect(c.want[0], c.want[1], c.want[2], c.want[3]));
    }

    // Shows that the graph also starts with the replacement: the frame window comes up 31 by 31.
    SetDevices("Cam=" + ReplayFile("y4m422", 64, 48, 6, 60));
    Canvas canvas;
    RunningNode n(&canvas, 0);
    testing::internal::CaptureStderr();
    LoadBytes(Record(view, {0, 18, INT_MAX, INT_MAX}),
              [&](CArchive& ar) { EXPECT_TRUE(n.node.LoadSelf(ar)); });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(n.node.BeforeRun());
    CRect r;
    n.node.Device().FrameWnd().GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(31, 31));
}

// --- the settings dialog ---------------------------------------------------------

TEST(VfwConfigDialog, ListsDriversMapsPositionsAndKeepsTheChoiceOnClose)
{
    // A gap at index 1: the second entry is driver 2, not driver 1.
    const std::string file = ReplayFile("y4m422");
    // Slot 1 is empty. The Back device has no controls.
    SetDevices("Front=" + file + ":slot=0,Back=" + file + ":slot=2:nocontrols");
    CQnMessageBoxScript boxes;
    CQnCadVfwFrameCapture node;
    // Each call to the checker does one step: returning false asks to be called again, returning
    // true ends the run.
    int step = 0;
    std::vector<std::string> entries;
    CString lineFront, lineBack;
    // Each starts at the opposite of its expected value, so a read that never happens fails the
    // test.
    bool sourceFront = false, sourceBack = true, formatBack = true, compressionBack = false;
    CDialogDriver driver;
    ASSERT_TRUE(driver.Run(
        [&] {
            CWnd* dlg = FindCaptioned("Vfw::Config");
            if (dlg == nullptr)
                return false;
            auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_VFW_DEVICE));
            if (step == 0) {
                for (int i = 0; i < combo->GetCount(); ++i) {
                    CString t;
                    combo->GetLBText(i, t);
                    entries.push_back(static_cast<const char*>(t));
                }
                lineFront = DialogItemText(dlg, IDC_VFW_FORMATLINE);
                sourceFront = dlg->GetDlgItem(IDC_VFW_SOURCE)->IsWindowEnabled();
                // SetCurSel sends no CBN_SELCHANGE, so the notification is sent by hand as the
                // combo box would send it.
                combo->SetCurSel(1);
                dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VFW_DEVICE, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
                ++step;
                return false;
            }
            // A tick later the command-update pass has run.
            lineBack = DialogItemText(dlg, IDC_VFW_FORMATLINE);
            sourceBack = dlg->GetDlgItem(IDC_VFW_SOURCE)->IsWindowEnabled();
            formatBack = dlg->GetDlgItem(IDC_VFW_FORMAT)->IsWindowEnabled();
            compressionBack = dlg->GetDlgItem(IDC_VFW_COMPRESSION)->IsWindowEnabled();
            // The close box.
            dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        },
        [&] { node.ConfigSelf(); }));
    EXPECT_EQ(entries, (std::vector<std::string>{"Front - replay on channel 0", "Back - replay on channel 2"}));
    const std::string yuy2 = std::to_string(static_cast<int>(QN_FOURCC('Y', 'U', 'Y', '2')));
    EXPECT_EQ(std::string(lineFront), "64x48, 16bpp, " + yuy2);
    EXPECT_EQ(std::string(lineBack), "64x48, 16bpp, " + yuy2);
    EXPECT_TRUE(sourceFront);       // brightness
    EXPECT_FALSE(sourceBack);       // no controls
    EXPECT_FALSE(formatBack);       // one format, one size
    EXPECT_TRUE(compressionBack);   // always
    // The second list entry maps to driver 2, not 1, because of the gap.
    EXPECT_EQ(node.DeviceIndex(), 2);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(VfwConfigDialog, NoDeviceSaysSo)
{
    SetDevices("");
    // A real driver at index 0 would show up alongside the empty replay list, so the test is
    // skipped then.
    if (capGetDriverDescription(0, nullptr, 0, nullptr, 0))
        GTEST_SKIP() << "this machine has a camera";
    CQnMessageBoxScript boxes;
    CQnCadVfwFrameCapture node;
    ASSERT_TRUE(AnswerDialog(
        "Vfw::Config", [](CWnd* dlg) { dlg->SendMessage(WM_COMMAND, IDCANCEL, 0); }, [&] { node.ConfigSelf(); }));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "There is no VFW Device connected to this machine");
    // With no device to choose, the index stays at its default of 0.
    EXPECT_EQ(node.DeviceIndex(), 0);
}

} // namespace
