// Menus: the layer's own item lists; Qt only shows a popup while it is up.
#include "qnmfcgui/menu.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/winapi.h"

#include "gdiobject.h"
#include "guibridge.h"
#include "menufill.h"
#include "surface.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HMENU sub = nullptr;
    ULONG_PTR data = 0;
};

struct MenuImpl {
    std::vector<MenuItem> items;
};

std::recursive_mutex g_lock;
std::set<MenuImpl*> g_live;
// FromHandle wrappers borrow their menus: when the library unloads they are
// let go without destroying menus (a destroying wrapper would erase itself
// from this very map while it is being torn down).
struct WrapperMap : std::map<HMENU, std::unique_ptr<CMenu>> {
    ~WrapperMap()
    {
        for (auto& entry : *this)
            if (entry.second)
                entry.second->m_hMenu = nullptr;
    }
};
WrapperMap g_wrappers;
std::vector<std::unique_ptr<CMenu>> g_retired;
std::mutex g_hookLock;
QnPopupMenuHook g_hook;

MenuImpl* Impl(HMENU h)
{
    auto* m = reinterpret_cast<MenuImpl*>(h);
    return g_live.count(m) ? m : nullptr;
}

HMENU NewMenu()
{
    auto* m = new MenuImpl;
    g_live.insert(m);
    return reinterpret_cast<HMENU>(m);
}

// Frees a menu and its sub-menus. Their FromHandle wrappers are deleted
// (emptied first, so their destructors free nothing), except `self`, the
// wrapper whose own DestroyMenu is running: it is retired and deleted at
// exit, since it is still executing.
void FreeMenu(HMENU h, CMenu* self)
{
    MenuImpl* m = Impl(h);
    if (!m)
        return;
    for (MenuItem& it : m->items)
        if (it.sub)
            FreeMenu(it.sub, self);
    g_live.erase(m);
    auto w = g_wrappers.find(h);
    if (w != g_wrappers.end()) {
        std::unique_ptr<CMenu> wrapper = std::move(w->second);
        g_wrappers.erase(w);
        wrapper->m_hMenu = nullptr;
        if (wrapper.get() == self)
            g_retired.push_back(std::move(wrapper));
    }
    delete m;
}

// The item nPosition names (a command id searched depth-first, or a
// position) and the menu holding it.
MenuItem* FindItem(HMENU h, UINT nPosition, UINT nFlags, MenuImpl** owner = nullptr, size_t* index = nullptr)
{
    MenuImpl* m = Impl(h);
    if (!m)
        return nullptr;
    if (nFlags & MF_BYPOSITION) {
        if (nPosition >= m->items.size())
            return nullptr;
        if (owner)
            *owner = m;
        if (index)
            *index = nPosition;
        return &m->items[nPosition];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == nPosition) {
            if (owner)
                *owner = m;
            if (index)
                *index = i;
            return &it;
        }
        if (it.sub)
            if (MenuItem* found = FindItem(it.sub, nPosition, nFlags, owner, index))
                return found;
    }
    return nullptr;
}

MenuItem MakeItem(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    MenuItem it;
    it.flags = nFlags & ~static_cast<UINT>(MF_BYPOSITION);
    if (nFlags & MF_POPUP)
        it.sub = reinterpret_cast<HMENU>(nIDNewItem);
    else
        it.id = static_cast<UINT>(nIDNewItem);
    if (nFlags & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(lpszNewItem);
    else if (lpszNewItem)
        it.text = lpszNewItem;
    return it;
}

// Builds one level of a resource menu from items[i] up to its QN_MF_END
// marker (consumed); returns the index after it.
int BuildLevel(HMENU menu, const QN_MENUITEM* items, int count, int i)
{
    MenuImpl* m = Impl(menu);
    while (i < count) {
        const QN_MENUITEM& src = items[i++];
        if (src.flags & QN_MF_END)
            return i;
        MenuItem it;
        it.flags = src.flags & (MF_GRAYED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
        it.text = src.text ? src.text : "";
        if (src.flags & QN_MF_POPUP) {
            it.sub = NewMenu();
            m->items.push_back(it);
            i = BuildLevel(it.sub, items, count, i);
        } else {
            it.id = (src.flags & QN_MF_SEPARATOR) ? 0 : src.id;
            m->items.push_back(it);
        }
    }
    return i;
}

QString Label(const std::string& text)
{
    // Our "\t" separates the accelerator's text, as the original shows it.
    return QString::fromLatin1(text.c_str()).replace('\t', ' ');
}

// A text item's label: the part after "\t" goes to Qt's shortcut column,
// right-aligned in one column for the whole popup, as the original shows a
// plain menu's accelerators.
QString ItemLabel(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

} // namespace

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Impl(hMenu))
        return nullptr;
    auto& w = g_wrappers[hMenu];
    if (!w) {
        w = std::make_unique<CMenu>();
        w->m_hMenu = hMenu;
    }
    return w.get();
}

BOOL CMenu::CreateMenu()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    DestroyMenu();
    m_hMenu = NewMenu();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const QN_MENU* res = QnFindMenu(nullptr, nIDResource);
    if (!res)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    DestroyMenu();
    m_hMenu = NewMenu();
    BuildLevel(m_hMenu, res->items, res->count, 0);
    return TRUE;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (m_hMenu || !Impl(hMenu))
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!m_hMenu)
        return FALSE;
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    FreeMenu(h, this);
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuImpl* m = Impl(m_hMenu);
    if (!m)
        return FALSE;
    m->items.push_back(MakeItem(nFlags, nIDNewItem, lpszNewItem));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuImpl* owner = nullptr;
    size_t index = 0;
    if (!FindItem(m_hMenu, nPosition, nFlags, &owner, &index)) {
        // A position past the end appends, as the original does.
        if (!(nFlags & MF_BYPOSITION))
            return FALSE;
        return AppendMenu(nFlags, nIDNewItem, lpszNewItem);
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index),
                        MakeItem(nFlags, nIDNewItem, lpszNewItem));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuItem* it = FindItem(m_hMenu, nPosition, nFlags);
    if (!it)
        return FALSE;
    *it = MakeItem(nFlags, nIDNewItem, lpszNewItem);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuImpl* owner = nullptr;
    size_t index = 0;
    MenuItem* it = FindItem(m_hMenu, nPosition, nFlags, &owner, &index);
    if (!it)
        return FALSE;
    if (it->sub)
        FreeMenu(it->sub, nullptr);
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuImpl* owner = nullptr;
    size_t index = 0;
    if (!FindItem(m_hMenu, nPosition, nFlags, &owner, &index))
        return FALSE;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuImpl* m = Impl(m_hMenu);
    return m ? static_cast<UINT>(m->items.size()) : static_cast<UINT>(-1);
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuItem* it = FindItem(m_hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    if (!it)
        return static_cast<UINT>(-1);
    if (it->flags & MF_POPUP)
        return static_cast<UINT>(-1);
    return (it->flags & MF_SEPARATOR) ? 0 : it->id;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    HMENU sub = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        MenuItem* it = FindItem(m_hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
        if (!it || !it->sub)
            return nullptr;
        sub = it->sub;
    }
    return FromHandle(sub);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuItem* it = FindItem(m_hMenu, nIDEnableItem, nEnable);
    if (!it)
        return 0xFFFFFFFF;
    const UINT before = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return before;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuItem* it = FindItem(m_hMenu, nIDCheckItem, nCheck);
    if (!it)
        return 0xFFFFFFFF;
    const UINT before = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~static_cast<UINT>(MF_CHECKED)) | (nCheck & MF_CHECKED);
    return before;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuItem* it = FindItem(m_hMenu, nID, nFlags);
    if (!it)
        return 0xFFFFFFFF;
    UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW);
    if (it->sub)
        if (MenuImpl* s = Impl(it->sub))
            state |= static_cast<UINT>(s->items.size()) << 8;
    return state;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    MenuItem* it = FindItem(m_hMenu, nIDItem, nFlags);
    rString = it ? it->text.c_str() : "";
    return rString.GetLength();
}

void QnSetPopupMenuHook(QnPopupMenuHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}

namespace {

// An owner-drawn item drawn by its owner into an image of its measured size.
QImage DrawOwnerItem(CWnd* owner, const MenuItem& it, const QnPopupItem& shown, bool selected = false)
{
    CClientDC screen(nullptr);
    CDC dc;
    CBitmap bitmap;
    const int w = static_cast<int>(std::max(1u, shown.width)), h = static_cast<int>(std::max(1u, shown.height));
    if (!dc.CreateCompatibleDC(&screen) || !bitmap.CreateCompatibleBitmap(&screen, w, h))
        return {};
    CBitmap* old = dc.SelectObject(&bitmap);
    // The owner's text sits below the menu bar's: drawn smooth as Qt draws that.
    if (qn::gdi::DcImpl* impl = qn::gdi::DcFromHandle(dc.GetSafeHdc()))
        impl->smoothText = true;
    dc.FillSolidRect(0, 0, w, h, ::GetSysColor(COLOR_MENU));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = it.id;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) | ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0) |
                    (selected ? ODS_SELECTED : 0);
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = {0, 0, w, h};
    dis.itemData = it.data;
    owner->SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    QImage image;
    if (qn::gdi::DcImpl* impl = qn::gdi::DcFromHandle(dc.GetSafeHdc())) {
        std::lock_guard g(impl->surface->lock);
        image = QImage(reinterpret_cast<const uchar*>(impl->surface->px.data()), impl->surface->width,
                       impl->surface->height, impl->surface->width * 4, QImage::Format_RGB32)
                    .copy();
    }
    dc.SelectObject(old);
    return image;
}

// Shows an owner-drawn item (an action with a picture and no text) at the
// size the owner measured, as the owner drew it, selected or not, instead of
// a small icon beside an empty label.
class OwnerDrawMenuStyle : public QProxyStyle {
public:
    static bool IsOwnerDrawn(const QStyleOption* opt, const QStyleOptionMenuItem** item)
    {
        const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
        if (!mi ||
            (mi->menuItemType != QStyleOptionMenuItem::Normal && mi->menuItemType != QStyleOptionMenuItem::SubMenu) ||
            !mi->text.isEmpty() || mi->icon.isNull())
            return false;
        *item = mi;
        return true;
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* widget) const override
    {
        const QStyleOptionMenuItem* mi = nullptr;
        if (type == CT_MenuItem && IsOwnerDrawn(opt, &mi) && !mi->icon.availableSizes().isEmpty())
            return mi->icon.availableSizes().first();
        return QProxyStyle::sizeFromContents(type, opt, size, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* painter,
                     const QWidget* widget) const override
    {
        const QStyleOptionMenuItem* mi = nullptr;
        if (element == CE_MenuItem && IsOwnerDrawn(opt, &mi) && !mi->icon.availableSizes().isEmpty()) {
            const bool selected = (opt->state & State_Selected) && (opt->state & State_Enabled);
            const QSize size = mi->icon.availableSizes().first();
            painter->drawPixmap(opt->rect.topLeft(), mi->icon.pixmap(size, selected ? QIcon::Selected : QIcon::Normal));
            if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
                // The owner draws the row; the sub-menu's arrow is the
                // system's, at the row's right end.
                QStyleOption arrow(*opt);
                const int side = std::min(size.height(), 12);
                arrow.rect = QRect(opt->rect.left() + size.width() - side - 4,
                                   opt->rect.top() + (size.height() - side) / 2, side, side);
                arrow.palette.setColor(QPalette::ButtonText, selected ? opt->palette.color(QPalette::HighlightedText)
                                                                      : opt->palette.color(QPalette::Text));
                QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
            }
            return;
        }
        QProxyStyle::drawControl(element, opt, painter, widget);
    }
};

QStyle* MenuStyle()
{
    // Made once Qt's application (and its style) exists; lives as long as
    // the menus that use it.
    static auto* style = new OwnerDrawMenuStyle;
    return style;
}

// Answers a key pressed in an open popup: a character that is no
// mnemonic of a text item asks the owner with WM_MENUCHAR, as owner-drawn
// items have no text of their own to match.
class MenuCharFilter : public QObject {
public:
    MenuCharFilter(QMenu* menu, HMENU h, HWND owner) : QObject(menu), menu_(menu), h_(h), owner_(owner) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (obj != menu_ || e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const QString text = k->text();
        if (text.size() != 1 || !text.at(0).isPrint() || (k->modifiers() & Qt::ControlModifier))
            return false;
        const QChar c = text.at(0).toLower();
        for (QAction* a : menu_->actions()) {
            const QString t = a->text().toLower();
            const qsizetype amp = t.indexOf('&');
            if (amp >= 0 && amp + 1 < t.size() && t.at(amp + 1) == c)
                return false;
        }
        const LRESULT r = ::SendMessage(owner_, WM_MENUCHAR, MAKEWPARAM(text.at(0).unicode(), MF_POPUP),
                                        reinterpret_cast<LPARAM>(h_));
        const QList<QAction*> actions = menu_->actions();
        const int pos = LOWORD(r);
        switch (HIWORD(r)) {
        case MNC_CLOSE: menu_->close(); return true;
        case MNC_EXECUTE:
            if (pos < actions.size() && actions[pos]->isEnabled()) {
                if (actions[pos]->menu()) {
                    menu_->setActiveAction(actions[pos]);
                } else {
                    // Triggering closes the whole chain of open popups, as choosing with the mouse does.
                    menu_->setActiveAction(actions[pos]);
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QCoreApplication::sendEvent(menu_, &enter);
                }
            }
            return true;
        case MNC_SELECT:
            if (pos < actions.size())
                menu_->setActiveAction(NextSelected(actions, pos));
            return true;
        default: return false;
        }
    }

private:
    // Several items answer the same key (first letters the owner matched):
    // each press selects the next of them after the active one, as
    // mnemonics shared by several items do.
    QAction* NextSelected(const QList<QAction*>& actions, int pos) const
    {
        const qsizetype current = actions.indexOf(menu_->activeAction());
        const QString first = actions[pos]->text().left(1).toLower();
        if (current < 0 || first.isEmpty() || actions[current]->text().left(1).toLower() != first)
            return actions[pos];
        for (qsizetype k = 1; k < actions.size(); ++k) {
            QAction* a = actions[(current + k) % actions.size()];
            if (!a->isSeparator() && a->isEnabled() && a->text().left(1).toLower() == first)
                return a;
        }
        return actions[pos];
    }

    QMenu* menu_;
    HMENU h_;
    HWND owner_;
};

} // namespace

void qn::gui::FillQMenu(QMenu* qmenu, HMENU h, CWnd* owner, const std::function<void(UINT)>& chosen)
{
    std::vector<MenuItem> items;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        MenuImpl* m = Impl(h);
        if (!m)
            return;
        items = m->items;
    }
    if (owner && !qmenu->property("qnMenuChar").toBool()) {
        qmenu->installEventFilter(new MenuCharFilter(qmenu, h, owner->GetSafeHwnd()));
        qmenu->setProperty("qnMenuChar", true);
    }
    // Owner-drawn rows are all as wide as the widest one, as a popup's rows
    // are: each is drawn at that width, so its background fills the row
    // and right-aligned parts (shortcuts, the arrow) share one column.
    std::vector<QnPopupItem> measured(items.size());
    UINT rowWidth = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& it = items[i];
        if (!(it.flags & MF_OWNERDRAW) || !owner)
            continue;
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
        owner->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        measured[i] = QnPopupItem{it.id, "", it.flags, mis.itemWidth, mis.itemHeight};
        if (!(it.flags & MF_SEPARATOR))
            rowWidth = std::max(rowWidth, mis.itemWidth);
    }
    // The owner's drawing of an item at the row width, plain and selected.
    auto ownerIcon = [&](size_t i) {
        QnPopupItem shown = measured[i];
        shown.width = std::max(shown.width, rowWidth);
        // The selected look first, so the owner's last drawing is the item
        // as it first shows.
        const QImage hot = DrawOwnerItem(owner, items[i], shown, true);
        const QImage image = DrawOwnerItem(owner, items[i], shown);
        QIcon icon;
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
            if (!hot.isNull())
                icon.addPixmap(QPixmap::fromImage(hot), QIcon::Selected);
            qmenu->setStyle(MenuStyle());
        }
        return icon;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& it = items[i];
        if (it.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
        } else if (it.sub) {
            // An owner-drawn popup item has no text of its own: its owner
            // draws the row, the arrow is added to it.
            const bool drawn = (it.flags & MF_OWNERDRAW) && owner;
            QMenu* sub = qmenu->addMenu(drawn ? QString() : Label(it.text));
            if (drawn)
                sub->menuAction()->setIcon(ownerIcon(i));
            sub->menuAction()->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            const HMENU subHandle = it.sub;
            const HWND ownerHandle = owner ? owner->GetSafeHwnd() : nullptr;
            // A sub-menu is updated by its owner each time it opens.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subHandle, ownerHandle, chosen] {
                sub->clear();
                CWnd* o = CWnd::FromHandle(ownerHandle);
                if (o)
                    o->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(subHandle), 0);
                FillQMenu(sub, subHandle, o, chosen);
            });
        } else {
            // An owner-drawn item shows the owner's picture, which lines
            // its shortcuts up itself.
            QAction* a = qmenu->addAction((it.flags & MF_OWNERDRAW) && owner ? Label(it.text) : ItemLabel(it.text));
            a->setData(static_cast<uint>(it.id));
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            if (it.flags & MF_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            if (it.flags & MF_OWNERDRAW && owner) {
                const QIcon icon = ownerIcon(i);
                if (!icon.isNull())
                    a->setIcon(icon);
            }
            if (chosen) {
                const UINT id = it.id;
                QObject::connect(a, &QAction::triggered, a, [chosen, id] { chosen(id); });
            }
        }
    }
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT)
{
    if (!qn::gui::IsGuiThread() || !Impl(m_hMenu))
        return FALSE;
    if (pWnd && !(nFlags & TPM_NONOTIFY))
        pWnd->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), 0);

    UINT chosen = 0;
    QnPopupMenuHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_hook;
    }
    if (hook) {
        std::vector<MenuItem> items;
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            items = Impl(m_hMenu)->items;
        }
        std::vector<QnPopupItem> shown;
        for (const MenuItem& it : items) {
            QnPopupItem p{it.id, CString(it.text.c_str()), it.flags & ~static_cast<UINT>(MF_BYPOSITION), 0, 0};
            if ((it.flags & MF_OWNERDRAW) && pWnd) {
                MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
                pWnd->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
                p.width = mis.itemWidth;
                p.height = mis.itemHeight;
                DrawOwnerItem(pWnd, it, p);
            }
            shown.push_back(p);
        }
        chosen = hook(shown);
    } else {
        QMenu menu;
        qn::gui::FillQMenu(&menu, m_hMenu, pWnd, {});
        QAction* a = menu.exec(QPoint(x, y));
        if (a && !a->menu())
            chosen = a->data().toUInt();
    }
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && pWnd)
        pWnd->PostMessage(WM_COMMAND, chosen, 0);
    return chosen != 0;
}

namespace qn::gui {

void UpdatePopupItems(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler)
{
    UINT count = popup->GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        const UINT id = popup->GetMenuItemID(static_cast<int>(i));
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        CQnMenuCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = i;
        ui.m_nIndexMax = count;
        ui.m_pMenu = popup;
        ui.DoUpdate(target, disableIfNoHandler);
        i = ui.m_nIndex;
        count = ui.m_nIndexMax;
    }
}

} // namespace qn::gui

void CQnMenuCmdUI::Enable(BOOL bOn)
{
    CCmdUI::Enable(bOn);
    if (auto* menu = static_cast<CMenu*>(m_pMenu))
        menu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
}

void CQnMenuCmdUI::SetCheck(int nCheck)
{
    CCmdUI::SetCheck(nCheck);
    if (auto* menu = static_cast<CMenu*>(m_pMenu))
        menu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
}

void CQnMenuCmdUI::SetText(LPCTSTR lpszText)
{
    CCmdUI::SetText(lpszText);
    auto* menu = static_cast<CMenu*>(m_pMenu);
    if (!menu)
        return;
    const UINT state = menu->GetMenuState(m_nIndex, MF_BYPOSITION);
    menu->ModifyMenu(m_nIndex, MF_BYPOSITION | (state & (MF_GRAYED | MF_CHECKED)), m_nID, lpszText);
}
