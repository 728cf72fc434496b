// Built-in nodes running as a graph on a canvas window: a counter that stops
// the graph through the canvas, and display nodes drawing from their threads
// while the GUI thread paints the same window.
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Library name passed with every key to NewProcessor.
const char kBuildIn[] = "BuildInIpClass";

// The canvas: stops its pipeline on the stop request and, like the CAD view,
// draws the graph whenever it paints.
class CPaintingCanvas : public CCadStopWindow {
public:
    // Incremented on each WM_PAINT; the tests compare it before and after forcing repaints.
    std::atomic<int> paints{0};

    // 400 by 300 top-level window; the layouts in the tests are placed to fit inside it.
    bool OpenLarge() {
        return CreateEx(0, nullptr, "CadCanvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300),
                        nullptr, 0);
    }

    // WM_PAINT is handled here and never passed on, so every paint draws the whole graph through
    // the pipeline. All other messages, the stop request among them, go to the base window.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            // CPaintDC validates the update region, so the window does not get a repeated
            // WM_PAINT.
            CPaintDC dc(this);
            if (pipeline != nullptr)
                pipeline->DrawSelf(&dc);
            paints.fetch_add(1);
            return 0;
        }
        return CCadStopWindow::WindowProc(message, wParam, lParam);
    }
};

// Members are destroyed in reverse order, so the pipeline goes before the roster it uses and
// before the canvas.
class NodesRun : public testing::Test {
protected:
    // The canvas needs the pipeline so it can draw it and stop it. The roster must be set before
    // any NewProcessor call.
    void SetUp() override {
        ASSERT_TRUE(canvas.OpenLarge());
        canvas.pipeline = &pipeline;
        pipeline.SetRoster(&roster);
    }

    // Stops the node threads before the window they draw into is destroyed.
    void TearDown() override {
        pipeline.Stop();
        canvas.DestroyWindow();
    }

    // Places the node at (x, y). Callers check for null, since EXPECT_NE does not end the test.
    CQnCadProcessor* Add(const char* key, int x, int y) {
        CQnCadProcessor* node = pipeline.NewProcessor(key, kBuildIn, false);
        EXPECT_NE(node, nullptr) << key;
        if (node != nullptr) {
            CPoint at(x, y);
            node->SetViewPosition(at);
        }
        return node;
    }

    // Links output pin outPin of from to input pin inPin of to; null means the pipeline refused
    // the link.
    CQnCadLink* Connect(CQnCadProcessor* from, int outPin, CQnCadProcessor* to, int inPin) {
        SQnCadLinkInfo out{from, outPin, eOutputPin};
        SQnCadLinkInfo in{to, inPin, eInputPin};
        return pipeline.NewLink(&out, &in, false);
    }

    // Records any message box shown during the test; each test expects none.
    CQnMessageBoxScript boxes;
    CPaintingCanvas canvas;
    CQnCadProcessorRoster roster;
    CQnCadPipeline pipeline;
};

TEST_F(NodesRun, CounterWithLimitThreeStopsTheGraphThroughTheCanvas) {
    CQnCadProcessor* generator = Add("FrameGenerator", 0, 0);
    CQnCadProcessor* counter = Add("FrameCounter", 60, 0);
    CQnCadProcessor* display = Add("DisplayTrash", 150, 0);
    ASSERT_TRUE(generator && counter && display);
    // The fresh FrameCounter layout moved to (60, 0), matching where it was added, with a limit of
    // 3 as its tail.
    Bytes record = NodeRecord("FrameCounter", 1, 1,
                              {60, 0, 132, 22, 0, 0, 0, 0, 60, 0, 68, 8, 124, 0, 132, 8}, {3});
    LoadBytes(record, [&](CArchive& ar) { counter->LoadSelf(ar); });
    ASSERT_NE(Connect(generator, 0, counter, 0), nullptr);
    ASSERT_NE(Connect(counter, 0, display, 0), nullptr);

    // Two runs show that a graph stopped by the counter can be run again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Taken per run, so the second run must raise its own stop request.
        const int requestsBefore = canvas.requests.load();
        ASSERT_TRUE(pipeline.Run(&canvas));
        // The stop comes as a request to the canvas, so the wait goes through PumpUntil.
        ASSERT_TRUE(PumpUntil([&] { return !pipeline.IsRunning(); }));
        EXPECT_GT(canvas.requests.load(), requestsBefore);
        // Frames 0 of 3 to 3 of 3 pass; the fourth asks for the stop.
        EXPECT_GE(counter->FrameCount(), 4);
        // Every node thread must have ended, not only the pipeline.
        for (CQnCadProcessor* node : {generator, counter, display})
            EXPECT_FALSE(node->IsRunning());
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(NodesRun, DisplayNodesDrawFromTheirThreadsWhileTheCanvasPaints) {
    CQnCadProcessor* generator = Add("FrameGenerator", 0, 0);
    CQnCadProcessor* duplicator = Add("FrameDuplicator", 50, 0);
    CQnCadProcessor* delay = Add("FrameDelay", 50, 40);
    CQnCadProcessor* through = Add("DisplayThrough", 100, 0);
    CQnCadProcessor* histogram = Add("HistogramDisplay", 220, 0);
    CQnCadProcessor* noise = Add("NoiseGenerator", 100, 120);
    CQnCadProcessor* trash = Add("DisplayTrash", 220, 120);
    CQnCadProcessor* bin = Add("Trash", 340, 0);
    ASSERT_TRUE(generator && duplicator && delay && through && histogram && noise && trash && bin);
    // Duplicator output 0 feeds DisplayThrough, then HistogramDisplay, then Trash. Output 1 feeds
    // FrameDelay, then NoiseGenerator, then DisplayTrash.
    ASSERT_NE(Connect(generator, 0, duplicator, 0), nullptr);
    ASSERT_NE(Connect(duplicator, 0, through, 0), nullptr);
    ASSERT_NE(Connect(through, 0, histogram, 0), nullptr);
    ASSERT_NE(Connect(histogram, 0, bin, 0), nullptr);
    ASSERT_NE(Connect(duplicator, 1, delay, 0), nullptr);
    ASSERT_NE(Connect(delay, 0, noise, 0), nullptr);
    ASSERT_NE(Connect(noise, 0, trash, 0), nullptr);

    ASSERT_TRUE(pipeline.Run(&canvas));
    const int paintsBefore = canvas.paints.load();
    // Each poll forces a synchronous paint, so the GUI thread draws the graph while the display
    // nodes draw from their threads. Both ends and the painter must each reach 20.
    ASSERT_TRUE(PumpUntil([&] {
        canvas.Invalidate();
        canvas.UpdateWindow();
        return trash->FrameCount() >= 20 && histogram->FrameCount() >= 20 &&
               canvas.paints.load() >= paintsBefore + 20;
    }));
    pipeline.Stop();
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_EQ(boxes.Count(), 0u);
}

// After the graph stopped, a repaint of the canvas (a save does one) shows
// every display node's last picture again instead of leaving it blank.
TEST_F(NodesRun, RepaintAfterTheRunStoppedKeepsEveryPicture) {
    // Widened so DisplayTrash, 109 wide at x 390, ends at 499 inside the client area.
    canvas.MoveWindow(0, 0, 520, 300);
    CQnCadProcessor* generator = Add("FrameGenerator", 0, 0);
    CQnCadProcessor* duplicator = Add("FrameDuplicator", 60, 0);
    CQnCadProcessor* noise = Add("NoiseGenerator", 200, 40);
    CQnCadProcessor* through = Add("DisplayThrough", 0, 120);
    CQnCadProcessor* histogram = Add("HistogramDisplay", 130, 120);
    CQnCadProcessor* over = Add("DisplayOver", 260, 120);
    CQnCadProcessor* trash = Add("DisplayTrash", 390, 120);
    ASSERT_TRUE(generator && duplicator && noise && through && histogram && over && trash);
    ASSERT_NE(Connect(generator, 0, duplicator, 0), nullptr);
    ASSERT_NE(Connect(duplicator, 0, through, 0), nullptr);
    ASSERT_NE(Connect(through, 0, histogram, 0), nullptr);
    ASSERT_NE(Connect(histogram, 0, over, 0), nullptr);
    ASSERT_NE(Connect(duplicator, 1, noise, 0), nullptr);
    // DisplayOver takes the histogram's output on pin 0 and the noisy copy on pin 1.
    ASSERT_NE(Connect(noise, 0, over, 1), nullptr);
    ASSERT_NE(Connect(over, 0, trash, 0), nullptr);

    ASSERT_TRUE(pipeline.Run(&canvas));
    CQnCadProcessor* const displays[] = {through, histogram, over, trash};
    ASSERT_TRUE(PumpUntil([&] {
        for (CQnCadProcessor* node : displays)
            if (node->FrameCount() < 3)
                return false;
        return true;
    }));
    pipeline.Stop();
    ASSERT_FALSE(pipeline.IsRunning());

    // Samples each display's view, skipping 1 pixel top and bottom and 12 at each side. The
    // 10-wide pins sit at the left and right edges, so only the picture area is read.
    auto pictures = [&] {
        std::vector<std::vector<COLORREF>> all;
        CClientDC dc(&canvas);
        for (CQnCadProcessor* node : displays) {
            const CRect view = node->ViewRect();
            std::vector<COLORREF> pixels;
            for (int y = view.top + 1; y < view.bottom - 1; ++y)
                for (int x = view.left + 12; x < view.right - 12; ++x)
                    pixels.push_back(dc.GetPixel(x, y));
            all.push_back(pixels);
        }
        return all;
    };
    const auto shown = pictures();
    // A view that is entirely white counts as one that drew nothing.
    for (const auto& pixels : shown)
        ASSERT_NE(std::set<COLORREF>(pixels.begin(), pixels.end()), std::set<COLORREF>{0x00FFFFFF})
            << "a display node drew no picture";
    const int paintsBefore = canvas.paints.load();
    // A synchronous repaint after the stop; the pixels must match the earlier ones exactly.
    canvas.Invalidate();
    canvas.UpdateWindow();
    EXPECT_GT(canvas.paints.load(), paintsBefore);
    const auto repainted = pictures();
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(repainted[i], shown[i]) << "display node " << i;
    EXPECT_EQ(boxes.Count(), 0u);
}

// Types text into the first edit of the dialog captioned caption (template
// templateId of QnCommonDlg) and presses OK, then the close box when OK
// leaves the dialog open, while configure() runs it.
bool TypeIntoDialog(const char* caption, UINT templateId, const char* text, bool okCloses,
                    const std::function<void()>& configure) {
    // Control ID of the first Edit in that dialog template.
    const int edit = TemplateControlId("qncommondlg", templateId, "Edit");
    return AnswerDialog(
        caption,
        [&](CWnd* dlg) {
            dlg->SetDlgItemText(edit, text);
            PressButton(dlg, IDOK);
            // For dialogs that stay open after OK, WM_CLOSE is needed before configure() can
            // return.
            if (!okCloses)
                dlg->SendMessage(WM_CLOSE);
        },
        configure);
}

// Settings typed while the graph runs reach the node threads: the noise
// level and the generator's width change under running nodes, and a limit
// typed into a counter that has already passed it stops the graph.
TEST_F(NodesRun, SettingsTypedWhileRunningReachTheNodeThreads) {
    CQnCadProcessor* generator = Add("FrameGenerator", 0, 0);
    CQnCadProcessor* noise = Add("NoiseGenerator", 50, 0);
    CQnCadProcessor* counter = Add("FrameCounter", 100, 0);
    CQnCadProcessor* display = Add("DisplayTrash", 180, 0);
    ASSERT_TRUE(generator && noise && counter && display);
    ASSERT_NE(Connect(generator, 0, noise, 0), nullptr);
    ASSERT_NE(Connect(noise, 0, counter, 0), nullptr);
    ASSERT_NE(Connect(counter, 0, display, 0), nullptr);

    ASSERT_TRUE(pipeline.Run(&canvas));
    // Waits until frames flow end to end, so the dialogs below change nodes that are already
    // running.
    ASSERT_TRUE(PumpUntil([&] { return display->FrameCount() >= 5; }));
    ASSERT_TRUE(TypeIntoDialog("Set Noise Level::10", 1129, "80", false, [&] { noise->ConfigSelf(); }));
    // Sets only the width; the record check below shows the height staying at 60.
    ASSERT_TRUE(TypeIntoDialog("Size Dialog", 5025, "32", true, [&] { generator->ConfigSelf(); }));
    const int seen = display->FrameCount();
    // Five more frames after the changes show the threads still running with the new values.
    ASSERT_TRUE(PumpUntil([&] { return display->FrameCount() >= seen + 5; }));
    EXPECT_TRUE(pipeline.IsRunning()) << "no limit yet";
    EXPECT_EQ(canvas.requests.load(), 0);

    // The counter has already passed 3, so this limit alone must make it ask the canvas to stop.
    ASSERT_TRUE(TypeIntoDialog("FrameCounter limit", 1290, "3", true, [&] { counter->ConfigSelf(); }));
    ASSERT_TRUE(PumpUntil([&] { return !pipeline.IsRunning(); }));
    EXPECT_GT(canvas.requests.load(), 0);

    const Bytes generatorRecord = SavedRecord(*generator);
    // Width 32 and height 60 as little-endian integers.
    EXPECT_EQ(Bytes(generatorRecord.end() - 8, generatorRecord.end()), (Bytes{32, 0, 0, 0, 60, 0, 0, 0}));
    const Bytes noiseRecord = SavedRecord(*noise);
    const Bytes counterRecord = SavedRecord(*counter);
    EXPECT_EQ(Bytes(noiseRecord.end() - 4, noiseRecord.end()), (Bytes{80, 0, 0, 0}));
    EXPECT_EQ(Bytes(counterRecord.end() - 4, counterRecord.end()), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(boxes.Count(), 0u);
}

} // namespace
