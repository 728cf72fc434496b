// Menus of windows that are no frame. Qt has no non-client area and no
// window-manager system menu that a program can add to, so both are the
// window's own: the bar is a child of the window's widget above the client
// area (HostWidget::SetNonClientBar), and the system menu opens from the
// bar's top-left button or Alt+Space.
#include "wndmenu.h"

#include "guibridge.h"
#include "hostwidget.h"
#include "menubar.h"
#include "wndtable.h"
#include "qnmfcgui/menu.h"
#include "qnmfcgui/winapi.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include <map>
#include <memory>

namespace qn::gui {

namespace {

struct WindowMenus {
    HMENU menu = nullptr;
    HMENU owned = nullptr; // loaded by the layer (a template's menu)
    HMENU system = nullptr;
    std::unique_ptr<FrameMenuBar> bar;
    QPointer<QToolButton> sysButton;
};

// GUI thread only.
std::map<HWND, WindowMenus>& Menus()
{
    static std::map<HWND, WindowMenus> m;
    return m;
}

HostWidget* HostOf(HWND h)
{
    auto s = WndTable::Find(h);
    return s ? dynamic_cast<HostWidget*>(s->widget) : nullptr;
}

DWORD StyleOf(HWND h)
{
    auto s = WndTable::Find(h);
    if (!s)
        return 0;
    std::lock_guard lock(WndTable::Lock());
    return s->style;
}

void FreeMenu(HMENU h)
{
    if (CMenu* m = CMenu::FromHandle(h))
        m->DestroyMenu();
}

// A small window, for windows without an icon of their own.
QIcon PlainWindowGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, QColor(0x30, 0x50, 0x90));
    return QIcon(pm);
}

// The button at the bar's left that opens the system menu with the mouse,
// showing the window's icon as a title bar's menu button does.
void AddSystemButton(HWND h, WindowMenus& e)
{
    QMenuBar* bar = e.bar ? e.bar->Bar() : nullptr;
    if (!bar || e.sysButton || !(StyleOf(h) & WS_SYSMENU))
        return;
    auto* button = new QToolButton(bar);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QStringLiteral("System menu (Alt+Space, Alt+-)"));
    // The window's icon, as the title bar shows it; a program sets it in
    // OnInitDialog, after the bar was made.
    QWidget* host = HostOf(h);
    button->setIcon(host && !host->windowIcon().isNull() ? host->windowIcon() : PlainWindowGlyph());
    if (host)
        QObject::connect(host, &QWidget::windowIconChanged, button, [button](const QIcon& icon) {
            button->setIcon(icon.isNull() ? PlainWindowGlyph() : icon);
        });
    QObject::connect(button, &QToolButton::clicked, button, [h, button] {
        const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
        TrackSystemMenu(h, at.x(), at.y());
    });
    bar->setCornerWidget(button, Qt::TopLeftCorner);
    e.sysButton = button;
}

// The mnemonic of a menu text, or its first letter when it has none.
QChar AccessKey(const CString& text)
{
    const QString t = QString::fromLatin1(static_cast<LPCTSTR>(text));
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t.at(i) != '&')
            continue;
        if (t.at(i + 1) != '&')
            return t.at(i + 1).toLower();
        ++i;
    }
    return t.isEmpty() ? QChar() : t.at(0).toLower();
}

} // namespace

HMENU WindowMenu(HWND h)
{
    auto it = Menus().find(h);
    return it == Menus().end() || !CMenu::FromHandle(it->second.menu) ? nullptr : it->second.menu;
}

bool SetWindowMenu(HWND h, HMENU menu, bool owned)
{
    if (!::IsWindow(h) || (StyleOf(h) & WS_CHILD))
        return false;
    WindowMenus& e = Menus()[h];
    e.menu = menu;
    if (owned) {
        if (e.owned && e.owned != menu)
            FreeMenu(e.owned);
        e.owned = menu;
    }
    DrawWindowMenuBar(h);
    return true;
}

void DrawWindowMenuBar(HWND h)
{
    auto it = Menus().find(h);
    HostWidget* host = HostOf(h);
    CWnd* wnd = CWnd::FromHandle(h);
    if (it == Menus().end() || !host || !wnd)
        return;
    WindowMenus& e = it->second;
    const HMENU menu = WindowMenu(h);
    if (!e.bar)
        e.bar = std::make_unique<FrameMenuBar>(wnd, true);
    e.bar->Rebuild(menu);
    if (menu)
        AddSystemButton(h, e);
    host->SetNonClientBar(menu ? e.bar->Bar() : nullptr, menu ? e.bar->Height() : 0);
}

void SyncWindowMenuBar(HWND h)
{
    auto it = Menus().find(h);
    if (it != Menus().end() && it->second.bar && WindowMenu(h))
        it->second.bar->Sync();
}

bool OpenWindowMenuByKey(HWND h, unsigned c)
{
    auto it = Menus().find(h);
    CMenu* menu = CMenu::FromHandle(WindowMenu(h));
    if (it == Menus().end() || !menu || !it->second.bar)
        return false;
    SyncWindowMenuBar(h);
    const QChar key = QChar(static_cast<char16_t>(c)).toLower();
    const UINT count = menu->GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        CString text;
        menu->GetMenuString(i, text, MF_BYPOSITION);
        if ((c == 0 || AccessKey(text) == key) && it->second.bar->OpenPopup(static_cast<int>(i)))
            return true;
    }
    return false;
}

HMENU WindowSystemMenu(HWND h, bool revert)
{
    if (!::IsWindow(h))
        return nullptr;
    WindowMenus& e = Menus()[h];
    if (revert) {
        if (e.system)
            FreeMenu(e.system);
        e.system = nullptr;
        return nullptr;
    }
    if (CMenu::FromHandle(e.system))
        return e.system;
    const DWORD style = StyleOf(h);
    CMenu m;
    if (!m.CreatePopupMenu())
        return nullptr;
    const bool boxes = (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
    if (boxes)
        m.AppendMenu(MF_STRING, SC_RESTORE, "&Restore");
    m.AppendMenu(MF_STRING, SC_MOVE, "&Move");
    if (style & WS_THICKFRAME)
        m.AppendMenu(MF_STRING, SC_SIZE, "&Size");
    if (style & WS_MINIMIZEBOX)
        m.AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
    if (style & WS_MAXIMIZEBOX)
        m.AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    m.AppendMenu(MF_SEPARATOR);
    m.AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    e.system = m.Detach();
    return e.system;
}

void TrackSystemMenu(HWND h, int x, int y)
{
    CWnd* wnd = CWnd::FromHandle(h);
    CMenu* sys = CMenu::FromHandle(WindowSystemMenu(h, false));
    if (!wnd || !sys)
        return;
    // The items the window's state rules out, as the title bar's menu
    // shows them.
    if (auto s = WndTable::Find(h); s && s->widget) {
        const bool min = s->widget->isMinimized();
        const bool max = s->widget->isMaximized();
        sys->EnableMenuItem(SC_RESTORE, MF_BYCOMMAND | (min || max ? MF_ENABLED : MF_GRAYED));
        sys->EnableMenuItem(SC_MOVE, MF_BYCOMMAND | (max ? MF_GRAYED : MF_ENABLED));
        sys->EnableMenuItem(SC_SIZE, MF_BYCOMMAND | (max || min ? MF_GRAYED : MF_ENABLED));
        sys->EnableMenuItem(SC_MINIMIZE, MF_BYCOMMAND | (min ? MF_GRAYED : MF_ENABLED));
        sys->EnableMenuItem(SC_MAXIMIZE, MF_BYCOMMAND | (max ? MF_GRAYED : MF_ENABLED));
    }
    wnd->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sys->GetSafeHmenu()), MAKELPARAM(0, TRUE));
    const UINT id = static_cast<UINT>(sys->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, x, y, wnd));
    if (id && ::IsWindow(h))
        ::PostMessage(h, WM_SYSCOMMAND, id, MAKELPARAM(x, y));
}

void InstallSystemMenuKey(HWND h, QWidget* w)
{
    // Most window managers keep Alt+Space for their own window menu, so
    // Alt+- opens ours too (the key of a document window's system menu).
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::ALT | Qt::Key_Minus)}) {
        auto* key = new QShortcut(keys, w);
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, key, [h] {
            if (::IsWindow(h))
                ::SendMessage(h, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        });
    }
}

bool SystemCloseGreyed(HWND h)
{
    auto it = Menus().find(h);
    CMenu* sys = it == Menus().end() ? nullptr : CMenu::FromHandle(it->second.system);
    if (!sys)
        return false;
    const UINT state = sys->GetMenuState(SC_CLOSE, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED));
}

void ForgetMenus(HWND h)
{
    auto it = Menus().find(h);
    if (it == Menus().end())
        return;
    WindowMenus e = std::move(it->second);
    Menus().erase(it);
    if (e.owned)
        FreeMenu(e.owned);
    if (e.system)
        FreeMenu(e.system);
}

std::size_t MenuRecords() { return Menus().size(); }

} // namespace qn::gui
