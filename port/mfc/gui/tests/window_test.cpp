// Windows and messages across threads, on the offscreen platform.
#include "pump.h"
#include "../src/wndtable.h"
#include "qnmfcgui.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A message number of this test's own above WM_USER, posted with zero parameters; the stale-handle
// test reuses it to show that posting to a destroyed window fails.
constexpr UINT WM_STOP_PIPELINE = WM_USER + 1;

// The kernel's id of the calling thread, so a recorded message can be matched against the thread
// running the test body, which SetUp asserts is the GUI thread.
DWORD ThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

// Records what reached it, and on which thread.
class CProbeWnd : public CWnd {
public:
    // One record per message that passed through WindowProc, with the thread that handled it.
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        DWORD thread;
    };
    // Copies the matching records in arrival order under the lock, so a caller gets a stable
    // snapshot while other messages may still be recorded.
    std::vector<Seen> Messages(UINT message) const
    {
        std::lock_guard g(m_lock);
        std::vector<Seen> out;
        for (const Seen& s : m_seen)
            if (s.message == message)
                out.push_back(s);
        return out;
    }
    // Built on Messages, so it copies too; cheap enough for the short lists these tests make.
    std::size_t Count(UINT message) const { return Messages(message).size(); }

    // Records before dispatching, so messages answered here and messages the map handles are
    // counted alike.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        {
            std::lock_guard g(m_lock);
            m_seen.push_back({message, wParam, lParam, ThreadId()});
        }
        // An echo for the send tests: the answer is 2 * wParam + 1 (20 gives 41, 1 gives 3), and
        // this message never reaches CWnd::WindowProc.
        if (message == WM_USER + 7)
            return static_cast<LRESULT>(wParam * 2 + 1);
        return CWnd::WindowProc(message, wParam, lParam);
    }

    // Read by OnPaint; a test changes it before invalidating to tell new paint from old.
    COLORREF m_paintColor = RGB(255, 255, 255);
    // SetUp waits for this to pass zero, so each test starts with the window shown and painted
    // white.
    int m_paints = 0;

protected:
    // Fills the whole client rectangle; the paint DC limits the fill to the invalid region, which
    // the clipping test checks.
    void OnPaint()
    {
        CPaintDC dc(this);
        ++m_paints;
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, m_paintColor);
    }
    // Mapped so WM_TIMER has a handler; WindowProc has already recorded the tick.
    void OnTimer(UINT_PTR) {}
    DECLARE_MESSAGE_MAP()

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex m_lock;
    std::vector<Seen> m_seen;
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

QWidget* WidgetTitled(const char* title)
{
    // Only visible top-levels count, so this returns null before the window is shown or after it
    // is gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String(title) && w->isVisible())
            return w;
    return nullptr;
}

class WindowTest : public testing::Test {
protected:
    // Every test gets a visible 100 x 80 window titled "Probe" at (10, 10) that has painted once.
    void SetUp() override
    {
        ASSERT_TRUE(QnIsGuiThread());
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 110, 90),
                                 nullptr, 0));
        ASSERT_TRUE(PumpUntil([&] { return wnd.m_paints > 0; }));
    }
    // Tests that destroy or close the window themselves leave nothing to do here.
    void TearDown() override
    {
        if (::IsWindow(wnd.m_hWnd))
            wnd.DestroyWindow();
    }
    // A null image when no widget is found; the pump conditions treat that as not ready yet.
    QImage Grab()
    {
        QWidget* w = WidgetTitled("Probe");
        return w ? w->grab().toImage() : QImage();
    }

    CProbeWnd wnd;
};

TEST_F(WindowTest, StopRequestPostedFromWorkerReachesWindowProcOnGuiThread)
{
    const HWND h = wnd.GetSafeHwnd();
    // The worker is joined before pumping, so the message sits queued until PumpUntil lets the GUI
    // thread handle it.
    std::thread worker([h] { EXPECT_TRUE(::PostMessage(h, WM_STOP_PIPELINE, 0, 0)); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return wnd.Count(WM_STOP_PIPELINE) == 1; }));
    const auto seen = wnd.Messages(WM_STOP_PIPELINE)[0];
    EXPECT_EQ(seen.thread, ThreadId());
    EXPECT_EQ(seen.wParam, 0u);
    EXPECT_EQ(seen.lParam, 0);
}

TEST_F(WindowTest, PostedMessagesKeepTheirOrder)
{
    const HWND h = wnd.GetSafeHwnd();
    // Fifty posts from one thread; wParam runs 0 to 49, so index and wParam must agree.
    std::thread worker([h] {
        for (WPARAM i = 0; i < 50; ++i)
            ::PostMessage(h, WM_USER + 3, i, 0);
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return wnd.Count(WM_USER + 3) == 50; }));
    const auto seen = wnd.Messages(WM_USER + 3);
    // Indexing is in range because the pump waited for exactly 50.
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i].wParam, i);
}

TEST_F(WindowTest, SendMessageFromWorkerBlocksUntilHandled)
{
    const HWND h = wnd.GetSafeHwnd();
    // Starts at -1 so an unfinished send cannot pass for the expected 41.
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    // The worker blocks in SendMessage until the GUI thread dispatches; joining before the pump
    // would wait on a call only the pump can answer.
    std::thread worker([&] {
        result = ::SendMessage(h, WM_USER + 7, 20, 0);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    // 20 * 2 + 1.
    EXPECT_EQ(result.load(), 41);
    ASSERT_EQ(wnd.Count(WM_USER + 7), 1u);
    EXPECT_EQ(wnd.Messages(WM_USER + 7)[0].thread, ThreadId());
    // On the GUI thread it is a direct call.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 7, 1, 0), 3);
}

TEST_F(WindowTest, WorkerClientDcDrawingShowsInWindowGrab)
{
    CProbeWnd* target = &wnd;
    std::atomic<bool> drawn{false};
    // A client DC taken on a worker thread draws into the window's surface without going through
    // the message loop.
    std::thread worker([&] {
        CClientDC dc(target);
        // Covers x 5 to 14 and y 6 to 13 inclusive; the checks below probe inside, just left, the
        // bottom-right corner and just beyond it.
        dc.FillSolidRect(5, 6, 10, 8, RGB(255, 0, 0));
        drawn = true;
    });
    worker.join();
    ASSERT_TRUE(drawn);
    QImage img;
    // The worker's drawing shows only after the GUI thread has run, so the grab is retried until
    // the red appears.
    ASSERT_TRUE(PumpUntil([&] {
        img = Grab();
        return !img.isNull() && img.pixelColor(7, 8) == QColor(255, 0, 0);
    }));
    EXPECT_EQ(img.pixelColor(4, 8), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(14, 13), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(15, 14), QColor(255, 255, 255));
}

TEST_F(WindowTest, PaintIsClippedToTheInvalidRectangle)
{
    const int before = wnd.m_paints;
    // No erase, so the pixels outside the invalid part keep the white of the first paint.
    wnd.m_paintColor = RGB(0, 0, 255);
    // Covers x 20 to 29 and y 20 to 24; (30, 24) and (19, 20) lie just outside and must stay
    // white.
    const CRect part(20, 20, 30, 25);
    wnd.InvalidateRect(&part, FALSE);
    QImage img;
    ASSERT_TRUE(PumpUntil([&] {
        img = Grab();
        return wnd.m_paints > before;
    }));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(29, 24), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(30, 24), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(19, 20), QColor(255, 255, 255));
}

TEST_F(WindowTest, TimersTickWithTheirId)
{
    // Id 7 every 5 ms; three ticks show it repeats, and each must carry id 7 in wParam.
    wnd.SetTimer(7, 5, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return wnd.Count(WM_TIMER) >= 3; }));
    wnd.KillTimer(7);
    for (const auto& s : wnd.Messages(WM_TIMER))
        EXPECT_EQ(s.wParam, 7u);
}

TEST_F(WindowTest, HandlesAfterDestroyAreStale)
{
    const HWND h = wnd.GetSafeHwnd();
    EXPECT_EQ(::IsWindow(h), 1);
    std::atomic<HWND> found{nullptr};
    // Looked up by title from another thread, the same handle comes back.
    std::thread finder([&] { found = ::FindWindow(nullptr, "Probe"); });
    finder.join();
    EXPECT_EQ(found.load(), h);

    // Destroying sends WM_DESTROY and WM_NCDESTROY once each, detaches the CWnd, and turns the old
    // handle stale for every later call.
    ASSERT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(::IsWindow(h), 0);
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(wnd.Count(WM_DESTROY), 1u);
    EXPECT_EQ(wnd.Count(WM_NCDESTROY), 1u);
    EXPECT_FALSE(::PostMessage(h, WM_STOP_PIPELINE, 0, 0));
    EXPECT_EQ(::SendMessage(h, WM_USER + 7, 1, 0), 0);
    EXPECT_EQ(::FindWindow(nullptr, "Probe"), nullptr);
    EXPECT_EQ(::GetDC(h), nullptr);
    // A CWnd holding the stale handle; making a client DC for it must throw, and the exception is
    // freed with Delete.
    CWnd ghost;
    ghost.m_hWnd = h;
    bool thrown = false;
    try {
        CClientDC dc(&ghost);
    } catch (CResourceException* e) {
        thrown = true;
        e->Delete();
    }
    // Cleared before the ghost leaves scope, so it ends holding no handle.
    ghost.m_hWnd = nullptr;
    EXPECT_TRUE(thrown) << "no DC for a stale window";

    // A new window never gets the old handle back.
    CProbeWnd other;
    // Created after the old handle went stale, this window must not be given that handle again.
    ASSERT_TRUE(other.CreateEx(0, nullptr, "Other", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_NE(other.GetSafeHwnd(), h);
    EXPECT_EQ(::IsWindow(h), 0);
    other.DestroyWindow();
}

TEST_F(WindowTest, CloseDestroysAndRightButtonUpAsksForContextMenu)
{
    QWidget* w = WidgetTitled("Probe");
    ASSERT_NE(w, nullptr);
    // The widget's local point is taken as the client point, which the WM_RBUTTONUP lParam check
    // expects.
    const QPointF local(12, 9);
    QMouseEvent up(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::RightButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &up);
    ASSERT_EQ(wnd.Count(WM_RBUTTONUP), 1u);
    EXPECT_EQ(wnd.Messages(WM_RBUTTONUP)[0].lParam, MAKELPARAM(12, 9));
    // The context-menu request follows the button-up and carries screen coordinates, unlike the
    // client coordinates of the button message.
    ASSERT_EQ(wnd.Count(WM_CONTEXTMENU), 1u);
    CPoint at(12, 9);
    wnd.ClientToScreen(&at);
    EXPECT_EQ(wnd.Messages(WM_CONTEXTMENU)[0].lParam, MAKELPARAM(at.x, at.y));

    // A left press with Control held maps to MK_LBUTTON | MK_CONTROL in wParam.
    QMouseEvent down(QEvent::MouseButtonPress, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(w, &down);
    ASSERT_EQ(wnd.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(wnd.Messages(WM_LBUTTONDOWN)[0].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_CONTROL));

    const HWND h = wnd.GetSafeHwnd();
    // Default handling of WM_CLOSE destroys the window at once.
    wnd.SendMessage(WM_CLOSE);
    EXPECT_EQ(::IsWindow(h), 0);
}

TEST_F(WindowTest, CaptureSendsMouseToTheCapturingWindow)
{
    CProbeWnd child;
    // A child at (50, 40) to (90, 70) in the probe's client area, with id 12 so GetDlgItem finds
    // it.
    ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(50, 40, 90, 70), &wnd, 12));
    EXPECT_EQ(child.GetParent(), &wnd);
    EXPECT_EQ(wnd.GetDlgItem(12), &child);
    QWidget* w = WidgetTitled("Probe");
    ASSERT_NE(w, nullptr);
    child.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &child);
    const QPointF local(10, 10);
    // The move lands at (10, 10) in the parent's widget, outside the child, yet goes to the child
    // because it holds the capture.
    QMouseEvent move(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    ASSERT_EQ(child.Count(WM_MOUSEMOVE), 1u);
    // In the child's own coordinates: (10 - 50, 10 - 40).
    EXPECT_EQ(child.Messages(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(-40, -30));
    ::ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Releasing tells the window that held the capture, once.
    EXPECT_EQ(child.Count(WM_CAPTURECHANGED), 1u);
}

// A worker's box runs on the GUI thread while the worker waits; the script
// answers it and keeps the exact text.
TEST_F(WindowTest, MessageBoxFromWorkerIsAnsweredOnTheGuiThread)
{
    // One scripted answer, IDNO; every box is recorded whether the script answers it or not.
    CQnMessageBoxScript script({IDNO});
    std::atomic<int> answer{0};
    std::atomic<DWORD> workerId{0};
    std::thread worker([&] {
        workerId = ThreadId();
        answer = AfxMessageBox("FrameCounter thread crashed,\nProcessing will stop", MB_YESNO | MB_ICONQUESTION);
    });
    // Zero means the box has not returned; pumping lets the GUI thread show and answer it.
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    const auto records = script.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "FrameCounter thread crashed,\nProcessing will stop");
    EXPECT_EQ(records[0].type, MB_YESNO | MB_ICONQUESTION);
    // The record holds the thread that asked, not the GUI thread that showed it.
    EXPECT_EQ(records[0].threadId, workerId.load());
    EXPECT_EQ(records[0].answer, IDNO);

    // A spent script answers with the default button.
    EXPECT_EQ(::MessageBox(nullptr, "Can't Connect", nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    ASSERT_EQ(script.Count(), 2u);
    // A null caption is recorded as "Error".
    EXPECT_EQ(script.Records()[1].caption, "Error");
    // The type is recorded as the caller gave it (MessageBoxPrintf's is 0).
    EXPECT_EQ(AfxMessageBox("ThreadHandler FrameCounter StopFlag has not been set"), IDOK);
    ASSERT_EQ(script.Count(), 3u);
    EXPECT_EQ(script.Records()[2].type, 0u);
    EXPECT_EQ(script.Records()[2].text, "ThreadHandler FrameCounter StopFlag has not been set");
}

class CFailingWnd : public CWnd {
protected:
    // Throwing from OnCreate must fail CreateEx and leave no window behind.
    int OnCreate(LPCREATESTRUCT) { AfxThrowResourceException(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFailingWnd, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(Windows, ExceptionInOnCreateFailsTheCreation)
{
    CFailingWnd w;
    // The failure report goes to standard error and is swallowed here.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w.CreateEx(0, nullptr, "Failing", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
    EXPECT_EQ(::FindWindow(nullptr, "Failing"), nullptr);
}

// A window larger than a surface holds is refused with a reason, top-level
// or child, not aborted on the allocation; one just inside the limit works.
TEST(Windows, SizeBeyondWhatASurfaceHoldsIsRefused)
{
    // A 200 x 100 parent for the child cases.
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    struct Case {
        bool child;
        RECT r;
    };
    // Too large in every case: a top-level of INT_MAX square, a child INT_MAX wide and 65536 high,
    // and a child about 70010 square starting at (-10, -10).
    for (const Case& c : {Case{false, {0, 0, INT_MAX, INT_MAX}}, Case{true, {0, 0, INT_MAX, 1 << 16}},
                          Case{true, {-10, -10, 70000, 70000}}}) {
        CWnd w;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(w.CreateEx(0, nullptr, "Huge", c.child ? WS_CHILD : WS_OVERLAPPEDWINDOW, c.r,
                                c.child ? &parent : nullptr, 1));
        // Refusal must be explained on standard error with this phrase, not only returned.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("more than a window holds"), std::string::npos);
        EXPECT_EQ(w.GetSafeHwnd(), nullptr);
    }
    CWnd tall;
    // 4 x 1048576 is within the limit; its last row is drawn and read back.
    ASSERT_TRUE(tall.CreateEx(0, nullptr, "Tall", WS_CHILD, CRect(0, 0, 4, 1 << 20), &parent, 2));
    CClientDC dc(&tall);
    dc.FillSolidRect(0, (1 << 20) - 1, 4, 1, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(3, (1 << 20) - 1), RGB(1, 2, 3));
    tall.DestroyWindow();
    parent.DestroyWindow();
}

TEST(MessageBoxes, WithoutGuiTheTextGoesToStandardErrorAndTheDefaultAnswers)
{
    // Zeroed and read with one byte spare, so the path stays terminated.
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Runs this same executable in a child mode; 2>&1 folds the box's standard-error text into the
    // captured output.
    const std::string cmd = std::string(exe) + " --qn-child=msgbox-no-gui 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    // A zero status means the child exited normally with code 0.
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(out, "Clipboard is locked by another application\nanswer 6 gui 0\n");
}

TEST(MessageBoxes, DefaultAnswers)
{
    struct Case {
        UINT type;
        int answer;
    };
    // Without a default flag the first button answers; MB_DEFBUTTON3 on two buttons falls back to
    // the first, so YESNO gives IDYES.
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL, IDOK},
                          {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                          {MB_YESNO, IDYES},
                          {MB_YESNO | MB_DEFBUTTON2, IDNO},
                          {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                          {MB_YESNO | MB_DEFBUTTON3, IDYES}};
    for (const Case& c : cases)
        EXPECT_EQ(QnDefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
}

} // namespace

// The title bar asks the window manager for the buttons the style names:
// a dialog's caption keeps the room a minimise and maximise box would take.
// A captioned window without a sizing frame tells the manager it cannot be
// sized (its minimum and maximum sizes are its size), which is what drops
// the maximise button and the resize handles under openbox; the rule holds
// through moves with a new size and follows WS_THICKFRAME set later.
TEST(TitleBar, ButtonsFollowTheStyle)
{
    struct Case {
        const char* title;
        DWORD style;
        bool close, minimise, maximise, sizeable;
    };
    const Case cases[] = {
        {"TitleOverlapped", WS_OVERLAPPEDWINDOW, true, true, true, true},
        {"TitleDialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, true, false, false, false},
        {"TitleBare", WS_POPUP | WS_CAPTION, false, false, false, false},
        {"TitleSizingDialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, true, false, false, true},
        {"TitleMinimiseOnly", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, true, true, false, false},
    };
    // Fixed means the size and both limits are pinned to the same value.
    auto fixedAt = [](QWidget* w, QSize size) {
        return w->size() == size && w->minimumSize() == size && w->maximumSize() == size;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        CWnd w;
        ASSERT_TRUE(w.CreateEx(0, nullptr, k.title, k.style, CRect(0, 0, 120, 80), nullptr, 0));
        // The flags are the window's from its creation: read them off its
        // own widget, not one found among the shown top-levels.
        auto shared = qn::gui::WndTable::Find(w.GetSafeHwnd());
        ASSERT_TRUE(shared && shared->widget);
        QWidget* widget = shared->widget;
        const Qt::WindowFlags f = widget->windowFlags();
        EXPECT_TRUE(f & Qt::WindowTitleHint);
        EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), k.close);
        EXPECT_EQ(bool(f & Qt::WindowMinimizeButtonHint), k.minimise);
        EXPECT_EQ(bool(f & Qt::WindowMaximizeButtonHint), k.maximise);
        // Pinned exactly when the style has no sizing frame.
        EXPECT_EQ(fixedAt(widget, QSize(120, 80)), !k.sizeable);
        if (k.sizeable) {
            EXPECT_EQ(widget->minimumSize(), QSize(0, 0));
            EXPECT_EQ(widget->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        } else {
            // Moving to 150 x 90 pins the limits again at the new size.
            w.MoveWindow(10, 10, 150, 90);
            EXPECT_TRUE(fixedAt(widget, QSize(150, 90))) << "a new size given by the program holds";
            // Adding WS_THICKFRAME later lifts the maximum but keeps the current size.
            w.ModifyStyle(0, WS_THICKFRAME);
            EXPECT_EQ(widget->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "sizeable once framed";
            EXPECT_EQ(widget->size(), QSize(150, 90));
        }
        w.DestroyWindow();
    }
}
