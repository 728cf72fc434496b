// Window placement: the normal rectangle and state read and given back,
// kept on the screen whatever a settings file says, and a frame's placement
// through the application's profile.
#include "sdi_fixture.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace sditest;

namespace {

WINDOWPLACEMENT Placement(UINT show, RECT r)
{
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.showCmd = show;
    wp.rcNormalPosition = r;
    return wp;
}

CRect WindowRect(CWnd* w)
{
    CRect r;
    w->GetWindowRect(&r);
    return r;
}

CRect FreeArea()
{
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    return CRect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
}

TEST_F(SdiTest, PlacementGivesTheNormalRectangleAndStateBack)
{
    frame->MoveWindow(60, 40, 400, 300);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(frame->GetWindowPlacement(&wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(60, 40, 460, 340));
    EXPECT_EQ(CRect(wp.rcNormalPosition), WindowRect(frame));

    // Maximised, the normal rectangle is still the one it comes back to.
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsZoomed() != FALSE; }));
    ASSERT_TRUE(frame->GetWindowPlacement(&wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(60, 40, 460, 340));

    WINDOWPLACEMENT normal = Placement(SW_SHOWNORMAL, {80, 50, 480, 350});
    ASSERT_TRUE(frame->SetWindowPlacement(&normal));
    EXPECT_FALSE(frame->IsZoomed());
    EXPECT_EQ(WindowRect(frame), CRect(80, 50, 480, 350));

    WINDOWPLACEMENT maximised = Placement(SW_SHOWMAXIMIZED, {70, 60, 470, 360});
    ASSERT_TRUE(frame->SetWindowPlacement(&maximised));
    EXPECT_TRUE(frame->IsZoomed());
    frame->ShowWindow(SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsZoomed() == FALSE; }));
    EXPECT_EQ(WindowRect(frame), CRect(70, 60, 470, 360));

    WINDOWPLACEMENT unsized = normal;
    unsized.length = 0;
    EXPECT_FALSE(frame->GetWindowPlacement(&unsized));
    EXPECT_FALSE(frame->SetWindowPlacement(&unsized));
    CWnd* child = frame->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->GetWindowPlacement(&wp)) << "a child window has no placement";
}

// What a damaged or foreign settings file may hold: the window still comes
// up whole on the screen, at its size when that fits; an empty or inverted
// rectangle is refused and changes nothing.
TEST_F(SdiTest, PlacementKeepsTheWindowOnTheScreen)
{
    const CRect area = FreeArea();
    struct Case {
        const char* what;
        RECT rect;
        bool accepted;
        bool sizeKept;
    };
    const Case cases[] = {
        {"on the screen", {50, 40, 450, 340}, true, true},
        {"far right and below", {5000, 4000, 5400, 4300}, true, true},
        {"far left and above", {-5000, -4000, -4600, -3700}, true, true},
        {"half off the bottom right", {area.right - 100, area.bottom - 50, area.right + 300, area.bottom + 250}, true, true},
        {"larger than the screen", {-100, -100, 10000, 8000}, true, false},
        {"the whole int range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, true, false},
        {"no width", {100, 100, 100, 400}, false, false},
        {"inverted", {300, 300, 200, 200}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->MoveWindow(20, 30, 300, 200);
        WINDOWPLACEMENT wp = Placement(SW_SHOWNORMAL, c.rect);
        EXPECT_EQ(frame->SetWindowPlacement(&wp), c.accepted ? TRUE : FALSE);
        const CRect now = WindowRect(frame);
        if (!c.accepted) {
            EXPECT_EQ(now, CRect(20, 30, 320, 230)) << "nothing changed";
            continue;
        }
        EXPECT_GE(now.left, area.left);
        EXPECT_GE(now.top, area.top);
        EXPECT_LE(now.right, area.right);
        EXPECT_LE(now.bottom, area.bottom);
        EXPECT_GT(now.Width(), 0);
        EXPECT_GT(now.Height(), 0);
        if (c.sizeKept) {
            EXPECT_EQ(now.Size(), CRect(c.rect).Size());
        }
        if (CRect inside; inside.IntersectRect(&c.rect, &area) && inside == CRect(c.rect)) {
            EXPECT_EQ(now, CRect(c.rect)) << "a rectangle on the screen is kept as it is";
        }
    }
}

// The frame's placement goes to the profile as five numbers and comes back
// at the next start: a hidden frame takes the rectangle without showing,
// and the main frame's first showing is maximised when it was. Entries that
// are not five numbers, or give no rectangle, are ignored.
TEST_F(SdiTest, FramePlacementLivesInTheProfile)
{
    frame->MoveWindow(60, 40, 400, 300);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsZoomed() != FALSE; }));
    frame->SaveWindowPlacement("Settings");
    EXPECT_STREQ(app.GetProfileString("Settings", "WindowPlacement"), "3 60 40 460 340");
    frame->ShowWindow(SW_MINIMIZE);
    frame->SaveWindowPlacement("Settings");
    EXPECT_STREQ(app.GetProfileString("Settings", "WindowPlacement"), "3 60 40 460 340")
        << "closed minimised, it comes back as it was before";
    frame->ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsZoomed() && !frame->IsIconic(); }));
    frame->MoveWindow(30, 20, 500, 350);
    frame->SaveWindowPlacement("Normal");
    EXPECT_STREQ(app.GetProfileString("Normal", "WindowPlacement"), "1 30 20 530 370");

    // The next start: a new main frame, not shown yet.
    auto* next = new CFrameWnd;
    ASSERT_TRUE(next->LoadFrame(IDR_SDI, WS_OVERLAPPEDWINDOW));
    CWnd* previousMain = app.m_pMainWnd;
    app.m_pMainWnd = next;
    app.m_nCmdShow = SW_SHOWNORMAL;
    EXPECT_TRUE(next->LoadWindowPlacement("Settings"));
    EXPECT_FALSE(next->IsWindowVisible());
    EXPECT_EQ(WindowRect(next), CRect(60, 40, 460, 340));
    EXPECT_EQ(app.m_nCmdShow, SW_SHOWMAXIMIZED);
    app.m_nCmdShow = SW_SHOWNORMAL;
    EXPECT_TRUE(next->LoadWindowPlacement("Normal"));
    EXPECT_EQ(WindowRect(next), CRect(30, 20, 530, 370));
    EXPECT_EQ(app.m_nCmdShow, SW_SHOWNORMAL);

    for (const char* damaged : {"", "1 2 3", "x 1 2 3 4", "1 10 20 300 400 5", "1 10 20 10 400", "3 a b c d"}) {
        SCOPED_TRACE(damaged);
        app.WriteProfileString("Damaged", "WindowPlacement", damaged);
        EXPECT_FALSE(next->LoadWindowPlacement("Damaged"));
        EXPECT_EQ(WindowRect(next), CRect(30, 20, 530, 370));
    }
    EXPECT_FALSE(next->LoadWindowPlacement("Missing"));
    app.m_pMainWnd = previousMain;
    next->DestroyWindow();
}

} // namespace
