// The thread handler's guard: a loop that throws or faults posts the stop
// request, shows the crash box and leaves the process running; a handler
// without a stop flag never enters its loop.
#include "MtThread.h"
#include "QnThreadHandler.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Counts the stop requests that reach it (GUI thread).
class CStopProbe : public CWnd {
public:
    // Records the parameters of each WM_STOP_PIPELINE message under the lock, because the test
    // reads them through Requests(); every message, that one included, still goes on to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_STOP_PIPELINE) {
            std::lock_guard<std::mutex> g(m_lock);
            m_params.push_back({wParam, lParam});
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Returns a copy taken under the lock.
    std::vector<std::pair<WPARAM, LPARAM>> Requests() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_params;
    }
    bool Open(const char* title)
    {
        return CreateEx(0, nullptr, title, WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 30), nullptr, 0);
    }

private:
    // Mutable so the const Requests() can lock it.
    mutable std::mutex m_lock;
    std::vector<std::pair<WPARAM, LPARAM>> m_params;
};

// An address inside the first page: what reading a field of a null object
// does.
volatile std::uintptr_t g_nullObjectField = 16;

// what labels the case; body is what the loop runs; viewerWindow opens a probe titled QnVantor;
// handlerWindow opens a probe titled Canvas and hands it to the handler with SetWnd.
struct CrashCase {
    const char* what;
    void (*body)();
    bool viewerWindow;
    bool handlerWindow;
};

void ThrowInt() { throw 42; }
// Writes to the low address held in g_nullObjectField, which faults as writing a field of a null
// object would.
void WriteThroughNull() { *reinterpret_cast<volatile int*>(g_nullObjectField) = 1; }

TEST(ThreadHandler, CrashedLoopPostsStopRequestsShowsBoxAndProcessLives)
{
    const CrashCase cases[] = {
        {"integer thrown, both windows", ThrowInt, true, true},
        {"null object written, both windows", WriteThroughNull, true, true},
        {"integer thrown, handler window only", ThrowInt, false, true},
        {"null object written, no window at all", WriteThroughNull, false, false},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.what);
        CStopProbe viewer;
        CStopProbe canvas;
        if (c.viewerWindow) {
            ASSERT_TRUE(viewer.Open("QnVantor"));
        }
        if (c.handlerWindow) {
            ASSERT_TRUE(canvas.Open("Canvas"));
        }

        CQnMessageBoxScript boxes;
        int flag = 0;
        CTestHandler handler("Avi Source");
        handler.SetStopFlag(&flag);
        if (c.handlerWindow)
            handler.SetWnd(&canvas);
        handler.loop = [&](CTestHandler&) -> unsigned {
            c.body();
            return 0;
        };
        CMtThread thread(&handler, 0, nullptr, 0);
        // Wait(0) only polls; PumpUntil repeats the check until the thread has ended.
        ASSERT_TRUE(PumpUntil([&] { return thread.Wait(0) == WAIT_OBJECT_0; }));

        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, "Avi Source thread crashed,\nProcessing will stop");
        // MB_TYPEMASK keeps only the button bits, so a plain OK box passes whatever icon it has.
        EXPECT_EQ(boxes.Records()[0].type & MB_TYPEMASK, MB_OK);
        EXPECT_FALSE(handler.IsRunning());
        EXPECT_EQ(handler.loopsEntered.load(), 1);
        // The loop was entered once but never returned normally.
        EXPECT_EQ(handler.loopsLeft.load(), 0);
        if (c.viewerWindow) {
            ASSERT_TRUE(PumpUntil([&] { return viewer.Requests().size() == 1; }));
        }
        if (c.handlerWindow) {
            ASSERT_TRUE(PumpUntil([&] { return canvas.Requests().size() == 1; }));
        }
        // Every stop request carries 0 and 0; a probe that was never opened has no requests, so
        // nothing is checked for it.
        for (CStopProbe* w : {&viewer, &canvas})
            for (const auto& p : w->Requests())
                EXPECT_EQ(p, std::make_pair(WPARAM(0), LPARAM(0)));
        if (c.viewerWindow)
            viewer.DestroyWindow();
        if (c.handlerWindow)
            canvas.DestroyWindow();
    }
}

TEST(ThreadHandler, RunningOnlyInsideTheLoopAndExitCodeIsTheLoops)
{
    int flag = 0;
    CTestHandler handler;
    handler.SetStopFlag(&flag);
    std::atomic<bool> sawRunning{false};
    // The loop's return value, 7, becomes the thread's exit code, and IsRunning is true only while
    // the loop runs.
    handler.loop = [&](CTestHandler& self) -> unsigned {
        sawRunning = self.IsRunning();
        return 7;
    };
    CMtThread thread(&handler, 0, nullptr, 0);
    ASSERT_EQ(thread.Wait(20000), WAIT_OBJECT_0);
    DWORD code = 0;
    thread.GetExitCode(&code);
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(handler.IsRunning());
}

TEST(ThreadHandler, WithoutStopFlagShowsBoxAndNeverEntersLoop)
{
    CQnMessageBoxScript boxes;
    CTestHandler handler("Grabber");
    CMtThread thread(&handler, 0, nullptr, 0);
    ASSERT_TRUE(PumpUntil([&] { return thread.Wait(0) == WAIT_OBJECT_0; }));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "ThreadHandler Grabber StopFlag has not been set");
    EXPECT_EQ(handler.loopsEntered.load(), 0);
    EXPECT_FALSE(handler.IsRunning());
    // Starts at 1, so reading 0 shows the thread really exited with 0.
    DWORD code = 1;
    thread.GetExitCode(&code);
    EXPECT_EQ(code, 0u);
}

TEST(ThreadHandler, OnlyStopFlagOneRequestsStop)
{
    CTestHandler handler;
    EXPECT_FALSE(handler.RequestStop());
    for (int value : {0, 2, -1, 1}) {
        int flag = value;
        handler.SetStopFlag(&flag);
        EXPECT_EQ(handler.RequestStop(), value == 1) << value;
    }
    // The flag was a variable of the loop that no longer exists, so the handler is left with no
    // flag pointer.
    handler.SetStopFlag(nullptr);
}

} // namespace
