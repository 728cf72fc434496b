// The histogram view, the trace window, the capture window and the console
// window on headless windows: bands and bars at decisive pixels, the resize
// layouts, drawing from a worker, records and template lookup.
#include "CapDibDlg.h"
#include "HistogramViewDlg.h"
#include "PlotKitDlg.h"
#include "SnrControlDlg.h"
#include "../QnCommonDlgIds.h"
#include "support/archive_bytes.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using dlgtest::Hex;
using dlgtest::Store;

namespace {

const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_graph_dialogs_tests"));

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

CRect ChildRect(CWnd& dlg, int id)
{
    CRect r;
    dlg.GetDlgItem(id)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    return r;
}

// Sizes the dialog's client area so that the control gets width x height
// under a layout that leaves `margin` pixels right and below it.
void SizeFor(CWnd& dlg, int id, int width, int height, int margin)
{
    const CRect r = ChildRect(dlg, id);
    CRect w;
    dlg.GetWindowRect(&w);
    dlg.MoveWindow(w.left, w.top, r.left + width + margin, r.top + height + margin, TRUE);
    dlgtest::PumpOnce();
}

COLORREF PixelOf(CWnd* wnd, int x, int y)
{
    CClientDC dc(wnd);
    return dc.GetPixel(x, y);
}

int CountOf(CWnd* wnd, COLORREF c)
{
    CRect r;
    wnd->GetClientRect(&r);
    CClientDC dc(wnd);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += dc.GetPixel(x, y) == c;
    return n;
}

// A 300-pixel frame gives bands of 100: red on top, green in the middle,
// blue below, each bar reaching from its band's floor to its top.
TEST(HistogramView, ThreeBandsOfAThirdEach)
{
    CHistogramViewDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    SizeFor(dlg, IDC_HV_FRAME, 256, 300, 10);
    CWnd* frame = dlg.GetDlgItem(IDC_HV_FRAME);
    CRect client;
    frame->GetClientRect(&client);
    ASSERT_EQ(CRect(0, 0, 256, 300), client);

    SRgbHistogram h{};
    h.red[128] = 10;
    h.green[64] = 3;
    h.blue[200] = 7;
    dlg.DrawRgb(&h);
    const struct {
        int x, y;
        COLORREF c;
    } pixels[] = {
        {128, 1, kRed},    {128, 99, kRed},    {128, 100, kBlack}, {127, 50, kBlack}, {128, 150, kBlack},
        {64, 101, kGreen}, {64, 199, kGreen},  {64, 200, kBlack},  {64, 50, kBlack},  {200, 201, kBlue},
        {200, 299, kBlue}, {200, 150, kBlack}, {0, 0, kBlack},     {255, 299, kBlack},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(p.c, PixelOf(frame, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(99, CountOf(frame, kRed));
}

// One non-zero count draws one white bar over the frame's whole height.
TEST(HistogramView, SingleGreyCountIsAFullHeightBar)
{
    CHistogramViewDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    SizeFor(dlg, IDC_HV_FRAME, 256, 300, 10);
    int counts[256] = {};
    counts[7] = 5;
    dlg.DrawGrayScale(counts);
    CWnd* frame = dlg.GetDlgItem(IDC_HV_FRAME);
    EXPECT_EQ(kWhite, PixelOf(frame, 7, 1));
    EXPECT_EQ(kWhite, PixelOf(frame, 7, 299));
    EXPECT_EQ(kBlack, PixelOf(frame, 6, 150));
    EXPECT_EQ(kBlack, PixelOf(frame, 8, 150));
    EXPECT_EQ(299, CountOf(frame, kWhite));
    EXPECT_EQ(256 * 300 - 299, CountOf(frame, kBlack));
}

// Each resizable dialog's layout for a new size, and no change at all for
// a width or height of 0.
TEST(GraphDialogs, ResizeLayouts)
{
    CHistogramViewDlg histogram;
    CCapDibDlg cap;
    CSnrControlDlg snr;
    ASSERT_EQ(1, histogram.DoModeless());
    ASSERT_EQ(1, cap.DoModeless());
    ASSERT_EQ(1, snr.DoModeless());
    const struct {
        CWnd* dlg;
        int id;
        int margin;
        bool keepHeight;
    } cases[] = {
        {&histogram, IDC_HV_FRAME, 10, false},
        {&cap, IDC_CD_FRAME, 7, false},
        {&snr, IDC_SNR_LOWER, 10, false},
        {&snr, IDC_SNR_UPPER, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CRect before = ChildRect(*c.dlg, c.id);
        c.dlg->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
        const CRect after = ChildRect(*c.dlg, c.id);
        EXPECT_EQ(before.TopLeft(), after.TopLeft());
        EXPECT_EQ(400 - c.margin, after.right);
        EXPECT_EQ(c.keepHeight ? before.bottom : 300 - c.margin, after.bottom);
        for (LPARAM zero : {MAKELPARAM(0, 200), MAKELPARAM(200, 0)}) {
            c.dlg->SendMessage(WM_SIZE, SIZE_RESTORED, zero);
            EXPECT_EQ(after, ChildRect(*c.dlg, c.id));
        }
    }
    CRect lower;
    snr.GetDlgItem(IDC_SNR_LOWER)->GetClientRect(&lower);
    CRect console;
    snr.Conio()->GetWindowRect(&console);
    snr.GetDlgItem(IDC_SNR_LOWER)->ScreenToClient(&console);
    EXPECT_EQ(lower, console);
}

TEST(PlotKitDlg, TraceFollowsTheClientAreaAtTheNextDraw)
{
    CPlotKitDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    dlg.m_trace.Create(0.0, 10.0, CRect(0, 0, 50, 50), 100);
    dlg.m_trace.AddData(10.0);
    dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(240, 120));
    dlg.Draw();
    EXPECT_EQ(CRect(0, 0, 240, 120), dlg.m_trace.GetDrawingRect());
    for (LPARAM zero : {MAKELPARAM(0, 90), MAKELPARAM(90, 0)}) {
        dlg.SendMessage(WM_SIZE, SIZE_RESTORED, zero);
        dlg.Draw();
        EXPECT_EQ(CRect(0, 0, 240, 120), dlg.m_trace.GetDrawingRect());
    }
    // Drawn into the window: the older values (0) lie on the old
    // rectangle's floor, on the white background.
    EXPECT_EQ(kBlack, PixelOf(&dlg, 100, 50));
    EXPECT_EQ(kWhite, PixelOf(&dlg, 100, 20));
}

TEST(CapDibDlg, CapRequestsAndDrawStretches)
{
    CCapDibDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    EXPECT_EQ(0, dlg.m_nCaptureRequest.load());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CD_CAP, BN_CLICKED), 0);
    EXPECT_EQ(1, dlg.m_nCaptureRequest.load());
    dlg.Draw(); // no picture yet: nothing
    const unsigned char bits[8] = {0, 0, 255, 0, 0, 0, 0, 0}; // one row: red, black
    ASSERT_TRUE(dlg.m_dib.Create24Bits(2, 1, bits));
    dlg.Draw();
    CWnd* frame = dlg.GetDlgItem(IDC_CD_FRAME);
    CRect r;
    frame->GetClientRect(&r);
    EXPECT_EQ(kRed, PixelOf(frame, r.Width() / 4, r.Height() / 2));
    EXPECT_EQ(kBlack, PixelOf(frame, r.Width() * 3 / 4, r.Height() / 2));
}

TEST(SnrControlDlg, ConsoleSitsInTheLowerStatic)
{
    CSnrControlDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    CStdioEdit* console = dlg.Conio();
    ASSERT_NE(nullptr, console->GetSafeHwnd());
    EXPECT_EQ(dlg.GetDlgItem(IDC_SNR_LOWER)->GetSafeHwnd(), ::GetParent(console->GetSafeHwnd()));
    EXPECT_TRUE(console->GetStyle() & ES_READONLY);
    console->Puts("signal 12\n");
    CString text;
    console->GetWindowText(text);
    EXPECT_NE(-1, text.Find("signal 12"));
}

// Only the base rectangle is saved, with or without a window.
TEST(GraphDialogs, RecordsHoldTheRectangleOnly)
{
    CHistogramViewDlg histogram;
    CPlotKitDlg plot;
    CCapDibDlg cap;
    CSnrControlDlg snr;
    CQnCommonDlg* dialogs[] = {&histogram, &plot, &cap, &snr};
    for (CQnCommonDlg* d : dialogs) {
        EXPECT_EQ(std::string(32, '0'), Hex(Store([&](CArchive& ar) { d->SaveConfig(ar); })));
        ASSERT_EQ(1, d->DoModeless());
        EXPECT_EQ(16u, Store([&](CArchive& ar) { d->SaveConfig(ar); }).size());
    }
}

// QnCore has a template 5021 of its own. The trace window always takes
// this library's, whichever module a plain lookup would try first; a dialog
// told its module takes that one's.
const QN_DLGTEMPLATE kOther5021[] = {
    {IDD_PLOTKIT_FRAME, "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 103, 76, "MS Sans Serif", 8, 0, nullptr, 0},
};
const QN_RESOURCES kOtherModule = {"othermodule", kOther5021, 1, nullptr, 0, nullptr, 0,
                                   nullptr,       0,          nullptr, 0, nullptr, 0};

TEST(GraphDialogs, Template5021ResolvesToItsOwnModule)
{
    QnResourceRegistration registration(kOtherModule);
    const HINSTANCE previous = AfxSetResourceModule(QnResourceModule("othermodule"));
    CPlotKitDlg plot;
    ASSERT_EQ(1, plot.DoModeless());
    CString title;
    plot.GetWindowText(title);
    EXPECT_EQ(CString("Frame"), title);

    AfxSetResourceModule(QnResourceModule("qncommondlg"));
    CQnCommonDlg view;
    view.SetTemplateModule("othermodule");
    ASSERT_TRUE(view.DoModeless(IDD_PLOTKIT_FRAME, nullptr));
    view.GetWindowText(title);
    EXPECT_EQ(CString(""), title);
    AfxSetResourceModule(previous);
    view.DestroyWindow();
}

// A processing thread draws while the GUI thread resizes and paints.
TEST(GraphDialogs, DrawingFromAWorkerWhileTheGuiPaints)
{
    CHistogramViewDlg histogram;
    CPlotKitDlg plot;
    ASSERT_EQ(1, histogram.DoModeless());
    ASSERT_EQ(1, plot.DoModeless());
    CRect client;
    plot.GetClientRect(&client);
    plot.m_trace.Create(0.0, 100.0, client, 50);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread worker([&] {
        SRgbHistogram h{};
        int grey[256] = {};
        for (int i = 0; !stop.load(); ++i) {
            h.red[i % 256] += 1;
            grey[(i * 7) % 256] += 1;
            histogram.DrawRgb(&h);
            histogram.DrawGrayScale(grey);
            plot.m_trace.AddData(i % 100);
            plot.Draw();
            frames.fetch_add(1);
        }
    });
    for (int i = 0; i < 30 || frames.load() < 30; ++i) {
        histogram.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(200 + i % 50, 200 + i % 30));
        plot.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(150 + i % 40, 100));
        histogram.Invalidate();
        plot.Invalidate();
        dlgtest::PumpOnce();
    }
    stop.store(true);
    worker.join();
}

} // namespace
