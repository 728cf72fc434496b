// The progress monitor on a headless window: its animation driven tick by
// tick, the Stop request, the bar and the text.
#include "ProgressMonitorDlg.h"
#include "../QnCommonDlgIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "qncommondlg_progress_monitor_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// The picture the icon static shows now (it hands back the one it had).
HICON ShownIcon(CProgressMonitorDlg& dlg)
{
    HICON shown = dlg.m_ctlIcon.SetIcon(nullptr);
    dlg.m_ctlIcon.SetIcon(shown);
    return shown;
}

template <class Pred>
bool PumpUntil(Pred done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    }
    return true;
}

std::vector<DWORD> FramePixels(int index)
{
    std::vector<DWORD> px(64 * 64);
    int w = 0, h = 0;
    if (!QnLoadImagePixels(QnResourceModule("qncommondlg"), QN_RT_ICON, IDI_PROGRESS_FIRST + index, &w, &h,
                           px.data(), px.size()))
        return {};
    px.resize(static_cast<size_t>(w) * h);
    return px;
}

TEST(ProgressMonitorDlg, ShowsItsWindowWithTheDefaultTextAndStopDisabled)
{
    CProgressMonitorDlg dlg;
    EXPECT_FALSE(dlg.RequestStop());
    EXPECT_EQ(CString("Progress Monitor"), dlg.m_strInfoText);
    dlg.Show();
    ASSERT_TRUE(dlg.GetSafeHwnd() != nullptr);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetSafeHwnd(), ::FindWindow(nullptr, "Progress Monitor"));
    EXPECT_EQ(nullptr, dlg.GetParent());

    CString text;
    dlg.GetDlgItemText(IDC_PM_INFO, text);
    EXPECT_EQ(CString("Progress Monitor"), text);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PM_STOP)->IsWindowEnabled());
    EXPECT_EQ(0, dlg.m_nCurrentFrame);
    EXPECT_EQ(dlg.m_hIcons[0], ShownIcon(dlg));

    // A second Show keeps the same window and makes a hidden one visible.
    HWND first = dlg.GetSafeHwnd();
    dlg.ShowWindow(SW_HIDE);
    dlg.Show();
    EXPECT_EQ(first, dlg.GetSafeHwnd());
    EXPECT_TRUE(dlg.IsWindowVisible());

    // Enter does nothing; the window stays.
    Click(dlg, IDOK);
    EXPECT_TRUE(dlg.IsWindowVisible());
}

// Twelve different pictures of the library's own, one per id 301..312.
TEST(ProgressMonitorDlg, TwelveDistinctFramesAreLoaded)
{
    CProgressMonitorDlg dlg;
    std::set<HICON> handles;
    std::set<std::vector<DWORD>> pictures;
    for (int i = 0; i < CProgressMonitorDlg::kFrames; ++i) {
        EXPECT_NE(nullptr, dlg.m_hIcons[i]) << i;
        handles.insert(dlg.m_hIcons[i]);
        const std::vector<DWORD> px = FramePixels(i);
        EXPECT_FALSE(px.empty()) << i;
        pictures.insert(px);
    }
    EXPECT_EQ(12u, handles.size());
    EXPECT_EQ(12u, pictures.size());
    EXPECT_TRUE(FramePixels(12).empty()) << "no thirteenth frame";
}

// Tick k (from 1) shows frame (k - 1) mod 12: the animation runs through all
// twelve frames every twelve ticks of 50 ms, then starts again.
TEST(ProgressMonitorDlg, EachTickOfTimer121ShowsTheNextOfTwelveFrames)
{
    CProgressMonitorDlg dlg;
    dlg.Show();
    dlg.KillTimer(121); // the ticks below are the only ones
    for (int tick = 1; tick <= 30; ++tick) {
        dlg.SendMessage(WM_TIMER, 121, 0);
        EXPECT_EQ(dlg.m_hIcons[(tick - 1) % 12], ShownIcon(dlg)) << "tick " << tick;
        EXPECT_EQ((tick - 1) % 12 + 1, dlg.m_nCurrentFrame) << "tick " << tick;
    }
    // Another timer id does not move the animation.
    dlg.SendMessage(WM_TIMER, 122, 0);
    EXPECT_EQ(dlg.m_hIcons[5], ShownIcon(dlg));
}

TEST(ProgressMonitorDlg, TheAnimationTimerRunsWhileTheWindowExists)
{
    CProgressMonitorDlg dlg;
    dlg.Show();
    EXPECT_TRUE(PumpUntil([&] { return dlg.m_nCurrentFrame >= 3; }));
    dlg.DestroyWindow();
    const int frame = dlg.m_nCurrentFrame;
    MSG msg;
    for (int i = 0; i < 10; ++i)
        ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(frame, dlg.m_nCurrentFrame);
}

TEST(ProgressMonitorDlg, StopStaysRequestedAfterReset)
{
    CProgressMonitorDlg dlg;
    dlg.EnableStopButton(1); // no window yet: nothing to enable, nothing breaks
    dlg.Show();
    dlg.EnableStopButton(1);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_PM_STOP)->IsWindowEnabled());
    dlg.SetRange(0, 90, 1);
    dlg.StepIt();
    EXPECT_FALSE(dlg.RequestStop());

    Click(dlg, IDC_PM_STOP);
    EXPECT_TRUE(dlg.RequestStop());
    dlg.Reset();
    EXPECT_EQ(0, dlg.m_ctlProgress.GetPos());
    EXPECT_TRUE(dlg.RequestStop());
    dlg.EnableStopButton(0);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PM_STOP)->IsWindowEnabled());
    EXPECT_TRUE(dlg.RequestStop());
}

// A window that counts the messages it receives.
class CCounter : public CWnd {
public:
    int seen = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 7)
            ++seen;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ProgressMonitorDlg, StepItAdvancesTheBarAndLetsAPendingMessageThrough)
{
    CProgressMonitorDlg dlg;
    dlg.SetRange(0, 200, 1); // no window: nothing to set
    dlg.StepIt();
    dlg.Show();
    dlg.SetRange(-10, 200, 4);
    int lower = 0, upper = 0;
    dlg.m_ctlProgress.GetRange(lower, upper);
    EXPECT_EQ(-10, lower);
    EXPECT_EQ(200, upper);

    CCounter counter;
    ASSERT_TRUE(counter.CreateEx(0, nullptr, "counter", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
    counter.PostMessage(WM_USER + 7);
    dlg.StepIt();
    EXPECT_EQ(1, counter.seen);
    dlg.StepIt();
    dlg.StepIt();
    EXPECT_EQ(12, dlg.m_ctlProgress.GetPos()); // three steps of 4 from 0
    dlg.Reset();
    EXPECT_EQ(0, dlg.m_ctlProgress.GetPos());
    counter.DestroyWindow();
}

TEST(ProgressMonitorDlg, InfoTextIsKeptUntilTheWindowExistsThenShownAtOnce)
{
    CProgressMonitorDlg dlg;
    dlg.SetInfoText("Scanning\nfor\nQnCadProcessorDLL");
    dlg.Show();
    CString text;
    dlg.GetDlgItemText(IDC_PM_INFO, text);
    EXPECT_EQ(CString("Scanning\nfor\nQnCadProcessorDLL"), text);
    dlg.SetInfoText("Waiting for threads to stop");
    dlg.GetDlgItemText(IDC_PM_INFO, text);
    EXPECT_EQ(CString("Waiting for threads to stop"), text);
}

} // namespace
