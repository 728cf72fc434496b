// The USER functions: messages, window state, timers, capture and focus.
#include "qnmfcgui/winapi.h"

#include "guibridge.h"
#include "msgqueue.h"
#include "wndtable.h"

#include <QApplication>
#include "qnmfcgui/winthread.h"
#include "qnmfcgui/wnd.h"

#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using qn::gui::WndTable;

namespace {

HWND g_capture = nullptr; // GUI thread only
// The last of the layer's windows that held Qt's focus before a menu took
// it (GUI thread only).
HWND g_focusBeforeMenu = nullptr;

// The layer's window whose widget holds Qt's focus, if any.
HWND FocusedWindow()
{
    for (const auto& w : WndTable::All())
        if (w->widget && w->widget->hasFocus())
            return w->hwnd;
    return nullptr;
}

// A menu bar in keyboard mode, a popup opened from it with the mouse or the
// keyboard, or any other open popup holds Qt's focus.
bool MenuHoldsFocus()
{
    if (QApplication::activePopupWidget())
        return true;
    QWidget* f = QApplication::focusWidget();
    return qobject_cast<QMenuBar*>(f) || qobject_cast<QMenu*>(f);
}

RECT Union(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool GuiOnly(const char* what)
{
    if (qn::gui::IsGuiThread())
        return true;
    std::fprintf(stderr, "qnmfcgui: %s called outside the GUI thread; ignored\n", what);
    return false;
}

} // namespace

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd) {
        return PostThreadMessage(qn::gui::ThisThreadId(), Msg, wParam, lParam);
    }
    auto s = WndTable::Find(hWnd);
    auto q = s && s->owner ? qn::gui::ThreadQueue::Find(s->owner) : qn::gui::GuiQueue();
    if (!s || !q) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    qn::gui::Item it;
    it.msg = {hWnd, Msg, wParam, lParam, 0, {}};
    q->Post(std::move(it));
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto s = WndTable::Find(hWnd);
    if (!s)
        return 0;
    if (qn::gui::OwnedByCaller(*s))
        return QnDispatchToWindow(hWnd, Msg, wParam, lParam);
    // The GUI thread never waits for a worker (the worker may be waiting for
    // it): a message it sends to a worker-owned window is posted.
    if (s->owner && qn::gui::IsGuiThread())
        return PostMessage(hWnd, Msg, wParam, lParam), 0;
    auto q = s->owner ? qn::gui::ThreadQueue::Find(s->owner) : qn::gui::GuiQueue();
    if (!q)
        return 0;
    qn::gui::Item it;
    it.msg = {hWnd, Msg, wParam, lParam, 0, {}};
    it.reply = std::make_shared<qn::gui::Reply>();
    auto reply = it.reply;
    q->Post(std::move(it));
    return reply->Wait();
}

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto q = idThread == qn::gui::ThisThreadId() ? qn::gui::ThreadQueue::Current()
                                                 : qn::gui::ThreadQueue::Find(idThread);
    if (!q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    qn::gui::Item it;
    it.msg = {nullptr, Msg, wParam, lParam, 0, {}};
    q->Post(std::move(it));
    return TRUE;
}

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    auto q = qn::gui::ThreadQueue::Current();
    for (;;) {
        qn::gui::Item it;
        q->Take(it, hWnd, wMsgFilterMin, wMsgFilterMax, true, true);
        if (it.call) {
            it.call();
            if (it.reply)
                it.reply->Finish(0);
            continue;
        }
        if (it.reply) {
            it.reply->Finish(QnDispatchToWindow(it.msg.hwnd, it.msg.message, it.msg.wParam, it.msg.lParam));
            continue;
        }
        if (it.msg.message == WM_PAINT && it.msg.hwnd) {
            // A posted paint stands for the window's invalid area: gone when
            // the window was validated or destroyed meanwhile.
            auto s = WndTable::Find(it.msg.hwnd);
            if (!s)
                continue;
            s->paintPosted.store(false, std::memory_order_release);
            std::lock_guard g(WndTable::Lock());
            if (!s->hasInvalid)
                continue;
        }
        *lpMsg = it.msg;
        return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    }
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (qn::gui::IsGuiThread()) {
        qn::gui::ProcessPendingEvents();
        return FALSE;
    }
    auto q = qn::gui::ThreadQueue::Current();
    qn::gui::Item it;
    if (!q->Take(it, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false))
        return FALSE;
    *lpMsg = it.msg;
    return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    auto s = WndTable::Find(lpMsg->hwnd);
    if (!s || !qn::gui::OwnedByCaller(*s))
        return 0;
    if (lpMsg->message != WM_PAINT || !s->owner)
        return QnDispatchToWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    std::uint64_t serial;
    {
        std::lock_guard g(WndTable::Lock());
        serial = s->invalidSerial;
    }
    const LRESULT r = QnDispatchToWindow(lpMsg->hwnd, WM_PAINT, lpMsg->wParam, lpMsg->lParam);
    // As on the GUI thread: a handler that validated nothing is not asked
    // again for the same invalidation.
    std::lock_guard g(WndTable::Lock());
    if (s->invalidSerial == serial) {
        s->hasInvalid = false;
        s->erase = false;
    }
    return r;
}

void PostQuitMessage(int nExitCode)
{
    PostThreadMessage(qn::gui::ThisThreadId(), WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

BOOL IsWindow(HWND hWnd) { return WndTable::Find(hWnd) ? 1 : 0; }

HWND FindWindow(LPCTSTR, LPCTSTR lpWindowName)
{
    std::lock_guard g(WndTable::Lock());
    for (const auto& w : WndTable::All())
        // Top-level windows, owned ones (modeless dialogs) included.
        if (!(w->style & WS_CHILD) && !w->destroying && lpWindowName && w->title == lpWindowName)
            return w->hwnd;
    return nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    auto s = WndTable::Find(hWnd);
    if (!s)
        return FALSE;
    if (!qn::gui::OwnedByCaller(*s)) {
        std::fprintf(stderr, "qnmfcgui: DestroyWindow called outside the window's thread; ignored\n");
        return FALSE;
    }
    CWnd* w = CWnd::FromHandle(hWnd);
    return w ? w->DestroyWindow() : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    auto s = WndTable::Find(hWnd);
    CWnd* w = s && qn::gui::OwnedByCaller(*s) ? CWnd::FromHandle(hWnd) : nullptr;
    return w ? w->ShowWindow(nCmdShow) : FALSE;
}

BOOL UpdateWindow(HWND hWnd)
{
    auto s = WndTable::Find(hWnd);
    if (!s)
        return FALSE;
    if (s->owner && qn::gui::OwnedByCaller(*s)) {
        MSG m{hWnd, WM_PAINT, 0, 0, 0, {}};
        bool invalid;
        {
            std::lock_guard g(WndTable::Lock());
            invalid = s->hasInvalid;
        }
        if (invalid)
            DispatchMessage(&m);
        return TRUE;
    }
    if (!GuiOnly("UpdateWindow"))
        return FALSE;
    bool invalid;
    {
        std::lock_guard g(WndTable::Lock());
        invalid = s->hasInvalid;
    }
    if (invalid)
        QnDispatchToWindow(hWnd, WM_PAINT, 0, 0);
    if (s->widget)
        s->widget->update();
    return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    auto s = WndTable::Find(hWnd);
    if (!s)
        return FALSE;
    {
        std::lock_guard g(WndTable::Lock());
        const RECT client{0, 0, s->screen.right - s->screen.left, s->screen.bottom - s->screen.top};
        RECT r = lpRect ? *lpRect : client;
        r = {std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
             std::min(r.bottom, client.bottom)};
        if (r.right <= r.left || r.bottom <= r.top)
            return TRUE;
        s->invalid = s->hasInvalid ? Union(s->invalid, r) : r;
        s->hasInvalid = true;
        s->erase = s->erase || bErase;
        ++s->invalidSerial;
    }
    if (s->owner)
        qn::gui::ForwardToOwner(s, WM_PAINT, 0, 0);
    qn::gui::RequestUpdate(hWnd);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    auto s = WndTable::Find(hWnd);
    if (!s)
        return FALSE;
    std::lock_guard g(WndTable::Lock());
    // The invalid area is kept as one rectangle: validating part of it
    // leaves it whole unless the part covers it.
    if (!lpRect || (lpRect->left <= s->invalid.left && lpRect->top <= s->invalid.top &&
                    lpRect->right >= s->invalid.right && lpRect->bottom >= s->invalid.bottom)) {
        s->hasInvalid = false;
        s->erase = false;
    }
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    auto s = WndTable::Find(hWnd);
    if (!s || !lpRect)
        return FALSE;
    std::lock_guard g(WndTable::Lock());
    *lpRect = {0, 0, s->screen.right - s->screen.left, s->screen.bottom - s->screen.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    auto s = WndTable::Find(hWnd);
    if (!s || !lpRect)
        return FALSE;
    std::lock_guard g(WndTable::Lock());
    // Starts at the frame's top-left and keeps the client area's size, so a
    // rectangle read here and given back to MoveWindow leaves the window
    // where it is.
    *lpRect = {s->screen.left - s->frameInset.x, s->screen.top - s->frameInset.y, s->screen.right - s->frameInset.x,
               s->screen.bottom - s->frameInset.y};
    return TRUE;
}

HWND GetParent(HWND hWnd)
{
    auto s = WndTable::Find(hWnd);
    if (!s)
        return nullptr;
    std::lock_guard g(WndTable::Lock());
    return s->parent;
}

BOOL SetWindowText(HWND hWnd, LPCTSTR lpString)
{
    if (!WndTable::Find(hWnd))
        return FALSE;
    SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : ""));
    return TRUE;
}

int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount)
{
    auto s = WndTable::Find(hWnd);
    if (!s || !lpString || nMaxCount <= 0)
        return 0;
    std::lock_guard g(WndTable::Lock());
    const int n = std::min<int>(static_cast<int>(s->title.size()), nMaxCount - 1);
    std::memcpy(lpString, s->title.data(), static_cast<std::size_t>(n));
    lpString[n] = '\0';
    return n;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    if (!WndTable::Find(hWnd))
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = static_cast<DWORD>(::getpid());
    auto s = WndTable::Find(hWnd);
    return s && s->owner ? s->owner : qn::gui::GuiThreadId();
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (!WndTable::Find(hWnd))
        return 0;
    qn::gui::RunOnGuiAsync([=] {
        auto s = WndTable::Find(hWnd);
        if (!s || !s->widget || s->destroying)
            return;
        auto old = s->timers.find(nIDEvent);
        if (old != s->timers.end())
            s->widget->killTimer(old->second);
        s->timers[nIDEvent] = s->widget->startTimer(static_cast<int>(std::max<UINT>(uElapse, 1)));
        s->timerProcs[nIDEvent] = lpTimerFunc;
    });
    return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (!WndTable::Find(hWnd))
        return FALSE;
    qn::gui::RunOnGuiAsync([=] {
        auto s = WndTable::Find(hWnd);
        if (!s || !s->widget)
            return;
        auto it = s->timers.find(uIDEvent);
        if (it == s->timers.end())
            return;
        s->widget->killTimer(it->second);
        s->timers.erase(it);
        s->timerProcs.erase(uIDEvent);
    });
    return TRUE;
}

HWND SetCapture(HWND hWnd)
{
    if (!GuiOnly("SetCapture") || !WndTable::Find(hWnd))
        return nullptr;
    HWND old = g_capture;
    g_capture = hWnd;
    if (old && old != hWnd)
        QnDispatchToWindow(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return WndTable::Find(old) ? old : nullptr;
}

BOOL ReleaseCapture()
{
    if (!qn::gui::IsGuiThread())
        return FALSE;
    HWND old = g_capture;
    g_capture = nullptr;
    if (old && WndTable::Find(old))
        QnDispatchToWindow(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    if (!qn::gui::IsGuiThread())
        return nullptr;
    if (g_capture && !WndTable::Find(g_capture))
        g_capture = nullptr;
    return g_capture;
}

HWND SetFocus(HWND hWnd)
{
    if (!qn::gui::IsGuiThread()) {
        // A window procedure on a worker thread moves the focus through the
        // GUI thread, which never waits for a worker.
        HWND old = nullptr;
        qn::gui::RunOnGuiSync([&] { old = SetFocus(hWnd); });
        return old;
    }
    HWND old = GetFocus();
    if (auto s = WndTable::Find(hWnd); s && s->widget)
        s->widget->setFocus(Qt::OtherFocusReason);
    return old;
}

HWND GetFocus()
{
    if (!qn::gui::IsGuiThread()) {
        HWND h = nullptr;
        qn::gui::RunOnGuiSync([&] { h = GetFocus(); });
        return h;
    }
    if (HWND h = FocusedWindow())
        return h;
    // While a menu holds Qt's focus (a click on the bar takes it, and Escape
    // out of a popup leaves the bar in keyboard mode) the window that had
    // the focus keeps it, as on the original, where a menu never takes the
    // focus: command updates of the popups and of the bars see the same
    // window however the menu was opened or left.
    if (MenuHoldsFocus() && WndTable::Find(g_focusBeforeMenu))
        return g_focusBeforeMenu;
    return nullptr;
}

void qn::gui::TrackFocus()
{
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (HWND h = FocusedWindow())
            g_focusBeforeMenu = h;
        else if (now && !MenuHoldsFocus())
            g_focusBeforeMenu = nullptr;
    });
}
