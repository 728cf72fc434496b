// CIconMenu in a frame's menu bar: the bar's popups are measured and drawn
// through the frame's owner-draw messages, a key asks the frame for
// WM_MENUCHAR, and commands chosen by mnemonic reach the frame through the
// normal routing. Pictures are checked by pixels drawn with the layer's
// rasteriser; the popups are opened and typed into through Qt, as a user
// would.
#include "IconMenu.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <vector>

using dlgtest::PumpUntil;

namespace {

const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_iconframe_tests"));

enum : UINT { IDR_FRAMEMENU = 9228, IDR_FRAMEBAR = 9229, IDB_FRAMEBAR = 9230 };
enum : UINT { ID_NEW = 300, ID_OPEN = 301, ID_PRINT = 302, ID_ZOOM = 303, ID_RECENT = 304 };

const QN_MENUITEM kMenu[] = {
    {QN_MF_POPUP, 0, "&File"},
    {0, ID_NEW, "&New\tCtrl+N"},
    {0, ID_OPEN, "&Open"},
    {QN_MF_SEPARATOR, 0, ""},
    {0, ID_PRINT, "&Print"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "&Tools"},
    {0, ID_ZOOM, "&Zoom"},
    {QN_MF_END, 0, nullptr},
};
const QN_MENU kMenus[] = {{IDR_FRAMEMENU, kMenu, QN_COUNTOF(kMenu)}};
const UINT kBarIds[] = {ID_NEW, ID_PRINT, 0, ID_ZOOM};

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

// Red, green and blue 16 x 15 pictures (0x00RRGGBB).
void DrawStrip(DWORD* px, int w, int h)
{
    const DWORD colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = colours[x / 16];
}
const QN_IMAGE kImages[] = {{QN_RT_BITMAP, IDB_FRAMEBAR, nullptr, 0, 48, 15, DrawStrip, 0, 0}};
const QN_TOOLBAR kBars[] = {{IDR_FRAMEBAR, 16, 15, kBarIds, QN_COUNTOF(kBarIds), IDB_FRAMEBAR}};
const QN_RESOURCES kResources = {"iconframe_tests", nullptr, 0, kMenus, QN_COUNTOF(kMenus), nullptr, 0,
                                 nullptr, 0, kBars, QN_COUNTOF(kBars), kImages, QN_COUNTOF(kImages)};
QN_REGISTER_RESOURCES(kResources);

// What one owner-drawn item looked like when the frame drew it.
struct Drawn {
    UINT state = 0;
    int width = 0, height = 0;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
    // Whether the colour appears in the columns from x0 on.
    bool Has(COLORREF c, int x0 = 0, int x1 = -1) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < (x1 < 0 ? width : x1); ++x)
                if (At(x, y) == c)
                    return true;
        return false;
    }
    // The darkest and lightest grey level (0..255) from column x0 on.
    std::pair<int, int> Tones(int x0) const
    {
        int darkest = 255, lightest = 0;
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < width; ++x) {
                const COLORREF c = At(x, y);
                const int v = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
                darkest = std::min(darkest, v);
                lightest = std::max(lightest, v);
            }
        return {darkest, lightest};
    }
};

// A small frame that forwards the menu messages to its icon menu the way
// the CAD editor's main frame does: measuring and drawing go to the icon
// menu that owns the item's record, the menu character of a registered
// popup to the mnemonic search, and an opening popup rebuilds its records
// after the frame's command updates.
class IconFrame : public CFrameWnd {
public:
    CIconMenu icons;
    int news = 0, opens = 0, zooms = 0, recents = 0;
    std::map<UINT, Drawn> drawn;
    std::map<UINT, CSize> measured;

protected:
    void OnNew() { ++news; }
    void OnOpen() { ++opens; }
    void OnZoom() { ++zooms; }
    void OnRecent() { ++recents; }
    void OnUpdateOpen(CCmdUI* ui) { ui->SetCheck(1); }

    void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis)
    {
        CIconMenu* menu = mis->CtlType == ODT_MENU ? CIconMenu::FromItemData(mis->itemData) : nullptr;
        if (!menu) {
            Default();
            return;
        }
        menu->MeasureItem(mis);
        measured[mis->itemID] = CSize(static_cast<int>(mis->itemWidth), static_cast<int>(mis->itemHeight));
    }
    void OnDrawItem(int, LPDRAWITEMSTRUCT dis)
    {
        CIconMenu* menu = dis->CtlType == ODT_MENU ? CIconMenu::FromItemData(dis->itemData) : nullptr;
        if (!menu) {
            Default();
            return;
        }
        menu->DrawItem(dis);
        const CRect r(dis->rcItem);
        CDC* dc = CDC::FromHandle(dis->hDC);
        Drawn d;
        d.state = dis->itemState;
        d.width = r.Width();
        d.height = r.Height();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                d.px.push_back(dc->GetPixel(x, y) & 0xFFFFFF);
        drawn[dis->itemID] = d;
    }
    LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu)
    {
        if (pMenu && CIconMenu::IsIconMenu(pMenu->GetSafeHmenu()))
            return icons.FindMnemonic(nChar, pMenu);
        return CFrameWnd::OnMenuChar(nChar, nFlags, pMenu);
    }
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
    {
        CFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
        if (!bSysMenu && pPopupMenu)
            if (CIconMenu* menu = CIconMenu::FromPopup(pPopupMenu->GetSafeHmenu()))
                menu->RebuildItems();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IconFrame, CFrameWnd)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
    ON_WM_MENUCHAR()
    ON_WM_INITMENUPOPUP()
    ON_COMMAND(ID_NEW, OnNew)
    ON_COMMAND(ID_OPEN, OnOpen)
    ON_COMMAND(ID_ZOOM, OnZoom)
    ON_COMMAND(ID_RECENT, OnRecent)
    ON_UPDATE_COMMAND_UI(ID_OPEN, OnUpdateOpen)
END_MESSAGE_MAP()

void PressKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The frame's menu bar: the one whose entries are this menu's.
QMenuBar* FrameMenuBar()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions())
                if (a->text() == "&Tools")
                    return bar;
    return nullptr;
}

QAction* ActionOf(QMenu* menu, UINT id)
{
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().toUInt() == id)
            return a;
    return nullptr;
}

class IconMenuFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new IconFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Icon menu frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
        ASSERT_TRUE(frame->icons.LoadMenu(IDR_FRAMEMENU));
        ASSERT_TRUE(frame->icons.LoadToolbarIcons(IDR_FRAMEBAR));
        // As the CAD editor does: the frame takes the menu's handle, the
        // icon menu keeps the popups' records.
        ASSERT_TRUE(frame->SetMenu(frame->icons.Detach()));
        frame->ShowWindow(SW_SHOW);
        file = frame->GetMenu()->GetSubMenu(0);
        ASSERT_NE(file, nullptr);
        bar = FrameMenuBar();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        frame->DestroyWindow(); // the frame deletes itself
    }
    QMenu* Open(int index)
    {
        QMenu* popup = bar->actions().at(index)->menu();
        popup->popup(QPoint(0, 0));
        return popup;
    }

    IconFrame* frame = nullptr;
    CMenu* file = nullptr;
    QMenuBar* bar = nullptr;
};

TEST_F(IconMenuFrameTest, PopupItemsAreMeasuredAndDrawnThroughTheFrame)
{
    // A recent-file entry the framework adds at run time is drawn like the
    // others once the popup opens.
    ASSERT_TRUE(file->AppendMenu(MF_STRING, ID_RECENT, "&1 recent.qnc"));
    QMenu* popup = Open(0);

    CClientDC screen(nullptr);
    screen.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    const int height = std::max(GetSystemMetrics(SM_CYMENU), 15 + 4);
    for (UINT id : {ID_NEW, ID_OPEN, ID_PRINT, ID_RECENT}) {
        ASSERT_TRUE(frame->measured.count(id)) << id;
        ASSERT_TRUE(frame->drawn.count(id)) << id;
        EXPECT_EQ(frame->measured[id].cy, height) << id;
        EXPECT_EQ(frame->drawn[id].height, height) << id;
        EXPECT_TRUE(file->GetMenuState(id, MF_BYCOMMAND) & MF_OWNERDRAW) << id;
    }
    // The width: the record's text (labels padded to one shortcut column)
    // plus two picture widths and one.
    for (CIconMenu::Item* item : CIconMenu::FromPopup(file->GetSafeHmenu())->Items())
        if (!(item->flags & MF_SEPARATOR))
            EXPECT_EQ(frame->measured[static_cast<UINT>(item->id)].cx, screen.GetTextExtent(item->text).cx + 2 * 16 + 1)
                << item->id;

    // Command updates: no handler greys Print, Open's update checks it.
    ASSERT_NE(ActionOf(popup, ID_PRINT), nullptr);
    EXPECT_FALSE(ActionOf(popup, ID_PRINT)->isEnabled());
    EXPECT_TRUE(ActionOf(popup, ID_NEW)->isEnabled());
    EXPECT_TRUE(frame->drawn[ID_PRINT].state & ODS_GRAYED);
    EXPECT_TRUE(frame->drawn[ID_OPEN].state & ODS_CHECKED);

    const int f = std::max(0, (height - 15 - 4) / 2);
    const COLORREF menu = GetSysColor(COLOR_MENU) & 0xFFFFFF, ink = GetSysColor(COLOR_MENUTEXT) & 0xFFFFFF;
    const int textColumn = 16 + 9;

    const Drawn& newItem = frame->drawn[ID_NEW];
    EXPECT_EQ(newItem.At(2 + 5, f + 2 + 5), kRed);
    EXPECT_TRUE(newItem.Has(ink, textColumn));

    // Checked without a picture: the drawn glyph in a sunken light box.
    const Drawn& openItem = frame->drawn[ID_OPEN];
    const int gx = 1 + 4, gy = f + 2 + 4;
    for (POINT p : {POINT{gx, gy + 2}, POINT{gx + 1, gy + 5}, POINT{gx + 2, gy + 4}, POINT{gx + 6, gy + 1}})
        EXPECT_EQ(openItem.At(p.x, p.y), ink) << p.x << "," << p.y;
    EXPECT_EQ(openItem.At(gx + 3, gy + 6), GetSysColor(COLOR_3DLIGHT) & 0xFFFFFF);
    EXPECT_FALSE(openItem.Has(kRed) || openItem.Has(kGreen));

    // Greyed with a picture: embossed picture, embossed text, no ink.
    const Drawn& printItem = frame->drawn[ID_PRINT];
    EXPECT_FALSE(printItem.Has(kGreen));
    EXPECT_TRUE(printItem.Has(GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF, 0, 20));
    // Menu text is smoothed: the embossed text's tones reach from near the
    // grey text colour up past the menu colour towards the highlight.
    const auto [darkest, lightest] = printItem.Tones(textColumn);
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    const COLORREF menuTone = GetSysColor(COLOR_MENU);
    EXPECT_NEAR(darkest, (GetRValue(grey) * 30 + GetGValue(grey) * 59 + GetBValue(grey) * 11) / 100, 40);
    EXPECT_GT(lightest, (GetRValue(menuTone) * 30 + GetGValue(menuTone) * 59 + GetBValue(menuTone) * 11) / 100);
    EXPECT_FALSE(printItem.Has(ink, textColumn));

    // The added entry has no picture; its text starts at the text column.
    const Drawn& recentItem = frame->drawn[ID_RECENT];
    EXPECT_EQ(recentItem.At(2 + 5, f + 2 + 5), menu);
    EXPECT_TRUE(recentItem.Has(ink, textColumn));
    EXPECT_FALSE(recentItem.Has(ink, 0, textColumn));
    popup->close();
}

TEST_F(IconMenuFrameTest, MenuCharactersAnswerPositionAndExecuteThroughTheRouting)
{
    ASSERT_TRUE(file->AppendMenu(MF_STRING, ID_RECENT, "&1 recent.qnc"));
    const auto ask = [&](UINT ch, HMENU h) {
        return frame->SendMessage(WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP), reinterpret_cast<LPARAM>(h));
    };
    const HMENU fileHandle = file->GetSafeHmenu();
    EXPECT_EQ(ask('n', fileHandle), MAKELRESULT(0, MNC_EXECUTE));
    EXPECT_EQ(ask('O', fileHandle), MAKELRESULT(1, MNC_EXECUTE));
    EXPECT_EQ(ask('p', fileHandle), MAKELRESULT(3, MNC_EXECUTE));
    EXPECT_EQ(ask('1', fileHandle), MAKELRESULT(4, MNC_EXECUTE));
    EXPECT_EQ(ask('q', fileHandle), 0);
    // A menu no icon menu made keeps the default answer.
    CMenu plain;
    ASSERT_TRUE(plain.CreatePopupMenu());
    ASSERT_TRUE(plain.AppendMenu(MF_OWNERDRAW, ID_NEW, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(7))));
    EXPECT_EQ(ask('n', plain.GetSafeHmenu()), 0);

    // Typed into the open popups: the owner-drawn items have no text of
    // their own, so the layer asks the frame and executes its answer.
    QMenu* popup = Open(0);
    PressKey(popup, Qt::Key_O, "o");
    ASSERT_TRUE(PumpUntil([&] { return frame->opens == 1; }));
    popup = Open(0);
    PressKey(popup, Qt::Key_1, "1");
    ASSERT_TRUE(PumpUntil([&] { return frame->recents == 1; }));
    popup = Open(1);
    PressKey(popup, Qt::Key_Z, "z");
    ASSERT_TRUE(PumpUntil([&] { return frame->zooms == 1; }));
    EXPECT_EQ(frame->news, 0);
}

} // namespace
