// The frame's menu bar: the top level of the frame's menu shown by Qt;
// choosing an item posts WM_COMMAND to the frame like any menu command.
#include "menubar.h"

#include "menufill.h"
#include "wndtable.h"
#include "qnmfcgui/menu.h"
#include "qnmfcgui/winapi.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOption>

namespace qn::gui {

namespace {

QString Label(const CString& text)
{
    return QString::fromLatin1(static_cast<LPCTSTR>(text)).replace('\t', ' ');
}

// Pressing and releasing Alt alone puts the bar in keyboard mode with its
// first entry selected, as the desktop this system comes from does (F10
// goes through the window's own key handling). Qt's bar does this only when
// its style says so, whatever style the desktop picks. The selected entry
// shows as one whose popup is open: Qt's own styles mark an entry only
// then, so a person would not see where the keys are.
class AltKeyMenuBarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, opt, widget, ret);
    }
    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The bar holds the focus only in keyboard mode (a mouse hovering
        // over it leaves the focus where it was).
        if (element == CE_MenuBarItem && widget && widget->hasFocus() && (opt->state & State_Selected) &&
            !(opt->state & State_Sunken))
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
                QStyleOptionMenuItem selected(*item);
                selected.state |= State_Sunken;
                QProxyStyle::drawControl(element, &selected, painter, widget);
                return;
            }
        QProxyStyle::drawControl(element, opt, painter, widget);
    }
};

QStyle* MenuBarStyle()
{
    // Made once Qt's application (and its style) exists; lives as long as
    // the bars that use it.
    static auto* style = new AltKeyMenuBarStyle;
    return style;
}

} // namespace

static QString TopLabel(const CString& text, bool firstLetter)
{
    QString label = Label(text);
    if (firstLetter && !label.isEmpty() && !label.contains('&'))
        label.prepend('&');
    return label;
}

FrameMenuBar::FrameMenuBar(CWnd* frame, bool firstLetters) : frame_(frame), firstLetters_(firstLetters) {}

FrameMenuBar::~FrameMenuBar()
{
    delete bar_.data();
}

void FrameMenuBar::Rebuild(HMENU menu)
{
    menu_ = menu;
    CMenu* m = CMenu::FromHandle(menu);
    if (!m) {
        if (bar_)
            bar_->hide();
        return;
    }
    if (!bar_) {
        auto s = WndTable::Find(frame_->GetSafeHwnd());
        if (!s || !s->widget)
            return;
        bar_ = new QMenuBar(s->widget);
        bar_->setNativeMenuBar(false);
        bar_->setStyle(MenuBarStyle());
    }
    bar_->clear();
    const HWND owner = frame_->GetSafeHwnd();
    auto post = [owner](UINT id) { ::PostMessage(owner, WM_COMMAND, id, 0); };
    const UINT count = m->GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        CString text;
        m->GetMenuString(i, text, MF_BYPOSITION);
        const UINT state = m->GetMenuState(i, MF_BYPOSITION);
        QAction* action = nullptr;
        if (CMenu* sub = m->GetSubMenu(static_cast<int>(i))) {
            QMenu* popup = bar_->addMenu(TopLabel(text, firstLetters_));
            const HMENU subHandle = sub->GetSafeHmenu();
            QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, subHandle, owner, i, post] {
                popup->clear();
                CWnd* o = CWnd::FromHandle(owner);
                if (!o)
                    return;
                o->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(subHandle), MAKELPARAM(i, FALSE));
                FillQMenu(popup, subHandle, o, post);
            });
            action = popup->menuAction();
        } else if (state & MF_SEPARATOR) {
            action = bar_->addSeparator();
        } else {
            action = bar_->addAction(TopLabel(text, firstLetters_));
            const UINT id = m->GetMenuItemID(static_cast<int>(i));
            QObject::connect(action, &QAction::triggered, action, [post, id] { post(id); });
        }
        action->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    }
    bar_->show();
}

void FrameMenuBar::Sync()
{
    CMenu* m = CMenu::FromHandle(menu_);
    if (!bar_ || !m)
        return;
    const QList<QAction*> actions = bar_->actions();
    const UINT count = m->GetMenuItemCount();
    if (static_cast<UINT>(actions.size()) != count) {
        Rebuild(menu_);
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        const UINT state = m->GetMenuState(i, MF_BYPOSITION);
        CString text;
        m->GetMenuString(i, text, MF_BYPOSITION);
        QAction* a = actions[static_cast<qsizetype>(i)];
        a->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
        if (!(state & MF_SEPARATOR) && a->text() != TopLabel(text, firstLetters_))
            a->setText(TopLabel(text, firstLetters_));
    }
}

int FrameMenuBar::Height() const
{
    return bar_ && CMenu::FromHandle(menu_) ? bar_->sizeHint().height() : 0;
}

void FrameMenuBar::Place(int x, int y, int cx)
{
    if (bar_ && CMenu::FromHandle(menu_))
        bar_->setGeometry(x, y, cx, Height());
}

QMenuBar* FrameMenuBar::Bar() const { return bar_.data(); }

bool FrameMenuBar::OpenPopup(int index)
{
    if (!bar_ || index < 0 || index >= bar_->actions().size())
        return false;
    QAction* a = bar_->actions().at(index);
    if (!a->menu() || !a->isEnabled() || !a->isVisible())
        return false;
    bar_->setActiveAction(a);
    return true;
}

} // namespace qn::gui
