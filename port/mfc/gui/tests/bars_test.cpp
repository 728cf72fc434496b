// The frame's menu bar, accelerators, WM_MENUCHAR, the toolbar, the dialog
// bar and the bar state in the profile, driven through Qt input where the
// user would act.
#include "sdi_fixture.h"

#include "../src/wndtable.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace {

using namespace sditest;

QWidget* WidgetOf(const CWnd* w)
{
    auto s = qn::gui::WndTable::Find(w->GetSafeHwnd());
    return s ? s->widget : nullptr;
}

void PressKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

QMenuBar* MenuBarOf(CFrameWnd* frame)
{
    QWidget* w = WidgetOf(frame);
    return w ? w->findChild<QMenuBar*>() : nullptr;
}

QAction* ActionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Opens a popup of the bar the way a click on the bar does (aboutToShow
// runs the frame's update) and returns it.
QMenu* OpenPopup(QMenuBar* bar, int index)
{
    QMenu* popup = bar->actions().at(index)->menu();
    popup->popup(QPoint(0, 0));
    return popup;
}

TEST_F(SdiTest, MenuBarShowsTheFrameMenuAndRoutesItsItems)
{
    frame->MoveWindow(0, 0, 500, 300);
    QMenuBar* bar = MenuBarOf(frame);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    EXPECT_EQ(bar->actions()[1]->text(), "&View");
    // The bar sits at the top; the view starts under it.
    CRect viewRect;
    View()->GetWindowRect(&viewRect);
    frame->ScreenToClient(&viewRect);
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(viewRect.top, bar->geometry().bottom() + 1);

    // Opening View updates it: Mark has a handler in the view, the dialog
    // bar item has none in this frame.
    QMenu* view = OpenPopup(bar, 1);
    QAction* mark = ActionNamed(view, "&Mark Ctrl+M");
    QAction* dlgbar = ActionNamed(view, "&Dialog Bar");
    ASSERT_TRUE(mark && dlgbar);
    EXPECT_TRUE(mark->isEnabled());
    EXPECT_FALSE(dlgbar->isEnabled());
    mark->trigger();
    view->close();
    ASSERT_TRUE(PumpUntil([&] { return View()->m_nMarks == 1; }));

    QMenu* file = OpenPopup(bar, 0);
    QAction* recent = ActionNamed(file, "Recent File");
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->isEnabled());
    file->close();

    // A grayed top-level entry shows at idle; SetMenu shows another menu.
    frame->GetMenu()->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
    app.OnIdle(0);
    EXPECT_FALSE(bar->actions()[1]->isEnabled());
    CMenu other;
    ASSERT_TRUE(other.LoadMenu(IDR_SDI_CONTEXT));
    const HMENU old = frame->GetMenu()->GetSafeHmenu();
    ASSERT_TRUE(frame->SetMenu(&other));
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "Context");
    CMenu* previous = CMenu::FromHandle(old);
    ASSERT_NE(previous, nullptr);
    previous->DestroyMenu();
}

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int marks, frameCmds;
};

TEST_F(SdiTest, AcceleratorsTurnKeysIntoRoutedCommands)
{
    const KeyCase cases[] = {
        {"Ctrl+M marks the active view", Qt::Key_M, Qt::ControlModifier, 1, 0},
        {"M alone is a plain key", Qt::Key_M, Qt::NoModifier, 0, 0},
        {"Ctrl+Shift+M asks for more modifiers than the entry", Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, 0,
         0},
        {"Alt+Backspace is a system key reaching the frame", Qt::Key_Backspace, Qt::AltModifier, 0, 1},
        {"Backspace alone is not", Qt::Key_Backspace, Qt::NoModifier, 0, 0},
    };
    QWidget* target = WidgetOf(View());
    ASSERT_NE(target, nullptr);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int marks = View()->m_nMarks, cmds = frame->m_nFrameCmds;
        PressKey(target, c.key, c.mods);
        EXPECT_EQ(View()->m_nMarks - marks, c.marks);
        EXPECT_EQ(frame->m_nFrameCmds - cmds, c.frameCmds);
    }
    // Ctrl+D names a command whose update handler disables it: nothing runs,
    // as a grayed menu item would not.
    PressKey(target, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(frame->m_nDisabledCmds, 0);
    frame->SendMessage(WM_COMMAND, ID_SDI_DISABLED, reinterpret_cast<LPARAM>(View()->GetSafeHwnd()));
    EXPECT_EQ(frame->m_nDisabledCmds, 1) << "a control's own command is not filtered";
    // Releasing Ctrl itself ends its held state.
    EXPECT_NE(::GetKeyState(VK_CONTROL) & 0x8000, 0);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(target, &up);
    EXPECT_EQ(::GetKeyState(VK_CONTROL) & 0x8000, 0);
}

TEST(Accelerators, TablesFromResourcesAndFromCode)
{
    SdiRegisterResources();
    EXPECT_EQ(::LoadAccelerators(nullptr, MAKEINTRESOURCE(999)), nullptr);
    HACCEL loaded = ::LoadAccelerators(nullptr, "#128");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(::LoadAccelerators(nullptr, MAKEINTRESOURCE(IDR_SDI)), loaded);
    ASSERT_EQ(::CopyAcceleratorTable(loaded, nullptr, 0), 5);
    ACCEL first[2] = {};
    ASSERT_EQ(::CopyAcceleratorTable(loaded, first, 2), 2);
    EXPECT_EQ(first[1].fVirt, FVIRTKEY | FALT);
    EXPECT_EQ(first[1].key, VK_BACK);
    EXPECT_EQ(first[1].cmd, ID_SDI_FRAME_CMD);

    // A character entry matches the character message, not the key.
    CWnd target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, "accel", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    ACCEL entries[] = {{0, '?', 40001}};
    HACCEL made = ::CreateAcceleratorTable(entries, 1);
    ASSERT_NE(made, nullptr);
    MSG key{target.GetSafeHwnd(), WM_KEYDOWN, '?', 0, 0, {}};
    MSG chr{target.GetSafeHwnd(), WM_CHAR, '?', 0, 0, {}};
    EXPECT_EQ(::TranslateAccelerator(target.GetSafeHwnd(), made, &key), 0);
    EXPECT_EQ(::TranslateAccelerator(target.GetSafeHwnd(), made, &chr), 1);
    EXPECT_TRUE(::DestroyAcceleratorTable(made));
    EXPECT_EQ(::TranslateAccelerator(target.GetSafeHwnd(), made, &chr), 0) << "a destroyed table is unknown";
    target.DestroyWindow();
}

TEST_F(SdiTest, MenuCharOfAnOwnerDrawnPopupAsksTheFrame)
{
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, ID_SDI_MARK, "&Mark");
    popup.AppendMenu(MF_OWNERDRAW, ID_SDI_OWNERDRAWN, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(0x5A)));
    popup.AppendMenu(MF_OWNERDRAW, ID_SDI_FRAME_CMD, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(0x5B)));
    frame->GetMenu()->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "&Owner");
    frame->DrawMenuBar();
    QMenuBar* bar = MenuBarOf(frame);
    ASSERT_EQ(bar->actions().size(), 3);

    QMenu* menu = OpenPopup(bar, 2);
    EXPECT_GE(frame->m_nDrawn, 1) << "the owner drew its item for the popup";
    // 'm' is the text item's mnemonic: Qt takes it, the frame is not asked.
    const int marks = View()->m_nMarks;
    PressKey(menu, Qt::Key_M, Qt::NoModifier, "m");
    EXPECT_EQ(frame->m_nMenuChars, 0);
    ASSERT_TRUE(PumpUntil([&] { return View()->m_nMarks == marks + 1; }));

    // 'q' is nobody's: the frame is asked and ignores it; 'z' chooses the
    // owner-drawn item at the position the frame answers (the last).
    menu = OpenPopup(bar, 2);
    PressKey(menu, Qt::Key_Q, Qt::NoModifier, "q");
    EXPECT_EQ(frame->m_nMenuChars, 1);
    EXPECT_TRUE(menu->isVisible());
    PressKey(menu, Qt::Key_Z, Qt::NoModifier, "z");
    EXPECT_EQ(frame->m_nMenuChars, 2);
    ASSERT_TRUE(PumpUntil([&] { return frame->m_nFrameCmds == 1; }));
    EXPECT_FALSE(menu->isVisible());
}

} // namespace
