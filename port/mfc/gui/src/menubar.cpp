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

namespace qn::gui {

namespace {

QString Label(const CString& text)
{
    return QString::fromLatin1(static_cast<LPCTSTR>(text)).replace('\t', ' ');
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
