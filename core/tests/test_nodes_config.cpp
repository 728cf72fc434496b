// The built-in nodes' configuration dialogs driven headless: what each dialog
// opens on, values typed into it and the buttons pressed, and how the value
// that lands in the node changes what the node does and what it saves.
#include "QnCadFrameCounterProcessor.h"
#include "QnCadNoiseGeneratorProcessor.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "support/node_test_support.h"

#include "qnwin/rand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::unique_ptr<CDib> DibPtr;

const char kDialogs[] = "qncommondlg";
const UINT kSliderTemplate = 1129;
const UINT kParameterTemplate = 1290;

const std::initializer_list<int> kNoiseRects = {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16};
const std::initializer_list<int> kCounterRects = {0, 0, 72, 22, 0, 0, 0, 0, 0, 0, 8, 8, 64, 0, 72, 8};

// Pixels of frame that differ from colour.
int PixelsNot(CDib* frame, DWORD colour)
{
    CDibImage image(frame);
    int n = 0;
    for (int i = 0; i < image.GetPixelCount(); ++i)
        n += image.GetPixel(i) != colour ? 1 : 0;
    return n;
}

// The slider opens on the node's level under "Set Noise Level::<level>";
// a number typed and entered becomes the level when it lies in 0..100, and
// the dialog ends by its close box.
TEST(NodeConfig, NoiseLevelComesFromTheSliderAndLandsInTheRecord)
{
    const int edit = TemplateControlId(kDialogs, kSliderTemplate, "Edit");
    ASSERT_NE(edit, -1);
    const struct {
        int start;         // the level the node has before
        const char* typed; // null: closed without typing
        int expected;
    } cases[] = {
        {10, "35", 35},
        {10, "0", 0},
        {10, "150", 10}, // out of range: refused, the level stays
        {35, "abc", 0},  // no number reads as 0
        {150, nullptr, 150}, // a loaded level outside the range is kept as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "(nothing)");
        CQnCadNoiseGeneratorProcessor node;
        CadLoadBytes(NodeRecord("NoiseGenerator", 1, 1, kNoiseRects, {c.start}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        const std::string caption = "Set Noise Level::" + std::to_string(c.start);
        CString shown;
        CDialogDriver driver;
        const bool driven = driver.Run(
            [&] {
                CWnd* dlg = FindCaptioned(caption.c_str());
                if (dlg == nullptr)
                    return false;
                shown = DialogItemText(dlg, edit);
                if (c.typed != nullptr) {
                    dlg->SetDlgItemText(edit, c.typed);
                    PressButton(dlg, IDOK);
                    EXPECT_TRUE(dlg->IsWindowVisible()) << "Enter keeps the slider open";
                }
                dlg->SendMessage(WM_CLOSE);
                return true;
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); });
        ASSERT_TRUE(driven) << "no dialog captioned " << caption;
        EXPECT_EQ(std::string((LPCTSTR)shown), std::to_string(c.start));
        EXPECT_EQ(SavedRecord(node), NodeRecord("NoiseGenerator", 1, 1, kNoiseRects, {c.expected}));
    }
}

// 10 x 10 frames: the default level 10 makes one write, level 50 makes
// 5 x 5, level 0 none.
TEST(NodeConfig, ConfiguredNoiseLevelSetsTheNumberOfWrites)
{
    const int edit = TemplateControlId(kDialogs, kSliderTemplate, "Edit");
    CNodeCycle<CQnCadNoiseGeneratorProcessor> node;
    const struct {
        const char* typed;
        int minChanged, maxChanged;
    } cases[] = {{"50", 20, 25}, {"0", 0, 0}, {"10", 1, 1}};
    std::string caption = "Set Noise Level::10";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CDialogDriver driver;
        ASSERT_TRUE(driver.Run(
            [&] {
                CWnd* dlg = FindCaptioned(caption.c_str());
                if (dlg == nullptr)
                    return false;
                dlg->SetDlgItemText(edit, c.typed);
                PressButton(dlg, IDOK);
                dlg->SendMessage(WM_CLOSE);
                return true;
            },
            [&] { node.ConfigSelf(); }));
        caption = std::string("Set Noise Level::") + c.typed;

        QnSrand(7);
        CDib* frame = SolidFrame(10, 10, 0x00808080);
        node.Feed(0, frame);
        ASSERT_TRUE(node.ProcessCode());
        DibPtr out(node.Take(0));
        ASSERT_EQ(out.get(), frame);
        const int changed = PixelsNot(out.get(), 0x00808080);
        EXPECT_GE(changed, c.minChanged);
        EXPECT_LE(changed, c.maxChanged);
    }
}

// The parameter dialog "FrameCounter limit" opens on the limit with its
// information text; it takes one number, and whatever text it accepted last
// becomes the limit, negative ones as -1, when it closes by either button.
TEST(NodeConfig, CounterLimitComesFromTheParameterDialog)
{
    const int edit = TemplateControlId(kDialogs, kParameterTemplate, "Edit");
    const int info = TemplateControlId(kDialogs, kParameterTemplate, "Static");
    ASSERT_NE(edit, -1);
    ASSERT_NE(info, -1);
    const struct {
        int start;
        std::vector<const char*> typed; // each followed by OK, the last by closeWith
        int closeWith;
        int expected;
    } cases[] = {
        {-1, {"3"}, IDOK, 3},
        {-1, {"-7"}, IDCANCEL, -1},
        {3, {"", "5"}, IDOK, 5},         // nothing typed: refused with a box
        {3, {"4 5", "0"}, IDCANCEL, 0},  // two numbers: refused with a box
        {3, {"99999999999"}, IDOK, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.back());
        CQnMessageBoxScript boxes;
        CQnCadFrameCounterProcessor node;
        CadLoadBytes(NodeRecord("FrameCounter", 1, 1, kCounterRects, {c.start}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        CString shownValue, shownInfo;
        bool openAfterRefusals = true;
        CDialogDriver driver;
        const bool driven = driver.Run(
            [&] {
                CWnd* dlg = FindCaptioned("FrameCounter limit");
                if (dlg == nullptr)
                    return false;
                shownValue = DialogItemText(dlg, edit);
                shownInfo = DialogItemText(dlg, info);
                for (size_t i = 0; i + 1 < c.typed.size(); ++i) {
                    dlg->SetDlgItemText(edit, c.typed[i]);
                    PressButton(dlg, IDOK);
                    openAfterRefusals = openAfterRefusals && ::IsWindow(dlg->GetSafeHwnd()) == 1 &&
                                        dlg->IsWindowVisible();
                }
                dlg->SetDlgItemText(edit, c.typed.back());
                if (c.closeWith == IDCANCEL)
                    dlg->SendMessage(WM_CLOSE);
                else
                    PressButton(dlg, IDOK);
                return true;
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); });
        ASSERT_TRUE(driven);
        EXPECT_EQ(std::string((LPCTSTR)shownValue), std::to_string(c.start));
        EXPECT_STREQ((LPCTSTR)shownInfo, "enter number of frames limit, -1 for no limit");
        EXPECT_TRUE(openAfterRefusals);
        const std::vector<QnMessageBoxRecord> records = boxes.Records();
        ASSERT_EQ(records.size(), c.typed.size() - 1);
        for (const QnMessageBoxRecord& r : records)
            EXPECT_EQ(r.text, "Expecting 1 parameter(s)");
        EXPECT_EQ(SavedRecord(node), NodeRecord("FrameCounter", 1, 1, kCounterRects, {c.expected}));
    }
}

// The canvas of the counter: counts stop requests and a marker message
// posted after them, so a test knows every earlier post has been handled.
class CCountingCanvas : public CCadStopWindow {
public:
    std::atomic<int> markers{0};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 2) {
            markers.fetch_add(1);
            return 0;
        }
        return CCadStopWindow::WindowProc(message, wParam, lParam);
    }
};

// A limit of 2 typed into the dialog: frames 0 of 2 and 1 of 2 pass quietly,
// the third asks the canvas to stop.
TEST(NodeConfig, ConfiguredCounterLimitStopsOnTheThirdFrame)
{
    const int edit = TemplateControlId(kDialogs, kParameterTemplate, "Edit");
    CCountingCanvas canvas;
    ASSERT_TRUE(canvas.Open());
    CNodeCycle<CQnCadFrameCounterProcessor> node;
    node.SetViewWnd(&canvas);
    CDialogDriver driver;
    ASSERT_TRUE(driver.Run(
        [&] {
            CWnd* dlg = FindCaptioned("FrameCounter limit");
            if (dlg == nullptr)
                return false;
            dlg->SetDlgItemText(edit, "2");
            PressButton(dlg, IDOK);
            return true;
        },
        [&] { node.ConfigSelf(); }));

    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        node.Feed(0, SolidFrame(4, 4, 0));
        ASSERT_TRUE(node.ProcessCode());
        delete node.Take(0);
        canvas.PostMessage(WM_USER + 2, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return canvas.markers.load() == frame + 1; }));
        EXPECT_EQ(canvas.requests.load(), frame < 2 ? 0 : 1);
    }
    node.SetViewWnd(nullptr);
    canvas.DestroyWindow();
}

} // namespace
