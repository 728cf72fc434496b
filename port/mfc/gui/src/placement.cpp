// Window placement: a top-level window's state and normal rectangle, read
// and given back, kept on a screen; and the frame's placement in the
// application's profile.
#include "guibridge.h"
#include "hostwidget.h"
#include "wndtable.h"
#include "qnmfcgui/frame.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/winthread.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>

using qn::gui::WndTable;

namespace {

QWidget* TopLevelOf(HWND h)
{
    if (!qn::gui::IsGuiThread())
        return nullptr;
    auto s = WndTable::Find(h);
    return s && s->widget && s->widget->isWindow() ? s->widget : nullptr;
}

// What the window manager adds around the client area (menu bar rows not
// counted): left, top, right, bottom. Known once the window was shown with
// a frame; zero before.
QMargins FrameMargins(const QWidget* w)
{
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The free area of the screen the rectangle lies on most, else of the
// screen nearest to it, else the primary screen's.
QRect AreaFor(const QRect& r)
{
    const QScreen* best = nullptr;
    std::int64_t bestArea = 0;
    std::int64_t bestDistance = INT64_MAX;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        const QRect common = a.intersected(r);
        const std::int64_t area = common.isEmpty() ? 0 : std::int64_t(common.width()) * common.height();
        const std::int64_t dx = std::max<std::int64_t>({0, std::int64_t(a.left()) - r.right(), std::int64_t(r.left()) - a.right()});
        const std::int64_t dy = std::max<std::int64_t>({0, std::int64_t(a.top()) - r.bottom(), std::int64_t(r.top()) - a.bottom()});
        const std::int64_t distance = dx * dx + dy * dy;
        if (area > bestArea || (bestArea == 0 && area == 0 && distance < bestDistance)) {
            best = screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (best)
        return best->availableGeometry();
    const SIZE size = qn::gui::ScreenSize();
    return {0, 0, static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

} // namespace

BOOL IsZoomed(HWND hWnd)
{
    QWidget* w = TopLevelOf(hWnd);
    return w && w->isMaximized() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd)
{
    QWidget* w = TopLevelOf(hWnd);
    return w && w->isMinimized() ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl)
{
    QWidget* w = TopLevelOf(hWnd);
    if (!w || !lpwndpl || lpwndpl->length != sizeof(WINDOWPLACEMENT))
        return FALSE;
    const Qt::WindowStates state = w->windowState();
    lpwndpl->flags = 0;
    lpwndpl->showCmd = SW_SHOWNORMAL;
    if (state & Qt::WindowMinimized) {
        lpwndpl->showCmd = SW_SHOWMINIMIZED;
        if (state & Qt::WindowMaximized)
            lpwndpl->flags = WPF_RESTORETOMAXIMIZED;
    } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        lpwndpl->showCmd = SW_SHOWMAXIMIZED;
    }
    lpwndpl->ptMinPosition = {-1, -1};
    lpwndpl->ptMaxPosition = {-1, -1};
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        ::GetWindowRect(hWnd, &lpwndpl->rcNormalPosition);
        return TRUE;
    }
    // Qt keeps the widget's own rectangle of the normal state; the frame
    // around it is the one the window had in that state.
    const QRect normal = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
    POINT inset{0, 0};
    if (auto s = WndTable::Find(hWnd)) {
        std::lock_guard lock(WndTable::Lock());
        inset = s->normalFrameInset;
    }
    const int top = normal.top() - inset.y;
    const int left = normal.left() - inset.x;
    lpwndpl->rcNormalPosition = {left, top, left + normal.width(), top + normal.height() - qn::gui::ClientTop(w)};
    return TRUE;
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl)
{
    QWidget* w = TopLevelOf(hWnd);
    CWnd* wnd = CWnd::FromHandle(hWnd);
    if (!w || !wnd || !lpwndpl || lpwndpl->length != sizeof(WINDOWPLACEMENT))
        return FALSE;
    const RECT& r = lpwndpl->rcNormalPosition;
    const std::int64_t width = std::int64_t(r.right) - r.left;
    const std::int64_t height = std::int64_t(r.bottom) - r.top;
    if (width <= 0 || height <= 0)
        return FALSE;

    // The whole frame, title bar included, on the free area of a screen.
    const QMargins frame = FrameMargins(w);
    const int menu = qn::gui::ClientTop(w);
    const std::int64_t extraW = frame.left() + frame.right();
    const std::int64_t extraH = frame.top() + frame.bottom() + menu;
    const auto clampInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    const QRect wanted(clampInt(r.left), clampInt(r.top), clampInt(std::min<std::int64_t>(width + extraW, INT32_MAX / 2)),
                       clampInt(std::min<std::int64_t>(height + extraH, INT32_MAX / 2)));
    const QRect area = AreaFor(wanted);
    const int cx = static_cast<int>(std::clamp<std::int64_t>(width, 1, std::max<std::int64_t>(1, area.width() - extraW)));
    const int cy = static_cast<int>(std::clamp<std::int64_t>(height, 1, std::max<std::int64_t>(1, area.height() - extraH)));
    const int outerW = cx + static_cast<int>(extraW);
    const int outerH = cy + static_cast<int>(extraH);
    const int x = static_cast<int>(std::clamp<std::int64_t>(r.left, area.left(), std::max(area.left(), area.left() + area.width() - outerW)));
    const int y = static_cast<int>(std::clamp<std::int64_t>(r.top, area.top(), std::max(area.top(), area.top() + area.height() - outerH)));

    // The normal rectangle is given in the normal state, which a maximised
    // window then goes back to.
    const bool wasVisible = w->isVisible();
    if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    wnd->MoveWindow(x, y, cx, cy, TRUE);
    switch (lpwndpl->showCmd) {
    case SW_HIDE:
        if (wasVisible)
            wnd->ShowWindow(SW_HIDE);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: wnd->ShowWindow(SW_MINIMIZE); break;
    case SW_SHOWMAXIMIZED: wnd->ShowWindow(SW_SHOWMAXIMIZED); break;
    default: wnd->ShowWindow(SW_SHOWNORMAL); break;
    }
    return TRUE;
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const { return ::GetWindowPlacement(m_hWnd, lpwndpl); }
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl) { return ::SetWindowPlacement(m_hWnd, lpwndpl); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

namespace {
constexpr char kPlacementEntry[] = "WindowPlacement";
}

void CFrameWnd::SaveWindowPlacement(LPCTSTR lpszProfileName) const
{
    CWinApp* app = AfxGetApp();
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!app || !lpszProfileName || !::GetWindowPlacement(m_hWnd, &wp))
        return;
    // A frame closed while minimised comes back as it was before.
    int show = static_cast<int>(wp.showCmd);
    if (show == SW_SHOWMINIMIZED)
        show = (wp.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    const RECT& r = wp.rcNormalPosition;
    char text[96];
    std::snprintf(text, sizeof text, "%d %ld %ld %ld %ld", show, static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right), static_cast<long>(r.bottom));
    app->WriteProfileString(lpszProfileName, kPlacementEntry, text);
}

BOOL CFrameWnd::LoadWindowPlacement(LPCTSTR lpszProfileName)
{
    CWinApp* app = AfxGetApp();
    if (!app || !lpszProfileName || !GetSafeHwnd())
        return FALSE;
    const CString text = app->GetProfileString(lpszProfileName, kPlacementEntry, "");
    int show = 0;
    long l = 0, t = 0, r = 0, b = 0;
    char rest = 0;
    if (std::sscanf(text, "%d %ld %ld %ld %ld %c", &show, &l, &t, &r, &b, &rest) != 5)
        return FALSE;
    if (show != SW_SHOWNORMAL && show != SW_SHOWMAXIMIZED)
        show = SW_SHOWNORMAL;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.rcNormalPosition = {static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b)};
    const bool hidden = !IsWindowVisible();
    wp.showCmd = hidden ? SW_HIDE : static_cast<UINT>(show);
    if (!::SetWindowPlacement(m_hWnd, &wp))
        return FALSE;
    // A frame made while the application has no main window yet (inside
    // its own creation) is the one that becomes it.
    if (hidden && (app->m_pMainWnd == this || !app->m_pMainWnd) && show == SW_SHOWMAXIMIZED)
        app->m_nCmdShow = SW_SHOWMAXIMIZED;
    return TRUE;
}
