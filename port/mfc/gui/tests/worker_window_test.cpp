// A window made on a worker thread: that thread runs its messages in its own
// GetMessage loop while the GUI thread keeps the widget.
#include "pump.h"
#include "qnmfcgui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A private message number above WM_USER, so it cannot clash with system messages; the window
// procedure records the wParam it carries.
constexpr UINT WM_DONE = WM_USER + 100;

// One handled message, with the id of the thread that ran it and its wParam (0 for messages that
// do not record it).
struct Seen {
    UINT message;
    DWORD thread;
    WPARAM wParam;
};

// Guards g_seen: the worker's window procedure appends to it while the test thread reads copies.
std::mutex g_lock;
std::vector<Seen> g_seen;
// When set, WM_CREATE returns -1, which makes CreateWindow fail and destroy the half-made window.
std::atomic<bool> g_failCreate{false};
std::atomic<HWND> g_hwnd{nullptr};
std::atomic<bool> g_painted{false};

void Note(UINT m, WPARAM w)
{
    std::lock_guard g(g_lock);
    g_seen.push_back({m, ::GetCurrentThreadId(), w});
}

// Returns a copy made under the lock, so callers can walk it while the worker keeps appending.
std::vector<Seen> SeenNow()
{
    std::lock_guard g(g_lock);
    return g_seen;
}

LRESULT BackdropProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE:
        Note(m, 0);
        return g_failCreate ? -1 : 0;
    case WM_PAINT: {
        Note(m, 0);
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(h, &ps);
        // Paints a red 4x4 square at the top-left corner; the first test reads pixel (1,1) back
        // through a client DC.
        CDC::FromHandle(dc)->FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
        ::EndPaint(h, &ps);
        g_painted = true;
        return 0;
    }
    case WM_SETFOCUS:
    case WM_DESTROY:
        Note(m, 0);
        // Puts WM_QUIT with wParam 7 in the worker's queue, so its GetMessage loop ends and
        // quitCode becomes 7.
        if (m == WM_DESTROY)
            ::PostQuitMessage(7);
        return 0;
    case WM_SYSCOMMAND:
        Note(m, w);
        // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked
        // off before comparing; SC_MOVE is answered here without DefWindowProc.
        if ((w & 0xFFF0) == SC_MOVE)
            return 0;
        return ::DefWindowProc(h, m, w, l);
    case WM_DONE:
        Note(m, w);
        return 0;
    default:
        return ::DefWindowProc(h, m, w, l);
    }
}

// The worker's whole life: register, create, show, loop until WM_QUIT.
void RunWorker(std::atomic<DWORD>& tid, std::atomic<int>& quitCode, std::atomic<bool>& created)
{
    // Stored first, so the test can compare it with the window's owning thread.
    tid = ::GetCurrentThreadId();
    WNDCLASS wc{};
    wc.style = CS_BYTEALIGNWINDOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BackdropProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "WorkerBackdropTest";
    ::RegisterClass(&wc); // a second run finds it registered
    HWND h = ::CreateWindow("workerbackdroptest", "", WS_POPUP | WS_BORDER, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    // False, with quitCode -1, when creation fails, for example when WM_CREATE returned -1.
    created = h != nullptr;
    if (!h) {
        quitCode = -1;
        return;
    }
    // Stored before ShowWindow, so it is already set when the test sees g_painted.
    g_hwnd = h;
    ::ShowWindow(h, SW_SHOWMAXIMIZED);
    MSG msg;
    // GetMessage returns 0 on WM_QUIT, which leaves PostQuitMessage's code in msg.wParam.
    while (::GetMessage(&msg, nullptr, 0, 0)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    quitCode = static_cast<int>(msg.wParam);
}

// g_failCreate is not cleared here; each test sets it itself.
void Reset()
{
    std::lock_guard g(g_lock);
    g_seen.clear();
    g_hwnd = nullptr;
    g_painted = false;
}

int Count(const std::vector<Seen>& seen, UINT m)
{
    int n = 0;
    for (const auto& s : seen)
        n += s.message == m;
    return n;
}

} // namespace

TEST(WorkerWindow, MessagesRunOnTheOwningThreadAndDestroyEndsItsLoop)
{
    Reset();
    g_failCreate = false;
    std::atomic<DWORD> tid{0};
    std::atomic<int> quitCode{0};
    std::atomic<bool> created{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        RunWorker(tid, quitCode, created);
        finished = true;
    });
    ASSERT_TRUE(PumpUntil([] { return g_painted.load(); })) << "showing invalidates; the owner paints";
    const HWND h = g_hwnd;
    DWORD pid = 0;
    // A window belongs to the thread that created it, not to the thread that holds its handle.
    EXPECT_EQ(tid.load(), ::GetWindowThreadProcessId(h, &pid));

    // What the GUI thread does to the window reaches the owner's loop.
    ::SetFocus(h);
    ASSERT_TRUE(::PostMessage(h, WM_SYSCOMMAND, SC_MOVE, 0));
    // The GUI thread does not wait for a worker: its send is posted.
    EXPECT_EQ(0, ::SendMessage(h, WM_DONE, 1, 0));
    // Focus and the posted message reach the worker asynchronously, so the test waits until both
    // are recorded.
    ASSERT_TRUE(PumpUntil([] { return Count(SeenNow(), WM_DONE) == 1 && Count(SeenNow(), WM_SETFOCUS) == 1; }));
    {
        CClientDC probe(CWnd::FromHandle(h));
        EXPECT_EQ(RGB(255, 0, 0), probe.GetPixel(1, 1)) << "the worker's paint is in the window's surface";
    }
    EXPECT_FALSE(::DestroyWindow(h)) << "only the owner destroys its window";

    // DefWindowProc on the worker turns WM_CLOSE into DestroyWindow; its WM_DESTROY then posts the
    // quit.
    ASSERT_TRUE(::PostMessage(h, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(7, quitCode.load()) << "WM_DESTROY's PostQuitMessage ended the loop";
    EXPECT_FALSE(::IsWindow(h));

    const auto seen = SeenNow();
    ASSERT_FALSE(seen.empty());
    // WM_CREATE comes first and WM_DESTROY last, because the loop ends right after it.
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), seen.front().message);
    EXPECT_EQ(static_cast<UINT>(WM_DESTROY), seen.back().message);
    for (const auto& s : seen)
        EXPECT_EQ(tid.load(), s.thread) << "message " << s.message << " ran off its thread";
    EXPECT_EQ(1, Count(seen, WM_SYSCOMMAND));
    EXPECT_EQ(1, Count(seen, WM_DESTROY));
}

TEST(WorkerWindow, FailedCreateDestroysTheWindowOnItsThread)
{
    Reset();
    g_failCreate = true;
    std::atomic<DWORD> tid{0};
    std::atomic<int> quitCode{0};
    // Starts true, so the later false check shows that RunWorker wrote it.
    std::atomic<bool> created{true};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        RunWorker(tid, quitCode, created);
        finished = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    // Cleared, so a window created after this test is not refused.
    g_failCreate = false;
    EXPECT_FALSE(created.load());
    const auto seen = SeenNow();
    // Only the create and the destroy it triggered: no window was shown, so nothing was painted or
    // focused.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), seen[0].message);
    EXPECT_EQ(static_cast<UINT>(WM_DESTROY), seen[1].message);
    EXPECT_EQ(tid.load(), seen[1].thread);
}

TEST(WorkerWindow, UnknownClassMakesNoWindow)
{
    EXPECT_EQ(nullptr, ::CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), ::GetLastError());
}
