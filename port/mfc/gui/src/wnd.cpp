/*
 * Runs windows as CWnd objects over a shared record per HWND in WndTable and a Qt host widget.
 * CreateEx fills a CREATESTRUCT, registers a record with a raster surface, builds the widget on
 * the GUI thread (synchronously even from an owning worker), then sends WM_CREATE, WM_SIZE and
 * WM_MOVE. Every message enters through QnDispatchToWindow, which keeps a per-thread stack of the
 * messages being handled for Default and turns MFC exceptions into results. From there it goes
 * through WindowProc to OnWndMsg (commands, notifications, message map) and falls back to
 * DefWindowProc. DestroyWindow marks the record as destroying, sends WM_DESTROY, destroys
 * children, sends WM_NCDESTROY and removes the record. Title, style, ID, geometry and enabled
 * state live in the record under WndTable::Lock, and widgets change only on the GUI thread.
 */
#include "qnmfcgui/wnd.h"

#include "controls/ctlimpl.h"
#include "gdiobject.h"
#include "guibridge.h"
#include "hostwidget.h"
#include "raster.h"
#include "wndmenu.h"
#include "wndtable.h"
#include "qnmfcgui/accel.h"
#include "qnmfcgui/menu.h"
#include "qnmfcgui/msgbox.h"
#include "qnmfcgui/shownwindows.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/windowrecords.h"
#include "qnmfcgui/winthread.h"

#include <QApplication>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using qn::gui::WndShared;
using qn::gui::WndTable;

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// The messages being handled on the GUI thread, innermost last, for Default().
thread_local std::vector<MSG> t_current;

// A window made on a worker thread belongs to it: that thread creates,
// shows and destroys it and dispatches its messages; its widget is still
// made and changed on the GUI thread, which the owner waits for.
bool OnOwnerWorker(HWND h)
{
    // True only on the worker that owns the window. The GUI thread, and windows without an owner,
    // give false.
    auto s = WndTable::Find(h);
    return s && s->owner && qn::gui::OwnedByCaller(*s) && !qn::gui::IsGuiThread();
}

// Methods that touch widgets directly log a message and refuse when called from any other thread.
bool RequireGui(const char* what)
{
    if (qn::gui::IsGuiThread())
        return true;
    std::fprintf(stderr, "qnmfcgui: CWnd::%s needs the GUI thread\n", what);
    return false;
}

QWidget* WidgetOf(HWND h)
{
    auto s = WndTable::Find(h);
    return s ? s->widget : nullptr;
}

} // namespace

// The number of dispatches nested on this thread, 0 outside any handler.
std::size_t qn::gui::DispatchDepth() { return t_current.size(); }

LRESULT QnDispatchToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto s = WndTable::Find(hWnd);
    // An unknown handle, or a record with no CWnd, gets 0 and no dispatch.
    if (!s || !s->wnd)
        return 0;
    if (!qn::gui::OwnedByCaller(*s)) {
        // What the GUI thread sees happen to a worker's window (paint, focus,
        // size, input) reaches the window through its owner's queue.
        if (qn::gui::IsGuiThread())
            qn::gui::ForwardToOwner(s, message, wParam, lParam);
        return 0;
    }
    // The message is pushed before WindowProc, so Default called from any nested handler sees it.
    // It is popped on every exit, including the rethrow below.
    const MSG msg{hWnd, message, wParam, lParam, 0, {}};
    t_current.push_back(msg);
    LRESULT r = 0;
    try {
        r = s->wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        // A handler's MFC exception never travels into Qt's event loop.
        CWinThread* t = AfxGetThread();
        // The thread object decides the result, if there is one. For example WM_CREATE becomes -1,
        // which CreateEx treats as a failed creation. The exception is deleted after it is
        // handled.
        r = t ? t->ProcessWndProcException(e, &msg) : qn::gui::DefaultWndProcException(e, &msg);
        e->Delete();
    } catch (...) {
        t_current.pop_back();
        throw;
    }
    t_current.pop_back();
    return r;
}

CWnd::CWnd() = default;

// The window is destroyed only from its owning thread, so its record and widget do not outlive the
// object. Another thread's destructor leaves them in place.
CWnd::~CWnd()
{
    auto s = m_hWnd ? WndTable::Find(m_hWnd) : nullptr;
    if (s && qn::gui::OwnedByCaller(*s))
        CWnd::DestroyWindow();
}

// Gives nullptr for handles not in the table. No temporary wrapper objects are made.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    auto s = WndTable::Find(hWnd);
    return s ? s->wnd : nullptr;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // WS_CHILD is always added, so Create needs a parent that is a known window.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // The rectangle becomes a position and size, and nID travels in the HMENU slot as a child's
    // ID.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // A CWnd that already has a window cannot create another.
    if (m_hWnd)
        return FALSE;
    const bool worker = !qn::gui::IsGuiThread();
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.lpCreateParams = lpParam;
    // PreCreateWindow may rewrite cs, so everything below reads cs, not the parameters.
    if (!PreCreateWindow(cs))
        return FALSE;
    const bool child = (cs.style & WS_CHILD) != 0;
    auto parent = WndTable::Find(cs.hwndParent);
    // A child whose parent handle is not in the table fails.
    if (child && !parent)
        return FALSE;
    // A default x places the window at (100,100), and y is then ignored.
    if (cs.x == CW_USEDEFAULT) {
        cs.x = 100;
        cs.y = 100;
    }
    // The CW_USEDEFAULT check comes first because that value is itself negative. A default width
    // becomes 640, and any other value below one becomes 0, so cx = -5 gives 0. The height works
    // the same way with 480.
    if (cs.cx == CW_USEDEFAULT || cs.cx <= 0)
        cs.cx = cs.cx == CW_USEDEFAULT ? 640 : 0;
    if (cs.cy == CW_USEDEFAULT || cs.cy <= 0)
        cs.cy = cs.cy == CW_USEDEFAULT ? 480 : 0;
    if (!qn::gdi::SurfaceFits(cs.cx, cs.cy)) {
        std::fprintf(stderr, "qnmfcgui: CWnd::CreateEx: %d x %d pixels is more than a window holds\n", cs.cx, cs.cy);
        return FALSE;
    }

    auto s = std::make_shared<WndShared>();
    s->wnd = this;
    if (worker) {
        // A worker's window has no GUI-thread children and is no child of a
        // GUI-thread window: its messages could not reach one thread.
        if (parent && !parent->owner) {
            std::fprintf(stderr, "qnmfcgui: CWnd::CreateEx on a worker needs a parent of the same thread\n");
            return FALSE;
        }
        // Called only for its side effect, so the worker's queue exists before the record names
        // this thread as owner.
        qn::gui::ThreadQueue::Current();
        s->owner = qn::gui::ThisThreadId();
    }
    s->title = cs.lpszName ? cs.lpszName : "";
    s->parent = parent ? parent->hwnd : nullptr;
    // WS_VISIBLE is kept out of the stored style. GetStyle adds it back from the visible flag, and
    // the ShowWindow at the end applies it.
    s->style = static_cast<DWORD>(cs.style) & ~static_cast<DWORD>(WS_VISIBLE);
    s->exStyle = cs.dwExStyle;
    // Only a child's HMENU is an ID. A top-level window's ID is 0.
    s->id = child ? static_cast<int>(reinterpret_cast<UINT_PTR>(cs.hMenu)) : 0;
    s->surface = std::make_shared<qn::gdi::Surface>(cs.cx, cs.cy, false, 0xffffffffu);
    const HWND h = WndTable::Add(s);
    // Drawing into the surface asks for a widget update. The hook captures the handle, not the
    // record.
    s->surface->SetChangedHook([h] { qn::gui::RequestUpdate(h); });
    m_hWnd = h;

    // A pop-up without a caption (a splash, a drop-down) is a frameless
    // window kept above its owner.
    const bool bare = !child && (cs.style & WS_POPUP) && (cs.style & WS_CAPTION) != WS_CAPTION;
    auto makeHost = [&] {
        // A pop-up with a caption and an owner (a modeless dialog) is a
        // window of its own that the window manager keeps above its owner's
        // top-level window (Qt makes it transient for it).
        QWidget* ownerTop = (!child && !bare && parent && parent->widget) ? parent->widget->window() : nullptr;
        // Children, and bare popups with a parent, go inside the parent's widget. A captioned
        // top-level window with a parent is owned by the parent's top-level widget. Everything
        // else has no Qt parent.
        QWidget* w = qn::gui::CreateHost(h, (child || (bare && parent)) ? parent->widget : ownerTop);
        if (bare) {
            w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        } else if (!child) {
            // Qt marks a dialog transient for its parent's window. The title
            // bar offers the buttons the style asks for and no more: a dialog
            // gets only its close button, so a narrow one keeps room for its
            // caption.
            Qt::WindowFlags f = (ownerTop ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (cs.style & WS_SYSMENU)
                f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (cs.style & WS_MINIMIZEBOX)
                f |= Qt::WindowMinimizeButtonHint;
            if (cs.style & WS_MAXIMIZEBOX)
                f |= Qt::WindowMaximizeButtonHint;
            w->setWindowFlags(f);
        }
        s->widget = w;
        qn::gui::PlaceHost(w, cs.x, cs.y, cs.cx, cs.cy);
        w->setWindowTitle(QString::fromLatin1(s->title.c_str()));
        w->setEnabled((cs.style & WS_DISABLED) == 0);
        if (cs.dwExStyle & WS_EX_ACCEPTFILES)
            w->setAcceptDrops(true);
        if (!child && !bare && (cs.style & WS_SYSMENU))
            qn::gui::InstallSystemMenuKey(h, w);
        // The screen rectangle is the widget's global origin plus the requested size, written
        // under the table lock.
        const QPoint g = w->mapToGlobal(QPoint(0, 0));
        std::lock_guard lock(WndTable::Lock());
        s->screen = {g.x(), g.y(), g.x() + cs.cx, g.y() + cs.cy};
        s->enabled = (cs.style & WS_DISABLED) == 0;
    };
    // Without a GUI a worker's window still has its surface and messages.
    if (!qn::gui::RunOnGuiSync(makeHost)) {
        // With no GUI, the requested coordinates stand in for the screen position.
        std::lock_guard lock(WndTable::Lock());
        s->screen = {cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
        s->enabled = (cs.style & WS_DISABLED) == 0;
    }

    // A handler returning -1 makes creation fail, and the window is destroyed first.
    if (QnDispatchToWindow(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // A WM_CREATE handler may have destroyed the window itself.
    if (!::IsWindow(h))
        return FALSE;
    // The requested size and position are reported once, size first, as a new window's handlers
    // expect.
    QnDispatchToWindow(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.cx, cs.cy));
    QnDispatchToWindow(h, WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
    if (cs.style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    // A handler run by the show may have destroyed the window.
    return ::IsWindow(h);
}

BOOL CWnd::DestroyWindow()
{
    const HWND h = m_hWnd;
    const bool worker = OnOwnerWorker(h);
    // Only the owning worker or the GUI thread may destroy a window. Any other thread is refused.
    if (!worker && !RequireGui("DestroyWindow"))
        return FALSE;
    auto s = WndTable::Find(h);
    // Only the first caller tears the window down. A second call, from a WM_DESTROY handler or the
    // child walk below, returns FALSE.
    if (!s || s->destroying.exchange(true))
        return FALSE;
    // Capture is released before WM_DESTROY, so the window hears WM_CAPTURECHANGED while it still
    // works normally.
    if (!worker && ::GetCapture() == h)
        ::ReleaseCapture();
    QnDispatchToWindow(h, WM_DESTROY, 0, 0);
    // The parent gets WM_DESTROY before its children are destroyed. Each parent link is read under
    // the lock because other threads may change it.
    for (const auto& c : WndTable::All()) {
        HWND parent;
        {
            std::lock_guard lock(WndTable::Lock());
            parent = c->parent;
        }
        if (parent == h && c->wnd)
            c->wnd->DestroyWindow();
    }
    // Runs on the GUI thread. It stops the window's Qt timers, detaches the widget from the
    // record, and schedules the widget's deletion.
    auto dropWidget = [s] {
        QWidget* w = s->widget;
        if (!w)
            return;
        for (const auto& [id, qtId] : s->timers)
            w->killTimer(qtId);
        s->timers.clear();
        s->widget = nullptr;
        w->hide();
        w->deleteLater();
    };
    // On a worker, the widget is gone before WM_NCDESTROY. The window's menus are not forgotten on
    // this path.
    if (worker) {
        qn::gui::RunOnGuiSync(dropWidget);
        QnDispatchToWindow(h, WM_NCDESTROY, 0, 0);
        WndTable::Remove(h);
        qn::gui::ForgetSubclass(h);
        qn::gui::ForgetIcons(h);
        qn::gui::ForgetControl(h);
        return TRUE;
    }
    // The widget pointer is taken before WM_NCDESTROY, and the record stays alive through the
    // local shared pointer, because the CWnd may be deleted during that message.
    QWidget* w = s->widget;
    if (w) {
        for (const auto& [id, qtId] : s->timers)
            w->killTimer(qtId);
        s->timers.clear();
    }
    // The object may delete itself in PostNcDestroy: nothing of it is
    // touched after this call.
    QnDispatchToWindow(h, WM_NCDESTROY, 0, 0);
    s->widget = nullptr;
    WndTable::Remove(h);
    qn::gui::ForgetSubclass(h);
    qn::gui::ForgetIcons(h);
    qn::gui::ForgetControl(h);
    qn::gui::ForgetMenus(h);
    if (w) {
        w->hide();
        w->deleteLater();
    }
    return TRUE;
}

// m_hWnd is cleared before PostNcDestroy. A PostNcDestroy that deletes the object therefore runs a
// destructor with no handle, which does not destroy the window again.
void CWnd::OnNcDestroy()
{
    Default();
    m_hWnd = nullptr;
    PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

// The message map gets the first chance, and DefWindowProc runs only when no entry handled the
// message.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (!OnWndMsg(message, wParam, lParam, &r))
        r = DefWindowProc(message, wParam, lParam);
    return r;
}

// A handled WM_COMMAND reports 1, and a WM_NOTIFY handler sets its own result. For other messages,
// the map entry returning FALSE counts as unhandled and leads to default processing.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        r = 1;
    } else if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &r))
            return FALSE;
    } else {
        const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0);
        if (!e)
            return FALSE;
        AFX_MSGARGS a{message, wParam, lParam, 0, nullptr, 0};
        if (!e->pfn(this, a))
            return FALSE;
        r = a.result;
    }
    if (pResult)
        *pResult = r;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A command with ID 0 is never routed.
    const UINT nID = LOWORD(wParam);
    // Without a control, the high word only tells a menu (0) from an
    // accelerator (1): both are plain commands.
    const int nCode = lParam ? HIWORD(wParam) : static_cast<int>(CN_COMMAND);
    if (nID == 0)
        return FALSE;
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    // The sending control sees its notification first through reflection. When it handles it, this
    // window's map is not consulted.
    if (CWnd* child = CWnd::FromHandle(hdr->hwndFrom); child && child != this &&
                                                        child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    // Entries are matched on the notification code and the sender's ID.
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY, hdr->code, static_cast<UINT>(hdr->idFrom));
    if (!e)
        return FALSE;
    AFX_MSGARGS a{WM_NOTIFY, 0, lParam, static_cast<UINT>(hdr->idFrom), hdr, 0};
    if (!e->pfn(this, a))
        return FALSE;
    if (pResult)
        *pResult = a.result;
    return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (message != WM_NOTIFY || !hdr)
        return FALSE;
    // Reflected entries are keyed by the shifted message and the code only, with ID 0.
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, hdr->code, 0);
    if (!e)
        return FALSE;
    AFX_MSGARGS a{WM_REFLECT_BASE + WM_NOTIFY, 0, lParam, 0, hdr, 0};
    if (!e->pfn(this, a))
        return FALSE;
    if (pResult)
        *pResult = a.result;
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Runs DefWindowProc for the innermost message this thread is handling. Called outside any
// dispatch, it returns 0.
LRESULT CWnd::Default()
{
    if (t_current.empty())
        return 0;
    const MSG m = t_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

namespace {

// The top-level window a child belongs to.
HWND RootOf(HWND h)
{
    // Follows GetParent until it returns null. A top-level window is its own root.
    HWND root = h;
    for (HWND p = ::GetParent(root); p; p = ::GetParent(root))
        root = p;
    return root;
}

// The one item of an open popup whose text starts with c and has no
// mnemonic of its own (the menus of the system's dialogs have none);
// several such items are selected one after the other, as mnemonics
// shared by several items are.
LRESULT FirstLetterItem(char c, CMenu* menu)
{
    // Matching ignores case and skips separators, owner-drawn, grayed and disabled items, and any
    // item with an ampersand. For example, with Open, Options and Save, the letter o gives
    // position 0 with MNC_SELECT, while s gives position 2 with MNC_EXECUTE. No match returns 0.
    if (!menu || !c)
        return 0;
    const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<UINT> matches;
    const UINT count = menu->GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
        if (state & (MF_SEPARATOR | MF_OWNERDRAW | MF_GRAYED | MF_DISABLED))
            continue;
        CString text;
        menu->GetMenuString(i, text, MF_BYPOSITION);
        const char* t = text;
        if (*t && !std::strchr(t, '&') && std::tolower(static_cast<unsigned char>(*t)) == key)
            matches.push_back(i);
    }
    if (matches.empty())
        return 0;
    return MAKELRESULT(matches.front(), matches.size() == 1 ? MNC_EXECUTE : MNC_SELECT);
}

// F10 on a frame: its bar opens its first popup, as a dialog's menu does
// (Alt with a letter is the bar's own shortcut).
bool OpenFrameMenuBar(QWidget* w)
{
    // Only a visible menu bar that is a direct child of the widget is used.
    auto* bar = w ? w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar || !bar->isVisible())
        return false;
    // Making the first enabled, visible submenu the active action opens that popup.
    for (QAction* a : bar->actions())
        if (a->menu() && a->isEnabled() && a->isVisible()) {
            bar->setActiveAction(a);
            return true;
        }
    return false;
}

// Acts only on the GUI thread and for top-level windows. Children get 0 and nothing happens.
LRESULT SysCommand(CWnd* self, UINT nID, LPARAM lParam)
{
    const HWND h = self->GetSafeHwnd();
    if (!qn::gui::IsGuiThread() || ::GetParent(h))
        return 0;
    QWidget* w = WidgetOf(h);
    // The low four bits of the command are ignored.
    switch (nID & 0xFFF0) {
    case SC_CLOSE: self->SendMessage(WM_CLOSE); break;
    case SC_MINIMIZE: self->ShowWindow(SW_MINIMIZE); break;
    case SC_MAXIMIZE: self->ShowWindow(SW_SHOWMAXIMIZED); break;
    case SC_RESTORE: self->ShowWindow(SW_RESTORE); break;
    // The window manager moves and sizes the window with the mouse.
    case SC_MOVE:
        if (w && w->windowHandle())
            w->windowHandle()->startSystemMove();
        break;
    case SC_SIZE:
        if (w && w->windowHandle())
            w->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        break;
    // A space opens the system menu at the client area's top-left, if the style has one. Any other
    // key first tries the window menu. A zero key, as sent for F10, then tries the frame's menu
    // bar. The beep comes only for a non-zero key that opened nothing, so F10 on a frame without a
    // bar stays silent.
    case SC_KEYMENU:
        if (lParam == ' ') {
            if (w && (self->GetStyle() & WS_SYSMENU)) {
                const QPoint at = w->mapToGlobal(QPoint(0, 0));
                qn::gui::TrackSystemMenu(h, at.x(), at.y());
            }
        } else if (!qn::gui::OpenWindowMenuByKey(h, static_cast<unsigned>(lParam & 0xFF)) &&
                   !(lParam == 0 && OpenFrameMenuBar(w)) && lParam) {
            ::MessageBeep(0);
        }
        break;
    default: break;
    }
    return 0;
}

} // namespace

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    // The empty BeginPaint/EndPaint pair validates the window, so an unhandled paint is not asked
    // for again.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        ::BeginPaint(m_hWnd, &ps);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The whole client area is filled with the window colour brush, and 1 reports the
        // background as erased. Without a known DC the result is 0.
        auto* dc = qn::gdi::DcFromHandle(reinterpret_cast<HDC>(wParam));
        if (!dc)
            return 0;
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        qn::gdi::FillRectBrush(*dc, rc, qn::gdi::FromHandle(GetSysColorBrush(COLOR_WINDOW)));
        return 1;
    }
    // The stored title changes under the lock, and the widget's caption follows, converted as
    // Latin-1.
    case WM_SETTEXT: {
        auto s = WndTable::Find(m_hWnd);
        if (!s)
            return FALSE;
        const char* text = reinterpret_cast<const char*>(lParam);
        {
            std::lock_guard lock(WndTable::Lock());
            s->title = text ? text : "";
        }
        if (s->widget)
            s->widget->setWindowTitle(QString::fromLatin1(text ? text : ""));
        return TRUE;
    }
    case WM_GETTEXT:
        return ::GetWindowText(m_hWnd, reinterpret_cast<LPTSTR>(lParam), static_cast<int>(wParam));
    case WM_DROPFILES:
        // Nobody took the files.
        ::DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_GETTEXTLENGTH:
        return GetWindowTextLength();
    // An unhandled right-button release becomes WM_CONTEXTMENU with screen coordinates, sent to
    // this same window.
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(&p);
        ::SendMessage(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
        // Unhandled, they travel to the parent.
        HWND parent = ::GetParent(m_hWnd);
        return parent ? ::SendMessage(parent, message, wParam, lParam) : 0;
    }
    // The parent is asked first, and a TRUE from it stops the search. Otherwise the arrow cursor
    // is set and FALSE returned.
    case WM_SETCURSOR: {
        HWND parent = ::GetParent(m_hWnd);
        if (parent && ::SendMessage(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    }
    case WM_SYSCHAR:
        // Alt with a character opens the top-level window's menu (Alt+Space
        // its system menu), from whichever child had the key.
        if (HWND root = RootOf(m_hWnd))
            ::SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    case WM_KEYDOWN:
        // F10 alone, with neither Shift nor Control held, asks the top-level window for its menu
        // with key 0.
        if (wParam == VK_F10 && !(::GetKeyState(VK_SHIFT) & 0x8000) && !(::GetKeyState(VK_CONTROL) & 0x8000))
            if (HWND root = RootOf(m_hWnd))
                ::SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCOMMAND:
        return SysCommand(this, static_cast<UINT>(wParam), lParam);
    case WM_MENUCHAR:
        // The character is in the low word and the open popup's handle is in lParam.
        return FirstLetterItem(static_cast<char>(LOWORD(wParam)), CMenu::FromHandle(reinterpret_cast<HMENU>(lParam)));
    default:
        return 0;
    }
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// Every window in the table is scanned, and those whose parent is this window are picked. With
// bDeep, each child's own subtree gets the message right after the child does.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    for (const auto& c : WndTable::All()) {
        HWND parent;
        {
            std::lock_guard lock(WndTable::Lock());
            parent = c->parent;
        }
        if (parent != m_hWnd)
            continue;
        const HWND ch = c->hwnd;
        ::SendMessage(ch, message, wParam, lParam);
        if (bDeep)
            if (CWnd* w = FromHandle(ch))
                w->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

namespace {

struct ShownLog {
    std::mutex lock;
    // Only one log records at a time. The first CQnShownWindowLog constructed takes ownership, and
    // later ones see no records.
    const CQnShownWindowLog* owner = nullptr; // guarded by lock
    std::vector<QnShownWindow> records;       // guarded by lock
};

ShownLog& TheShownLog()
{
    // Heap-allocated and never freed, so windows destroyed during static destruction can still
    // reach it.
    static ShownLog* log = new ShownLog; // outlives every window, never freed
    return *log;
}

// Records are kept only while some log owns the shared list.
void NoteShown(HWND hwnd, const CString& caption)
{
    ShownLog& log = TheShownLog();
    std::lock_guard lock(log.lock);
    if (log.owner != nullptr)
        log.records.push_back({hwnd, std::string((LPCTSTR)caption)});
}

} // namespace

// Taking ownership starts from an empty list.
CQnShownWindowLog::CQnShownWindowLog()
{
    ShownLog& log = TheShownLog();
    std::lock_guard lock(log.lock);
    if (log.owner == nullptr) {
        log.owner = this;
        log.records.clear();
    }
}

CQnShownWindowLog::~CQnShownWindowLog()
{
    ShownLog& log = TheShownLog();
    std::lock_guard lock(log.lock);
    if (log.owner == this) {
        log.owner = nullptr;
        log.records.clear();
    }
}

std::vector<QnShownWindow> CQnShownWindowLog::Records() const
{
    ShownLog& log = TheShownLog();
    std::lock_guard lock(log.lock);
    return log.owner == this ? log.records : std::vector<QnShownWindow>{};
}

// Looks for an exact, case-sensitive caption match over a copy of the records.
bool CQnShownWindowLog::Shown(const char* caption) const
{
    for (const QnShownWindow& r : Records())
        if (r.caption == caption)
            return true;
    return false;
}

void CQnShownWindowLog::Clear()
{
    ShownLog& log = TheShownLog();
    std::lock_guard lock(log.lock);
    if (log.owner == this)
        log.records.clear();
}

// An owning worker has the call carried out on the GUI thread and waits for it. The return value
// is whether the widget was visible before.
BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (OnOwnerWorker(m_hWnd)) {
        BOOL was = FALSE;
        qn::gui::RunOnGuiSync([&] { was = ShowWindow(nCmdShow); });
        return was;
    }
    if (!RequireGui("ShowWindow"))
        return FALSE;
    QWidget* w = WidgetOf(m_hWnd);
    if (!w)
        return FALSE;
    const BOOL was = w->isVisible();
    switch (nCmdShow) {
    case SW_HIDE: w->hide(); break;
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    // The normal state: a minimised or maximised window is restored.
    case SW_SHOWNORMAL:
    case SW_RESTORE: w->showNormal(); break;
    default: w->show(); break;
    }
    // Only top-level widgets going from hidden to visible are logged, with their caption.
    if (!was && w->isWindow() && w->isVisible()) {
        CString caption;
        GetWindowText(caption);
        NoteShown(m_hWnd, caption);
    }
    // A pop-up owned by this window and shown while its owner was still
    // hidden (a splash, the dialogs of nodes a document made before the
    // main window came up) stays above it when the owner comes up. A window
    // manager takes a window as transient for its owner only when the owner
    // is already managed as the window maps, so an owned dialog is mapped
    // again after its owner (requests reach the manager in order).
    if (w->isWindow() && nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE)
        for (QObject* o : w->children())
            if (auto* owned = qobject_cast<QWidget*>(o); owned && owned->isWindow() && owned->isVisible()) {
                // When the owner has just appeared, framed owned windows are unmapped and mapped
                // again. Frameless ones, or any owned window of an owner that was already visible,
                // are only raised.
                if (!was && !(owned->windowFlags() & Qt::FramelessWindowHint)) {
                    owned->hide();
                    owned->show();
                } else {
                    owned->raise();
                }
            }
    return was;
}

BOOL CWnd::IsWindowVisible() const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return FALSE;
    std::lock_guard lock(WndTable::Lock());
    return s->visible;
}

// Returns nonzero when the window was disabled before the call. The record and the widget are both
// updated.
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    auto s = WndTable::Find(m_hWnd);
    if (!s || !RequireGui("EnableWindow"))
        return FALSE;
    BOOL wasDisabled;
    {
        std::lock_guard lock(WndTable::Lock());
        wasDisabled = !s->enabled;
        s->enabled = bEnable != FALSE;
    }
    if (s->widget)
        s->widget->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return FALSE;
    std::lock_guard lock(WndTable::Lock());
    return s->enabled;
}

void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }

// Only RDW_INVALIDATE, RDW_ERASE and RDW_UPDATENOW have an effect, and the region is ignored. The
// immediate update happens only on the GUI thread.
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn*, UINT flags)
{
    if (flags & RDW_INVALIDATE)
        ::InvalidateRect(m_hWnd, lpRectUpdate, (flags & RDW_ERASE) != 0);
    if ((flags & RDW_UPDATENOW) && qn::gui::IsGuiThread())
        ::UpdateWindow(m_hWnd);
    return TRUE;
}

// With nothing invalid, the rectangle is set empty and the result is FALSE.
BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL)
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return FALSE;
    std::lock_guard lock(WndTable::Lock());
    if (lpRect)
        *lpRect = s->hasInvalid ? s->invalid : RECT{0, 0, 0, 0};
    return s->hasInvalid;
}

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }

// A control may adjust the requested height, and negative sizes are clamped to 0.
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    if (!RequireGui("MoveWindow"))
        return;
    if (QWidget* w = WidgetOf(m_hWnd)) {
        if (auto c = qn::gui::ControlOf(m_hWnd))
            nHeight = c->WindowHeight(nHeight);
        qn::gui::PlaceHost(w, x, y, std::max(nWidth, 0), std::max(nHeight, 0));
        // The size the widget has now, not the one asked: a WM_SIZE handler
        // run inside the move may have moved the window again.
        const int width = w->width();
        const int height = qn::gui::ClientSize(w).height();
        if (auto s = WndTable::Find(m_hWnd)) {
            // The surface follows the size the widget actually took.
            s->surface->Resize(width, height, 0xffffffffu);
            // A host widget refreshes the record's geometry itself. For any other widget, the
            // screen rectangle is computed here.
            if (auto* host = dynamic_cast<qn::gui::HostWidget*>(w)) {
                host->UpdateGeometry();
            } else {
                const QPoint g = w->mapToGlobal(QPoint(0, 0));
                std::lock_guard lock(WndTable::Lock());
                s->screen = {g.x(), g.y(), g.x() + width, g.y() + height};
            }
        }
        if (auto* host = dynamic_cast<qn::gui::HostWidget*>(w))
            host->NoteSize();
        // A repaint invalidates the whole client area.
        if (bRepaint)
            Invalidate();
    }
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

// The z-order argument is ignored.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    if ((nFlags & SWP_ASYNCWINDOWPOS) && !qn::gui::IsGuiThread()) {
        // A worker asks and goes on: the GUI thread may itself be waiting for
        // that worker, so the move is queued and applied there, and a window
        // destroyed meanwhile is simply skipped.
        const HWND self = m_hWnd;
        // IsWindow returns exactly 1 for a known handle.
        if (::IsWindow(self) != 1)
            return FALSE;
        // The handle is looked up again on the GUI thread, and the flag is cleared so the call
        // there runs the direct path.
        qn::gui::RunOnGuiAsync([self, x, y, cx, cy, nFlags] {
            if (CWnd* w = CWnd::FromHandle(self))
                w->SetWindowPos(nullptr, x, y, cx, cy, nFlags & ~SWP_ASYNCWINDOWPOS);
        });
        return TRUE;
    }
    (void)pWndInsertAfter;
    if (!RequireGui("SetWindowPos"))
        return FALSE;
    QWidget* w = WidgetOf(m_hWnd);
    if (!w)
        return FALSE;
    // SWP_NOMOVE substitutes the current position in the coordinates MoveWindow expects.
    if (nFlags & SWP_NOMOVE) {
        // The place as MoveWindow takes it: a child's in its parent's client
        // area, a top-level window's frame on the screen.
        x = w->isWindow() ? w->frameGeometry().x() : qn::gui::ClientPos(w).x();
        y = w->isWindow() ? w->frameGeometry().y() : qn::gui::ClientPos(w).y();
    }
    // The width and client height are the widget's current ones.
    if (nFlags & SWP_NOSIZE) {
        cx = w->width();
        cy = qn::gui::ClientSize(w).height();
    }
    MoveWindow(x, y, cx, cy, (nFlags & SWP_NOREDRAW) ? FALSE : TRUE);
    // The move happens first, then the show or hide.
    if (nFlags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOW);
    if (nFlags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

namespace {

// The client area's top-left on the screen; a top-level window's own
// rectangle starts at its frame instead.
POINT ClientOrigin(HWND h)
{
    // An unknown window yields (0,0), which makes the conversions below no-ops.
    POINT p{0, 0};
    if (auto s = WndTable::Find(h)) {
        std::lock_guard lock(WndTable::Lock());
        p = {s->screen.left, s->screen.top};
    }
    return p;
}

} // namespace

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    const POINT o = ClientOrigin(m_hWnd);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    const POINT o = ClientOrigin(m_hWnd);
    lpRect->left += o.x;
    lpRect->right += o.x;
    lpRect->top += o.y;
    lpRect->bottom += o.y;
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    const POINT o = ClientOrigin(m_hWnd);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    const POINT o = ClientOrigin(m_hWnd);
    lpRect->left -= o.x;
    lpRect->right -= o.x;
    lpRect->top -= o.y;
    lpRect->bottom -= o.y;
}

// Centres on the owner's window rectangle, or on the screen when there is no owner.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    if (!RequireGui("CenterWindow"))
        return;
    QWidget* w = WidgetOf(m_hWnd);
    if (!w)
        return;
    const SIZE screen = qn::gui::ScreenSize();
    RECT area{0, 0, screen.cx, screen.cy};
    CWnd* owner = pAlternateOwner ? pAlternateOwner : GetParent();
    if (owner)
        owner->GetWindowRect(&area);
    // A child is centred in screen coordinates, then mapped into its parent's coordinates.
    if (w->parentWidget() && !w->isWindow()) {
        const QPoint p = w->parentWidget()->mapFromGlobal(
            QPoint((area.left + area.right - w->width()) / 2, (area.top + area.bottom - w->height()) / 2));
        w->move(p);
    } else {
        // The frame is centred and kept on the screen, title bar included,
        // so a person can always see and drag the window.
        const QSize outer = w->frameGeometry().size();
        int x = (area.left + area.right - outer.width()) / 2;
        int y = (area.top + area.bottom - outer.height()) / 2;
        // For example, on a screen 1920 wide, a 600-wide frame centred over an owner spanning 1700
        // to 2100 gets x = 1600. That is clamped to 1920 - 600 = 1320.
        x = std::max(0, std::min(x, static_cast<int>(screen.cx) - outer.width()));
        y = std::max(0, std::min(y, static_cast<int>(screen.cy) - outer.height()));
        qn::gui::PlaceHost(w, x, y, w->width(), qn::gui::ClientSize(w).height());
    }
    // A hidden window gets its move event only when shown: the rectangles
    // read back (its own and its controls', as a dialog's OnInitDialog reads
    // them) follow the new place now.
    if (auto* host = dynamic_cast<qn::gui::HostWidget*>(w))
        host->UpdateGeometry();
}

void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

// An unknown window gives an empty string.
void CWnd::GetWindowText(CString& rString) const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s) {
        rString = "";
        return;
    }
    std::lock_guard lock(WndTable::Lock());
    rString = s->title.c_str();
}

int CWnd::GetWindowTextLength() const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return 0;
    std::lock_guard lock(WndTable::Lock());
    return static_cast<int>(s->title.size());
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// A top-level window is its own result. An invalid handle gives nullptr.
CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    if (!::IsWindow(h))
        return nullptr;
    while (HWND p = ::GetParent(h))
        h = p;
    return FromHandle(h);
}

// Only direct children are searched, and the first child with the ID in table order wins.
CWnd* CWnd::GetDlgItem(int nID) const
{
    for (const auto& c : WndTable::All()) {
        std::lock_guard lock(WndTable::Lock());
        if (c->parent == m_hWnd && c->id == nID)
            return c->wnd;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return 0;
    std::lock_guard lock(WndTable::Lock());
    return s->id;
}

int CWnd::SetDlgCtrlID(int nID)
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return 0;
    std::lock_guard lock(WndTable::Lock());
    const int old = s->id;
    s->id = nID;
    return old;
}

// WS_VISIBLE is added from the record's visible flag, since the stored style never holds it.
DWORD CWnd::GetStyle() const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return 0;
    std::lock_guard lock(WndTable::Lock());
    return s->style | (s->visible ? static_cast<DWORD>(WS_VISIBLE) : 0u);
}

DWORD CWnd::GetExStyle() const
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return 0;
    std::lock_guard lock(WndTable::Lock());
    return s->exStyle;
}

// When the style does not change, the result is FALSE and no message is sent. Otherwise
// WM_STYLECHANGED carries the old and new styles.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    auto s = WndTable::Find(m_hWnd);
    if (!s)
        return FALSE;
    STYLESTRUCT change;
    {
        std::lock_guard lock(WndTable::Lock());
        change.styleOld = s->style;
        s->style = (s->style & ~dwRemove) | dwAdd;
        change.styleNew = s->style;
    }
    if (change.styleOld == change.styleNew)
        return FALSE;
    // A frame that can be sized now (or no longer) tells the window manager.
    if ((change.styleOld ^ change.styleNew) & (WS_THICKFRAME | WS_CAPTION))
        if (QWidget* w = qn::gui::IsGuiThread() ? WidgetOf(m_hWnd) : nullptr; w && w->isWindow())
            qn::gui::SizeTopLevelHost(w, w->width(), w->height());
    // As a style set on the original: the window hears of it (a static
    // turned owner-drawn stops showing its text).
    ::SendMessage(m_hWnd, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), reinterpret_cast<LPARAM>(&change));
    return TRUE;
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }

// Both the stored extended style and the widget's drop acceptance change, on the GUI thread only.
void CWnd::DragAcceptFiles(BOOL bAccept)
{
    auto s = WndTable::Find(m_hWnd);
    if (!s || !RequireGui("DragAcceptFiles"))
        return;
    {
        std::lock_guard lock(WndTable::Lock());
        s->exStyle = bAccept ? (s->exStyle | WS_EX_ACCEPTFILES) : (s->exStyle & ~static_cast<DWORD>(WS_EX_ACCEPTFILES));
    }
    if (s->widget)
        s->widget->setAcceptDrops(bAccept != FALSE);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// Each call allocates a CDC. It must be returned through ReleaseDC, which detaches and deletes it.
CDC* CWnd::GetDC()
{
    HDC h = ::GetDC(m_hWnd);
    if (!h)
        return nullptr;
    auto* dc = new CDC;
    dc->Attach(h);
    return dc;
}

// The window DC is the same client DC GetDC gives.
CDC* CWnd::GetWindowDC() { return GetDC(); }

int CWnd::ReleaseDC(CDC* pDC)
{
    if (!pDC)
        return 0;
    const int r = ::ReleaseDC(m_hWnd, pDC->Detach());
    delete pDC;
    return r;
}

// The CDC comes from CDC::FromHandle and is not deleted by EndPaint here.
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint)
{
    HDC h = ::BeginPaint(m_hWnd, lpPaint);
    return h ? CDC::FromHandle(h) : nullptr;
}

void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

// A missing caption becomes the application name.
int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    if (!lpszCaption)
        lpszCaption = AfxGetAppName();
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

// The default handlers pass the current message to DefWindowProc through Default.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

// Returns whatever menu the window-menu table holds for this window.
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(qn::gui::WindowMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* pMenu)
{
    if (!RequireGui("SetMenu"))
        return FALSE;
    return qn::gui::SetWindowMenu(m_hWnd, pMenu ? pMenu->GetSafeHmenu() : nullptr, false);
}

// Called from any other thread, this does nothing.
void CWnd::DrawMenuBar()
{
    if (qn::gui::IsGuiThread())
        qn::gui::DrawWindowMenuBar(m_hWnd);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    if (!RequireGui("GetSystemMenu"))
        return nullptr;
    return CMenu::FromHandle(qn::gui::WindowSystemMenu(m_hWnd, bRevert != FALSE));
}


// Adds up the per-window records in the table and the side tables that DestroyWindow clears for
// each window.
std::size_t QnWindowRecordCount()
{
    return qn::gui::WndTable::Count() + qn::gui::SubclassRecords() + qn::gui::IconRecords() +
           qn::gui::ControlRecords();
}

// Counts every live Qt widget, including those still waiting for deleteLater.
std::size_t QnLiveWidgetCount() { return static_cast<std::size_t>(QApplication::allWidgets().size()); }
