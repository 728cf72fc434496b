// The program end to end: start-up, the panes, Run, the stop request a node
// posts, Stop and the commands that running disables.
#include "qncad_fixture.h"

#include "AboutDlg.h"
#include "Gif89Reader.h"
#include "MyAboutDlg.h"
#include "SplashWnd.h"
#ifdef QN_CAD_TEST_PLUGIN_DIR
#include "TestNodeProbe.h"
#include "qt_widgets.h"
#endif

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <cstring>
#include <string>
#include <unistd.h>
#include <thread>

#ifndef QNCAD_DEMO_FILE
#error "QNCAD_DEMO_FILE names the demo document"
#endif

namespace {

class QnCadProgramTest : public QnCadAppTest {
protected:
    void Open()
    {
        ASSERT_NE(app.OpenDocumentFile(QNCAD_DEMO_FILE), nullptr);
        ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 3);
    }
};

TEST_F(QnCadProgramTest, StartUpMakesTreeAndCanvasInTheSplitter)
{
    int cur = 0;
    int min = 0;
    frame->Splitter().GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, frame->FittedTreeWidth()) << "the tree's names decide";
    EXPECT_EQ(min, 50);
    ASSERT_NE(frame->TreeView(), nullptr);
    ASSERT_NE(frame->CanvasView(), nullptr);
    EXPECT_EQ(frame->GetActiveView(), frame->CanvasView());
    CTreeCtrl& tree = frame->TreeView()->GetTreeCtrl();
    HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(root)), "BuildInIpClass");
    bool sawGenerator = false;
    for (HTREEITEM it = tree.GetChildItem(root); it; it = tree.GetNextSiblingItem(it))
        sawGenerator = sawGenerator || tree.GetItemText(it) == "FrameGenerator";
    EXPECT_TRUE(sawGenerator);
    EXPECT_EQ(frame->CanvasView()->GetTotalSize(), CSize(1000, 1000));
}

TEST_F(QnCadProgramTest, MainMenuHasEveryPopupAndItsLastItem)
{
    CMenu* menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    struct Popup {
        const char* title;
        UINT items;
        UINT lastId;
    };
    const Popup popups[] = {
        {"&File", 17, ID_APP_EXIT},           {"&Edit", 5, ID_EDIT_DELETE},
        {"&View", 5, ID_VIEW_CONSOLE},        {"&Pipeline", 4, ID_PIPELINE_PAUSE},
        {"P&rocessor", 7, ID_PROC_RESETALL},  {"&Link", 3, ID_LINK_SETCOLOR},
        {"&Help", 3, ID_APP_ABOUT},
    };
    ASSERT_EQ(menu->GetMenuItemCount(), QN_COUNTOF(popups));
    for (int i = 0; i < static_cast<int>(QN_COUNTOF(popups)); ++i) {
        CString title;
        menu->GetMenuString(i, title, MF_BYPOSITION);
        EXPECT_EQ(std::string(title), popups[i].title);
        CMenu* sub = menu->GetSubMenu(i);
        ASSERT_NE(sub, nullptr) << popups[i].title;
        EXPECT_EQ(sub->GetMenuItemCount(), popups[i].items) << popups[i].title;
        EXPECT_EQ(sub->GetMenuItemID(static_cast<int>(sub->GetMenuItemCount()) - 1), popups[i].lastId)
            << popups[i].title;
    }
}

TEST_F(QnCadProgramTest, EnableRulesFollowNodesAndRunning)
{
    EXPECT_FALSE(Enabled(ID_PIPELINE_RUN)) << "no node";
    EXPECT_FALSE(Enabled(ID_FILE_SAVE)) << "no node";
    EXPECT_FALSE(Enabled(ID_PIPELINE_STOP));
    Open();
    EXPECT_TRUE(Enabled(ID_PIPELINE_RUN));
    EXPECT_TRUE(Enabled(ID_FILE_SAVE));
    EXPECT_TRUE(Enabled(ID_LINK_RESETALL));

    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    EXPECT_EQ(std::string(doc->ModePaneText()), "Running...");
    for (UINT id : {ID_PIPELINE_RUN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_NEW, ID_FILE_OPEN, ID_LINK_RESETALL,
                    ID_LINK_SETDEFAULT})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(ID_PIPELINE_STOP));

    frame->SendMessage(WM_COMMAND, ID_PIPELINE_STOP, 0);
    EXPECT_FALSE(doc->Pipeline().IsRunning());
    EXPECT_EQ(std::string(doc->ModePaneText()), "Designing...");
    EXPECT_TRUE(Enabled(ID_PIPELINE_RUN));

    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    EXPECT_TRUE(doc->Pipeline().IsRunning()) << "runs again after a stop";
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_STOP, 0);
}

#ifdef QN_CAD_TEST_PLUGIN_DIR
// A node slow over its frame keeps Stop waiting, and that wait dispatches
// the GUI's messages: the commands that change the graph stay refused until
// every node thread has ended, also when they arrive during the wait.
TEST_F(QnCadProgramTest, GraphCommandsStayRefusedUntilEveryNodeThreadHasEnded)
{
    // Another test's document may have left the plug-in in the saved list.
    CStringArray loaded;
    doc->Roster().GetLoadedDllName(loaded);
    bool present = false;
    for (INT_PTR i = 0; i < loaded.GetSize(); ++i)
        present = present || loaded[i] == "QnCadTestNodes";
    if (!present) {
        ASSERT_TRUE(doc->Roster().LoadDll(QN_CAD_TEST_PLUGIN_DIR "/QnCadTestNodes.so", false));
    }
    CQnCadPipeline& pipeline = doc->Pipeline();
    CQnCadProcessor* sink = pipeline.NewProcessor("TestSink", "QnCadTestNodes", false);
    ASSERT_NE(sink, nullptr);
    CPoint sinkAt(120, 20);
    sink->SetViewPosition(sinkAt);
    for (int pin = 0; pin < 2; ++pin) {
        CQnCadProcessor* source = pipeline.NewProcessor("TestSource", "QnCadTestNodes", false);
        ASSERT_NE(source, nullptr);
        CPoint sourceAt(20, 20 + 40 * pin);
        source->SetViewPosition(sourceAt);
        SQnCadLinkInfo out{source, 0, eOutputPin}, in{sink, pin, eInputPin};
        ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
    }
    STestNodeProbe probe;
    probe.hold = true;
    ASSERT_TRUE(sink->SetConfigBuffer(&probe, sizeof probe));

    const CPoint body(sinkAt.x + 25, sinkAt.y + 25);
    Mouse(WM_LBUTTONDOWN, body, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, body);
    ASSERT_TRUE(Enabled(ID_EDIT_DELETE)) << "the slow node is selected";

    CQnMessageBoxScript boxes;
    Command(ID_PIPELINE_RUN);
    ASSERT_TRUE(pipeline.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return probe.holding.load(); }));

    // Sent from another thread, each command is dispatched by Stop's wait
    // (the only place the GUI thread takes messages now) and returns once
    // handled; then the node may finish its frame.
    const HWND frameWnd = frame->GetSafeHwnd();
    std::thread user([&] {
        for (UINT id : {ID_EDIT_DELETE, ID_EDIT_CUT, ID_PIPELINE_RUN, ID_FILE_NEW, ID_PIPELINE_STOP})
            ::SendMessage(frameWnd, WM_COMMAND, id, 0);
        probe.hold = false;
    });
    Command(ID_PIPELINE_STOP);
    user.join();

    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_EQ(pipeline.NumberOfProcessor(), 3);
    EXPECT_EQ(pipeline.FindProcessor(sink), sink);
    EXPECT_EQ(pipeline.NumberOfLink(), 2);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Records()[0].text;
    EXPECT_EQ(std::string(doc->ModePaneText()), "Designing...");
    pipeline.RemoveAll();
    doc->Roster().UnloadDll("QnCadTestNodes");
}
#endif

TEST_F(QnCadProgramTest, BarsToolbarConsoleAndGlobe)
{
    CToolBar& toolbar = frame->ToolBar();
    ASSERT_NE(toolbar.GetSafeHwnd(), nullptr);
    CString caption;
    toolbar.GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "QnCAD ToolBar");
    ASSERT_EQ(toolbar.GetCount(), 18);
    EXPECT_EQ(toolbar.GetItemID(12), static_cast<UINT>(ID_PIPELINE_RUN));
    EXPECT_EQ(std::string(toolbar.GetButtonTip(12)), "Start Running Pipeline");

    CStatusBar& status = frame->StatusBar();
    ASSERT_EQ(status.GetCount(), 3);
    EXPECT_EQ(status.GetItemID(1), static_cast<UINT>(ID_INDICATOR_LINKS));
    EXPECT_EQ(status.GetItemID(2), static_cast<UINT>(ID_INDICATOR_MODE));

    CProcessControlDlgBar& bar = frame->ProcessControlBar();
    ASSERT_NE(bar.GetSafeHwnd(), nullptr);
    CString welcome;
    bar.Console().GetWindowText(welcome);
    // The layer's multi-line edit gives its line breaks back as LF.
    const std::string text(welcome);
    EXPECT_TRUE(text.rfind("Wellcome to QuillonCAD\r\n", 0) == 0 || text.rfind("Wellcome to QuillonCAD\n", 0) == 0)
        << text;
    // The globe sits in the bar's bottom-right corner, the console up to
    // 8 pixels left of it.
    CRect client, globe, edit;
    bar.GetClientRect(&client);
    bar.Globe().GetWindowRect(&globe);
    bar.ScreenToClient(&globe);
    bar.Console().GetWindowRect(&edit);
    bar.ScreenToClient(&edit);
    EXPECT_EQ(globe.right, client.right - 3);
    EXPECT_EQ(globe.bottom, client.bottom - 4);
    EXPECT_EQ(edit.right, globe.left - 8);

    // View > Info Bar hides and shows the bar; its check follows.
    auto checked = [&] {
        CCmdUI ui;
        ui.m_nID = ID_VIEW_INFOBAR;
        ui.DoUpdate(frame, TRUE);
        return ui.m_nCheck;
    };
    EXPECT_EQ(checked(), 1);
    Command(ID_VIEW_INFOBAR);
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(checked(), 0);
    Command(ID_VIEW_INFOBAR);
    EXPECT_TRUE(bar.IsWindowVisible());

    // The globe's player runs only between Run and Stop (it reports turning
    // once its worker opened the picture, which needs the file; the stop
    // is what matters here).
    Open();
    Command(ID_PIPELINE_RUN);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    Command(ID_PIPELINE_STOP);
    EXPECT_FALSE(bar.Animating());
}

// The program as started from its own folder: the marker names the folder
// of the test programs, where the build puts the globe.
class QnCadGlobeTest : public QnCadProgramTest {
protected:
    void SetUp() override
    {
        char exe[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
        std::string dir(exe);
        dir.erase(dir.rfind('/'));
        std::ofstream(std::string(CMyAboutDlg::MarkerPath())) << dir;
        globePath = dir + "/earth.gif";
        QnCadProgramTest::SetUp();
    }
    void TearDown() override
    {
        QnCadProgramTest::TearDown();
        std::remove(CMyAboutDlg::MarkerPath());
    }
    // The static's pixels, every other one.
    static std::vector<COLORREF> Shown(CWnd& globe)
    {
        CRect r;
        globe.GetClientRect(&r);
        CClientDC dc(&globe);
        std::vector<COLORREF> px;
        for (int y = 0; y < r.Height(); y += 2)
            for (int x = 0; x < r.Width(); x += 2)
                px.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
        return px;
    }
    // A frame of the GIF as the player shows it: composed on its grey and
    // stretched over the static, drawn here into a memory bitmap.
    static std::vector<COLORREF> AsShown(CDib& frame, CWnd& globe)
    {
        CRect r;
        globe.GetClientRect(&r);
        CClientDC screen(&globe);
        CDC mem;
        mem.CreateCompatibleDC(&screen);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&screen, r.Width(), r.Height());
        CBitmap* old = mem.SelectObject(&bitmap);
        mem.StretchDIBits(0, 0, r.Width(), r.Height(), 0, 0, frame.Width(), frame.Height(), frame.GetBits(),
                          reinterpret_cast<const BITMAPINFO*>(frame.m_lpbi), DIB_RGB_COLORS, SRCCOPY);
        std::vector<COLORREF> px;
        for (int y = 0; y < r.Height(); y += 2)
            for (int x = 0; x < r.Width(); x += 2)
                px.push_back(mem.GetPixel(x, y) & 0xFFFFFF);
        mem.SelectObject(old);
        return px;
    }
    std::string globePath;
};

// Idle, the globe shows the GIF's first frame: before the first Run, after
// a Stop, when repainted from scratch and after the frame is resized. While
// it turns the player's frames are left alone.
TEST_F(QnCadGlobeTest, GlobeShowsItsFirstFrameWhileIdle)
{
    CProcessControlDlgBar& bar = frame->ProcessControlBar();
    CStatic& globe = bar.Globe();
    ASSERT_NE(globe.GetSafeHwnd(), nullptr);
    CGif89Reader gif;
    ASSERT_TRUE(gif.Open(globePath.c_str()));
    std::unique_ptr<CDib> firstFrame(gif.GetNextDib(0x808080));
    std::unique_ptr<CDib> secondFrame(gif.GetNextDib(0x808080));
    ASSERT_TRUE(firstFrame && secondFrame);
    const std::vector<COLORREF> first = AsShown(*firstFrame, globe);
    ASSERT_NE(first, AsShown(*secondFrame, globe)) << "the first frame can be told from the others";

    EXPECT_TRUE(PumpUntil([&] { return Shown(globe) == first; })) << "before the first Run";
    // A repaint from scratch (erase and paint) shows it again, not the
    // static's background.
    globe.Invalidate(TRUE);
    globe.UpdateWindow();
    EXPECT_EQ(Shown(globe), first) << "repainted";

    Open();
    Command(ID_PIPELINE_RUN);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    EXPECT_TRUE(PumpUntil([&] { return bar.Animating() && Shown(globe) != first; })) << "turning";
    // A repaint while turning leaves the player's frame.
    globe.Invalidate(TRUE);
    globe.UpdateWindow();
    const std::vector<COLORREF> turning = Shown(globe);
    EXPECT_NE(std::count(turning.begin(), turning.end(), 0xFFFFFFu), std::ptrdiff_t(turning.size()))
        << "not erased to the background";
    Command(ID_PIPELINE_STOP);
    ASSERT_FALSE(bar.Animating());
    EXPECT_TRUE(PumpUntil([&] { return Shown(globe) == first; })) << "after Stop";

    // A larger frame moves the globe to the bar's new corner; it still
    // shows the first frame, and again after a repaint from scratch.
    CRect before, after, placed;
    globe.GetWindowRect(&before);
    frame->GetWindowRect(&placed);
    frame->MoveWindow(placed.left, placed.top, placed.Width() + 160, placed.Height() + 90);
    globe.GetWindowRect(&after);
    ASSERT_NE(after.TopLeft(), before.TopLeft()) << "the globe follows the bar's corner";
    EXPECT_EQ(after.Size(), before.Size());
    EXPECT_TRUE(PumpUntil([&] { return Shown(globe) == first; })) << "after a resize";
    globe.Invalidate(TRUE);
    globe.UpdateWindow();
    EXPECT_EQ(Shown(globe), first) << "repainted after a resize";
}

TEST_F(QnCadProgramTest, SplashClosesOnAKeyWhichGoesNoFurther)
{
    ASSERT_NE(CSplashWnd::Current(), nullptr) << "shown at start-up";
    MSG key{};
    key.hwnd = canvas->GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_DELETE;
    EXPECT_TRUE(app.PreTranslateMessage(&key)) << "consumed";
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(QnCadProgramTest, SplashClosesByItselfAfterItsTime)
{
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(PumpUntil([] { return CSplashWnd::Current() == nullptr; }));
}

TEST_F(QnCadProgramTest, StopRequestPostedFromAnotherThreadStopsThePipeline)
{
    Open();
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    const HWND canvas = frame->CanvasView()->GetSafeHwnd();
    std::thread([canvas] { ::PostMessage(canvas, WM_QNCAD_STOP, 0, 0); }).join();
    EXPECT_TRUE(PumpUntil([&] { return !doc->Pipeline().IsRunning(); }));
}

TEST_F(QnCadProgramTest, ClosingWhileRunningStopsFirst)
{
    Open();
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    doc->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

} // namespace

namespace {

TEST_F(QnCadProgramTest, ProfileLivesUnderTheCompanyKeyAndApplicationName)
{
    EXPECT_EQ(std::string(app.m_pszAppName), "QuillonCAD");
    EXPECT_EQ(std::string(app.m_pszRegistryKey), "Revovu-ridovozar");
}

} // namespace

namespace {

// Closing the main window closes the document while the application lives:
// the frame goes, then the document is deleted and writes "QnCad.ini".
TEST_F(QnCadProgramTest, CloseDeletesTheDocumentAndWritesTheIniBeforeReturning)
{
    Open();
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    std::remove(CQnCadDoc::IniPath());
    frame->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    POSITION pos = app.GetFirstDocTemplatePosition();
    CDocTemplate* docTemplate = app.GetNextDocTemplate(pos);
    ASSERT_NE(docTemplate, nullptr);
    EXPECT_EQ(docTemplate->GetFirstDocPosition(), nullptr) << "the document is gone";
    FILE* ini = std::fopen(CQnCadDoc::IniPath(), "rb");
    EXPECT_NE(ini, nullptr) << "QnCad.ini is written by the document's deletion";
    if (ini)
        std::fclose(ini);
}

// The File menu lists up to four recent files, newest first, each opening
// its file; the oldest drops off at the fifth.
TEST_F(QnCadProgramTest, FileMenuListsFourRecentFilesAndDropsTheOldest)
{
    char dir[] = "/tmp/qncad_recent_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back(std::string(dir) + "/graph" + std::to_string(i) + ".qnc");
        std::ifstream in(QNCAD_DEMO_FILE, std::ios::binary);
        std::ofstream(paths.back(), std::ios::binary) << in.rdbuf();
    }
    CMenu* file = frame->GetMenu()->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    auto recentItems = [&] {
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->GetSafeHmenu()), 0);
        std::vector<std::string> texts;
        CIconMenu* icons = CIconMenu::FromPopup(file->GetSafeHmenu());
        for (UINT i = 0; i < file->GetMenuItemCount(); ++i) {
            const UINT id = file->GetMenuItemID(static_cast<int>(i));
            if (id < ID_FILE_MRU_FILE1 || id > ID_FILE_MRU_FILE16)
                continue;
            EXPECT_EQ(file->GetMenuState(i, MF_BYPOSITION) & MF_GRAYED, 0u);
            texts.push_back(icons ? std::string(icons->Items()[i]->text) : std::string());
        }
        return texts;
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(app.OpenDocumentFile(paths[static_cast<size_t>(i)].c_str()), nullptr);
    // Paths longer than 30 characters keep their first folder and the file.
    auto shown = [](int n, int file) { return "&" + std::to_string(n) + " /tmp/.../graph" + std::to_string(file + 1) + ".qnc"; };
    EXPECT_EQ(recentItems(), (std::vector<std::string>{shown(1, 3), shown(2, 2), shown(3, 1), shown(4, 0)}));
    ASSERT_NE(app.OpenDocumentFile(paths[4].c_str()), nullptr);
    EXPECT_EQ(recentItems(), (std::vector<std::string>{shown(1, 4), shown(2, 3), shown(3, 2), shown(4, 1)}));

    // The fourth item opens the file it names.
    frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 3, 0);
    doc = dynamic_cast<CQnCadDoc*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(std::string(doc->GetPathName()), paths[1]);
    for (const std::string& p : paths)
        std::remove(p.c_str());
    rmdir(dir);
}

} // namespace

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document cut inside its graph keeps what was read, but not the file's
// name: Save asks for a new name and the damaged file stays as it was. A
// cut anywhere names the file in the message.
TEST_F(QnCadProgramTest, DamagedDocumentIsNeverSavedOverItsFile)
{
    const std::string demo = ReadText(QNCAD_DEMO_FILE);
    char dir[] = "/tmp/qncad_damaged_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/cut.qnc";
    struct Case {
        const char* what;
        size_t length;
        const char* box; // start of the one message box
        bool opened;     // the template keeps the partial graph
    };
    const Case cases[] = {
        {"cut inside the graph", demo.size() - 3, "Fail while loading ", true},
        {"foreign file (the graph read before stays)", 0, "This is not an QuillonCad data file", true},
        {"cut inside the canvas block", 14, "Archive error on ", false},
        {"cut inside the graph's header", 34, "Fail while loading ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.length ? demo.substr(0, c.length) : std::string("\x05QnCaX and more");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const int recentBefore = app.GetRecentFileCount();
        CQnMessageBoxScript boxes;
        CDocument* opened = app.OpenDocumentFile(path.c_str());
        doc = dynamic_cast<CQnCadDoc*>(frame->GetActiveDocument());
        ASSERT_NE(doc, nullptr);
        const auto records = boxes.Records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().text.rfind(c.box, 0), 0u) << records.back().text;
        if (std::strcmp(c.box, "Fail while loading ") == 0) {
            EXPECT_GT(records.back().text.size(), std::strlen(c.box)) << "the message names what failed";
        }
        if (!c.opened) {
            EXPECT_NE(records.back().text.find(path), std::string::npos) << "the message names the file";
            EXPECT_EQ(opened, nullptr);
            continue;
        }
        EXPECT_TRUE(doc->GetPathName().IsEmpty());
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(app.GetRecentFileCount(), recentBefore);
        for (int i = 0; i < app.GetRecentFileCount(); ++i)
            EXPECT_NE(std::string(app.GetRecentFile(i)), path);
        // Save asks for a name; cancelled, nothing is written. A graph cut
        // before its first node is empty, and an empty graph offers no Save.
        if (doc->Pipeline().NumberOfProcessor() == 0) {
            doc->SetModifiedFlag(FALSE);
            continue;
        }
        CQnCommonDialogScript dialogs({QnCommonDialogAnswer::Cancel()});
        frame->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
        EXPECT_EQ(dialogs.Records().size(), 1u);
        EXPECT_EQ(ReadText(path), bytes);
        doc->SetModifiedFlag(FALSE);
    }
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace

namespace {

// Without a saved placement the main window opens centred on two thirds of
// the screen (never smaller than 640 x 480).
TEST_F(QnCadProgramTest, MainWindowOpensCentredOnTwoThirdsOfTheScreen)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(sw, 0);
    CRect r;
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), std::max(640, sw * 2 / 3));
    EXPECT_EQ(r.Height(), std::max(480, sh * 2 / 3));
    EXPECT_EQ(r.left, std::max(0, (sw - r.Width()) / 2));
    EXPECT_EQ(r.top, std::max(0, (sh - r.Height()) / 2));
}

} // namespace

namespace {

// A menu opened with the mouse takes Qt's focus; the canvas still counts
// as focused for the commands' updates, as with a menu opened by Alt+F.
TEST_F(QnCadProgramTest, PrintStaysEnabledWhileAMouseOpenedMenuIsShown)
{
    canvas->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == canvas; }));
    ASSERT_TRUE(Enabled(ID_FILE_PRINT));
    QMenu popup;
    popup.addAction("item");
    popup.popup(QPoint(20, 20));
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(CWnd::GetFocus(), canvas);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_PREVIEW));
    popup.close();
}

} // namespace

namespace {

// A person clicks the canvas, then File on the menu bar: Print... and
// Print Preview are enabled in the popup, as Ctrl+P prints; leaving the
// popup with Escape leaves the toolbar's printer buttons enabled, and a
// second Escape gives the keys back to the canvas.
TEST_F(QnCadProgramTest, PrintStaysEnabledThroughAClickOnTheMenuBar)
{
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->HideSplash();
    QWidget* top = qntest::HostOf(frame);
    ASSERT_NE(top, nullptr);
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    QWidget* board = qntest::HostOf(canvas);
    ASSERT_NE(board, nullptr);
    QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == canvas; }));
    CToolBar& tools = frame->ToolBar();
    const int print = tools.CommandToIndex(ID_FILE_PRINT);
    const int preview = tools.CommandToIndex(ID_FILE_PRINT_PREVIEW);
    ASSERT_TRUE(print >= 0 && preview >= 0);
    app.OnIdle(0);
    ASSERT_FALSE(tools.GetButtonStyle(print) & TBBS_DISABLED);

    auto* bar = top->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* file = bar->actions().value(0);
    ASSERT_TRUE(file && file->menu());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file).center());
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activePopupWidget() == file->menu(); }));
    auto item = [&](UINT id) -> QAction* {
        for (QAction* a : file->menu()->actions())
            if (a->data().toUInt() == id)
                return a;
        return nullptr;
    };
    ASSERT_TRUE(item(ID_FILE_PRINT) && item(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(item(ID_FILE_PRINT)->isEnabled());
    EXPECT_TRUE(item(ID_FILE_PRINT_PREVIEW)->isEnabled());

    QTest::keyClick(file->menu(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    app.OnIdle(0);
    EXPECT_FALSE(tools.GetButtonStyle(print) & TBBS_DISABLED);
    EXPECT_FALSE(tools.GetButtonStyle(preview) & TBBS_DISABLED);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT)) << "Ctrl+P prints";

    if (bar->hasFocus())
        QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return board->hasFocus(); }));
}

} // namespace
