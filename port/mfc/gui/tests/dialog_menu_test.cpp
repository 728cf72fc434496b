// A dialog's menu bar and its system menu on the offscreen platform: the
// template's menu above the client area, its commands and update handlers
// while the dialog runs modally, and the keys and the button that open them.
#include "dialog_res.h"
#include "pump.h"
#include "qt_widgets.h"
#include "../src/wndtable.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qntest::QtOf;

constexpr UINT kSysAbout = 0x0010;

QWidget* WidgetOf(const CWnd* w)
{
    auto s = qn::gui::WndTable::Find(w->GetSafeHwnd());
    return s ? s->widget : nullptr;
}

QMenuBar* BarOf(const CWnd* w)
{
    QWidget* host = WidgetOf(w);
    return host ? host->findChild<QMenuBar*>() : nullptr;
}

QAction* Named(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

class MenuDialog : public CDialog {
public:
    MenuDialog() : CDialog(static_cast<UINT>(IDD_MENUDLG)) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (onInit)
            onInit(this);
        return TRUE;
    }
    void OnCancel() override
    {
        ++cancels;
        CDialog::OnCancel();
    }

    std::function<void(MenuDialog*)> onInit;
    int pervasive = 0, single = 0, about = 0, autoScan = 0, sysAbout = 0, cancels = 0;
    bool multi = false, queueAllowed = false;
    int sizeX = -1, sizeY = -1;

protected:
    void OnPervasive()
    {
        ++pervasive;
        multi = true;
    }
    void OnSingle()
    {
        ++single;
        multi = false;
    }
    void OnAbout() { ++about; }
    void OnAutoScan() { ++autoScan; }
    void OnQueue() {}
    void OnUpdatePervasive(CCmdUI* ui) { ui->SetCheck(multi ? 1 : 0); }
    void OnUpdateQueue(CCmdUI* ui) { ui->Enable(queueAllowed); }
    void OnSize(UINT, int cx, int cy)
    {
        sizeX = cx;
        sizeY = cy;
    }
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        if ((nID & 0xFFF0) == kSysAbout)
            ++sysAbout;
        else
            CDialog::OnSysCommand(nID, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuDialog, CDialog)
ON_COMMAND(ID_PERVASIVE, OnPervasive)
ON_COMMAND(ID_SINGLE, OnSingle)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_AUTOSCAN, OnAutoScan)
ON_COMMAND(ID_QUEUE, OnQueue)
ON_UPDATE_COMMAND_UI(ID_PERVASIVE, OnUpdatePervasive)
ON_UPDATE_COMMAND_UI(ID_QUEUE, OnUpdateQueue)
ON_WM_SIZE()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

class DialogMenuTest : public testing::Test {
protected:
    void TearDown() override
    {
        QnSetPopupMenuHook({});
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        PumpUntil([] { return true; }, 0);
    }
    // Shows the modeless dialog as the active window, so keys reach it as
    // a person's would.
    QWidget* ShowActive()
    {
        EXPECT_TRUE(dlg.Create(IDD_MENUDLG));
        dlg.ShowWindow(SW_SHOW);
        QWidget* w = WidgetOf(&dlg);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    MenuDialog dlg;
};

TEST_F(DialogMenuTest, TemplateMenuIsABarAboveTheClientArea)
{
    ASSERT_TRUE(dlg.Create(IDD_MENUDLG));
    CMenu* menu = dlg.GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuItemCount(), 3u);
    QMenuBar* bar = BarOf(&dlg);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->actions()[1]->text(), "&Processing") << "the first letter stands for the missing mnemonic";
    EXPECT_FALSE(bar->actions()[0]->isEnabled()) << "the template greys Roi";
    const int barHeight = bar->height();
    ASSERT_GT(barHeight, 10);

    // The client area is the template's 160 x 80 units; the bar is on top
    // of it and the controls' units count from under the bar.
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 240, 130));
    QWidget* host = WidgetOf(&dlg);
    EXPECT_EQ(host->height(), 130 + barHeight);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, host->width(), barHeight));
    CRect edit;
    dlg.GetDlgItem(IDC_NAME)->GetWindowRect(&edit);
    dlg.ScreenToClient(&edit);
    EXPECT_EQ(edit.TopLeft(), CPoint(10, 11));
    EXPECT_EQ(QtOf(dlg.GetDlgItem(IDC_NAME))->mapTo(host, QPoint(0, 0)), QPoint(10, 11 + barHeight));
    CPoint origin(0, 0);
    dlg.ClientToScreen(&origin);
    EXPECT_EQ(QPoint(origin.x, origin.y), host->mapToGlobal(QPoint(0, barHeight)));

    // Moving keeps the rule: the size given is the client area's, and so is
    // the one WM_SIZE tells; a control moved by its client place stays there.
    CRect frame;
    dlg.GetWindowRect(&frame);
    dlg.MoveWindow(frame.left, frame.top, 300, 200);
    dlg.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 300, 200));
    EXPECT_EQ(dlg.sizeX, 300);
    EXPECT_EQ(dlg.sizeY, 200);
    dlg.GetDlgItem(IDC_NAME)->MoveWindow(20, 30, 60, 20);
    dlg.GetDlgItem(IDC_NAME)->GetWindowRect(&edit);
    dlg.ScreenToClient(&edit);
    EXPECT_EQ(edit, CRect(20, 30, 80, 50));
    EXPECT_EQ(QtOf(dlg.GetDlgItem(IDC_NAME))->mapTo(host, QPoint(0, 0)), QPoint(20, 30 + barHeight));

    // A menu set by code replaces the bar's entries; none removes the bar
    // and gives its rows back to the window, the client area unchanged.
    CMenu other;
    ASSERT_TRUE(other.LoadMenu(IDR_MENU));
    ASSERT_TRUE(dlg.SetMenu(&other));
    EXPECT_EQ(dlg.GetMenu()->GetSafeHmenu(), other.GetSafeHmenu());
    EXPECT_EQ(bar->actions().size(), 2);
    ASSERT_TRUE(dlg.SetMenu(nullptr));
    EXPECT_EQ(dlg.GetMenu(), nullptr);
    EXPECT_EQ(host->height(), 200);
    dlg.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 300, 200));
    dlg.GetDlgItem(IDC_NAME)->GetWindowRect(&edit);
    dlg.ScreenToClient(&edit);
    EXPECT_EQ(edit.TopLeft(), CPoint(20, 30));
}

TEST_F(DialogMenuTest, ItemsReachTheModalDialogAndFollowItsUpdateHandlers)
{
    bool checked = false;
    dlg.onInit = [&checked](MenuDialog* d) {
        QTimer::singleShot(0, [d, &checked] {
            QMenuBar* bar = BarOf(d);
            ASSERT_NE(bar, nullptr);
            // The program greys an item that has no update handler: it
            // stays as the program left it.
            d->GetMenu()->EnableMenuItem(ID_SINGLE, MF_BYCOMMAND | MF_GRAYED);
            QMenu* processing = bar->actions()[1]->menu();
            processing->popup(QPoint(0, 0));
            QAction* pervasive = Named(processing, "Pervasive");
            QAction* single = Named(processing, "Single Thread");
            QAction* queue = Named(processing, "Config Pervasive Queue");
            ASSERT_TRUE(pervasive && single && queue);
            EXPECT_FALSE(pervasive->isChecked());
            EXPECT_FALSE(single->isEnabled());
            EXPECT_FALSE(queue->isEnabled()) << "the update handler greys it";
            pervasive->trigger();
            processing->close();
            ASSERT_TRUE(PumpUntil([d] { return d->pervasive == 1; }));

            d->queueAllowed = true;
            processing->popup(QPoint(0, 0));
            pervasive = Named(processing, "Pervasive");
            queue = Named(processing, "Config Pervasive Queue");
            EXPECT_TRUE(pervasive->isChecked());
            EXPECT_TRUE(queue->isEnabled());
            processing->close();

            // A top-level entry the program enables shows at one of the
            // loop's next passes: a zero timer lets the loop run between
            // its ticks.
            d->GetMenu()->EnableMenuItem(0, MF_BYPOSITION | MF_ENABLED);
            auto* poll = new QTimer(bar);
            QObject::connect(poll, &QTimer::timeout, poll, [d, bar, poll, &checked, ticks = 0]() mutable {
                checked = bar->actions()[0]->isEnabled();
                if (!checked && ++ticks < 10000)
                    return;
                poll->deleteLater();
                QMenu* help = bar->actions()[2]->menu();
                help->popup(QPoint(0, 0));
                Named(help, "About")->trigger();
                help->close();
                ASSERT_TRUE(PumpUntil([d] { return d->about == 1; }));
                d->EndDialog(IDOK);
            });
            poll->start(0);
        });
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dlg.pervasive, 1);
    EXPECT_EQ(dlg.about, 1);
    EXPECT_EQ(dlg.single, 0);
}

TEST_F(DialogMenuTest, KeysOpenTheBarsPopupsWithoutMnemonics)
{
    QWidget* host = ShowActive();
    QWidget* edit = QtOf(dlg.GetDlgItem(IDC_NAME));
    edit->setFocus();
    QMenuBar* bar = BarOf(&dlg);
    ASSERT_NE(bar, nullptr);

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int popup; // index in the bar, -1: none opens
    };
    const Case cases[] = {
        {"Alt+P opens Processing by its first letter", Qt::Key_P, Qt::AltModifier, 1},
        {"Alt+H opens Help", Qt::Key_H, Qt::AltModifier, 2},
        {"Alt+R names the greyed Roi: nothing opens", Qt::Key_R, Qt::AltModifier, -1},
        {"F10 opens the first popup that can open", Qt::Key_F10, Qt::NoModifier, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(edit, c.key, c.mods);
        if (c.popup < 0) {
            PumpUntil([] { return true; }, 0);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            continue;
        }
        QMenu* expected = bar->actions()[c.popup]->menu();
        ASSERT_TRUE(PumpUntil([expected] { return QApplication::activePopupWidget() == expected; }, 3000));
        expected->close();
        PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000);
    }

    // In the open popup an item's first letter chooses it.
    QTest::keyClick(edit, Qt::Key_P, Qt::AltModifier);
    QMenu* processing = bar->actions()[1]->menu();
    ASSERT_TRUE(PumpUntil([processing] { return QApplication::activePopupWidget() == processing; }, 3000));
    QTest::keyClick(processing, Qt::Key_P);
    EXPECT_TRUE(PumpUntil([this] { return dlg.pervasive == 1; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Two items share a first letter: each press selects the next one,
    // Enter chooses.
    // The offscreen platform leaves the closed popup the active window,
    // where a window manager gives activation back to the dialog.
    host->activateWindow();
    ASSERT_TRUE(PumpUntil([host] { return QApplication::activeWindow() == host; }, 3000));
    QTest::keyClick(edit, Qt::Key_H, Qt::AltModifier);
    QMenu* help = bar->actions()[2]->menu();
    ASSERT_TRUE(PumpUntil([help] { return QApplication::activePopupWidget() == help; }, 3000));
    QTest::keyClick(help, Qt::Key_A);
    ASSERT_NE(help->activeAction(), nullptr);
    const QString first = help->activeAction()->text();
    QTest::keyClick(help, Qt::Key_A);
    const QString second = help->activeAction()->text();
    EXPECT_NE(first, second);
    EXPECT_TRUE((QStringList{"About", "Auto Scan"}).contains(first));
    EXPECT_TRUE((QStringList{"About", "Auto Scan"}).contains(second));
    if (second != "Auto Scan")
        QTest::keyClick(help, Qt::Key_A);
    QTest::keyClick(help, Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([this] { return dlg.autoScan == 1; }));
    EXPECT_EQ(dlg.about, 0);
    (void)host;
}

// Alt pressed and released alone enters the bar with its first entry
// selected and no popup open; the keys then move through the bar, open the
// selected entry or leave, giving the focus back to the control that had it.
TEST_F(DialogMenuTest, AltAloneEntersTheBarAtItsFirstEntry)
{
    ShowActive();
    QWidget* edit = QtOf(dlg.GetDlgItem(IDC_NAME));
    QMenuBar* bar = BarOf(&dlg);
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> entries = bar->actions();
    // Each entry as it looks when nothing is selected.
    const QImage plain = bar->grab().toImage();
    auto looksPlain = [&](int index) {
        const QRect r = bar->actionGeometry(entries[index]);
        return bar->grab().toImage().copy(r) == plain.copy(r);
    };

    struct Case {
        const char* name;
        std::vector<Qt::Key> after; // keys pressed after Alt, to the focus widget
        int selected;               // entry selected in the bar, -1: none
        int popup;                  // entry whose popup is open, -1: none
        bool barFocused;            // the bar holds the focus (else the edit)
    };
    const Case cases[] = {
        {"Alt alone selects the first entry, even greyed, and opens nothing", {}, 0, -1, true},
        {"Right moves to the next entry", {Qt::Key_Right}, 1, -1, true},
        {"Left wraps to the last entry", {Qt::Key_Left}, 2, -1, true},
        {"Down opens the selected entry", {Qt::Key_Right, Qt::Key_Down}, 1, 1, false},
        {"Escape leaves the bar", {Qt::Key_Escape}, -1, -1, false},
        {"Alt again leaves the bar", {Qt::Key_Alt}, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setFocus();
        ASSERT_TRUE(PumpUntil([edit] { return edit->hasFocus(); }, 3000));
        QTest::keyClick(edit, Qt::Key_Alt);
        for (Qt::Key k : c.after) {
            QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                             : QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClick(to, k);
        }
        if (c.popup >= 0) {
            QMenu* expected = entries[c.popup]->menu();
            ASSERT_TRUE(PumpUntil([expected] { return QApplication::activePopupWidget() == expected; }, 3000));
            expected->close();
            PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000);
            // The window manager's part on a desktop: activation back to
            // the dialog once the popup is gone.
            WidgetOf(&dlg)->activateWindow();
            PumpUntil([this] { return QApplication::activeWindow() == WidgetOf(&dlg); }, 3000);
            QTest::keyClick(bar, Qt::Key_Escape);
            continue;
        }
        PumpUntil([] { return true; }, 0);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(bar->activeAction(), c.selected < 0 ? nullptr : entries[c.selected]);
        EXPECT_EQ(bar->hasFocus(), c.barFocused);
        for (int i = 0; i < entries.size(); ++i)
            EXPECT_EQ(looksPlain(i), i != c.selected) << "entry " << i << ": only the selected one is marked";
        if (!c.barFocused)
            EXPECT_TRUE(edit->hasFocus()) << "the focus went back to the control";
        else
            QTest::keyClick(bar, Qt::Key_Escape);
        EXPECT_TRUE(PumpUntil([edit] { return edit->hasFocus(); }, 3000));
    }

    // Alt held with another key is a shortcut, not a visit to the bar.
    QTest::keyClick(edit, Qt::Key_N, Qt::AltModifier);
    PumpUntil([] { return true; }, 0);
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), nullptr);
}

TEST_F(DialogMenuTest, SystemMenuOpensWithAltSpaceAndTheBarsButton)
{
    QWidget* host = ShowActive();
    CMenu* sys = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    ASSERT_TRUE(sys->AppendMenu(MF_SEPARATOR));
    ASSERT_TRUE(sys->AppendMenu(MF_STRING, kSysAbout, "About..."));

    std::vector<std::vector<std::string>> shown;
    UINT answer = kSysAbout;
    QnSetPopupMenuHook([&](const std::vector<QnPopupItem>& items) {
        std::vector<std::string> texts;
        for (const QnPopupItem& it : items)
            texts.push_back((it.state & MF_SEPARATOR) ? "-" : std::string(static_cast<LPCTSTR>(it.text)));
        shown.push_back(texts);
        return answer;
    });
    // A sizable dialog without minimise and maximise boxes: Move, Size,
    // Close, then what the program added.
    const std::vector<std::string> expected = {"&Move", "&Size", "-", "&Close\tAlt+F4", "-", "About..."};

    QTest::keyClick(QtOf(dlg.GetDlgItem(IDOK)), Qt::Key_Space, Qt::AltModifier);
    ASSERT_TRUE(PumpUntil([this] { return dlg.sysAbout == 1; }, 3000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], expected);

    auto* button = qobject_cast<QToolButton*>(BarOf(&dlg)->cornerWidget(Qt::TopLeftCorner));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(PumpUntil([this] { return dlg.sysAbout == 2; }, 3000));
    EXPECT_EQ(shown.size(), 2u);
    // The button shows the window's icon, also one set after the bar.
    EXPECT_FALSE(button->icon().isNull());
    dlg.SetIcon(::LoadIcon(nullptr, IDI_APPLICATION), TRUE);
    EXPECT_TRUE(PumpUntil([&] { return button->icon().cacheKey() == host->windowIcon().cacheKey(); }, 3000));

    // Close chosen from the system menu closes as the close box does; a
    // greyed Close refuses the window manager's close.
    sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    host->close();
    PumpUntil([] { return true; }, 0);
    EXPECT_EQ(dlg.cancels, 0);
    EXPECT_TRUE(host->isVisible());
    sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    answer = SC_CLOSE;
    // Alt+- too, for window managers that keep Alt+Space.
    QTest::keyClick(QtOf(dlg.GetDlgItem(IDC_NAME)), Qt::Key_Minus, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([this] { return dlg.cancels == 1; }, 3000));
}

} // namespace
