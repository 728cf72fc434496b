// Screen rectangles of the children of shown top-level windows: what
// GetWindowRect reports, taken back into the parent's client coordinates,
// is where the child is, whatever the platform plug-in did to the
// top-level window when it showed it.
#include "dialog_res.h"
#include "pump.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The Qt widget that is the window itself: a control's Qt control carries its handle
// and sits in it; other windows are found by title among the shown ones
// (those of destroyed windows may wait for their deletion).
QWidget* HostOf(const CWnd* wnd)
{
    const auto h = reinterpret_cast<qulonglong>(wnd->GetSafeHwnd());
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("qnHwnd").isValid() && w->property("qnHwnd").value<qulonglong>() == h)
            return w->parentWidget();
    CString title;
    wnd->GetWindowText(title);
    for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromLatin1(static_cast<const char*>(title)))
            return w;
    return nullptr;
}

class MoveProbe : public CWnd {
public:
    CPoint m_lastMove{-1000, -1000};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MOVE)
            m_lastMove = CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A shown top-level window (at the screen's corner, where the offscreen
// plug-in pushes a framed window in) and one child of it.
struct Shown {
    std::unique_ptr<CWnd> top;
    CWnd* child = nullptr;
    std::unique_ptr<CWnd> ownedChild; // a code-made child goes before its parent
};

Shown ShownDialog()
{
    auto dlg = std::make_unique<CDialog>(static_cast<UINT>(IDD_ALL));
    EXPECT_TRUE(dlg->Create(IDD_ALL));
    Shown s;
    s.child = dlg->GetDlgItem(IDC_NAME);
    s.top = std::move(dlg);
    return s;
}

Shown ShownFrame()
{
    auto top = std::make_unique<MoveProbe>();
    EXPECT_TRUE(top->CreateEx(0, nullptr, "Corner frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    auto child = std::make_unique<CWnd>();
    EXPECT_TRUE(child->Create(nullptr, "Corner child", WS_VISIBLE, CRect(30, 20, 60, 40), top.get(), 12));
    Shown s;
    s.child = child.get();
    s.ownedChild = std::move(child);
    s.top = std::move(top);
    return s;
}

// The child's window rectangle in its parent's client coordinates.
CRect InParent(const Shown& s)
{
    CRect r;
    s.child->GetWindowRect(&r);
    s.top->ScreenToClient(&r);
    return r;
}

// Everything that reports where the child is agrees that it is at `at`.
void ExpectChildAt(const Shown& s, CPoint at, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(InParent(s), CRect(at, CSize(50, 30)));
    CRect client;
    s.child->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 50, 30));
    // The recorded rectangles are where Qt shows the windows: the
    // top-level window's from its frame, its client area inside it.
    CRect top, child;
    s.top->GetWindowRect(&top);
    s.child->GetWindowRect(&child);
    const QPoint frameTop = HostOf(s.top.get())->frameGeometry().topLeft();
    EXPECT_EQ(top.TopLeft(), CPoint(frameTop.x(), frameTop.y()));
    const QPoint shownTop = HostOf(s.top.get())->mapToGlobal(QPoint(0, 0));
    CPoint origin(0, 0);
    s.top->ClientToScreen(&origin);
    EXPECT_EQ(origin, CPoint(shownTop.x(), shownTop.y()));
    const QPoint shownChild = HostOf(s.child)->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(child.TopLeft(), CPoint(shownChild.x(), shownChild.y()));
    CPoint p = at;
    s.top->ClientToScreen(&p);
    EXPECT_EQ(p, child.TopLeft());
    p = child.TopLeft();
    s.child->ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(0, 0));
}

void ExpectStableRoundTrips(const Shown& s, const char* when)
{
    SCOPED_TRACE(when);
    s.child->MoveWindow(10, 10, 50, 30);
    ExpectChildAt(s, CPoint(10, 10), "moved to (10,10)");
    for (int i = 0; i < 3; ++i) {
        const CRect r = InParent(s);
        s.child->MoveWindow(&r);
        ExpectChildAt(s, CPoint(10, 10), "GetWindowRect, ScreenToClient, MoveWindow");
    }
}

class ScreenRectTest : public testing::TestWithParam<Shown (*)()> {
protected:
    void TearDown() override
    {
        if (s.top && s.top->GetSafeHwnd())
            s.top->DestroyWindow();
        PumpUntil([] { return true; }, 0);
    }
    Shown s;
};

TEST_P(ScreenRectTest, ChildrenOfShownWindowsKeepTheirPlace)
{
    s = GetParam()();
    ASSERT_TRUE(s.top && s.child);
    s.top->ShowWindow(SW_SHOW);
    PumpUntil([] { return true; }, 0);
    ExpectStableRoundTrips(s, "after showing");

    CRect r;
    s.top->GetWindowRect(&r);
    s.top->MoveWindow(r.left + 40, r.top + 30, r.Width(), r.Height());
    PumpUntil([] { return true; }, 0);
    CRect moved;
    s.top->GetWindowRect(&moved);
    EXPECT_EQ(moved, CRect(r.left + 40, r.top + 30, r.right + 40, r.bottom + 30));
    ExpectStableRoundTrips(s, "after moving the top-level window");

    // Keeping the place (SWP_NOMOVE) or centring must not slip by the frame.
    s.top->SetWindowPos(nullptr, 0, 0, r.Width() + 20, r.Height(), SWP_NOMOVE | SWP_NOZORDER);
    PumpUntil([] { return true; }, 0);
    CRect sized;
    s.top->GetWindowRect(&sized);
    EXPECT_EQ(sized.TopLeft(), moved.TopLeft());
    ExpectStableRoundTrips(s, "after resizing in place");
}

INSTANTIATE_TEST_SUITE_P(TopLevels, ScreenRectTest, testing::Values(ShownDialog, ShownFrame),
                         [](const auto& info) { return info.index == 0 ? "Dialog" : "Frame"; });

TEST(ScreenRect, MoveMessageTellsWhereShowingPutTheClientArea)
{
    Shown s = ShownFrame();
    auto* top = static_cast<MoveProbe*>(s.top.get());
    top->ShowWindow(SW_SHOW);
    PumpUntil([] { return true; }, 0);
    CPoint origin(0, 0);
    top->ClientToScreen(&origin);
    EXPECT_EQ(top->m_lastMove, origin);
    top->DestroyWindow();
    PumpUntil([] { return true; }, 0);
}

TEST(ScreenRect, CentredWindowIsCentredByItsRectangle)
{
    Shown s = ShownFrame();
    s.top->ShowWindow(SW_SHOW);
    PumpUntil([] { return true; }, 0);
    s.top->CenterWindow();
    PumpUntil([] { return true; }, 0);
    CRect r;
    s.top->GetWindowRect(&r);
    const QRect frame = HostOf(s.top.get())->frameGeometry();
    EXPECT_EQ(r.TopLeft(), CPoint(frame.x(), frame.y()));
    EXPECT_EQ(r.left, (::GetSystemMetrics(SM_CXSCREEN) - frame.width()) / 2);
    EXPECT_EQ(r.top, (::GetSystemMetrics(SM_CYSCREEN) - frame.height()) / 2);
    s.top->DestroyWindow();
    PumpUntil([] { return true; }, 0);
}

// Under a window manager a top-level window placed at a point has its
// frame there, title bar included: placed by its client area, a window at
// the screen's top edge would show no title a person could see or drag.
// The offscreen plug-in draws a frame too, so this holds headless.
TEST(ScreenRect, TopLevelWindowIsPlacedByItsFrame)
{
    for (Shown (*make)() : {ShownFrame, ShownDialog}) {
        Shown s = make();
        s.top->MoveWindow(0, 0, 300, 200);
        s.top->ShowWindow(SW_SHOW);
        PumpUntil([] { return true; }, 0);
        QWidget* host = HostOf(s.top.get());
        ASSERT_NE(host, nullptr);
        const QRect frame = host->frameGeometry();
        EXPECT_EQ(frame.topLeft(), QPoint(0, 0));
        EXPECT_GT(host->geometry().top(), frame.top()) << "the client area lies inside a frame";
        CRect r;
        s.top->GetWindowRect(&r);
        EXPECT_EQ(r, CRect(0, 0, 300, 200));

        // Centred on a small owner in the screen's corner, the window stays
        // whole on the screen.
        CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Small owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 30), nullptr, 0));
        s.top->CenterWindow(&owner);
        PumpUntil([] { return true; }, 0);
        EXPECT_EQ(host->frameGeometry().topLeft(), QPoint(0, 0));
        owner.DestroyWindow();
        s.top->DestroyWindow();
        PumpUntil([] { return true; }, 0);
    }
}

} // namespace
