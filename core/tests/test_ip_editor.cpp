// The image-processor chain editor on a headless window: adding, removing,
// initialising, moving and clearing items, unloading libraries, the modes,
// the controls EnableControls switches, the tips, the size rule, and the
// state record and file byte for byte.
#include "QnImageProcessor.h"
#include "QnPipelineControlDlg.h"
#include "QnPipelineProcessor.h"
#include "ip_test_support.h"
#include "qt_widgets.h"
#include "support/core_test_support.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Dlg is a short name for the editor dialog type.
typedef CQnPipelineControlDlg Dlg;

// A caller-made item whose Init answers as told.
class CToggleItem : public CQnImageProcessor {
public:
    CToggleItem() { Name() = "Toggle"; }
    // Init reads initOk on each call, so a test can make an item fail after it is already in the
    // chain.
    bool Init() override { return initOk; }
    bool ProcessImage(CDib*) override { return true; }
    bool initOk = true;
};

// ListTexts returns the list box lines from top to bottom. Tests compare them with ChainNames to
// show that the window and the chain agree.
std::vector<std::string> ListTexts(Dlg& dlg)
{
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(Dlg::IDC_LIST));
    std::vector<std::string> texts;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString s;
        list->GetText(i, s);
        texts.emplace_back(s);
    }
    return texts;
}

std::vector<std::string> ChainNames(CQnPipelineProcessor& chain)
{
    std::vector<std::string> names;
    for (int i = 0; i < chain.Size(); ++i)
        names.emplace_back(chain.ImageProcessor(i)->Name());
    return names;
}

// FindTreeItem looks for a top-level item with the given text. A null child returns that root,
// otherwise the matching child under it. If a matching root lacks the child, later roots with the
// same text are still searched, and null means nothing was found.
HTREEITEM FindTreeItem(CTreeCtrl* tree, const char* root, const char* child)
{
    for (HTREEITEM r = tree->GetRootItem(); r; r = tree->GetNextSiblingItem(r)) {
        if (tree->GetItemText(r) != root)
            continue;
        if (!child)
            return r;
        for (HTREEITEM c = tree->GetChildItem(r); c; c = tree->GetNextSiblingItem(c))
            if (tree->GetItemText(c) == child)
                return c;
    }
    return nullptr;
}

// Click sends the BN_CLICKED command a button would send, so the dialog's handlers run without a
// mouse.
void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Selected returns the list's current index, which CListBox reports as -1 when nothing is
// selected.
int Selected(Dlg& dlg) { return static_cast<CListBox*>(dlg.GetDlgItem(Dlg::IDC_LIST))->GetCurSel(); }

class ChainEditor : public testing::Test {
protected:
    // The dialog is given the chain before it opens, so the window shows the chain from the start.
    // chain is declared before dlg, so it outlives the dialog that points at it.
    void SetUp() override
    {
        dlg.SetPipelineProcessorPtr(&chain);
        ASSERT_TRUE(dlg.DoModeless(nullptr));
        tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(Dlg::IDC_TREE));
    }
    // Add selects the tree entry and presses Add, the same path a user takes.
    void Add(const char* root, const char* child)
    {
        tree->SelectItem(FindTreeItem(tree, root, child));
        Click(dlg, Dlg::IDC_ADD);
    }
    // Scroll passes the move control's window handle as lParam, as WM_HSCROLL from a scroll-bar
    // control carries it.
    void Scroll(UINT code)
    {
        CWnd* bar = dlg.GetDlgItem(Dlg::IDC_MOVE);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
    }

    CQnPipelineProcessor chain;
    Dlg dlg;
    CTreeCtrl* tree = nullptr;
};

TEST_F(ChainEditor, AddNeedsAClassAndAppendsIt)
{
    // A library root is not a class, so Add with only the root selected leaves the chain empty.
    Add("BuildInIpClass", nullptr);
    EXPECT_EQ(0, chain.Size());
    Add("BuildInIpClass", "Negation");
    Add("BuildInIpClass", "Identity");
    EXPECT_EQ((std::vector<std::string>{"Negation", "Identity"}), ListTexts(dlg));
    EXPECT_EQ(ListTexts(dlg), ChainNames(chain));
    // Each added item becomes the selection, so index 1 is selected after two adds.
    EXPECT_EQ(1, Selected(dlg));
    // A double click in the tree adds the selected class too.
    tree->SelectItem(FindTreeItem(tree, "BuildInIpClass", "Negation"));
    // A hand-built NM_DBLCLK notice from the tree appends the selected class, and the new item at
    // index 2 is selected.
    NMHDR nm{tree->GetSafeHwnd(), static_cast<UINT_PTR>(Dlg::IDC_TREE), static_cast<UINT>(NM_DBLCLK)};
    dlg.SendMessage(WM_NOTIFY, Dlg::IDC_TREE, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(3, chain.Size());
    EXPECT_EQ(2, Selected(dlg));
}

// An item whose Init fails is removed; the selection moves to its
// successor, or to the new last item.
TEST_F(ChainEditor, FailedInitRemovesTheItem)
{
    CQnMessageBoxScript boxes;
    CToggleItem a, b, c;
    a.Name() = "A";
    b.Name() = "B";
    c.Name() = "C";
    for (CToggleItem* item : {&a, &b, &c})
        ASSERT_TRUE(chain.AddImageProcessor(item, "NONE"));
    // The items go into the chain directly, not through the dialog, so the list is refreshed by
    // hand to show them.
    dlg.RefreshPipelineListBox();
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(Dlg::IDC_LIST));
    b.initOk = false;
    list->SetCurSel(1);
    // B's Init fails, so a box names it and B leaves both list and chain. The selection stays at
    // index 1, which is now C.
    Click(dlg, Dlg::IDC_INIT);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), ListTexts(dlg));
    EXPECT_EQ(ListTexts(dlg), ChainNames(chain));
    EXPECT_EQ(1, Selected(dlg));
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("Fail to init B\nB will be removed from pipeline", boxes.Records()[0].text);
    c.initOk = false;
    // C is last when it fails, so the selection moves to the new last item, A at index 0.
    Click(dlg, Dlg::IDC_INIT);
    EXPECT_EQ((std::vector<std::string>{"A"}), ChainNames(chain));
    EXPECT_EQ(0, Selected(dlg));
    // A belongs to the test's stack, so RemoveAll(false) unlinks it without deleting it.
    chain.RemoveAll(false);
}

TEST_F(ChainEditor, RemoveMoveAndClear)
{
    CToggleItem a, b, c;
    a.Name() = "A";
    b.Name() = "B";
    c.Name() = "C";
    for (CToggleItem* item : {&a, &b, &c})
        ASSERT_TRUE(chain.AddImageProcessor(item, "NONE"));
    dlg.RefreshPipelineListBox();
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(Dlg::IDC_LIST));
    // The first item cannot move left and the last cannot move right. SB_LINELEFT swaps the
    // selected item with the one above it, and SB_LINERIGHT with the one below. With B selected at
    // 1, left gives B,A,C; with A then selected at 1, right gives B,C,A.
    const struct {
        int selected;
        UINT code;
        std::vector<std::string> after;
    } moves[] = {
        {0, SB_LINELEFT, {"A", "B", "C"}},
        {2, SB_LINERIGHT, {"A", "B", "C"}},
        {1, SB_LINELEFT, {"B", "A", "C"}},
        {1, SB_LINERIGHT, {"B", "C", "A"}},
    };
    for (const auto& m : moves) {
        list->SetCurSel(m.selected);
        Scroll(m.code);
        EXPECT_EQ(m.after, ListTexts(dlg));
        EXPECT_EQ(m.after, ChainNames(chain));
    }
    list->SetCurSel(2);
    // Removing the last item, A, selects the new last one, index 1.
    Click(dlg, Dlg::IDC_REMOVE);
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), ChainNames(chain));
    EXPECT_EQ(1, Selected(dlg));
    Click(dlg, Dlg::IDC_CLEAR); // the caller-made items stay with the test
    EXPECT_EQ(0, chain.Size());
    EXPECT_TRUE(ListTexts(dlg).empty());
}

TEST_F(ChainEditor, UnloadRemovesExactlyThatLibrarysItems)
{
    // The boxes are answered in order: IDOK for the refusal, then IDNO and IDYES for the two
    // confirmations.
    CQnMessageBoxScript boxes({IDOK, IDNO, IDYES});
    ASSERT_TRUE(chain.ImageProcessorRoster()->LoadDll(IpTestPluginPath("QnIpTest").c_str(), false));
    dlg.RefreshAll();
    Add("QnIpTest", "Stamp");
    Add("BuildInIpClass", "Negation");
    Add("QnIpTest", "Stamp");

    tree->SelectItem(FindTreeItem(tree, "BuildInIpClass", nullptr));
    // The built-in library cannot be unloaded. The only effect is one box.
    Click(dlg, Dlg::IDC_UNLOAD);
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe", boxes.Records()[0].text);

    tree->SelectItem(FindTreeItem(tree, "QnIpTest", nullptr));
    Click(dlg, Dlg::IDC_UNLOAD); // No
    EXPECT_EQ("Unload QnIpTest\nAre you sure?", boxes.Records()[1].text);
    // After No, all three items stay in the chain.
    EXPECT_EQ(3, chain.Size());
    // After Yes, both Stamp items leave chain and list, the plug-in's root leaves the tree, and
    // one library stays loaded.
    Click(dlg, Dlg::IDC_UNLOAD); // Yes
    EXPECT_EQ((std::vector<std::string>{"Negation"}), ChainNames(chain));
    EXPECT_EQ(ListTexts(dlg), ChainNames(chain));
    EXPECT_EQ(nullptr, FindTreeItem(tree, "QnIpTest", nullptr));
    EXPECT_EQ(1, chain.ImageProcessorRoster()->GetLoadedDllCount());
}

TEST_F(ChainEditor, ModesAndEnableControls)
{
    CMenu* menu = dlg.GetPipelineMenu();
    // checked and grayed read the MF_CHECKED and MF_GRAYED bits of a menu command by its id.
    auto checked = [&](UINT id) { return (menu->GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    auto grayed = [&](UINT id) { return (menu->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_TRUE(checked(Dlg::ID_SINGLE_THREAD));
    EXPECT_FALSE(checked(Dlg::ID_PERVASIVE));
    {
        // One item: Pervasive is refused and Single Thread stays checked.
        CQnMessageBoxScript boxes;
        Add("BuildInIpClass", "Negation");
        Click(dlg, Dlg::ID_PERVASIVE);
        ASSERT_EQ(1u, boxes.Count());
        EXPECT_EQ("Can't run multithread pipeline\nNumber of Items in pipe must >= 2", boxes.Records()[0].text);
        EXPECT_TRUE(checked(Dlg::ID_SINGLE_THREAD));
        EXPECT_FALSE(chain.IsRunningMultiThread());
    }
    {
        // IDYES is scripted in case the system question appears. With two items Pervasive is
        // accepted, and the check marks swap each time the mode changes.
        CQnMessageBoxScript boxes({IDYES});
        Add("BuildInIpClass", "Negation");
        Click(dlg, Dlg::ID_PERVASIVE);
        EXPECT_TRUE(chain.IsRunningMultiThread());
        EXPECT_TRUE(checked(Dlg::ID_PERVASIVE));
        EXPECT_FALSE(checked(Dlg::ID_SINGLE_THREAD));
        Click(dlg, Dlg::ID_SINGLE_THREAD);
        EXPECT_FALSE(chain.IsRunningMultiThread());
        EXPECT_TRUE(checked(Dlg::ID_SINGLE_THREAD));
    }
    // FALSE disables the eight editing controls and greys the mode, queue and Roi commands. The
    // config button, tree, list and Help About stay usable.
    dlg.EnableControls(FALSE);
    const int off[] = {Dlg::IDC_ADD,  Dlg::IDC_MOVE, Dlg::IDC_INIT, Dlg::IDC_REMOVE,
                       Dlg::IDC_CLEAR, Dlg::IDC_LOAD, Dlg::IDC_SCAN, Dlg::IDC_UNLOAD};
    for (int id : off)
        EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    for (int id : {Dlg::IDC_CONFIG, Dlg::IDC_TREE, Dlg::IDC_LIST})
        EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    for (UINT id : {Dlg::ID_PERVASIVE, Dlg::ID_CONFIG_QUEUE, Dlg::ID_SINGLE_THREAD, Dlg::ID_ROI_SET,
                    Dlg::ID_ROI_RESET})
        EXPECT_TRUE(grayed(id)) << id;
    EXPECT_FALSE(grayed(Dlg::ID_HELP_ABOUT));
    // TRUE enables the eight editing controls again.
    dlg.EnableControls(TRUE);
    for (int id : off)
        EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
}

// What a person gets from the window: the tip of the control under the
// pointer, through Qt's own tool-tip timer.
TEST_F(ChainEditor, TipOfTheControlUnderThePointer)
{
    // The window is shown and activated, and the test waits until the host is the active window
    // before moving the pointer.
    dlg.ShowWindow(SW_SHOW);
    QWidget* host = qntest::HostOf(&dlg);
    ASSERT_NE(host, nullptr);
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {Dlg::IDC_TREE, "ImageProcessor Roster, DBclick to add to pipeline"},
        {Dlg::IDC_ADD, "Add selected ImageProcessor to pipeline"},
        {Dlg::IDC_LIST, "Pipeline List, processing takes place from top to bottom"},
        {Dlg::IDC_MOVE, "Move Pipeline Item Up or Down"},
        {Dlg::IDC_UNLOAD, "Unload the current selected IP-DLL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QToolTip::hideText();
        CRect r;
        dlg.GetDlgItem(c.id)->GetWindowRect(&r);
        // The control's centre is taken in screen coordinates and mapped into the host widget's
        // coordinates for QTest.
        const QPoint at = host->mapFromGlobal(QPoint(r.CenterPoint().x, r.CenterPoint().y));
        // Leaving the window first makes the next tip a new one.
        QTest::mouseMove(host, QPoint(host->width() - 2, host->height() - 2));
        QTest::mouseMove(host, at);
        // Qt's tip timer gets up to 5 s to show this control's text. On failure the message gives
        // the tip that was shown instead.
        EXPECT_TRUE(PumpUntil([&] { return QToolTip::isVisible() && QToolTip::text() == c.text; }, 5000))
            << "shown: " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

// Every opening of the editor shows the buttons' pictures, not
// only the first: the same dialog object is opened again and again.
TEST_F(ChainEditor, ButtonsKeepTheirPicturesWhenOpenedAgain)
{
    const int buttons[] = {Dlg::IDC_ADD,  Dlg::IDC_REMOVE, Dlg::IDC_INIT,   Dlg::IDC_CLEAR,
                           Dlg::IDC_LOAD, Dlg::IDC_SCAN,   Dlg::IDC_CONFIG, Dlg::IDC_UNLOAD};
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        // The second and third openings destroy the window and open it again on the same dialog
        // object.
        if (opening > 1) {
            dlg.DestroyWindow();
            ASSERT_TRUE(dlg.DoModeless(nullptr));
        }
        for (int id : buttons) {
            auto* button = static_cast<CButton*>(dlg.GetDlgItem(id));
            ASSERT_NE(button, nullptr) << id;
            EXPECT_NE(button->GetBitmap(), nullptr) << "button " << id << " is blank";
        }
    }
}

// The editor's menu 5044 is its menu bar: Roi greyed, Processing and Help
// reached with the mouse and with keys; its Close can be greyed.
TEST_F(ChainEditor, MenuBarAndSystemMenu)
{
    dlg.ShowWindow(SW_SHOW);
    QWidget* host = qntest::HostOf(&dlg);
    ASSERT_NE(host, nullptr);
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    QMenuBar* bar = host->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // The bar has three entries, and the first, Roi, is disabled.
    ASSERT_EQ(3, bar->actions().size());
    EXPECT_FALSE(bar->actions()[0]->isEnabled());
    EXPECT_EQ("&Processing", bar->actions()[1]->text().toStdString());
    EXPECT_EQ("&Help", bar->actions()[2]->text().toStdString());
    CRect client;
    dlg.GetClientRect(&client);
    // The host's height is the client height plus the bar's, so the bar does not cover the client
    // area.
    EXPECT_EQ(host->height(), client.Height() + bar->height()) << "the bar lies above the client area";

    // Two items, so Pervasive is allowed: Alt+P, then P in the popup.
    Add("BuildInIpClass", "Negation");
    Add("BuildInIpClass", "Negation");
    {
        CQnMessageBoxScript boxes({IDYES});
        // Alt+P, sent to the list, opens the Processing popup. Pressing P inside it must turn on
        // multi-thread mode, and IDYES answers the question if it appears.
        QTest::keyClick(qntest::QtOf(dlg.GetDlgItem(Dlg::IDC_LIST)), Qt::Key_P, Qt::AltModifier);
        QMenu* processing = bar->actions()[1]->menu();
        ASSERT_TRUE(PumpUntil([&] { return QApplication::activePopupWidget() == processing; }, 3000));
        QTest::keyClick(processing, Qt::Key_P);
        EXPECT_TRUE(PumpUntil([&] { return chain.IsRunningMultiThread(); }));
    }
    // With the mouse: Single Thread back, and the check marks follow.
    QMenu* processing = bar->actions()[1]->menu();
    processing->popup(host->mapToGlobal(QPoint(0, 0)));
    QAction* single = nullptr;
    for (QAction* a : processing->actions())
        if (a->text() == "Single Thread")
            single = a;
    ASSERT_NE(single, nullptr);
    // A left click at the centre of the Single Thread action puts the chain back to single-thread
    // mode.
    QTest::mouseClick(processing, Qt::LeftButton, Qt::NoModifier, processing->actionGeometry(single).center());
    EXPECT_TRUE(PumpUntil([&] { return !chain.IsRunningMultiThread(); }));
    // The popup is opened again so the check marks can be read after the change.
    processing->popup(host->mapToGlobal(QPoint(0, 0)));
    for (QAction* a : processing->actions())
        if (a->text() == "Single Thread")
            EXPECT_TRUE(a->isChecked());
        else if (a->text() == "Pervasive")
            EXPECT_FALSE(a->isChecked());
    processing->close();

    // The window manager's close is refused once Close is greyed.
    dlg.DisableCloseButton();
    CMenu* sys = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    // After DisableCloseButton, SC_CLOSE is greyed in the system menu, and closing the host leaves
    // the dialog visible.
    EXPECT_TRUE(sys->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    host->close();
    PumpUntil([] { return true; }, 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
}

TEST_F(ChainEditor, SizeRule)
{
    // The right edge follows the list (17 pixels beyond it); tree and list
    // reach 10 pixels above the bottom.
    CRect before;
    dlg.GetWindowRect(&before);
    // The window grows by 120 wide and 40 high.
    dlg.MoveWindow(before.left, before.top, before.Width() + 120, before.Height() + 40, TRUE);
    CRect after, list, tree, client;
    dlg.GetWindowRect(&after);
    dlg.GetClientRect(&client);
    dlg.GetDlgItem(Dlg::IDC_LIST)->GetWindowRect(&list);
    dlg.GetDlgItem(Dlg::IDC_TREE)->GetWindowRect(&tree);
    dlg.ScreenToClient(&list);
    dlg.ScreenToClient(&tree);
    // The height is kept as asked. The width is set from the list, so only the right edge is
    // checked.
    EXPECT_EQ(before.Height() + 40, after.Height());
    // The list rectangle goes back to screen coordinates to compare with the window's right edge,
    // then back to client coordinates for the bottom checks.
    dlg.ClientToScreen(&list);
    EXPECT_EQ(list.right + 17, after.right);
    dlg.ScreenToClient(&list);
    EXPECT_EQ(client.bottom - 10, list.bottom);
    EXPECT_EQ(client.bottom - 10, tree.bottom);
}

// The state file: 303, the rectangle (zeros without a window), the chain.
TEST(ChainEditorState, FileBytesAndFailures)
{
    // The test files are written in the directory named by QN_WINDOWS_DIR.
    const std::string path = std::string(getenv("QN_WINDOWS_DIR")) + "/state.ini";
    CQnPipelineProcessor chain;
    Dlg dlg;
    dlg.SetPipelineProcessorPtr(&chain);
    // No window was opened, so the rectangle is four zeros. The empty chain writes one library
    // name, an item count of 0, the queue settings 10, -1 and 200, and flag 0.
    ASSERT_TRUE(dlg.SaveState(path.c_str()));
    Bytes expected;
    PutInt(expected, 303);
    for (int i = 0; i < 4; ++i)
        PutInt(expected, 0);
    PutCount(expected, 1);
    PutString(expected, "BuildInIpClass");
    for (int v : {0, 10, -1, 200, 0})
        PutInt(expected, v);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(expected, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // trunc replaces any earlier content, so each case writes a whole new file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A state file holding one built-in Negation item at the given rectangle.
Bytes NegationState(int version, std::initializer_list<int> rect)
{
    // The version and four rectangle values (left, top, width, height) come first. Then come one
    // library, an item count of 1, the Negation pair, the queue settings and flag 0. Negation has
    // no setting value after them.
    Bytes b;
    PutInt(b, version);
    for (int v : rect)
        PutInt(b, v);
    PutCount(b, 1);
    PutString(b, "BuildInIpClass");
    PutInt(b, 1);
    PutString(b, "Negation");
    PutString(b, "BuildInIpClass");
    for (int v : {10, -1, 200, 0})
        PutInt(b, v);
    return b;
}

// What the load does with each kind of file; the chain starts with one
// Identity item so a load that should not touch it can be seen to.
TEST(ChainEditorState, LoadByKindOfFile)
{
    const std::string dir = getenv("QN_WINDOWS_DIR");
    const std::string good = dir + "/good.ini", other = dir + "/other.ini", damaged = dir + "/damaged.ini";
    WriteFile(good, NegationState(303, {30, 40, 500, 300}));
    WriteFile(other, NegationState(302, {30, 40, 500, 300}));
    Bytes cut = NegationState(303, {30, 40, 500, 300});
    cut.resize(cut.size() - 30); // inside the item's library name
    WriteFile(damaged, cut);
    // The default file is removed so the null-path case finds it missing.
    std::remove(Dlg::DefaultStateFile());
    const struct {
        const char* what;
        const char* path; // null: the default file
        bool result;
        std::vector<std::string> chain;
        bool warns;
    } cases[] = {
        {"a good file replaces the chain", good.c_str(), true, {"Negation"}, false},
        {"another version keeps the chain", other.c_str(), true, {"Identity"}, false},
        {"a missing file is refused", "/nonexistent/state.ini", false, {"Identity"}, false},
        {"a missing default file only scans", nullptr, true, {"Identity"}, false},
        {"a damaged file empties the chain", damaged.c_str(), true, {}, true},
    };
    // Each case builds a fresh chain holding Identity. Only the good file replaces it, only the
    // damaged file writes the stderr warning, and no case shows a box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQnMessageBoxScript boxes;
        CQnPipelineProcessor chain;
        ASSERT_TRUE(chain.AddImageProcessor("Identity", "BuildInIpClass"));
        Dlg dlg;
        dlg.SetPipelineProcessorPtr(&chain);
        CaptureStderr();
        EXPECT_EQ(c.result, dlg.LoadState(c.path));
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(c.chain, ChainNames(chain));
        EXPECT_EQ(c.warns, err.find("CQnPipelineControlDlg::LoadState " + damaged + " is damaged") !=
                               std::string::npos)
            << err;
        EXPECT_EQ(0u, boxes.Count());
    }
}

// The rectangle goes with the window: written from it, applied to it only
// when it has an area and lies where a screen can be (a place far out made
// the editor's sizing rule move and grow the window without end).
TEST(ChainEditorState, RectangleFollowsTheWindow)
{
    const std::string dir = getenv("QN_WINDOWS_DIR");
    CQnPipelineProcessor chain;
    Dlg dlg;
    dlg.SetPipelineProcessorPtr(&chain);
    ASSERT_TRUE(dlg.DoModeless(nullptr));
    // There are five cases: a normal 500x300 at (30,40), zero width, a bottom above the top, a
    // far-left position, and a top of 16385, one past the limit. Only the first has an area and a
    // place, so only it is applied.
    for (const auto& r : {CRect(30, 40, 530, 340), CRect(60, 20, 60, 300), CRect(60, 20, 300, -5),
                          CRect(-771751761, 15, -771751761 + 493, 345), CRect(30, 16385, 530, 16685)}) {
        const std::string path = dir + "/rect.ini";
        CRect before;
        dlg.GetWindowRect(&before);
        // The file holds width and height, computed from the rectangle's edges. For the second
        // case the width is 60 - 60 = 0.
        WriteFile(path, NegationState(303, {r.left, r.top, r.right - r.left, r.bottom - r.top}));
        ASSERT_TRUE(dlg.LoadState(path.c_str()));
        CRect after;
        dlg.GetWindowRect(&after);
        // placeable requires left and top between -16384 and 16384. A top of 16385 fails by one,
        // and -771751761 fails by far.
        const bool placeable = r.left >= -16384 && r.left <= 16384 && r.top >= -16384 && r.top <= 16384;
        if (r.Width() > 0 && r.Height() > 0 && placeable) {
            // The size rule then sets the width from the list.
            EXPECT_EQ(CPoint(30, 40), after.TopLeft());
            EXPECT_EQ(300, after.Height());
        } else {
            // Whether or not the rectangle was applied, the chain in the file is still loaded.
            EXPECT_EQ(before, after) << "a rectangle without an area or far out is not applied";
        }
        EXPECT_EQ((std::vector<std::string>{"Negation"}), ListTexts(dlg));
        // Saved again, the file holds the window's rectangle as it is.
        ASSERT_TRUE(dlg.SaveState(path.c_str()));
        Bytes expected;
        PutInt(expected, 303);
        for (int v : {after.left, after.top, after.Width(), after.Height()})
            PutInt(expected, v);
        const Bytes saved = ReadFile(path);
        ASSERT_GE(saved.size(), expected.size());
        // Only the leading version and rectangle values are compared. The chain bytes after them
        // are not checked here.
        EXPECT_EQ(expected, Bytes(saved.begin(), saved.begin() + static_cast<long>(expected.size())));
        EXPECT_FALSE(std::ifstream(path + ".tmp").good()) << "the temporary file is renamed";
    }
    // The Negation loaded from the file is unlinked before the chain and the dialog go out of
    // scope.
    chain.RemoveAll(false);
}

} // namespace
