// The built-in nodes' configuration dialogs driven headless: what each dialog
// opens on, values typed into it and the buttons pressed, and how the value
// that lands in the node changes what the node does and what it saves.
#include "QnCadDisplayOverProcessor.h"
#include "QnCadFrameCombiner.h"
#include "QnCadFrameCounterProcessor.h"
#include "QnCadHistogramDisplayProcessor.h"
#include "QnCadImageGeneratorProcessor.h"
#include "QnCadNoiseGeneratorProcessor.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "support/node_test_support.h"

#include "qnwin/rand.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::unique_ptr<CDib> DibPtr;

const char kDialogs[] = "qncommondlg";
const UINT kSliderTemplate = 1129;
const UINT kParameterTemplate = 1290;
const UINT kColorTemplate = 5028;
const UINT kSizeTemplate = 5025;
const UINT kListSelectorTemplate = 199;

const std::initializer_list<int> kNoiseRects = {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16};
const std::initializer_list<int> kCounterRects = {0, 0, 72, 22, 0, 0, 0, 0, 0, 0, 8, 8, 64, 0, 72, 8};
const std::initializer_list<int> kOverRects = {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10, 0, 12, 10, 22, 99, 0, 109, 10};
const std::initializer_list<int> kHistogramRects = {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10, 99, 0, 109, 10};
const std::initializer_list<int> kGeneratorRects = {0, 0, 40, 28, 0, 0, 0, 0, 30, 9, 40, 19};

// Pixels of frame that differ from colour.
int PixelsNot(CDib* frame, DWORD colour)
{
    CDibImage image(frame);
    int n = 0;
    for (int i = 0; i < image.GetPixelCount(); ++i)
        n += image.GetPixel(i) != colour ? 1 : 0;
    return n;
}

// Ends a driven dialog: IDCANCEL by its close box, IDOK by the OK button.
void CloseWith(CWnd* dlg, int button)
{
    if (button == IDCANCEL)
        dlg->SendMessage(WM_CLOSE);
    else
        PressButton(dlg, IDOK);
}

// The slider opens on the node's level under "Set Noise Level::<level>";
// a number typed and entered becomes the level when it lies in 0..100, and
// the dialog ends by its close box. A level loaded from a document is held
// to 0..100 too.
TEST(NodeConfig, NoiseLevelComesFromTheSliderAndLandsInTheRecord)
{
    const int edit = TemplateControlId(kDialogs, kSliderTemplate, "Edit");
    ASSERT_NE(edit, -1);
    const struct {
        int loaded;        // the level in the node's record
        int start;         // the level the node has then
        const char* typed; // null: closed without typing
        int expected;
    } cases[] = {
        {10, 10, "35", 35},
        {10, 10, "0", 0},
        {10, 10, "150", 10}, // out of range: refused, the level stays
        {35, 35, "abc", 0},  // no number reads as 0
        {150, 100, nullptr, 100},
        {1000000, 100, nullptr, 100},
        {-5, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loaded << " " << (c.typed != nullptr ? c.typed : "(nothing)"));
        CQnCadNoiseGeneratorProcessor node;
        LoadBytes(NodeRecord("NoiseGenerator", 1, 1, kNoiseRects, {c.loaded}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        const std::string caption = "Set Noise Level::" + std::to_string(c.start);
        CString shown;
        const bool driven = AnswerDialog(
            caption.c_str(),
            [&](CWnd* dlg) {
                shown = DialogItemText(dlg, edit);
                if (c.typed != nullptr) {
                    dlg->SetDlgItemText(edit, c.typed);
                    PressButton(dlg, IDOK);
                    EXPECT_TRUE(dlg->IsWindowVisible()) << "Enter keeps the slider open";
                }
                dlg->SendMessage(WM_CLOSE);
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
        ASSERT_TRUE(AnswerDialog(
            caption.c_str(),
            [&](CWnd* dlg) {
                dlg->SetDlgItemText(edit, c.typed);
                PressButton(dlg, IDOK);
                dlg->SendMessage(WM_CLOSE);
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
        LoadBytes(NodeRecord("FrameCounter", 1, 1, kCounterRects, {c.start}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        CString shownValue, shownInfo;
        const bool driven = AnswerDialog(
            "FrameCounter limit",
            [&](CWnd* dlg) {
                shownValue = DialogItemText(dlg, edit);
                shownInfo = DialogItemText(dlg, info);
                for (size_t i = 0; i + 1 < c.typed.size(); ++i) {
                    dlg->SetDlgItemText(edit, c.typed[i]);
                    PressButton(dlg, IDOK);
                }
                dlg->SetDlgItemText(edit, c.typed.back());
                CloseWith(dlg, c.closeWith);
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); });
        ASSERT_TRUE(driven);
        EXPECT_EQ(std::string((LPCTSTR)shownValue), std::to_string(c.start));
        EXPECT_STREQ((LPCTSTR)shownInfo, "enter number of frames limit, -1 for no limit");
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
    ASSERT_TRUE(AnswerDialog(
        "FrameCounter limit",
        [&](CWnd* dlg) {
            dlg->SetDlgItemText(edit, "2");
            PressButton(dlg, IDOK);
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

// The colour dialog "RGB Color" opens on the key colour; OK stores what the
// three edits hold (typed, or filled by the system colour dialog behind
// "Color Chooser"), Cancel keeps the key, a byte above 255 is refused with
// the range prompt and the dialog stays open.
TEST(NodeConfig, KeyColourComesFromTheColourDialog)
{
    const int blue = TemplateControlId(kDialogs, kColorTemplate, "Edit", 0);
    const int green = TemplateControlId(kDialogs, kColorTemplate, "Edit", 1);
    const int red = TemplateControlId(kDialogs, kColorTemplate, "Edit", 2);
    const int chooser = TemplateControlId(kDialogs, kColorTemplate, "Button", 0);
    ASSERT_NE(red, -1);
    ASSERT_NE(chooser, -1);
    const struct {
        const char* name;
        const char* typed[3]; // red, green, blue; null keeps the edit
        bool useChooser;      // press "Color Chooser", answered with 0x00123456
        bool refused;         // blue typed as 300 and OK pressed before closing
        int closeWith;
        int expected; // the saved 0x00BBGGRR
    } cases[] = {
        {"typed", {"1", "2", "3"}, false, false, IDOK, 0x00030201},
        {"cancelled", {"1", "2", "3"}, false, false, IDCANCEL, 0x00FF8040},
        {"chosen", {nullptr, nullptr, nullptr}, true, false, IDOK, 0x00123456},
        {"refused", {"7", "7", nullptr}, false, true, IDCANCEL, 0x00FF8040},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQnMessageBoxScript boxes;
        CQnCommonDialogScript colours({QnCommonDialogAnswer::Color(0x00123456)});
        CQnCadDisplayOverProcessor node;
        LoadBytes(NodeRecord("DisplayOver", 2, 1, kOverRects, {0x00FF8040}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        std::string shown;
        ASSERT_TRUE(AnswerDialog(
            "RGB Color",
            [&](CWnd* dlg) {
                shown = std::string((LPCTSTR)DialogItemText(dlg, red)) + "," +
                        (LPCTSTR)DialogItemText(dlg, green) + "," + (LPCTSTR)DialogItemText(dlg, blue);
                const int ids[3] = {red, green, blue};
                for (int i = 0; i < 3; ++i)
                    if (c.typed[i] != nullptr)
                        dlg->SetDlgItemText(ids[i], c.typed[i]);
                if (c.refused) {
                    dlg->SetDlgItemText(blue, "300");
                    PressButton(dlg, IDOK);
                }
                if (c.useChooser)
                    PressButton(dlg, chooser);
                CloseWith(dlg, c.closeWith);
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); }));
        EXPECT_EQ(shown, "64,128,255");
        EXPECT_EQ(boxes.Count(), c.refused ? 1u : 0u);
        EXPECT_EQ(SavedRecord(node), NodeRecord("DisplayOver", 2, 1, kOverRects, {c.expected}));
    }
}

// A key colour chosen in the dialog is the colour of pin 1 that shows
// through: white chosen, pin 1's white pixels win over pin 0.
TEST(NodeConfig, ChosenKeyColourSelectsThePixelsOfPinOne)
{
    const int red = TemplateControlId(kDialogs, kColorTemplate, "Edit", 2);
    const int green = TemplateControlId(kDialogs, kColorTemplate, "Edit", 1);
    const int blue = TemplateControlId(kDialogs, kColorTemplate, "Edit", 0);
    CNodeCycle<CQnCadDisplayOverProcessor> node;
    ASSERT_TRUE(AnswerDialog(
        "RGB Color",
        [&](CWnd* dlg) {
            for (int id : {red, green, blue})
                dlg->SetDlgItemText(id, "255");
            PressButton(dlg, IDOK);
        },
        [&] { node.ConfigSelf(); }));

    CDib* zero = SolidFrame(4, 2, 0x00112233);
    CDib* one = SolidFrame(4, 2, 0x00000000);
    CDibImage(one).SetPixel(1, 0, 0x00FFFFFF);
    CDibImage(one).SetPixel(3, 1, 0x00FFFFFF);
    node.Feed(0, zero);
    node.Feed(1, one);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr out(node.Take(0));
    ASSERT_NE(out.get(), nullptr);
    CDibImage image(out.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool key = (x == 1 && y == 0) || (x == 3 && y == 1);
            EXPECT_EQ(image.GetPixel(x, y), key ? 0x00FFFFFFu : 0x00112233u) << x << "," << y;
        }
}

// Colours drawn into the window's rows [top, bottom), columns [left, right).
std::set<COLORREF> ColoursIn(CWnd& window, const CRect& area)
{
    CClientDC dc(&window);
    std::set<COLORREF> colours;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            colours.insert(dc.GetPixel(x, y));
    return colours;
}

// The list selector opens on the node's mode with the two histogram types
// under "Please select histogram type"; the row chosen with OK is the mode,
// and the node then draws that histogram.
TEST(NodeConfig, HistogramModeComesFromTheListSelector)
{
    const int list = TemplateControlId(kDialogs, kListSelectorTemplate, "ListBox");
    const int info = TemplateControlId(kDialogs, kListSelectorTemplate, "Static");
    ASSERT_NE(list, -1);
    const struct {
        int start;
        int choose;
        int closeWith;
        int openedOn;
        int expected;
        COLORREF drawn; // besides the black background
    } cases[] = {
        {0, 1, IDOK, 0, 1, 0x00FFFFFF},
        {1, 0, IDOK, 1, 0, 0x000000FF},
        {0, 1, IDCANCEL, 0, 0, 0x000000FF},
        {5, 1, IDCANCEL, 1, 5, 0x00FFFFFF}, // any mode but 0 is the luminosity
    };
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Canvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 120, 120), nullptr, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start * 10 + c.choose);
        CNodeCycle<CQnCadHistogramDisplayProcessor> node;
        LoadBytes(NodeRecord("HistogramDisplay", 1, 1, kHistogramRects, {c.start}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        std::vector<std::string> items;
        std::string shownInfo;
        int openedOn = -2;
        ASSERT_TRUE(AnswerDialog(
            "List Selector",
            [&](CWnd* dlg) {
                auto* box = static_cast<CListBox*>(dlg->GetDlgItem(list));
                for (int i = 0; i < box->GetCount(); ++i) {
                    CString text;
                    box->GetText(i, text);
                    items.push_back((LPCTSTR)text);
                }
                shownInfo = (LPCTSTR)DialogItemText(dlg, info);
                openedOn = box->GetCurSel();
                box->SetCurSel(c.choose);
                CloseWith(dlg, c.closeWith);
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); }));
        EXPECT_EQ(items, (std::vector<std::string>{"RGB Histogram", "Luminosity Histogram"}));
        EXPECT_EQ(shownInfo, "Please select histogram type");
        EXPECT_EQ(openedOn, c.openedOn);
        EXPECT_EQ(SavedRecord(node), NodeRecord("HistogramDisplay", 1, 1, kHistogramRects, {c.expected}));

        node.SetViewWnd(&window);
        node.Feed(0, SolidFrame(8, 8, 0x00404040));
        ASSERT_TRUE(node.ProcessCode());
        delete node.Take(0);
        node.SetViewWnd(nullptr);
        // The top third of the picture: red bars in colour mode, white ones
        // for the luminosity.
        EXPECT_EQ(ColoursIn(window, CRect(12, 1, 97, 36)), (std::set<COLORREF>{0, c.drawn}));
    }
    window.DestroyWindow();
}

// The size dialog "Size Dialog" opens on the node's width and height; OK
// stores them, Cancel keeps the old ones, a width of 0 is refused with the
// range prompt and does not land.
// The generator then makes frames of that size, the combiner combines into
// one.
TEST(NodeConfig, GeneratorAndCombinerSizesComeFromTheSizeDialog)
{
    const int width = TemplateControlId(kDialogs, kSizeTemplate, "Edit", 0);
    const int height = TemplateControlId(kDialogs, kSizeTemplate, "Edit", 1);
    ASSERT_NE(height, -1);
    const struct {
        const char* typedWidth;
        const char* typedHeight;
        bool refused; // width 0 and OK before closing
        int closeWith;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {"32", "24", false, IDOK, 32, 24},
        {"32", "24", false, IDCANCEL, 0, 0}, // 0: the node's own size stays
        {"32", "24", true, IDCANCEL, 0, 0},
        {"161", "121", false, IDOK, 161, 121},
    };
    for (bool combiner : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(combiner ? "combiner " : "generator ") + c.typedWidth);
            CQnMessageBoxScript boxes;
            std::unique_ptr<CQnCadProcessor> node;
            CNodeCycle<CQnCadImageGeneratorProcessor>* generator = nullptr;
            CNodeCycle<CQnCadFrameCombiner>* combine = nullptr;
            if (combiner)
                node.reset(combine = new CNodeCycle<CQnCadFrameCombiner>);
            else
                node.reset(generator = new CNodeCycle<CQnCadImageGeneratorProcessor>);
            const int startWidth = combiner ? 160 : 80;
            const int startHeight = combiner ? 120 : 60;
            std::string shown;
            ASSERT_TRUE(AnswerDialog(
                "Size Dialog",
                [&](CWnd* dlg) {
                    shown = std::string((LPCTSTR)DialogItemText(dlg, width)) + "x" +
                            (LPCTSTR)DialogItemText(dlg, height);
                    dlg->SetDlgItemText(width, c.typedWidth);
                    dlg->SetDlgItemText(height, c.typedHeight);
                    if (c.refused) {
                        dlg->SetDlgItemText(width, "0");
                        PressButton(dlg, IDOK);
                    }
                    CloseWith(dlg, c.closeWith);
                },
                [&] { EXPECT_TRUE(node->ConfigSelf()); }));
            EXPECT_EQ(shown, std::to_string(startWidth) + "x" + std::to_string(startHeight));
            EXPECT_EQ(boxes.Count(), c.refused ? 1u : 0u);
            const int w = c.expectedWidth != 0 ? c.expectedWidth : startWidth;
            const int h = c.expectedHeight != 0 ? c.expectedHeight : startHeight;
            const Bytes saved = SavedRecord(*node);
            Bytes tail;
            PutInts(tail, {w, h});
            EXPECT_EQ(Bytes(saved.end() - 8, saved.end()), tail);

            DibPtr made;
            if (combiner) {
                for (int pin = 0; pin < 4; ++pin)
                    combine->Feed(pin, SolidFrame(8, 8, 0x00202020 * (pin + 1)));
                ASSERT_TRUE(combine->ProcessCode());
                made.reset(combine->Take(0));
            } else {
                ASSERT_TRUE(generator->ProcessCode());
                made.reset(generator->Take(0));
            }
            ASSERT_NE(made.get(), nullptr);
            EXPECT_EQ(made->Width(), w);
            EXPECT_EQ(std::abs(made->Height()), h);
        }
    }
}

} // namespace
