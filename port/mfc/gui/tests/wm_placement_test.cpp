// Top-level windows under a real window manager: the test starts its own
// Xvfb and openbox and runs a child copy of itself there on Qt's X11
// platform. A window placed before the manager has framed it (a dialog
// created visible and moved to its stored place at once, as a document's
// slider windows are) must end with its frame where it was asked, so a
// place read, stored and given back to a new window stays put, and the
// place read before the framing is the one read after it.
#include "qnmfcgui.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kChild[] = "QN_WM_PLACEMENT_CHILD";

std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int rc = ::pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A program started in the background and ended by the destructor.
struct Background {
    pid_t pid = -1;
    ~Background()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Xvfb on a display it picks itself; the number comes back through a pipe
// that stays open for the server's life (it dies when a write finds it shut).
struct Xvfb : Background {
    int readEnd = -1;
    std::string display;
    Xvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        readEnd = fds[0];
        std::string number;
        char c;
        while (::read(readEnd, &c, 1) == 1 && c != '\n')
            number += c;
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display = ":" + number;
    }
    ~Xvfb()
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }
};

struct Openbox : Background {
    explicit Openbox(const std::string& display)
    {
        pid = ::fork();
        if (pid == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
};

// As long as it takes: a window manager on a loaded machine can be slow,
// and one that never gets there is the test's timeout to catch.
void PumpUntil(const std::function<bool()>& cond)
{
    while (!cond())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

CRect WindowRect(CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

CPoint ClientOrigin(CWnd& w)
{
    CPoint p(0, 0);
    w.ClientToScreen(&p);
    return p;
}

// The child: on the X display with openbox running.
void PlacementRoundTrips()
{
    struct Case {
        const char* title;
        bool visibleFirst; // shown at creation, then moved (a dialog from a visible template)
    };
    const Case cases[] = {{"Placed while shown", true}, {"Placed then shown", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CRect stored(300, 442, 300 + 288, 442 + 37);
        // Save and reopen three times: a new window each time, put at the
        // place the last one was read at.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            CWnd w;
            const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | (c.visibleFirst ? WS_VISIBLE : 0);
            ASSERT_TRUE(w.CreateEx(0, nullptr, c.title, style, CRect(20, 20, 220, 60), nullptr, 0));
            w.MoveWindow(stored.left, stored.top, stored.Width(), stored.Height(), TRUE);
            // What a document takes as its clean copy right after opening.
            const CRect before = WindowRect(w);
            if (!c.visibleFirst)
                w.ShowWindow(SW_SHOW);
            // Framed: the client area lies below a title bar; then the frame
            // comes to the place asked.
            PumpUntil([&] { return ClientOrigin(w).y > WindowRect(w).top; });
            PumpUntil([&] { return WindowRect(w).TopLeft() == stored.TopLeft(); });
            const CRect after = WindowRect(w);
            EXPECT_EQ(before, stored) << "read before the manager framed it";
            EXPECT_EQ(after, stored);
            EXPECT_GT(ClientOrigin(w).y, stored.top) << "the frame, not the client area, is at the place";
            stored = after;
            w.DestroyWindow();
        }
    }
}

TEST(WindowManagerPlacement, WindowPlacedBeforeItIsFramedKeepsItsFrameThere)
{
    if (std::getenv(kChild)) {
        PlacementRoundTrips();
        return;
    }
    Xvfb server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    Openbox wm(server.display);
    ASSERT_GT(wm.pid, 0) << "openbox could not be started";
    // openbox announces itself on the root window once it manages it, as
    // long as that takes, unless it has ended.
    for (;;) {
        if (RunCommand("xprop -display " + server.display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                .find("window id") != std::string::npos)
            break;
        int status = 0;
        if (::waitpid(wm.pid, &status, WNOHANG) == wm.pid) {
            wm.pid = -1;
            FAIL() << "openbox did not start (status " << status << ")";
        }
        ::usleep(50 * 1000);
    }
    const std::string self = RunCommand("readlink /proc/" + std::to_string(::getpid()) + "/exe");
    int status = 0;
    const std::string out = RunCommand(std::string(kChild) + "=1 DISPLAY=" + server.display + " QT_QPA_PLATFORM=xcb '" +
                                    self.substr(0, self.find('\n')) +
                                    "' --gtest_filter=WindowManagerPlacement.* 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << out;
}

} // namespace
