#include "qnbase/console.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Enough for scrolling back through a training run; older text is dropped.
constexpr std::size_t kKeptBytes = 256 * 1024;

// The window paints the tail of the text that fits, newest line at the bottom.
class CConsoleWnd : public CWnd {
public:
    explicit CConsoleWnd(CConsole::Impl* owner) : m_owner(owner) {}

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CConsole::Impl* m_owner;
};

} // namespace

class CConsole::Impl {
public:
    // Guards `text`; the reader thread appends, the GUI thread paints.
    mutable std::mutex lock;
    std::string text;

    std::unique_ptr<CConsoleWnd> wnd;
    HWND hWnd = nullptr; // read by the reader thread to invalidate the window
    // Closes the console when the application's run ends: a console still
    // open then would otherwise go in its owner's destructor, which for a
    // static application object runs after the window layer's statics.
    std::unique_ptr<QObject> quitHook;

    // Redirection state (GUI thread only).
    int readFd = -1;
    int stopRead = -1;
    int stopWrite = -1;
    int savedOut = -1;
    int savedErr = -1;
    std::thread reader;

    void Append(const char* data, std::size_t n)
    {
        std::lock_guard<std::mutex> g(lock);
        text.append(data, n);
        if (text.size() > kKeptBytes)
            text.erase(0, text.size() - kKeptBytes);
    }

    // Ends at the end of the pipe or when `stopFd` becomes readable: a child
    // process may still hold the pipe open, and the GUI thread must not wait
    // for it.
    void ReadLoop(int fd, int stopFd, int echoFd, HWND target)
    {
        char buf[4096];
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            const bool stopping = fds[1].revents != 0;
            if (stopping && !(fds[0].revents & POLLIN))
                break;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            Append(buf, std::size_t(n));
            for (ssize_t done = 0; echoFd >= 0 && done < n;) {
                const ssize_t w = write(echoFd, buf + done, std::size_t(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
            ::InvalidateRect(target, nullptr, TRUE);
        }
    }

    void Restore()
    {
        if (readFd < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        // Putting the saved streams back closes the pipe's last writer, so
        // the reader sees the end of its input and returns.
        if (savedOut >= 0)
            dup2(savedOut, STDOUT_FILENO);
        if (savedErr >= 0) {
            dup2(savedErr, STDERR_FILENO);
            close(savedErr);
        }
        const char stop = 1;
        while (write(stopWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        if (reader.joinable())
            reader.join();
        // The reader echoes into the saved stream until it has ended.
        if (savedOut >= 0)
            close(savedOut);
        savedOut = savedErr = -1;
        close(readFd);
        close(stopRead);
        close(stopWrite);
        readFd = stopRead = stopWrite = -1;
    }
};

BEGIN_MESSAGE_MAP(CConsoleWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CConsoleWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    dc.SetTextColor(RGB(192, 192, 192));
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const int lineHeight = std::max<int>(1, tm.tmHeight);
    std::string text;
    {
        std::lock_guard<std::mutex> g(m_owner->lock);
        text = m_owner->text;
    }
    // Walk back from the end, one line per row, until the window is full.
    int y = client.bottom - lineHeight;
    std::size_t end = text.size();
    if (end && text[end - 1] == '\n')
        --end;
    while (y > -lineHeight) {
        const std::size_t start = end ? text.rfind('\n', end - 1) : std::string::npos;
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        dc.TextOut(2, y, line.c_str(), int(line.size()));
        if (start == std::string::npos)
            break;
        end = start;
        y -= lineHeight;
    }
}

CConsole::CConsole() : m_impl(std::make_unique<Impl>()) {}

CConsole::~CConsole()
{
    DestroyConsole();
}

BOOL CConsole::Create(int show)
{
    if (m_impl->wnd)
        return TRUE;
    auto wnd = std::make_unique<CConsoleWnd>(m_impl.get());
    const DWORD style = WS_OVERLAPPEDWINDOW | (show ? WS_VISIBLE : 0);
    if (!wnd->CreateEx(0, nullptr, "Console", style, CRect(80, 80, 720, 480), nullptr, 0))
        return FALSE;
    m_impl->hWnd = wnd->GetSafeHwnd();
    m_impl->wnd = std::move(wnd);
    if (!m_impl->quitHook)
        if (QCoreApplication* app = QCoreApplication::instance()) {
            m_impl->quitHook = std::make_unique<QObject>();
            QObject::connect(app, &QCoreApplication::aboutToQuit, m_impl->quitHook.get(), [this] { DestroyConsole(); });
        }
    return TRUE;
}

// Both streams, whatever the argument: the system's diagnostics go to
// standard error, and a shown console is where a user looks for them.
BOOL CConsole::RedirectToConsole(int)
{
    Impl& d = *m_impl;
    if (!d.wnd)
        return FALSE;
    if (d.readFd >= 0)
        return TRUE;
    int fds[2], stop[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return FALSE;
    if (pipe2(stop, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return FALSE;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    d.savedOut = dup(STDOUT_FILENO);
    d.savedErr = dup(STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    // Lines show as they are written, not when a buffer fills.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    d.readFd = fds[0];
    d.stopRead = stop[0];
    d.stopWrite = stop[1];
    d.reader = std::thread(&Impl::ReadLoop, &d, d.readFd, d.stopRead, d.savedOut, d.hWnd);
    return TRUE;
}

void CConsole::DestroyConsole()
{
    m_impl->Restore();
    if (m_impl->wnd) {
        m_impl->wnd->DestroyWindow();
        m_impl->wnd.reset();
    }
    m_impl->hWnd = nullptr;
}

BOOL CConsole::IsCreated() const
{
    return m_impl->wnd != nullptr;
}

CString CConsole::GetText() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return CString(m_impl->text.c_str(), int(m_impl->text.size()));
}
