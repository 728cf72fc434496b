// The base dialog and the parameter, slider and RGB dialogs on headless
// windows: their records as bytes, their handlers driven by messages.
#include "ParameterDlg.h"
#include "QnCommonDlg.h"
#include "RgbLevelDlg.h"
#include "RgbSliderDlg.h"
#include "SliderController.h"
#include "../QnCommonDlgIds.h"
#include "support/archive_bytes.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <tuple>

#include <atomic>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using dlgtest::FromHex;
using dlgtest::Hex;
using dlgtest::Load;
using dlgtest::Store;

namespace {

const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_dialogs_tests"));

const std::string kZeroRect(32, '0');

template <class D>
std::string SaveHex(D& dlg)
{
    return Hex(Store([&](CArchive& ar) { dlg.SaveConfig(ar); }));
}

void MoveBar(CWnd& dlg, int id, int pos)
{
    auto* bar = static_cast<CSliderCtrl*>(dlg.GetDlgItem(id));
    bar->SetPos(pos);
    dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
}

void Command(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

CString Text(CWnd& dlg, int id)
{
    CString s;
    dlg.GetDlgItemText(id, s);
    return s;
}

CString Caption(CWnd& dlg)
{
    CString s;
    dlg.GetWindowText(s);
    return s;
}

// Records written before any window exists: the rectangle is 16 zero bytes,
// the fields follow it.
TEST(DialogRecords, WithoutWindowGoldenBytes)
{
    CQnCommonDlg base(IDD_SLIDER_CONTROLLER);
    EXPECT_EQ(kZeroRect, SaveHex(base));

    CParameterDlg param;
    param.BufferValue() = "3 4";
    EXPECT_EQ(kZeroRect + "03" "332034", SaveHex(param));

    CSliderController slider;
    EXPECT_EQ(kZeroRect + "00000000" "00000000" "64000000", SaveHex(slider));

    CRgbLevelDlg level;
    level.Red() = 1;
    level.Green() = 2;
    level.Blue() = 0x102;
    EXPECT_EQ(kZeroRect + "01000000" "02000000" "02010000" "00000000" "FF000000", SaveHex(level));

    CRgbSliderDlg rgb;
    rgb.SetRgb(7, -1, 255);
    EXPECT_EQ(kZeroRect + "07000000" "FFFFFFFF" "FF000000", SaveHex(rgb));
}

// The record order is value, minimum, maximum; the range is applied first,
// so a value outside the default 0..100 comes back, with or without a window.
TEST(DialogRecords, SliderRestoresValueOutsideDefaultRange)
{
    const auto bytes = FromHex(kZeroRect + "C8000000" "00000000" "FF000000");
    for (bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow);
        CSliderController slider;
        if (withWindow)
            ASSERT_EQ(1, slider.DoModeless());
        Load(bytes, [&](CArchive& ar) { slider.LoadConfig(ar); });
        EXPECT_EQ(200, slider.Value());
        if (withWindow) {
            EXPECT_EQ(200, static_cast<CSliderCtrl*>(slider.GetDlgItem(IDC_SLIDER_BAR))->GetPos());
            EXPECT_EQ(CString("200"), Text(slider, IDC_SLIDER_EDIT));
        } else {
            EXPECT_EQ(kZeroRect + "C8000000" "00000000" "FF000000", SaveHex(slider));
        }
    }
}

// LoadConfig moves an existing window; SaveConfig shows a hidden one and
// writes its rectangle.
TEST(DialogRecords, RectangleMovesAndShowsWindow)
{
    CRgbSliderDlg rgb;
    ASSERT_EQ(1, rgb.DoModeless());
    rgb.ShowWindow(SW_HIDE);
    // left 40, top 50, width 300, height 120, then red 1, green 2, blue 3
    const std::string record = "28000000" "32000000" "2C010000" "78000000" "01000000" "02000000" "03000000";
    Load(FromHex(record), [&](CArchive& ar) { rgb.LoadConfig(ar); });
    CRect r;
    rgb.GetWindowRect(&r);
    EXPECT_EQ(CRect(40, 50, 340, 170), r);
    EXPECT_FALSE(rgb.IsWindowVisible());
    EXPECT_EQ(record, SaveHex(rgb));
    EXPECT_TRUE(rgb.IsWindowVisible());
    EXPECT_EQ(CString("RGB Level 1:2:3"), Caption(rgb));
}

// A record saved before its dialog had a window holds four zeros: loading
// it into an open dialog leaves the window where it is and as large.
TEST(DialogRecords, EmptyStoredRectangleLeavesTheWindowAlone)
{
    CRgbSliderDlg rgb;
    ASSERT_EQ(1, rgb.DoModeless());
    rgb.MoveWindow(40, 50, 300, 120);
    CRect before;
    rgb.GetWindowRect(&before);
    Load(FromHex(kZeroRect + "01000000" "02000000" "03000000"), [&](CArchive& ar) { rgb.LoadConfig(ar); });
    CRect after;
    rgb.GetWindowRect(&after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(CString("RGB Level 1:2:3"), Caption(rgb));
}

// A damaged document can hold any rectangle: a size no screen has (or a
// negative one) leaves an open dialog where it is and as large, instead of
// asking for a drawing surface of many gigabytes.
TEST(DialogRecords, ImpossibleStoredSizeLeavesTheWindowAlone)
{
    const struct {
        const char* what;
        std::string widthHeight;
    } cases[] = {
        {"both sides at the int limit", "FFFFFF7F" "FFFFFF7F"},
        {"width one past the largest screen", "01400000" "78000000"},
        {"height far beyond any screen", "2C010000" "70110100"},
        {"negative width", "D4FEFFFF" "78000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRgbSliderDlg rgb;
        ASSERT_EQ(1, rgb.DoModeless());
        rgb.MoveWindow(40, 50, 300, 120);
        CRect before;
        rgb.GetWindowRect(&before);
        Load(FromHex("0A000000" "14000000" + c.widthHeight + "01000000" "02000000" "03000000"),
             [&](CArchive& ar) { rgb.LoadConfig(ar); });
        CRect after;
        rgb.GetWindowRect(&after);
        EXPECT_EQ(before, after);
        EXPECT_EQ(CString("RGB Level 1:2:3"), Caption(rgb));
    }
}

// Without a parent of its own a modeless dialog (a node's slider) belongs to
// the main window, so it stays above the workbench: centred on it, a second
// one further down and right instead of on top of the first, and gone with
// the main window.
TEST(DialogBase, ModelessDialogsBelongToTheMainWindowAndAreCentredOnIt)
{
    CWinApp app("OwnerTest");
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "Workbench", WS_OVERLAPPEDWINDOW, CRect(100, 80, 900, 680), nullptr, 0));
    app.m_pMainWnd = &main;
    CSliderController first, second;
    first.SetTitle("First");
    second.SetTitle("Second");
    ASSERT_EQ(1, first.DoModeless());
    ASSERT_EQ(1, second.DoModeless());
    EXPECT_EQ(&main, first.GetParent());
    EXPECT_EQ(first.GetSafeHwnd(), ::FindWindow(nullptr, "First::0"));
    CRect m, a, b;
    main.GetWindowRect(&m);
    first.GetWindowRect(&a);
    second.GetWindowRect(&b);
    // Centred by its frame, which may differ from the rectangle by a few pixels.
    EXPECT_NEAR(m.CenterPoint().x, a.CenterPoint().x, 4);
    EXPECT_NEAR(m.CenterPoint().y, a.CenterPoint().y, 4);
    EXPECT_EQ(a.TopLeft() + CSize(24, 24), b.TopLeft());
    // Shown again later, a dialog stays where the user left it.
    first.MoveWindow(300, 200, a.Width(), a.Height());
    first.ShowWindow(SW_HIDE);
    ASSERT_EQ(1, first.DoModeless());
    first.GetWindowRect(&a);
    EXPECT_EQ(CPoint(300, 200), a.TopLeft());

    const HWND a1 = first.GetSafeHwnd(), b1 = second.GetSafeHwnd();
    main.DestroyWindow();
    EXPECT_FALSE(::IsWindow(a1));
    EXPECT_FALSE(::IsWindow(b1));
    app.m_pMainWnd = nullptr;
}

TEST(DialogBase, DoModelessCreatesOnceAndNeedsATemplate)
{
    CQnCommonDlg none;
    EXPECT_EQ(0, none.DoModeless());
    EXPECT_EQ(nullptr, none.GetSafeHwnd());

    CRgbLevelDlg level;
    ASSERT_EQ(1, level.DoModeless());
    const HWND first = level.GetSafeHwnd();
    level.ShowWindow(SW_HIDE);
    EXPECT_EQ(1, level.DoModeless());
    EXPECT_EQ(first, level.GetSafeHwnd());
    EXPECT_TRUE(level.IsWindowVisible());

    CQnCommonDlg later;
    EXPECT_TRUE(later.DoModeless(IDD_RGB_SLIDER, nullptr));
    EXPECT_TRUE(later.IsWindowVisible());
    EXPECT_EQ(CString("RGB Slider"), Caption(later));
}

TEST(ParameterDlg, CountsTokens)
{
    const struct {
        const char* text;
        int tokens;
    } cases[] = {{"", 0}, {"   ", 0}, {"3", 1}, {"3 4", 2}, {"  3   4  ", 2}, {"a b c", 3}, {"x\ty", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.tokens, CParameterDlg::CountTokens(c.text)) << '"' << c.text << '"';
}

// Apply accepts a text with the expected number of tokens; otherwise the box
// names the count and the dialog stays open with the old text.
TEST(ParameterDlg, ApplyOkAndCancelCheckTheCount)
{
    const struct {
        int expected;
        const char* text;
        bool accepted;
    } cases[] = {
        {2, "3 4", true}, {2, "  3   4  ", true}, {2, "3", false}, {0, "", true},
        {0, "   ", true}, {0, "1", false},        {-1, "any old text", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int button : {IDOK, IDCANCEL}) {
            CQnMessageBoxScript script;
            CParameterDlg dlg;
            dlg.BufferValue() = "old";
            dlg.SetNumberOfParameter(c.expected);
            dlg.SetTitle("Threshold");
            ASSERT_EQ(1, dlg.DoModeless());
            EXPECT_EQ(CString("Threshold"), Caption(dlg));
            EXPECT_EQ(CString("old"), Text(dlg, IDC_PARAM_EDIT));
            dlg.SetDlgItemText(IDC_PARAM_EDIT, c.text);
            Command(dlg, button);
            EXPECT_EQ(c.accepted, dlg.IsValid());
            EXPECT_EQ(!c.accepted, static_cast<bool>(dlg.IsWindowVisible()));
            EXPECT_EQ(CString(c.accepted ? c.text : "old"), dlg.GetBufferValue());
            const auto boxes = script.Records();
            if (c.accepted) {
                EXPECT_TRUE(boxes.empty());
            } else {
                ASSERT_EQ(1u, boxes.size());
                EXPECT_EQ("Expecting " + std::to_string(c.expected) + " parameter(s)", boxes[0].text);
                EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].type & 0x0F);
            }
        }
    }
}

// The information field is as tall as its text: a one-line text leaves no
// empty half below it (the buttons follow the field and the dialog ends
// under them), a two-line one shows both lines.
TEST(ParameterDlg, InformationFieldFitsItsText)
{
    auto layout = [](const char* info) {
        CParameterDlg dlg;
        dlg.SetTitle("FrameCounter limit");
        dlg.SetInfoText(info);
        EXPECT_EQ(1, dlg.DoModeless());
        CRect field, ok, client;
        dlg.GetDlgItem(IDC_PARAM_INFO)->GetWindowRect(&field);
        dlg.ScreenToClient(&field);
        dlg.GetDlgItem(IDOK)->GetWindowRect(&ok);
        dlg.ScreenToClient(&ok);
        dlg.GetClientRect(&client);
        dlg.DestroyWindow();
        return std::tuple<CRect, CRect, CRect>(field, ok, client);
    };
    const auto [field1, ok1, client1] = layout("enter number of frames limit, -1 for no limit");
    const auto [field2, ok2, client2] = layout("Please Enter number of frame to run\n-1 for no limit");
    EXPECT_GE(field1.Height(), 12);
    EXPECT_LE(field1.Height(), 20) << "one line";
    EXPECT_GE(field2.Height() - field1.Height(), 12) << "a second line";
    for (const auto& [field, ok, client] : {std::tuple(field1, ok1, client1), std::tuple(field2, ok2, client2)}) {
        EXPECT_GE(ok.top, field.bottom);
        EXPECT_LE(ok.top - field.bottom, 12) << "no empty band above the buttons";
        EXPECT_LE(client.bottom - ok.bottom, 12) << "the dialog ends under its buttons";
    }
}

// Run other than modeless (as a node's configuration runs it), a common
// dialog opens centred on the window it belongs to, not at that window's
// client top-left.
TEST(ParameterDlg, OpensCentredOnItsOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(100, 80, 700, 580), nullptr, 0));
    CParameterDlg dlg(&owner);
    ASSERT_TRUE(dlg.Create(IDD_PARAMETER_DLG, &owner));
    CRect o, d;
    owner.GetWindowRect(&o);
    dlg.GetWindowRect(&d);
    EXPECT_NEAR(d.CenterPoint().x, o.CenterPoint().x, 2);
    EXPECT_NEAR(d.CenterPoint().y, o.CenterPoint().y, 40) << "centred at the template's size, then fitted";
    EXPECT_GT(d.top, o.top + 100);
    dlg.DestroyWindow();
    owner.DestroyWindow();
}

TEST(ParameterDlg, LoadConfigPutsTextIntoTheEdit)
{
    CParameterDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    Load(FromHex(std::string(32, '0') + "05" "3120322033"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(CString("1 2 3"), Text(dlg, IDC_PARAM_EDIT));
    EXPECT_EQ(CString("1 2 3"), dlg.GetBufferValue());
}

// A title's own trailing colons give way to the caption's "::", as the
// morphology and warp sliders' titles end in ":" and "::".
TEST(SliderController, CaptionNeverDoublesTheColons)
{
    const struct {
        const char* title;
        const char* caption;
    } cases[] = {{"Erode Iteration Size:", "Erode Iteration Size::1"},
                 {"AngleValue::", "AngleValue::1"},
                 {"Threshold", "Threshold::1"}};
    for (const auto& c : cases) {
        CSliderController slider;
        slider.SetTitle(c.title);
        slider.Value() = 1;
        ASSERT_EQ(1, slider.DoModeless());
        EXPECT_EQ(CString(c.caption), Caption(slider));
        MoveBar(slider, IDC_SLIDER_BAR, 1);
        EXPECT_EQ(CString(c.caption), Caption(slider)) << "after a move";
        slider.DestroyWindow();
    }
}

// Enter with 300 in 0..255 empties the edit, keeps the value and prints the
// line without a line end; letters read as 0.
TEST(SliderController, EnterChecksTheRange)
{
    CSliderController slider;
    slider.SetTitle("Gain");
    slider.Value() = 20;
    ASSERT_EQ(1, slider.DoModeless());
    slider.SetRange(0, 255);
    EXPECT_EQ(CString("Gain::20"), Caption(slider));
    EXPECT_EQ(CString("20"), Text(slider, IDC_SLIDER_EDIT));

    slider.SetDlgItemText(IDC_SLIDER_EDIT, "300");
    testing::internal::CaptureStdout();
    Command(slider, IDOK);
    EXPECT_EQ("value is out of range", testing::internal::GetCapturedStdout());
    EXPECT_EQ(CString(""), Text(slider, IDC_SLIDER_EDIT));
    EXPECT_EQ(20, slider.Value());
    EXPECT_TRUE(slider.IsWindowVisible());

    slider.SetDlgItemText(IDC_SLIDER_EDIT, "abc");
    Command(slider, IDOK);
    EXPECT_EQ(0, slider.Value());
    EXPECT_EQ(CString("Gain::0"), Caption(slider));

    MoveBar(slider, IDC_SLIDER_BAR, 77);
    EXPECT_EQ(77, slider.Value());
    EXPECT_EQ(CString("77"), Text(slider, IDC_SLIDER_EDIT));
    EXPECT_EQ(CString("Gain::77"), Caption(slider));

    testing::internal::CaptureStdout();
    slider.SetValue(-1);
    EXPECT_EQ("value is out of range", testing::internal::GetCapturedStdout());
    EXPECT_EQ(77, slider.Value());
}

// Before the window exists SetValue checks the value itself instead of
// reading an empty edit as 0.
TEST(SliderController, SetValueWithoutWindowKeepsTheField)
{
    CSliderController slider;
    slider.SetValue(42);
    EXPECT_EQ(42, slider.Value());
    testing::internal::CaptureStdout();
    slider.SetValue(101);
    EXPECT_EQ("value is out of range", testing::internal::GetCapturedStdout());
    EXPECT_EQ(42, slider.Value());
    ASSERT_EQ(1, slider.DoModeless());
    EXPECT_EQ(42, static_cast<CSliderCtrl*>(slider.GetDlgItem(IDC_SLIDER_BAR))->GetPos());
}

// A record's range only narrows the owner's: damaged or hostile numbers
// give a range and value the node can use (and a trackbar of sane size).
TEST(SliderController, LoadedRangeStaysWithinTheOwnersRange)
{
    auto hex = [](int v) {
        char b[9];
        const unsigned u = static_cast<unsigned>(v);
        std::snprintf(b, sizeof b, "%02X%02X%02X%02X", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, u >> 24);
        return std::string(b);
    };
    struct Case {
        int value, min, max;          // as stored
        int wantValue, wantMin, wantMax;
    };
    const Case cases[] = {
        {200, INT_MIN, INT_MAX, 200, 0, 255},
        {7, INT_MIN + 1, 3, 3, 0, 3},
        {300, 0, 255, 255, 0, 255},
        {-5, 10, 100, 10, 10, 100},
        {50, 90, 20, 50, 0, 255}, // inverted: the owner's range stays
        {INT_MAX, 5, 6, 6, 5, 6},
    };
    for (bool withWindow : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << withWindow << " " << c.value << " " << c.min << " " << c.max);
            CSliderController slider;
            slider.SetRange(0, 255);
            slider.SetValue(50);
            if (withWindow)
                ASSERT_EQ(1, slider.DoModeless());
            testing::internal::CaptureStdout();
            Load(FromHex(kZeroRect + hex(c.value) + hex(c.min) + hex(c.max)),
                 [&](CArchive& ar) { slider.LoadConfig(ar); });
            EXPECT_EQ("", testing::internal::GetCapturedStdout());
            EXPECT_EQ(c.wantValue, slider.Value());
            if (withWindow) {
                auto* bar = static_cast<CSliderCtrl*>(slider.GetDlgItem(IDC_SLIDER_BAR));
                EXPECT_EQ(c.wantMin, bar->GetRangeMin());
                EXPECT_EQ(c.wantMax, bar->GetRangeMax());
                EXPECT_EQ(c.wantValue, bar->GetPos());
            } else {
                EXPECT_EQ(kZeroRect + hex(c.wantValue) + hex(c.wantMin) + hex(c.wantMax), SaveHex(slider));
            }
        }
}

// A processing thread reads the value while the GUI thread moves it.
TEST(SliderController, WorkerReadsWhileTheUserMoves)
{
    CSliderController slider;
    ASSERT_EQ(1, slider.DoModeless());
    std::atomic<bool> done{false};
    std::atomic<bool> bad{false};
    std::thread worker([&] {
        while (!done) {
            const int v = slider.Value();
            if (v < 0 || v > 100)
                bad = true;
        }
    });
    for (int i = 0; i <= 100; ++i)
        MoveBar(slider, IDC_SLIDER_BAR, i);
    done = true;
    worker.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(100, slider.Value());
}

TEST(RgbLevelDlg, TrackbarEditsTheChosenChannel)
{
    CRgbLevelDlg level;
    level.Red() = 10;
    level.Green() = 20;
    level.Blue() = 30;
    ASSERT_EQ(1, level.DoModeless());
    auto* combo = static_cast<CComboBox*>(level.GetDlgItem(IDC_RGBLEVEL_CHANNEL));
    auto* bar = static_cast<CSliderCtrl*>(level.GetDlgItem(IDC_RGBLEVEL_BAR));
    EXPECT_EQ(0, combo->GetCurSel());
    EXPECT_EQ(10, bar->GetPos());
    EXPECT_EQ(CString("RGB Level 10:20:30"), Caption(level));

    combo->SetCurSel(1);
    level.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RGBLEVEL_CHANNEL, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    EXPECT_EQ(20, bar->GetPos());
    MoveBar(level, IDC_RGBLEVEL_BAR, 99);
    EXPECT_EQ(99, level.Green());
    EXPECT_EQ(CString("RGB Level 10:99:30"), Caption(level));

    combo->SetCurSel(-1);
    MoveBar(level, IDC_RGBLEVEL_BAR, 5);
    EXPECT_EQ(10, level.Red());
    EXPECT_EQ(99, level.Green());
    EXPECT_EQ(30, level.Blue());
    EXPECT_EQ(CString("RGB Level 10:99:30"), Caption(level));
}

TEST(RgbLevelDlg, LoadConfigResetsTheControls)
{
    CRgbLevelDlg level;
    ASSERT_EQ(1, level.DoModeless());
    auto* combo = static_cast<CComboBox*>(level.GetDlgItem(IDC_RGBLEVEL_CHANNEL));
    auto* bar = static_cast<CSliderCtrl*>(level.GetDlgItem(IDC_RGBLEVEL_BAR));
    combo->SetCurSel(2);
    // rectangle, red 300, green 1, blue 2, range 0..1000
    Load(FromHex("0A0000000A000000C800000064000000" "2C010000" "01000000" "02000000" "00000000" "E8030000"),
         [&](CArchive& ar) { level.LoadConfig(ar); });
    EXPECT_EQ(0, combo->GetCurSel());
    EXPECT_EQ(1000, bar->GetRangeMax());
    EXPECT_EQ(300, bar->GetPos());
    EXPECT_EQ(CString("RGB Level 300:1:2"), Caption(level));
}

// A processing thread reads the three values each frame while the GUI
// thread changes them together (SetRgb) and the user moves a trackbar: it
// only ever sees the three of one moment, and a moved bar reaches it without
// a GetRgb on the GUI thread.
TEST(RgbSliderDlg, WorkerReadsTheThreeOfOneMoment)
{
    CRgbSliderDlg rgb;
    ASSERT_EQ(1, rgb.DoModeless());
    std::atomic<bool> done{false};
    std::atomic<bool> mixed{false};
    std::atomic<long> reads{0};
    std::thread worker([&] {
        while (!done) {
            int r = -1, g = -1, b = -1;
            rgb.ReadRgb(r, g, b);
            if (r != g || g != b)
                mixed = true;
            ++reads;
        }
    });
    for (int i = 0; i <= 255; ++i) {
        rgb.SetRgb(i, i, i);
        const long seen = reads;
        while (reads == seen)
            std::this_thread::yield();
    }
    done = true;
    worker.join();
    EXPECT_FALSE(mixed);

    MoveBar(rgb, IDC_RGBSLIDER_GREEN, 17);
    int r = -1, g = -1, b = -1;
    std::thread([&] { rgb.ReadRgb(r, g, b); }).join();
    EXPECT_EQ(255, r);
    EXPECT_EQ(17, g);
    EXPECT_EQ(255, b);
}

TEST(RgbSliderDlg, GetRgbReadsTheTrackbarsOnceThereAreAny)
{
    CRgbSliderDlg rgb;
    rgb.SetTitle("Tint");
    rgb.SetRgb(1, 2, 3);
    int r = -1, g = -1, b = -1;
    rgb.GetRgb(r, g, b);
    EXPECT_EQ(1, r);
    EXPECT_EQ(2, g);
    EXPECT_EQ(3, b);

    ASSERT_EQ(1, rgb.DoModeless());
    EXPECT_EQ(CString("Tint 1:2:3"), Caption(rgb));
    EXPECT_EQ(255, static_cast<CSliderCtrl*>(rgb.GetDlgItem(IDC_RGBSLIDER_BLUE))->GetRangeMax());
    MoveBar(rgb, IDC_RGBSLIDER_BLUE, 200);
    EXPECT_EQ(CString("Tint 1:2:200"), Caption(rgb));
    static_cast<CSliderCtrl*>(rgb.GetDlgItem(IDC_RGBSLIDER_GREEN))->SetPos(50);
    rgb.GetRgb(r, g, b);
    EXPECT_EQ(50, g);
    EXPECT_EQ(200, b);
    Command(rgb, IDOK);
    EXPECT_TRUE(rgb.IsWindowVisible());
}

} // namespace
