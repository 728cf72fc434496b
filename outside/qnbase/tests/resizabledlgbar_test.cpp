// CResizableDlgBar on a frame: docked like a dialog bar, its inner edge
// dragged with the mouse.
#include "qnbase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a rectangle into text so that a failed comparison shows all four edges.
std::string Text(const CRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The bar's dialog template ID and its control ID on the frame; kBarTemplate is the only template
// registered below.
constexpr UINT kBarTemplate = 102;
constexpr UINT kBarId = 103;

const QN_DLGITEM kBarItems[] = {
    {"Edit", "", 1020, 7, 7, 270, 22, ES_MULTILINE | ES_READONLY, nullptr},
    {"Static", "", 1018, 286, 3, 36, 30, SS_CENTER, nullptr},
};
// The bar's template, 329 by 36 dialog units, holding the edit and static controls above.
const QN_DLGTEMPLATE kDialogs[] = {
    {kBarTemplate, "", WS_CHILD, 0, 0, 329, 36, "MS Sans Serif", 8, 0, kBarItems, QN_COUNTOF(kBarItems)},
};
const QN_RESOURCES kResources = {"qnbase_bar_test", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                 nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kResources);

// A bar that follows its size the way the process-control bar does.
class CSizedBar : public CResizableDlgBar {
public:
    // sizes counts OnSize calls and last keeps the most recent client size, so tests can see what
    // size the bar was told.
    int sizes = 0;
    CSize last{0, 0};

protected:
    void OnSize(UINT nType, int cx, int cy)
    {
        // The base class handles the size first; only then is the call recorded.
        CResizableDlgBar::OnSize(nType, cx, cy);
        ++sizes;
        last = CSize(cx, cy);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSizedBar, CResizableDlgBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

// Where a child of the frame lies, relative to the frame's pane: the pane
// starts at the client area's top-left corner in these tests.
CRect WindowRectIn(CWnd& wnd, CWnd& view)
{
    // Both rectangles are in screen coordinates, so subtracting the view's corner leaves offsets
    // from the view; passing the view itself gives its own size placed at the origin.
    CRect r, origin;
    wnd.GetWindowRect(&r);
    view.GetWindowRect(&origin);
    r.OffsetRect(-origin.left, -origin.top);
    return r;
}

// Presses at `grip` (the bar's client coordinates), moves by (dx, dy) on
// the screen and lets go.
void Drag(CWnd& bar, CPoint grip, int dx, int dy)
{
    // The target point is fixed on the screen before the press and then turned back into client
    // coordinates for the move and release messages.
    CPoint to = grip;
    bar.ClientToScreen(&to);
    to.Offset(dx, dy);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    bar.ScreenToClient(&to);
    // The casts pack negative client coordinates, as when dragging above the bar, into 16 bits;
    // for example -30 becomes 0xFFE2, which reads back as -30 when taken as signed.
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(to.x), static_cast<WORD>(to.y)));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(to.x), static_cast<WORD>(to.y)));
}

class ResizableDlgBarTest : public testing::Test {
protected:
    // The view takes AFX_IDW_PANE_FIRST so that the frame's RecalcLayout sizes it into whatever
    // space the bars leave.
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create(nullptr, "Bar frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
        ASSERT_TRUE(m_view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_frame,
                                    AFX_IDW_PANE_FIRST));
    }
    void TearDown() override
    {
        // The frame may already have lost its window, so it is destroyed only while it still has
        // one.
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
    }

    CFrameWnd& m_frame = *new CFrameWnd; // deletes itself when its window goes
    CWnd m_view;
    CSizedBar m_bar;
};

TEST_F(ResizableDlgBarTest, BottomBarStartsAtTheTemplateHeightAndItsTopEdgeDrags)
{
    ASSERT_TRUE(m_bar.Create(&m_frame, kBarTemplate,
                             CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_HIDE_INPLACE | CBRS_GRIPPER, kBarId,
                             TRUE));
    m_frame.RecalcLayout();
    CRect client;
    m_frame.GetClientRect(&client);
    // The starting thickness comes from the template's height, and it must exceed the minimum so
    // that the clamp below can be seen.
    const int start = m_bar.m_sizeDefault.cy;
    ASSERT_GT(start, CResizableDlgBar::kMinThickness);
    CRect bar = WindowRectIn(m_bar, m_view);
    EXPECT_EQ(Text(bar), Text(CRect(0, client.bottom - start, client.right, client.bottom)));
    EXPECT_EQ(Text(WindowRectIn(m_view, m_view)), Text(CRect(0, 0, client.right, client.bottom - start)));
    EXPECT_EQ(WindowRectIn(m_view, m_view).bottom, bar.top);
    EXPECT_EQ(m_frame.GetControlBar(kBarId), &m_bar);

    // y = 1 lies on the top edge of a bottom bar; moving 30 up on the screen makes the bar 30
    // thicker and the view 30 shorter.
    Drag(m_bar, CPoint(40, 1), 0, -30);
    EXPECT_EQ(m_bar.GetThickness(), start + 30);
    bar = WindowRectIn(m_bar, m_view);
    EXPECT_EQ(Text(bar), Text(CRect(0, client.bottom - start - 30, client.right, client.bottom)));
    EXPECT_EQ(WindowRectIn(m_view, m_view).bottom, bar.top);
    // The bar's OnSize receives the full client width and the new thickness.
    EXPECT_EQ(m_bar.last, CSize(client.right, start + 30));

    // Far past either end: the view keeps its minimum, the bar its own.
    Drag(m_bar, CPoint(40, 1), 0, -5000);
    // A drag of 5000 up would leave the view less than its minimum, so the bar stops growing where
    // the view keeps exactly kMinViewSpace.
    EXPECT_EQ(WindowRectIn(m_view, m_view).Height(), CResizableDlgBar::kMinViewSpace);
    Drag(m_bar, CPoint(40, 1), 0, 5000);
    EXPECT_EQ(m_bar.GetThickness(), CResizableDlgBar::kMinThickness);
    EXPECT_EQ(WindowRectIn(m_bar, m_view).Height(), CResizableDlgBar::kMinThickness);

    // Presses away from the grip do not size; the frame's new width is
    // taken while the chosen height stays.
    m_bar.SetThickness(start + 10);
    // kGripSize + 2 is outside the grip strip along the top edge, so this press starts no resize.
    Drag(m_bar, CPoint(40, CResizableDlgBar::kGripSize + 2), 0, -20);
    EXPECT_EQ(m_bar.GetThickness(), start + 10);
    // A narrower frame changes only the bar's width; the height set by SetThickness stays.
    m_frame.MoveWindow(0, 0, 500, 400);
    m_frame.GetClientRect(&client);
    EXPECT_EQ(Text(WindowRectIn(m_bar, m_view)), Text(CRect(0, client.bottom - start - 10, client.right, client.bottom)));
}

TEST_F(ResizableDlgBarTest, EachSideDragsItsInnerEdge)
{
    const struct {
        const char* name;
        DWORD style;
        bool grow;      // the drag below makes the bar thicker
        int dx, dy;
    } cases[] = {
        {"top", CBRS_TOP, true, 0, 25},
        {"bottom", CBRS_BOTTOM, true, 0, -25},
        {"left", CBRS_LEFT, true, 25, 0},
        {"right", CBRS_RIGHT, true, -25, 0},
        {"bottom, pushed in", CBRS_BOTTOM, false, 0, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSizedBar bar;
        ASSERT_TRUE(bar.Create(&m_frame, kBarTemplate, c.style, kBarId, TRUE));
        m_frame.RecalcLayout();
        const int start = bar.GetThickness();
        CRect r;
        bar.GetClientRect(&r);
        // The grip is on the inner edge: the last client row for a top bar, row 0 for a bottom
        // bar, the last column for a left bar and column 0 for a right bar.
        const CPoint grip = (c.style & CBRS_ALIGN_TOP)     ? CPoint(40, r.bottom - 1)
                            : (c.style & CBRS_ALIGN_BOTTOM) ? CPoint(40, 0)
                            : (c.style & CBRS_ALIGN_LEFT)   ? CPoint(r.right - 1, 40)
                                                            : CPoint(0, 40);
        Drag(bar, grip, c.dx, c.dy);
        // Each drag moves 25 pixels toward the view, except the last case, which moves away from
        // it and makes the bar 25 thinner.
        const int want = start + (c.grow ? 25 : -25);
        EXPECT_EQ(bar.GetThickness(), want);
        CRect now;
        bar.GetWindowRect(&now);
        // The thickness is the height for top and bottom bars and the width for left and right
        // bars.
        EXPECT_EQ(bar.IsHorz() ? now.Height() : now.Width(), want);
        EXPECT_EQ(bar.IsHorz() ? bar.last.cy : bar.last.cx, want);
        // Each case's bar is destroyed so that the next one can use the same control ID on the
        // same frame.
        bar.DestroyWindow();
    }
}

TEST_F(ResizableDlgBarTest, WithoutChangeTheBarKeepsItsTemplateSize)
{
    // A final argument of FALSE creates the bar without resizing, so the drag below must leave its
    // thickness unchanged.
    ASSERT_TRUE(m_bar.Create(&m_frame, kBarTemplate, CBRS_BOTTOM, kBarId, FALSE));
    m_frame.RecalcLayout();
    const int start = m_bar.GetThickness();
    EXPECT_FALSE(m_bar.CanResize());
    Drag(m_bar, CPoint(40, 0), 0, -30);
    EXPECT_EQ(m_bar.GetThickness(), start);
    EXPECT_EQ(WindowRectIn(m_bar, m_view).Height(), start);

    CResizableDlgBar missing;
    // 4711 names no registered template, so Create fails.
    EXPECT_FALSE(missing.Create(&m_frame, 4711u, CBRS_BOTTOM, kBarId + 1, TRUE));
}

} // namespace
