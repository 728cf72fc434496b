// The frame's menu bar, accelerators, WM_MENUCHAR, the toolbar, the dialog
// bar and the bar state in the profile, driven through Qt input where the
// user would act.
#include "sdi_fixture.h"

#include "../src/wndtable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>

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
    QAction* mark = ActionNamed(view, "&Mark\tCtrl+M");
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
    // The shortcuts of a plain popup stand in one column: each row's last
    // run of ink (the shortcut) starts at the same x, whatever its label's
    // width.
    const QImage shown = file->grab().toImage();
    std::vector<int> ends;
    for (const char* name : {"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S"}) {
        QAction* a = ActionNamed(file, name);
        ASSERT_NE(a, nullptr) << name;
        const QRect row = file->actionGeometry(a);
        int paper = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x < row.right(); ++x)
                paper = std::max(paper, qGray(shown.pixel(x, y)));
        // Rows inside the item, clear of the popup's frame.
        auto inked = [&](int x) {
            for (int y = row.top() + 2; y <= row.bottom() - 2; ++y)
                if (qGray(shown.pixel(x, y)) + 60 < paper)
                    return true;
            return false;
        };
        int x = row.right() - 1;
        while (x > row.left() && !inked(x))
            --x;
        int start = x;
        for (int gap = 0; x > row.left() && gap < 8; --x) {
            if (inked(x)) {
                start = x;
                gap = 0;
            } else {
                ++gap;
            }
        }
        ends.push_back(start);
    }
    EXPECT_GT(ends[0], 0);
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[0], ends[2]);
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
    // The item takes the size the owner measured and shows what it drew.
    const QRect item = menu->actionGeometry(menu->actions().at(1));
    EXPECT_EQ(item.height(), 16);
    EXPECT_GE(item.width(), 48) << "items span the popup's width";
    const QImage shown = menu->grab().toImage();
    EXPECT_EQ(shown.pixel(item.left() + 24, item.top() + 8) & 0xFFFFFFu, 0x0000FFu);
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

// Ink of a picture drawn black on white: how dark in all, and its box.
struct Ink {
    long darkness = 0;
    QRect box;
    bool grey = false; // some pixel between black and white
};

Ink InkOf(const QImage& image, const QRect& area)
{
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int v = qGray(image.pixel(x, y));
            if (v == 255)
                continue;
            ink.darkness += 255 - v;
            ink.box |= QRect(x - area.left(), y - area.top(), 1, 1);
            ink.grey |= v != 0;
        }
    return ink;
}

// The menu bar, plain popup items and an owner's text in an owner-drawn item
// show one face at one size, smoothed the same way: the owner's "Wave Rows"
// in the GUI font carries the ink Qt gives the same text in the bar's font.
TEST_F(SdiTest, MenusShowOneFontDrawnOneWay)
{
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, ID_SDI_MARK, "&Mark");
    popup.AppendMenu(MF_OWNERDRAW, ID_SDI_OWNERDRAWN, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(0x5C)));
    frame->GetMenu()->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "&Owner");
    frame->DrawMenuBar();
    QMenuBar* bar = MenuBarOf(frame);
    QMenu* menu = OpenPopup(bar, 2);
    const QFont barFont = bar->font();
    EXPECT_EQ(menu->font().family(), barFont.family());
    EXPECT_EQ(menu->font().pixelSize(), barFont.pixelSize());
    LOGFONT gui{};
    ASSERT_TRUE(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&gui));
    EXPECT_EQ(barFont.pixelSize(), -gui.lfHeight) << "the bar's font is the GUI font owners draw with";

    // The owner's picture is shown at the size it measured.
    const QRect item(menu->actionGeometry(menu->actions().at(1)).topLeft(), QSize(90, 18));
    const QImage shown = menu->grab().toImage();
    const Ink owner = InkOf(shown, item);
    QImage qt(item.size(), QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
        QPainter p(&qt);
        // Named in full: a painter resolves only a font's explicitly set parts.
        QFont font(barFont.family());
        font.setPixelSize(barFont.pixelSize());
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(2, 2 + QFontMetrics(font).ascent(), "Wave Rows");
    }
    const Ink reference = InkOf(qt, qt.rect());
    EXPECT_TRUE(owner.grey) << "the owner's text is smoothed";
    EXPECT_NEAR(owner.box.width(), reference.box.width(), 2);
    EXPECT_NEAR(owner.box.height(), reference.box.height(), 1);
    EXPECT_NEAR(static_cast<double>(owner.darkness), static_cast<double>(reference.darkness),
                reference.darkness * 0.15);
    menu->close();
}

class SdiBarTest : public SdiTest {
protected:
    CRuntimeClass* FrameClass() override { return RUNTIME_CLASS(CSdiBarFrame); }
    void SetUp() override
    {
        SdiTest::SetUp();
        if (HasFatalFailure())
            return;
        bars = dynamic_cast<CSdiBarFrame*>(frame);
        ASSERT_NE(bars, nullptr);
        frame->MoveWindow(0, 0, 600, 400);
    }
    CRect RectIn(CWnd* w, CWnd* in)
    {
        CRect r;
        w->GetWindowRect(&r);
        in->ScreenToClient(&r);
        return r;
    }
    CPoint ButtonCentre(int index)
    {
        CRect r;
        bars->m_wndToolBar.GetItemRect(index, &r);
        return r.CenterPoint();
    }
    void Mouse(CWnd* w, QEvent::Type type, CPoint p)
    {
        const QPointF local(p.x, p.y);
        QMouseEvent e(type, local, WidgetOf(w)->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(WidgetOf(w), &e);
    }
    void Click(CWnd* w, CPoint p)
    {
        Mouse(w, QEvent::MouseButtonPress, p);
        Mouse(w, QEvent::MouseButtonRelease, p);
    }
    COLORREF PixelOf(CWnd* w, CPoint p)
    {
        w->Invalidate(FALSE);
        w->UpdateWindow();
        CClientDC dc(w);
        return dc.GetPixel(p);
    }

    CSdiBarFrame* bars = nullptr;
};

TEST_F(SdiBarTest, ToolBarFromItsResourceSitsUnderTheMenuAndDrawsItsPictures)
{
    CToolBar& tb = bars->m_wndToolBar;
    ASSERT_EQ(tb.GetCount(), 6);
    EXPECT_EQ(tb.GetItemID(3), static_cast<UINT>(ID_SDI_MARK));
    EXPECT_EQ(tb.CommandToIndex(ID_SDI_CHECK), 5);
    EXPECT_EQ(tb.CommandToIndex(ID_SEPARATOR), -1);
    EXPECT_EQ(tb.GetButtonStyle(2), static_cast<UINT>(TBBS_SEPARATOR));
    UINT id = 0, style = 0;
    int image = -1;
    tb.GetButtonInfo(4, id, style, image);
    EXPECT_EQ(image, 3) << "separators take no picture";

    // Buttons of 16 x 15 pictures are 23 x 22, after the 8-pixel gripper
    // and a 2-pixel border; the separator is 8 wide.
    CRect b0, b3;
    tb.GetItemRect(0, &b0);
    tb.GetItemRect(3, &b3);
    EXPECT_EQ(b0, CRect(10, 2, 33, 24));
    EXPECT_EQ(b3, CRect(10 + 2 * 23 + 8, 2, 10 + 3 * 23 + 8, 24));

    const CRect bar = RectIn(&tb, frame), view = RectIn(View(), frame);
    EXPECT_EQ(bar.top, MenuBarOf(frame)->height());
    EXPECT_EQ(bar.Height(), 26);
    EXPECT_EQ(view.top, bar.bottom);

    // Mark's picture (the third) is green; the strip's classic grey became
    // the face colour.
    EXPECT_EQ(PixelOf(&tb, ButtonCentre(3)), RGB(0, 0xA0, 0));
    EXPECT_EQ(PixelOf(&tb, CPoint(b3.left + 5, b3.top + 4)), ::GetSysColor(COLOR_BTNFACE));
}

TEST_F(SdiBarTest, ToolBarButtonsFollowUpdateHandlersAtIdleAndRouteClicks)
{
    CToolBar& tb = bars->m_wndToolBar;
    bars->m_bChecked = TRUE;
    app.OnIdle(0);
    EXPECT_TRUE(tb.GetButtonStyle(4) & TBBS_DISABLED) << "no handler for ID_SDI_NOHANDLER";
    EXPECT_FALSE(tb.GetButtonStyle(3) & TBBS_DISABLED);
    EXPECT_TRUE(tb.GetButtonStyle(5) & TBBS_CHECKED);
    bars->m_bChecked = FALSE;
    app.OnIdle(0);
    EXPECT_FALSE(tb.GetButtonStyle(5) & TBBS_CHECKED);
    // A disabled button shows its picture greyed: the green becomes shadow.
    tb.SetButtonStyle(3, TBBS_DISABLED);
    EXPECT_EQ(PixelOf(&tb, ButtonCentre(3)), ::GetSysColor(COLOR_BTNSHADOW));
    Click(&tb, ButtonCentre(3));
    EXPECT_EQ(View()->m_nMarks, 0);

    // A click goes to the active view through the frame's routing; a
    // press released elsewhere does nothing.
    app.OnIdle(0);
    Click(&tb, ButtonCentre(3));
    EXPECT_EQ(View()->m_nMarks, 1);
    Mouse(&tb, QEvent::MouseButtonPress, ButtonCentre(3));
    Mouse(&tb, QEvent::MouseButtonRelease, ButtonCentre(0));
    EXPECT_EQ(View()->m_nMarks, 1);
}

TEST_F(SdiBarTest, HoveringAButtonShowsItsTipAndStatusText)
{
    CToolBar& tb = bars->m_wndToolBar;
    EXPECT_STREQ(tb.GetButtonTip(5), "Check") << "only the part after the first line break";
    EXPECT_STREQ(tb.GetButtonPrompt(5), "Toggle the check");
    EXPECT_STREQ(tb.GetButtonTip(0), "") << "no string, no tip";

    Mouse(&tb, QEvent::MouseMove, ButtonCentre(5));
    EXPECT_EQ(WidgetOf(&tb)->toolTip(), "Check");
    EXPECT_STREQ(frame->m_wndStatusBar.GetPaneText(0), "Toggle the check");
    Mouse(&tb, QEvent::MouseMove, ButtonCentre(3));
    EXPECT_EQ(WidgetOf(&tb)->toolTip(), "Mark");
    EXPECT_STREQ(frame->m_wndStatusBar.GetPaneText(0), "Mark the view");
    Mouse(&tb, QEvent::MouseMove, CPoint(3, 3));
    EXPECT_EQ(WidgetOf(&tb)->toolTip(), "");
    EXPECT_STREQ(frame->m_wndStatusBar.GetPaneText(0), "Ready");
}

TEST_F(SdiBarTest, DialogBarControlsAreUpdatedAndTheirCommandsRouted)
{
    CDialogBar& db = bars->m_wndDlgBar;
    const CRect bar = RectIn(&db, frame), status = RectIn(&frame->m_wndStatusBar, frame),
                view = RectIn(View(), frame);
    EXPECT_EQ(bar.bottom, status.top);
    EXPECT_EQ(bar.Height(), 22 * QN_DLU_BASE_Y / 8);
    EXPECT_EQ(view.bottom, bar.top);

    bars->m_bChecked = TRUE;
    app.OnIdle(0);
    auto* go = dynamic_cast<CButton*>(db.GetDlgItem(ID_SDI_FRAME_CMD));
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->IsWindowEnabled());
    EXPECT_FALSE(db.GetDlgItem(ID_SDI_NOHANDLER)->IsWindowEnabled()) << "a push button nobody handles";
    EXPECT_TRUE(db.GetDlgItem(IDC_SDI_AUTOCHECK)->IsWindowEnabled()) << "check boxes are left alone";
    EXPECT_TRUE(db.GetDlgItem(IDC_SDI_EDIT)->IsWindowEnabled());
    EXPECT_EQ(static_cast<CButton*>(db.GetDlgItem(ID_SDI_CHECK))->GetCheck(), 1);
    // The bar has tool tips: a control whose id has a string shows its tip part.
    EXPECT_EQ(WidgetOf(db.GetDlgItem(ID_SDI_CHECK))->toolTip(), "Check");
    EXPECT_EQ(WidgetOf(db.GetDlgItem(IDC_SDI_EDIT))->toolTip(), "");

    // The user's click reaches the frame's handler.
    auto* qbutton = WidgetOf(go)->findChild<QAbstractButton*>();
    ASSERT_NE(qbutton, nullptr);
    qbutton->click();
    EXPECT_EQ(bars->m_nFrameCmds, 1);

    // View > Dialog Bar hides it (the view takes the room) and its check
    // mark follows.
    CCmdUI ui;
    ui.m_nID = ID_SDI_DLGBAR;
    ui.DoUpdate(frame, TRUE);
    EXPECT_EQ(ui.m_nCheck, 1);
    Command(ID_SDI_DLGBAR);
    EXPECT_FALSE(db.IsWindowVisible());
    EXPECT_EQ(RectIn(View(), frame).bottom, status.top);
    ui.DoUpdate(frame, TRUE);
    EXPECT_EQ(ui.m_nCheck, 0);
    EXPECT_TRUE(ui.m_bEnabled);
}

// The application's loop brings the bars up to date as soon as a click on
// one of Qt's own controls has been handled (the dialog bar's push-like
// Check toggles the frame's state), with no mouse move or message after it.
TEST_F(SdiBarTest, TheLoopUpdatesTheBarsRightAfterAClickOnAControl)
{
    frame->ShowWindow(SW_SHOW);
    CToolBar& tb = bars->m_wndToolBar;
    auto* check = WidgetOf(bars->m_wndDlgBar.GetDlgItem(ID_SDI_CHECK))->findChild<QAbstractButton*>();
    ASSERT_NE(check, nullptr);

    // Watches without giving the loop input or messages of its own: once
    // the loop's first idle passes are over it clicks Check, then it ends
    // the loop when the toolbar shows the check (or gives up).
    bool clicked = false;
    QTimer watch;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (std::chrono::steady_clock::now() > giveUp || (clicked && (tb.GetButtonStyle(5) & TBBS_CHECKED))) {
            watch.stop();
            ::PostQuitMessage(0);
        } else if (!clicked && app.m_nIdlePasses >= 2) {
            ASSERT_FALSE(tb.GetButtonStyle(5) & TBBS_CHECKED);
            clicked = true;
            QTest::mouseClick(check, Qt::LeftButton);
        }
    });
    watch.start(10);
    app.Run();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(bars->m_bChecked) << "the click reached the frame";
    EXPECT_TRUE(tb.GetButtonStyle(5) & TBBS_CHECKED) << "the toolbar followed without more input";
}

// F10 opens the frame's menu bar wherever the keys are: in the view (a
// window of the layer) and in an edit on the dialog bar (one of Qt's).
TEST_F(SdiBarTest, F10OpensTheMenuBarFromTheViewAndFromAControl)
{
    frame->ShowWindow(SW_SHOW);
    QWidget* top = WidgetOf(frame);
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    QMenuBar* bar = MenuBarOf(frame);
    ASSERT_NE(bar, nullptr);
    QMenu* file = bar->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    auto* edit = WidgetOf(bars->m_wndDlgBar.GetDlgItem(IDC_SDI_EDIT))->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* where;
        QWidget* keys;
    } cases[] = {{"the view", WidgetOf(View())}, {"the dialog bar's edit", edit}};
    for (const auto& c : cases) {
        c.keys->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return c.keys->hasFocus(); })) << c.where;
        QTest::keyClick(c.keys, Qt::Key_F10);
        EXPECT_TRUE(PumpUntil([&] { return QApplication::activePopupWidget() == file; })) << c.where;
        file->close();
        ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        if (bar->hasFocus())
            QTest::keyClick(bar, Qt::Key_Escape);
    }
}

TEST_F(SdiBarTest, BarStateGoesToTheProfileAndComesBack)
{
    CToolBar& tb = bars->m_wndToolBar;
    CDialogBar& db = bars->m_wndDlgBar;
    frame->DockControlBar(&tb, AFX_IDW_DOCKBAR_LEFT);
    frame->ShowControlBar(&db, FALSE, FALSE);
    CRect r = RectIn(&tb, frame);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.Width(), 23 + 4) << "docked at the left the toolbar is a column";
    EXPECT_EQ(RectIn(View(), frame).left, r.right);
    frame->SaveBarState("Layout");

    // Status bar, dialog bar (bottom, hidden), then the toolbar moved last
    // to the left; sides count top 0, bottom 1, left 2, right 3.
    EXPECT_EQ(ReadAll(std::string(QnProfilePath())),
              "[Layout-Bar0]\r\nBarID=59393\r\nVisible=1\r\nDockSide=1\r\n"
              "[Layout-Bar1]\r\nBarID=131\r\nVisible=0\r\nDockSide=1\r\n"
              "[Layout-Bar2]\r\nBarID=59392\r\nVisible=1\r\nDockSide=2\r\n"
              "[Layout-Summary]\r\nBars=3\r\n");

    // Back to the start-up layout, then the saved one is loaded.
    frame->DockControlBar(&tb, AFX_IDW_DOCKBAR_TOP);
    frame->ShowControlBar(&db, TRUE, FALSE);
    EXPECT_EQ(RectIn(&tb, frame).Width(), RectIn(View(), frame).Width());
    // A bar this frame does not have is passed over.
    app.WriteProfileInt("Layout-Bar1", "BarID", 4242);
    frame->LoadBarState("Layout");
    r = RectIn(&tb, frame);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.Width(), 23 + 4);
    EXPECT_TRUE(db.IsWindowVisible()) << "the entry naming it was replaced by an unknown bar";
    app.WriteProfileInt("Layout-Bar1", "BarID", ID_SDI_DLGBAR);
    frame->LoadBarState("Layout");
    EXPECT_FALSE(db.IsWindowVisible());
}

TEST_F(SdiTest, ScrollBarsShowWhileTheDocumentIsLargerAndDriveThePosition)
{
    CSdiView* view = View();
    frame->MoveWindow(0, 0, 400, 300);
    CRect client;
    view->GetClientRect(&client);
    QScrollBar* horz = nullptr;
    QScrollBar* vert = nullptr;
    for (QScrollBar* b : WidgetOf(view)->findChildren<QScrollBar*>())
        (b->orientation() == Qt::Horizontal ? horz : vert) = b;
    ASSERT_TRUE(horz && vert);
    // 2000 x 1500 in a smaller window: both bars, each leaving the other's
    // corner; ranges run to the total less the uncovered client.
    ASSERT_TRUE(horz->isVisible() && vert->isVisible());
    EXPECT_EQ(vert->geometry(), QRect(client.Width() - 16, 0, 16, client.Height() - 16));
    EXPECT_EQ(horz->geometry(), QRect(0, client.Height() - 16, client.Width() - 16, 16));
    EXPECT_EQ(vert->maximum(), 1500 - (client.Height() - 16));
    EXPECT_EQ(vert->pageStep(), client.Height() - 16);
    EXPECT_EQ(vert->singleStep(), 15);

    // The user drags the thumb: the view scrolls; code scrolls: the thumb follows.
    vert->setValue(200);
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 200));
    view->ScrollToPosition(CPoint(120, 40));
    EXPECT_EQ(horz->value(), 120);
    EXPECT_EQ(vert->value(), 40);

    // A document that fits needs no bars and scrolls back to the origin.
    view->SetScrollSizes(MM_TEXT, CSize(100, 100));
    EXPECT_FALSE(horz->isVisible());
    EXPECT_FALSE(vert->isVisible());
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
}

TEST_F(SdiTest, PrintPreviewRendersTheJobsPagesWithoutAskingForAPrinter)
{
    int shown = -1;
    QnSetPrintPreviewHook([&](int nPages) { shown = nPages; });
    // The framework's command on the active view: one page by default.
    Command(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(shown, 1);

    struct CTwoPageView : CSdiView {
        BOOL preview = FALSE;
        int printed = 0;
        BOOL OnPreparePrinting(CPrintInfo* pInfo) override
        {
            preview = pInfo->m_bPreview;
            pInfo->SetMaxPage(2);
            return DoPreparePrinting(pInfo);
        }
        void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
        {
            ++printed;
            CSdiView::OnPrint(pDC, pInfo);
        }
    };
    CTwoPageView view;
    shown = -1;
    EXPECT_EQ(QnPrintPreviewView(&view), 2);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(view.preview);
    EXPECT_GE(view.printed, 2);
    QnSetPrintPreviewHook({});
}

TEST_F(SdiTest, SplashShowsOverTheFrameAndTheFirstKeyClosesItUnseenByTheProgram)
{
    frame->MoveWindow(100, 100, 600, 400);
    CSdiSplash::AllowSplash(true);
    CSdiSplash::OpenSplash(frame);
    CSdiSplash* splash = CSdiSplash::Current();
    ASSERT_NE(splash, nullptr);
    CSdiSplash::OpenSplash(frame);
    EXPECT_EQ(CSdiSplash::Current(), splash) << "one splash at a time";
    const HWND h = splash->GetSafeHwnd();
    EXPECT_TRUE(splash->IsWindowVisible());
    EXPECT_EQ(splash->GetParent(), frame) << "owned by the frame";
    CRect r, owner;
    splash->GetWindowRect(&r);
    frame->GetWindowRect(&owner);
    EXPECT_EQ(r.Size(), CSize(240, 120));
    EXPECT_EQ(r.CenterPoint(), owner.CenterPoint());
    CClientDC dc(splash);
    EXPECT_EQ(dc.GetPixel(120, 60), RGB(0x20, 0x30, 0x60)) << "the bitmap was painted";

    // Ctrl+M would mark the view; with the splash up it only closes it.
    PressKey(WidgetOf(View()), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nMarks, 0);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(CSdiSplash::Current(), nullptr);
    PressKey(WidgetOf(View()), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nMarks, 1);
}

TEST_F(SdiTest, SplashClosesByItselfAfterItsTimer)
{
    CSdiSplash::AllowSplash(true);
    CSdiSplash::OpenSplash(frame);
    ASSERT_NE(CSdiSplash::Current(), nullptr);
    const HWND h = CSdiSplash::Current()->GetSafeHwnd();
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(h); }));
    EXPECT_EQ(CSdiSplash::Current(), nullptr);
    CSdiSplash::AllowSplash(false);
    CSdiSplash::OpenSplash(frame);
    EXPECT_EQ(CSdiSplash::Current(), nullptr) << "not enabled";
}

} // namespace
