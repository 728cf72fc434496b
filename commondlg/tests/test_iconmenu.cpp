// CIconMenu: a menu resource turned into owner-drawn popups with toolbar
// pictures, measured and drawn into a memory DC, and its mnemonic answers.
#include "IconMenu.h"

#include <gtest/gtest.h>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "qncommondlg_iconmenu_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// IDR_TESTMENU names the menu table and IDR_TESTBAR the toolbar that LoadMenu and LoadToolbarIcons
// look up; IDB_TESTBAR links the toolbar to its picture strip.
enum : UINT { IDR_TESTMENU = 9128, IDR_TESTBAR = 9129, IDB_TESTBAR = 9130 };
enum : UINT { ID_NEW = 100, ID_OPEN = 101, ID_EXIT = 102, ID_CUT = 200, ID_DEEP = 201, ID_LAST = 202 };

// Each QN_MF_POPUP opens a popup and each QN_MF_END closes the innermost one, so More nests inside
// Edit and the bar gets three popups: File, Edit and Last.
const QN_MENUITEM kMenu[] = {
    {QN_MF_POPUP, 0, "&File"},
    {0, ID_NEW, "&New\tCtrl+N"},
    {0, ID_OPEN, "&Open a long name...\tCtrl+O"},
    {QN_MF_SEPARATOR, 0, ""},
    {0, ID_EXIT, "E&xit"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "&Edit"},
    {0, ID_CUT, "Cu&t"},
    {QN_MF_POPUP, 0, "&More"},
    {0, ID_DEEP, "&Deep"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "&Last"},
    {0, ID_LAST, "La&st"},
    {QN_MF_END, 0, nullptr},
};
const QN_MENU kMenus[] = {{IDR_TESTMENU, kMenu, QN_COUNTOF(kMenu)}};
// The 0 slot takes no picture: the tests expect New, Cut and Exit to get pictures 0, 1 and 2.
const UINT kBarIds[] = {ID_NEW, 0, ID_CUT, ID_EXIT};

// Three 16 x 15 pictures: red, green, blue, each with one pixel of the
// classic button face toolbar strips are drawn on (light grey, whatever the
// face colour is today) at its top-left corner, which the mask must leave alone.
void DrawStrip(DWORD* px, int w, int h)
{
    // x / 16 picks the picture, so columns 0..15 are red, 16..31 green and 32..47 blue, and the
    // 48-pixel width gives exactly three pictures.
    const DWORD colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = (x % 16 == 0 && y == 0) ? 0xC0C0C0 : colours[x / 16];
}
// The 48 x 15 strip has its pixels filled in by DrawStrip rather than read from stored bytes.
const QN_IMAGE kImages[] = {{QN_RT_BITMAP, IDB_TESTBAR, nullptr, 0, 48, 15, DrawStrip, 0, 0}};
// Buttons are 16 x 15, so each button id takes the next 16-column slice of IDB_TESTBAR.
const QN_TOOLBAR kBars[] = {{IDR_TESTBAR, 16, 15, kBarIds, QN_COUNTOF(kBarIds), IDB_TESTBAR}};
// Each nullptr, 0 pair leaves a resource kind empty; only the menu, the toolbar and its image are
// supplied.
const QN_RESOURCES kResources = {"iconmenu_tests", nullptr, 0, kMenus, QN_COUNTOF(kMenus), nullptr, 0,
                                 nullptr, 0, kBars, QN_COUNTOF(kBars), kImages, QN_COUNTOF(kImages)};
QN_REGISTER_RESOURCES(kResources);

// Skips separators, whose table id is 0, so a lookup by id only matches a command record; returns
// null when no record has that id.
CIconMenu::Item* RecordOf(CIconMenu* popup, UINT_PTR id)
{
    for (CIconMenu::Item* item : popup->Items())
        if (item->id == id && !(item->flags & MF_SEPARATOR))
            return item;
    return nullptr;
}

class IconMenuTest : public testing::Test {
protected:
    // The bar must hold exactly three items, one per top-level popup, and File and Edit must each
    // be registered as an icon menu. Every Draw call paints into the 200 x 40, 32-bit bitmap
    // selected into the memory DC, and each test rectangle fits inside it.
    void SetUp() override
    {
        ASSERT_TRUE(menu.LoadMenu(IDR_TESTMENU));
        ASSERT_EQ(menu.GetMenuItemCount(), 3u);
        file = CIconMenu::FromPopup(menu.GetSubMenu(0)->m_hMenu);
        edit = CIconMenu::FromPopup(menu.GetSubMenu(1)->m_hMenu);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateBitmap(200, 40, 1, 32, nullptr));
        dc.SelectObject(&bitmap);
    }

    // Fills a DRAWITEMSTRUCT the way the system would for a menu item; itemData carries the record
    // pointer that DrawItem reads.
    void Draw(CIconMenu* popup, CIconMenu::Item* item, UINT state, CRect r)
    {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_MENU;
        dis.itemID = static_cast<UINT>(item->id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = state;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = r;
        dis.itemData = reinterpret_cast<ULONG_PTR>(item);
        popup->DrawItem(&dis);
    }

    CIconMenu menu;
    CIconMenu* file = nullptr;
    CIconMenu* edit = nullptr;
    CDC dc;
    CBitmap bitmap;
};

TEST_F(IconMenuTest, BarStaysSystemDrawnWhilePopupsAreOwnerDrawnAndRegistered)
{
    // A popup's state carries its item count in the high byte: only the low
    // byte tells whether the bar item is a plain popup.
    const char* const bar[] = {"&File", "&Edit", "&Last"};
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(menu.GetMenuState(i, MF_BYPOSITION) & 0xFF, static_cast<UINT>(MF_POPUP)) << i;
        // The bar's own records stay text items, so the system draws the bar.
        EXPECT_EQ(menu.Items()[i]->flags & MF_OWNERDRAW, 0u) << i;
        CString text;
        menu.GetMenuString(i, text, MF_BYPOSITION);
        EXPECT_EQ(text, CString(bar[i]));
    }
    EXPECT_TRUE(file->GetMenuState(ID_NEW, MF_BYCOMMAND) & MF_OWNERDRAW);
    // Position 2 is the separator between Open and Exit.
    EXPECT_TRUE(file->GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR);
    // The nested popup closes before its parent's last item is read.
    CMenu* more = edit->GetSubMenu(1);
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(CIconMenu::IsIconMenu(more->m_hMenu));
    EXPECT_EQ(more->GetMenuItemID(0), ID_DEEP);
    EXPECT_EQ(menu.GetSubMenu(2)->GetMenuItemID(0), ID_LAST);

    // The handle is read before DestroyMenu so the test can check that destroying the menu takes
    // the popup out of the registry.
    HMENU popup = file->m_hMenu;
    menu.DestroyMenu();
    EXPECT_FALSE(CIconMenu::IsIconMenu(popup));
}

TEST_F(IconMenuTest, ShortcutLabelsArePaddedToTheWidestLabel)
{
    // Labels are the text before the tab. The widest label plus one space sets the target width,
    // so "&New" must be padded with more than four characters. One character fewer must fall short
    // of that width, so the padding stops at the first character that reaches it.
    CIconMenu::Item* shortItem = RecordOf(file, ID_NEW);
    CIconMenu::Item* longItem = RecordOf(file, ID_OPEN);
    ASSERT_TRUE(shortItem && longItem);
    EXPECT_TRUE(shortItem->text.Right(7) == "\tCtrl+N");
    CString shortLabel = shortItem->text.Left(shortItem->text.Find('\t'));
    CString longLabel = longItem->text.Left(longItem->text.Find('\t'));
    EXPECT_TRUE(shortLabel.Left(4) == "&New");
    EXPECT_GT(shortLabel.GetLength(), 8);
    dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    const int widest = dc.GetTextExtent(CString("&Open a long name... ")).cx;
    EXPECT_GE(dc.GetTextExtent(shortLabel).cx, widest);
    EXPECT_LT(dc.GetTextExtent(shortLabel.Left(shortLabel.GetLength() - 1)).cx, widest);
    EXPECT_GE(dc.GetTextExtent(longLabel).cx, widest);
    // Exit has no shortcut, so its text is left as it is.
    EXPECT_EQ(RecordOf(file, ID_EXIT)->text, CString("E&xit"));
}

TEST_F(IconMenuTest, ToolbarPicturesGoToTheCommandsWithButtons)
{
    // Each picture goes to the command at its button slot.
    ASSERT_TRUE(menu.LoadToolbarIcons(IDR_TESTBAR));
    EXPECT_EQ(RecordOf(file, ID_NEW)->imageIndex, 0);
    EXPECT_EQ(RecordOf(edit, ID_CUT)->imageIndex, 1);
    EXPECT_EQ(RecordOf(file, ID_EXIT)->imageIndex, 2);
    // toolbarId keeps the bar the picture came from.
    EXPECT_EQ(RecordOf(file, ID_EXIT)->toolbarId, static_cast<int>(IDR_TESTBAR));
    // Open has no button, so it keeps no picture (-1).
    EXPECT_EQ(RecordOf(file, ID_OPEN)->imageIndex, -1);
    // An unknown toolbar id is refused.
    EXPECT_FALSE(menu.LoadToolbarIcons(4242));
}

// A picture set after the popup was rebuilt once goes to the item's own
// record (no second, textless one) and survives the next rebuild.
TEST_F(IconMenuTest, PictureSetAfterARebuildKeepsOneRecordWithItsText)
{
    // The record count is taken after a first rebuild, so both later checks compare against the
    // same records.
    file->RebuildItems();
    const size_t records = file->Items().size();
    ASSERT_TRUE(menu.SetItemIcon(ID_NEW, static_cast<int>(IDR_TESTBAR)));
    EXPECT_EQ(file->Items().size(), records);
    CIconMenu::Item* item = RecordOf(file, ID_NEW);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(CString(item->text).Left(4), CString("&New"));
    EXPECT_EQ(item->toolbarId, static_cast<int>(IDR_TESTBAR));
    file->RebuildItems();
    EXPECT_EQ(file->Items().size(), records);
    item = RecordOf(file, ID_NEW);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolbarId, static_cast<int>(IDR_TESTBAR));
    EXPECT_EQ(CString(item->text).Left(4), CString("&New"));
}

// A separator measures 0 wide and half the menu height (for example 19 gives 9).
TEST_F(IconMenuTest, MeasureAnswers)
{
    const int cyMenu = GetSystemMetrics(SM_CYMENU);
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_MENU;
    CIconMenu::Item* separator = file->Items()[2];
    ASSERT_TRUE(separator->flags & MF_SEPARATOR);
    mis.itemData = reinterpret_cast<ULONG_PTR>(separator);
    file->MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth, 0u);
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(cyMenu / 2));

    // A command measures its text width plus two 16-pixel picture widths and one. Its height is
    // the system menu height, but never less than the 15-pixel picture plus 4.
    CIconMenu::Item* exitItem = RecordOf(file, ID_EXIT);
    mis.itemData = reinterpret_cast<ULONG_PTR>(exitItem);
    file->MeasureItem(&mis);
    dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(mis.itemWidth, static_cast<UINT>(dc.GetTextExtent(CString("E&xit")).cx + 2 * 16 + 1));
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(std::max(cyMenu, 15 + 4)));
}

TEST_F(IconMenuTest, CheckedItemWithoutPictureGetsTheDrawnGlyphInASunkenLightBox)
{
    CIconMenu::Item* item = RecordOf(file, ID_OPEN);
    // With a height of 19, (19 - 15 - 4) / 2 is 0, so the box sits at its base offset.
    const CRect r(0, 0, 150, 19); // f = 0
    Draw(file, item, ODS_CHECKED, r);
    const COLORREF ink = GetSysColor(COLOR_MENUTEXT);
    const COLORREF light = GetSysColor(COLOR_3DLIGHT);
    // box (1, 2, 17, 17): glyph at (5, 6)
    const int x = 5, y = 6;
    // Nine pixels of the drawn check glyph, each of which must come out in menu text colour.
    const POINT glyph[] = {{x, y + 2}, {x, y + 4}, {x + 1, y + 5}, {x + 2, y + 4}, {x + 2, y + 5},
                           {x + 5, y + 2}, {x + 6, y + 0}, {x + 6, y + 1}, {x + 6, y + 2}};
    for (POINT p : glyph)
        EXPECT_EQ(dc.GetPixel(p.x, p.y), ink) << p.x << "," << p.y;
    EXPECT_EQ(dc.GetPixel(x + 3, y + 6), light);  // inside the box, off the glyph
    // The box's top-left corner belongs to its sunken edge, not its light fill.
    EXPECT_NE(dc.GetPixel(1, 2), light);          // the sunken edge
    // Outside the box the row keeps the menu background.
    EXPECT_EQ(dc.GetPixel(100, 1), GetSysColor(COLOR_MENU));
}

TEST_F(IconMenuTest, PicturesAndSelection)
{
    ASSERT_TRUE(menu.LoadToolbarIcons(IDR_TESTBAR));
    const CRect r(0, 0, 150, 19);
    const COLORREF red = RGB(255, 0, 0);

    Draw(file, RecordOf(file, ID_NEW), 0, r);
    // The picture starts at (2, 2), so (7, 7) falls inside the red picture.
    EXPECT_EQ(dc.GetPixel(2 + 5, 2 + 5), red);
    // The light-grey corner pixel is masked, so the menu colour shows through.
    EXPECT_EQ(dc.GetPixel(2, 2), GetSysColor(COLOR_MENU)); // masked corner shows the menu colour

    Draw(file, RecordOf(file, ID_NEW), ODS_SELECTED, r);
    EXPECT_EQ(dc.GetPixel(2 + 5, 2 + 5), red);
    // When selected, the highlight starts at column 21 (left + 16 + 5), so the picture column
    // keeps the menu colour.
    EXPECT_EQ(dc.GetPixel(20, 10), GetSysColor(COLOR_MENU));      // left of the highlight
    EXPECT_EQ(dc.GetPixel(21, 1), GetSysColor(COLOR_HIGHLIGHT));  // from left + 16 + 5
    EXPECT_EQ(dc.GetPixel(149, 1), GetSysColor(COLOR_HIGHLIGHT));

    // Without a picture the whole row is highlighted.
    Draw(file, RecordOf(file, ID_OPEN), ODS_SELECTED, r);
    // Without a picture the whole row is highlighted.
    EXPECT_EQ(dc.GetPixel(0, 1), GetSysColor(COLOR_HIGHLIGHT));

    // Greyed: the picture is embossed, none of its own colour is left.
    Draw(file, RecordOf(file, ID_NEW), ODS_GRAYED, r);
    // Scans the whole 16 x 15 picture area.
    for (int j = 2; j < 17; ++j)
        for (int i = 2; i < 18; ++i)
            ASSERT_NE(dc.GetPixel(i, j), red) << i << "," << j;
    EXPECT_EQ(dc.GetPixel(2 + 5, 2 + 5), GetSysColor(COLOR_BTNSHADOW));
    // The masked corner takes the button face colour, not the shadow.
    EXPECT_EQ(dc.GetPixel(2, 2), GetSysColor(COLOR_BTNFACE)) << "the masked corner is no part of the relief";
}

TEST_F(IconMenuTest, MnemonicAnswersPositionAndExecute)
{
    // The high word 2 is MNC_EXECUTE and the low word is the item's position. The separator counts
    // as a position, so Exit is at 3. Matching ignores case, and a character that matches no item
    // gives 0.
    struct Case {
        UINT ch;
        LRESULT expected;
    } cases[] = {
        {'x', MAKELRESULT(3, 2)}, {'X', MAKELRESULT(3, 2)}, {'n', MAKELRESULT(0, 2)},
        {'o', MAKELRESULT(1, 2)}, {'q', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu.FindMnemonic(c.ch, file), c.expected) << static_cast<char>(c.ch);
    EXPECT_EQ(menu.FindMnemonic('x', &menu), 0); // the bar is not a popup

    // An item the framework appended is found after the records are rebuilt.
    ASSERT_TRUE(file->AppendMenu(MF_STRING, 300, "&1 recent.qcd"));
    EXPECT_EQ(menu.FindMnemonic('1', file), MAKELRESULT(4, 2));
    ASSERT_EQ(file->Items().size(), 5u);
    EXPECT_TRUE(file->GetMenuState(4, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_EQ(file->Items()[4]->text, CString("&1 recent.qcd"));
}

// A frame takes the menu's handle (Detach); the icon menu, destroyed later,
// must not leave itself or its popups in the process-wide list.
TEST_F(IconMenuTest, DetachedMenuLeavesNoRegistrationBehind)
{
    // It is heap-allocated so it can be deleted while holder still owns the menu handle.
    auto* detached = new CIconMenu;
    ASSERT_TRUE(detached->LoadMenu(IDR_TESTMENU));
    CMenu holder;
    ASSERT_TRUE(holder.Attach(detached->Detach()));
    const HMENU root = holder.m_hMenu;
    const HMENU popup = holder.GetSubMenu(0)->m_hMenu;
    // After Detach, the root handle still maps to the icon menu that loaded it.
    ASSERT_EQ(CIconMenu::FromPopup(root), detached);
    CIconMenu::Item* record = CIconMenu::FromPopup(popup)->Items()[0];
    // A record pointer passed as item data leads back to the popup's icon menu; a value that is
    // not a record gives null.
    EXPECT_EQ(CIconMenu::FromItemData(reinterpret_cast<ULONG_PTR>(record)), CIconMenu::FromPopup(popup));
    EXPECT_EQ(CIconMenu::FromItemData(0x1234), nullptr);
    // Deleting the icon menu removes the root and popup handles from the registry even though
    // holder still owns the menu.
    delete detached;
    EXPECT_EQ(CIconMenu::FromPopup(root), nullptr);
    EXPECT_FALSE(CIconMenu::IsIconMenu(popup));
}

TEST_F(IconMenuTest, MissingMenuIsRefused)
{
    CIconMenu other;
    // A menu id with no registered table fails to load.
    EXPECT_FALSE(other.LoadMenu(4243u));
}

} // namespace
