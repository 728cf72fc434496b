// The single-document program end to end (new, save, recent, routing,
// prompts, drops), and the profile, clipboard and shell pieces.
#include "sdi_fixture.h"

#include "../src/wndtable.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QDropEvent>
#include <QMenuBar>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sditest;

// The fixture has already run File New, so a document, frame and view exist. The caption joins the
// document title and the application name with " - ", and the document starts unmodified.
TEST_F(SdiTest, NewDocumentHasFrameViewAndUntitledCaption)
{
    ASSERT_NE(Doc(), nullptr);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->GetDocument(), Doc());
    EXPECT_STREQ(Caption(), "Untitled - SdiTest");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(frame->IsWindowVisible());
    // The filter holds one description|pattern pair from the IDR_SDI template strings, closed by a
    // trailing bar.
    CString filter = Doc()->GetDocTemplate()->GetFilter();
    EXPECT_STREQ(filter, "Sdi files (*.sdi)|*.sdi|");
}

// The document has no path yet, so ID_FILE_SAVE behaves as Save As and must ask for a file name
// through a Save dialog.
TEST_F(SdiTest, SaveAsWritesArchiveBytesAndReopenFromRecentList)
{
    const std::string path = dir + "/one.sdi";
    Doc()->m_nCount = 7;
    Doc()->m_strName = "abc";
    Doc()->SetModifiedFlag();
    {
        // The script answers the one common dialog with the path and records it; leaving the scope
        // removes the script before the checks below.
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        Command(ID_FILE_SAVE);
        ASSERT_EQ(files.Records().size(), 1u);
        EXPECT_EQ(files.Records()[0].kind, QnCommonDialogKind::Save);
    }
    // count 7 as a little-endian DWORD, then "abc" with its one-byte length
    EXPECT_EQ(Hex(ReadAll(path)), "07 00 00 00 03 61 62 63");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_STREQ(Doc()->GetPathName(), path.c_str());
    EXPECT_STREQ(Caption(), "one.sdi - SdiTest");
    // A successful save puts the path at the head of the recent list and writes the list to the
    // profile ini under WindowsDir(), with CRLF line ends.
    ASSERT_EQ(app.GetRecentFileCount(), 1);
    EXPECT_STREQ(app.GetRecentFile(0), path.c_str());
    EXPECT_NE(ReadAll(WindowsDir() + "/Qn Tests/SdiTest.ini").find("[Recent File List]\r\nFile1=" + path + "\r\n"),
              std::string::npos);

    // New reuses the single document and resets it: count back to 0 and no path.
    Command(ID_FILE_NEW);
    EXPECT_EQ(Doc()->m_nCount, 0u);
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());

    // A modified document makes opening recent file 1 ask first. IDNO discards the unsaved 99, and
    // the file saved above comes back as count 7 and name "abc", unmodified.
    Doc()->m_nCount = 99;
    Doc()->SetModifiedFlag();
    CQnMessageBoxScript boxes({IDNO});
    Command(ID_FILE_MRU_FILE1);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Save changes to Untitled?");
    // Masking with 0x0F keeps only the button-set bits of the box type and drops icon and
    // default-button flags.
    EXPECT_EQ(boxes.Records()[0].type & 0x0F, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(Doc()->m_nCount, 7u);
    EXPECT_STREQ(Doc()->m_strName, "abc");
    EXPECT_FALSE(Doc()->IsModified());
}

// New and Open keep the main window as the user left it: maximised stays
// maximised; a minimised one comes back.
TEST_F(SdiTest, NewAndOpenKeepAMaximisedFrameMaximised)
{
    // Saving first gives Open a real file to load later.
    const std::string path = dir + "/kept.sdi";
    {
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        Doc()->SetModifiedFlag();
        Command(ID_FILE_SAVE);
    }
    // WndTable maps the frame's HWND to its Qt top-level widget, so the window state is read from
    // Qt itself rather than through the frame.
    QWidget* top = qn::gui::WndTable::Find(frame->GetSafeHwnd())->widget;
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(top->isMaximized());
    Command(ID_FILE_NEW);
    EXPECT_TRUE(top->isMaximized()) << "after New";
    {
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        Command(ID_FILE_OPEN);
        ASSERT_EQ(files.Records().size(), 1u);
    }
    EXPECT_STREQ(Doc()->GetPathName(), path.c_str());
    EXPECT_TRUE(top->isMaximized()) << "after Open";
    EXPECT_TRUE(frame->IsWindowVisible());

    // A minimised main window must be restored when New shows a fresh document.
    frame->ShowWindow(SW_MINIMIZE);
    Command(ID_FILE_NEW);
    EXPECT_FALSE(top->isMinimized()) << "a new document is shown";
}

// Adding a.sdi a second time moves it to the front instead of duplicating it, so the list is a, b.
// Reloading from the profile with room for four gives those same two entries in that order.
TEST_F(SdiTest, RecentListSurvivesInTheProfileForTheNextStart)
{
    app.AddToRecentFileList((dir + "/a.sdi").c_str());
    app.AddToRecentFileList((dir + "/b.sdi").c_str());
    app.AddToRecentFileList((dir + "/a.sdi").c_str());
    app.LoadStdProfileSettings(4);
    ASSERT_EQ(app.GetRecentFileCount(), 2);
    EXPECT_STREQ(app.GetRecentFile(0), (dir + "/a.sdi").c_str());
    EXPECT_STREQ(app.GetRecentFile(1), (dir + "/b.sdi").c_str());

    // A recent file that is gone leaves the list and the document stays usable.
    CQnMessageBoxScript boxes;
    // a.sdi was never written, so opening it fails: one message box is shown, the entry leaves the
    // list, b.sdi moves up, and the current document is kept.
    Command(ID_FILE_MRU_FILE1);
    EXPECT_EQ(boxes.Count(), 1u);
    ASSERT_EQ(app.GetRecentFileCount(), 1);
    EXPECT_STREQ(app.GetRecentFile(0), (dir + "/b.sdi").c_str());
    EXPECT_NE(Doc(), nullptr);
}

// WM_CLOSE on a modified document asks to save. IDCANCEL aborts the close and keeps m_pMainWnd.
// IDNO lets the frame close, which clears m_pMainWnd.
TEST_F(SdiTest, CancelAtTheSavePromptKeepsTheFrameNoClosesIt)
{
    Doc()->SetModifiedFlag();
    {
        CQnMessageBoxScript boxes({IDCANCEL});
        frame->SendMessage(WM_CLOSE);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    ASSERT_EQ(app.m_pMainWnd, frame);
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    CQnMessageBoxScript boxes({IDNO});
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// The first save writes count 1 as four little-endian bytes, then a zero length byte for the empty
// name: "01 00 00 00 00".
TEST_F(SdiTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    const std::string path = dir + "/keep.sdi";
    Doc()->m_nCount = 1;
    ASSERT_TRUE(Doc()->OnSaveDocument(path.c_str()));
    Doc()->m_nCount = 2;
    Doc()->SetModifiedFlag();
    CQnMessageBoxScript boxes;
    // The target folder does not exist, so DoSave fails. The error is reported once, the document
    // stays modified, and keep.sdi still holds the count of 1.
    EXPECT_FALSE(Doc()->DoSave((dir + "/missing/x.sdi").c_str()));
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Hex(ReadAll(path)), "01 00 00 00 00");
}

// Saving replaces the user's file, not what stands for it: a private file
// stays private, a linked document gets the bytes and the link stays, and a
// link left under the old temporary name is never written through.
TEST_F(SdiTest, SaveKeepsTheModeTheLinkAndForeignFiles)
{
    // The layout is link.sdi pointing to real.sdi, plus link.sdi.tmp and real.sdi.tmp both
    // pointing to victim. A save that wrote through either .tmp name would change victim's text.
    const std::string real = dir + "/real.sdi", link = dir + "/link.sdi", victim = dir + "/victim";
    Doc()->m_nCount = 1;
    ASSERT_TRUE(Doc()->OnSaveDocument(real.c_str()));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    std::ofstream(victim) << "not ours";
    ASSERT_EQ(::symlink(victim.c_str(), (link + ".tmp").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (real + ".tmp").c_str()), 0);
    Doc()->m_nCount = 2;
    // Saving through the link must put the new bytes (count 2, empty name) into real.sdi, keep its
    // 0600 mode, and leave link.sdi a symlink.
    ASSERT_TRUE(Doc()->OnSaveDocument(link.c_str()));
    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(Hex(ReadAll(real)), "02 00 00 00 00");
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadAll(victim), "not ours");
}

// Count 5, then a name length of 9 with only the 2 bytes "ab" after it: 7 bytes, fewer than the
// archive promises.
TEST_F(SdiTest, TruncatedFileIsRefusedAndLeavesAnEmptyDocument)
{
    const std::string path = dir + "/short.sdi";
    std::ofstream(path, std::ios::binary) << std::string("\x05\x00\x00\x00\x09" "ab", 7);
    CQnMessageBoxScript boxes;
    // The failed open returns null and shows one box. The document stays empty and untitled, and
    // the recent list stays empty.
    EXPECT_EQ(app.OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_EQ(boxes.Count(), 1u);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->m_nCount, 0u);
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    EXPECT_EQ(app.GetRecentFileCount(), 0);
}

// A second view of the same document is added as pane AFX_IDW_PANE_FIRST + 1. The first view stays
// active, so the first mark goes to it.
TEST_F(SdiTest, CommandsGoToTheClickedViewThenFrameThenApp)
{
    CSdiView* first = View();
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CSdiOtherView);
    ctx.m_pCurrentDoc = Doc();
    auto* second = dynamic_cast<CSdiOtherView*>(frame->CreateView(&ctx, AFX_IDW_PANE_FIRST + 1));
    ASSERT_NE(second, nullptr);

    Command(ID_SDI_MARK);
    EXPECT_EQ(first->m_nMarks, 1);
    // A click in the second view makes it the active view, so the next mark goes only there.
    second->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(frame->GetActiveView(), second);
    Command(ID_SDI_MARK);
    EXPECT_EQ(second->m_nMarks, 1);
    EXPECT_EQ(first->m_nMarks, 1);

    // Commands no view handles fall through to the frame, then to the application.
    Command(ID_SDI_FRAME_CMD);
    EXPECT_EQ(frame->m_nFrameCmds, 1);
    Command(ID_APP_ABOUT);
    EXPECT_EQ(app.m_nAbout, 1);

    // The count also includes updates made before this call, so only a lower bound is checked.
    Doc()->UpdateAllViews(nullptr);
    EXPECT_GE(first->m_nUpdates, 2);
}

// DoUpdate with TRUE as its second argument disables any command that no target in the frame's
// routing handles.
TEST_F(SdiTest, UpdateUiDisablesCommandsWithoutAHandler)
{
    struct Case {
        UINT id;
        BOOL enabled;
    } cases[] = {
        {ID_SDI_NOHANDLER, FALSE}, {ID_SDI_MARK, TRUE},     {ID_SDI_FRAME_CMD, TRUE}, {ID_FILE_SAVE, TRUE},
        {ID_FILE_NEW, TRUE},       {ID_FILE_MRU_FILE2, FALSE}, {ID_APP_EXIT, TRUE},
    };
    for (const Case& c : cases) {
        CCmdUI ui;
        ui.m_nID = c.id;
        ui.DoUpdate(frame, TRUE);
        EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id;
    }
}

// QnReplaceView swaps the frame's view for a new CSdiOtherView.
TEST_F(SdiTest, ReplacingTheViewKeepsDocumentAndRouting)
{
    CSdiDoc* doc = Doc();
    // The new view takes over the pane ID AFX_IDW_PANE_FIRST, the active slot and the document
    // link. It is the document's only view, so the position is null after one step, and commands
    // now reach it.
    CView* v = QnReplaceView(frame, RUNTIME_CLASS(CSdiOtherView));
    auto* other = dynamic_cast<CSdiOtherView*>(v);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(frame->GetActiveView(), other);
    EXPECT_EQ(other->GetDocument(), doc);
    EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST), other);
    POSITION pos = doc->GetFirstViewPosition();
    EXPECT_EQ(doc->GetNextView(pos), other);
    EXPECT_EQ(pos, nullptr);
    Command(ID_SDI_MARK);
    EXPECT_EQ(other->m_nMarks, 1);
}

// The expected positions show the view's scroll steps: a line moves 15 pixels and a page 150. Line
// down gives 15, page down 165, the thumb sets x to 300, line up gives 150, and top gives 0.
TEST_F(SdiTest, ScrollViewClampsAndMovesTheOrigin)
{
    CSdiView* view = View();
    frame->MoveWindow(0, 0, 400, 300);
    CRect client;
    view->GetClientRect(&client);
    // The vertical bar covers 16 pixels at the right.
    const LONG maxX = 2000 - (client.Width() - 16);
    struct Step {
        UINT msg, code, pos;
        LONG x, y;
    } steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, 0, 15},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 0, 165},
        {WM_HSCROLL, SB_THUMBTRACK, 300, 300, 165},
        {WM_VSCROLL, SB_LINEUP, 0, 300, 150},
        {WM_VSCROLL, SB_TOP, 0, 300, 0},
        {WM_HSCROLL, SB_BOTTOM, 0, maxX, 0},
        {WM_HSCROLL, SB_LINEDOWN, 0, maxX, 0},
    };
    for (const Step& s : steps) {
        view->SendMessage(s.msg, MAKEWPARAM(s.code, s.pos), 0);
        EXPECT_EQ(view->GetScrollPosition(), CPoint(s.x, s.y)) << s.msg << " " << s.code;
    }
    // OnPrepareDC moves the viewport origin to the negative of the scroll position, so drawing in
    // document coordinates lands scrolled.
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(-maxX, 0));
}

TEST_F(SdiTest, DroppedFileReachesTheFrame)
{
    // The frame's widget must exist, because the drop event is delivered to it directly.
    auto state = qn::gui::WndTable::Find(frame->m_hWnd);
    ASSERT_TRUE(state && state->widget);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir + "/dropped.sdi"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget: the application's drop routing wants a drop
    // site registered with a real window system.
    static_cast<QObject*>(state->widget)->event(&drop);
    // The frame records dropped paths only once the message queue is pumped, so the check waits
    // for the list to fill.
    ASSERT_TRUE(PumpUntil([&] { return !frame->m_dropped.empty(); }));
    ASSERT_EQ(frame->m_dropped.size(), 1u);
    EXPECT_STREQ(frame->m_dropped[0], (dir + "/dropped.sdi").c_str());
}

// The file is saved with count 3 so the command line can reopen it after the count is reset to 0.
TEST_F(SdiTest, CommandLineFileIsOpenedAndFlagsGoToTheProgram)
{
    const std::string path = dir + "/cmd.sdi";
    Doc()->m_nCount = 3;
    ASSERT_TRUE(Doc()->OnSaveDocument(path.c_str()));
    // Each flag is recorded here and also handed to the base parser, so the standard fields are
    // still set.
    struct CMyInfo : CCommandLineInfo {
        std::vector<std::string> flags;
        void ParseParam(const char* p, BOOL bFlag, BOOL bLast) override
        {
            if (bFlag)
                flags.emplace_back(p);
            CCommandLineInfo::ParseParam(p, bFlag, bLast);
        }
    } info;
    // "nologo" turns the splash off, "console" is passed on as a flag, and the last non-flag
    // argument makes the shell command FileOpen.
    info.ParseParam("nologo", TRUE, FALSE);
    info.ParseParam("console", TRUE, FALSE);
    info.ParseParam(path.c_str(), FALSE, TRUE);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_FALSE(info.m_bShowSplash);
    EXPECT_EQ(info.flags, (std::vector<std::string>{"nologo", "console"}));
    Doc()->m_nCount = 0;
    // ProcessShellCommand opens the named file into the existing document, which brings back count
    // 3 and the path.
    ASSERT_TRUE(app.ProcessShellCommand(info));
    EXPECT_EQ(Doc()->m_nCount, 3u);
    EXPECT_STREQ(Doc()->GetPathName(), path.c_str());
}

// The view overrides count the printing callbacks. It asks for two pages, and each page checks
// that the draw rectangle spans the whole device.
TEST_F(SdiTest, PrintingWritesAPdfPageWithPrinterCaps)
{
    struct CPrintView : CSdiView {
        int horz = 0, vert = 0, dpi = 0, pages = 0, begun = 0, ended = 0;
        BOOL OnPreparePrinting(CPrintInfo* pInfo) override
        {
            pInfo->SetMaxPage(2);
            return DoPreparePrinting(pInfo);
        }
        void OnBeginPrinting(CDC*, CPrintInfo*) override { ++begun; }
        void OnEndPrinting(CDC*, CPrintInfo*) override { ++ended; }
        void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
        {
            horz = pDC->GetDeviceCaps(HORZRES);
            vert = pDC->GetDeviceCaps(VERTRES);
            dpi = pDC->GetDeviceCaps(LOGPIXELSX);
            ++pages;
            EXPECT_EQ(pInfo->m_rectDraw.left, 0);
            EXPECT_EQ(pInfo->m_rectDraw.top, 0);
            EXPECT_EQ(pInfo->m_rectDraw.right, horz);
            EXPECT_EQ(pInfo->m_rectDraw.bottom, vert);
            CSdiView::OnPrint(pDC, pInfo);
        }
    };
    CPrintView view;
    const std::string pdf = dir + "/out.pdf";
    QnSetPrintOutputFile(pdf.c_str());
    // With an output file set, QnPrintView prints into that PDF. Clearing it afterwards keeps
    // later tests from writing there.
    const int printed = QnPrintView(&view);
    QnSetPrintOutputFile(nullptr);
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(view.pages, 2);
    EXPECT_EQ(view.begun, 1);
    EXPECT_EQ(view.ended, 1);
    // A4 at 150 dots per inch.
    EXPECT_EQ(view.dpi, 150);
    EXPECT_EQ(view.horz, 1240);
    EXPECT_EQ(view.vert, 1754);
    const std::string bytes = ReadAll(pdf);
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    // "/Count 2" is the page count in the PDF page tree.
    EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
    // Rendering is checked only when pdftoppm is installed. It writes one PNG per page, named
    // prefix-1.png, prefix-2.png, at 20 dpi.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        const std::string prefix = dir + "/page";
        ASSERT_EQ(std::system(("pdftoppm -r 20 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
        EXPECT_FALSE(ReadAll(prefix + "-1.png").empty());
        EXPECT_FALSE(ReadAll(prefix + "-2.png").empty());
    }
}

// File > Print on a machine without a printer of its own: the default
// device is a PDF file named after the document, in the documents folder
// until the document is saved, then beside it; a file of that name is
// replaced only when the user says so; a file that cannot be written is
// reported instead of silently dropped.
TEST_F(SdiTest, PrintCommandWritesAPdfOrSaysWhyItCannot)
{
    // The cases run in order on one document, so order matters. After "saved", the document has a
    // path, so the later cases print to sub/report.pdf. "folder gone" then deletes sub, so that
    // PDF cannot be written.
    const std::string home = std::getenv("HOME");
    const std::string report = dir + "/sub/report.pdf";
    const std::string replace = report + " already exists.\nDo you want to replace it?";
    std::filesystem::create_directories(dir + "/sub");
    struct Case {
        const char* what;
        std::string saveAs;   // empty: the document as it is
        bool removeFolder;
        const char* old;      // what the PDF's name holds before; null: nothing
        int answer;           // to the question whether to replace it; 0: not asked
        bool written;         // a PDF is written (else `old` stays)
    } cases[] = {
        {"untitled", "", false, nullptr, 0, true},
        {"saved", dir + "/sub/report.sdi", false, nullptr, 0, true},
        {"replace refused", "", false, "the user's", IDNO, false},
        {"replace accepted", "", false, "the user's", IDYES, true},
        {"folder gone", "", true, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.saveAs.empty()) {
            CQnCommonDialogScript files({QnCommonDialogAnswer::Path(c.saveAs)});
            Doc()->SetModifiedFlag();
            Command(ID_FILE_SAVE_AS);
            ASSERT_STREQ(Doc()->GetPathName(), c.saveAs.c_str());
        }
        if (c.removeFolder)
            std::filesystem::remove_all(dir + "/sub");
        // An untitled document prints to Untitled.pdf in HOME. A saved one prints to its own name
        // with .pdf, beside it.
        const std::string pdf = Doc()->GetPathName().IsEmpty() ? home + "/Untitled.pdf" : report;
        if (c.old)
            std::ofstream(pdf, std::ios::binary) << c.old;
        // The first answer confirms printing. The second answers the replace question, or
        // dismisses the error box when there is one.
        CQnMessageBoxScript boxes({IDOK, c.answer ? c.answer : IDOK});
        Command(ID_FILE_PRINT);
        const auto asked = boxes.Records();
        ASSERT_GE(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Print to the default printer (PDF file)?\n" + pdf);
        if (c.answer) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].text, replace);
        }
        // The replace question may be the only extra box, so a written PDF allows exactly the
        // asked boxes and must start with the PDF signature.
        if (c.written) {
            EXPECT_EQ(asked.size(), c.answer ? 2u : 1u) << asked.back().text;
            EXPECT_EQ(ReadAll(pdf).rfind("%PDF-", 0), 0u) << pdf << " was not written";
        } else if (c.old) {
            EXPECT_EQ(ReadAll(pdf), c.old);
        } else {
            // With no old file and nothing written, the second box must name the path and the
            // system error text.
            ASSERT_EQ(asked.size(), 2u) << "the failure is not reported";
            EXPECT_EQ(asked[1].text, "Cannot print to " + report + ":\nNo such file or directory.");
        }
    }
}

// Profile -------------------------------------------------------------------

TEST(Profile, ValuesLiveInAnIniFilePerKey)
{
    // The registry key's slash becomes "_", so "Some Co/../x" is a single folder name under
    // WindowsDir().
    CWinApp app("Prof App");
    app.SetRegistryKey("Some Co/../x");
    const std::string path = WindowsDir() + "/Some Co_.._x/Prof App.ini";
    EXPECT_STREQ(QnProfilePath(), path.c_str());
    // The file is removed first so the defaults below really come from a missing file.
    std::remove(path.c_str()); // what an earlier run in this process wrote
    EXPECT_EQ(app.GetProfileInt("Settings", "Zoom", 42), 42u);
    EXPECT_STREQ(app.GetProfileString("Settings", "Name", "none"), "none");
    ASSERT_TRUE(app.WriteProfileInt("Settings", "Zoom", -3));
    // A newline inside a value is written as a space, keeping each key on one line.
    ASSERT_TRUE(app.WriteProfileString("Settings", "Name", "two\nlines"));
    ASSERT_TRUE(app.WriteProfileString("Other", "K", "v"));
    EXPECT_EQ(ReadAll(path), "[Settings]\r\nZoom=-3\r\nName=two lines\r\n[Other]\r\nK=v\r\n");
    // Section and key names match regardless of case. -3 comes back as an unsigned value, hence
    // the cast.
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("SETTINGS", "zoom", 0)), -3);
    // Rewriting through other casing keeps the stored spellings "[Settings]" and "Zoom" and writes
    // 0x10 as 16.
    ASSERT_TRUE(app.WriteProfileInt("settings", "ZOOM", 0x10));
    // A null value deletes just that key, and a null key deletes the whole section.
    ASSERT_TRUE(app.WriteProfileString("Settings", "Name", nullptr));
    EXPECT_EQ(ReadAll(path), "[Settings]\r\nZoom=16\r\n[Other]\r\nK=v\r\n");
    ASSERT_TRUE(app.WriteProfileString("Settings", nullptr, nullptr));
    EXPECT_EQ(ReadAll(path), "[Other]\r\nK=v\r\n");
    // A key that exists but is not a number reads as 0, not as the default 5.
    EXPECT_EQ(app.GetProfileInt("Other", "K", 5), 0u);
    // A file the user made private stays private.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(app.WriteProfileInt("Other", "K", 7));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Clipboard -----------------------------------------------------------------

HGLOBAL Block(const std::string& bytes)
{
    // The block is movable, so it must be locked to copy in. The caller owns it until
    // SetClipboardData takes it.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

std::string BlockBytes(HANDLE h)
{
    // The whole GlobalSize of the block is read, so embedded NULs and any trailing bytes are kept.
    std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

TEST(Clipboard, PrivateFormatCopiedAndPastedBack)
{
    // Registered formats start at 0xC000, and the same name always returns the same ID.
    const UINT fmt = RegisterClipboardFormat("QnCAD Nodes");
    EXPECT_GE(fmt, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("QnCAD Nodes"), fmt);
    EXPECT_NE(RegisterClipboardFormat("Other"), fmt);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // The explicit length keeps the embedded NUL. The text block includes its terminating NUL, 6
    // bytes in all.
    ASSERT_NE(SetClipboardData(fmt, Block(std::string("\x01\x00\xff node", 8))), nullptr);
    ASSERT_NE(SetClipboardData(CF_TEXT, Block(std::string("hello\0", 6))), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // What another program of the system reads: the MIME type from the name.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The MIME type is built from the format name, with its space percent-encoded as %20.
    EXPECT_EQ(mime->data("application/x-qn-clipboard-QnCAD%20Nodes"), QByteArray("\x01\x00\xff node", 8));
    EXPECT_EQ(mime->text(), "hello");

    EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormat("Other")));
    // Even with data present, GetClipboardData returns null while the clipboard is closed.
    EXPECT_EQ(GetClipboardData(fmt), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(fmt);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BlockBytes(h), std::string("\x01\x00\xff node", 8));
    // Text read back keeps the NUL it was stored with, while Qt's text() above drops it.
    EXPECT_EQ(BlockBytes(GetClipboardData(CF_TEXT)), std::string("hello\0", 6));
    ASSERT_TRUE(CloseClipboard());
}

TEST(Clipboard, DibIsAlsoOfferedAsBmpFile)
{
    // 2x1, 24 bits: 40-byte header, one row of 6 bytes padded to 8.
    std::string dib(40, '\0');
    // The header fields are set as 40 for the header size, width 2, height 1, 1 plane and 24 bits
    // per pixel.
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    // Two 3-byte pixels make 6 bytes, and two zero bytes pad the row to a multiple of four.
    dib += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_DIB, Block(dib));
    CloseClipboard();
    const QByteArray bmp = QApplication::clipboard()->mimeData()->data("image/bmp");
    // "BM", file size 14 + 48 = 62, reserved, pixels at 14 + 40 = 54.
    EXPECT_EQ(Hex(bmp.left(14).toStdString()), "42 4d 3e 00 00 00 00 00 00 00 36 00 00 00");
    // Everything after the 14-byte file header is the DIB unchanged.
    EXPECT_EQ(bmp.mid(14).toStdString(), dib);
}

TEST(Clipboard, OnlyTheOpeningThreadUsesIt)
{
    // While this thread holds the clipboard, another thread can neither open it nor set data. Its
    // block is never handed over, so it frees the block itself.
    ASSERT_TRUE(OpenClipboard(nullptr));
    BOOL otherOpen = TRUE, otherSet = TRUE;
    std::thread t([&] {
        otherOpen = OpenClipboard(nullptr);
        HGLOBAL h = Block("x");
        otherSet = SetClipboardData(CF_TEXT, h) != nullptr;
        GlobalFree(h);
    });
    t.join();
    EXPECT_FALSE(otherOpen);
    EXPECT_FALSE(otherSet);
    EXPECT_TRUE(CloseClipboard());
    // A second close fails because the clipboard is no longer open.
    EXPECT_FALSE(CloseClipboard());
}

// Shell ---------------------------------------------------------------------

TEST(Shell, RelativePaths)
{
    // With FILE_ATTRIBUTE_DIRECTORY, the starting path is itself a folder. With 0 it is a file,
    // and its folder is used, so list.txt counts from /home/u/proj.
    struct Case {
        const char* from;
        DWORD attr;
        const char* to;
        BOOL ok;
        const char* out;
    } cases[] = {
        {"/home/u/proj", FILE_ATTRIBUTE_DIRECTORY, "/home/u/proj/img/a.bmp", TRUE, "./img/a.bmp"},
        {"/home/u/proj", FILE_ATTRIBUTE_DIRECTORY, "/home/u/other/b.jpg", TRUE, "../other/b.jpg"},
        {"/home/u/proj/list.txt", 0, "/home/u/x.bmp", TRUE, "../x.bmp"},
        {"C:\\dir\\sub", FILE_ATTRIBUTE_DIRECTORY, "C:\\dir\\sub\\f.bmp", TRUE, "./f.bmp"},
        {"/a/./b/../c", FILE_ATTRIBUTE_DIRECTORY, "/a/c/d", TRUE, "./d"},
        {"/a", FILE_ATTRIBUTE_DIRECTORY, "rel/file", FALSE, ""},
        {"/", FILE_ATTRIBUTE_DIRECTORY, "/etc/x", TRUE, "./etc/x"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH] = "junk";
        EXPECT_EQ(PathRelativePathTo(out, c.from, c.attr, c.to, 0), c.ok) << c.from << " " << c.to;
        EXPECT_STREQ(out, c.out) << c.from << " " << c.to;
    }
}

// While set, the hook receives every argument and its return value is the call's result. A null
// argument shows here as an empty field.
TEST(Shell, ExecuteGoesThroughTheHook)
{
    std::vector<std::string> calls;
    QnSetShellExecuteHook([&](LPCTSTR op, LPCTSTR file, LPCTSTR params, LPCTSTR dir, INT show) {
        calls.push_back(std::string(op ? op : "") + "|" + file + "|" + (params ? params : "") + "|" + (dir ? dir : "") +
                        "|" + std::to_string(show));
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
    });
    const HINSTANCE r = ShellExecute(nullptr, "open", "http://example.org/a b", nullptr, "", SW_SHOWNORMAL);
    // After the hook is cleared, a "print" request on "x" yields SE_ERR_NOASSOC.
    QnSetShellExecuteHook({});
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    EXPECT_EQ(calls, (std::vector<std::string>{"open|http://example.org/a b||" "|1"}));
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "print", "x", nullptr, nullptr, 1)), SE_ERR_NOASSOC);
}

// A stand-in xdg-open first on PATH: its exit status is the result, and one
// that keeps running (waiting for its browser) does not hold the caller.
TEST(Shell, ExecuteReportsTheOpenersFailureAndNeverWaitsForItsProgram)
{
    // A temporary folder placed first on PATH holds a shell script named xdg-open, so ShellExecute
    // runs it.
    char dir[] = "/tmp/qn_opener_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string fifo = d + "/release";
    // The fifo blocks a script that reads it until the test writes a line.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (d + ":" + savedPath).c_str(), 1);
    auto opener = [&](const std::string& body) {
        const std::string path = d + "/xdg-open";
        std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
    };
    auto run = [] { return reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", "http://example.org/", nullptr, "", 1)); };
    struct Case {
        const char* body;
        intptr_t result; // 0: any value above 32
    };
    // Exit 0 counts as success (above 32), exits 3 and 4 give SE_ERR_NOASSOC, and exit 2 gives
    // SE_ERR_FNF.
    const Case cases[] = {{"exit 0", 0}, {"exit 3", SE_ERR_NOASSOC}, {"exit 4", SE_ERR_NOASSOC}, {"exit 2", SE_ERR_FNF}};
    for (const Case& c : cases) {
        opener(c.body);
        const intptr_t r = run();
        if (c.result)
            EXPECT_EQ(r, c.result) << c.body;
        else
            EXPECT_GT(r, 32) << c.body;
    }

    // Started and still running: it cannot end before the fifo is written
    // below, yet the call has returned and reports it started.
    opener("echo \"$1\" > " + d + "/opened; read line < " + fifo);
    // The call returns success while the script is still blocked on the fifo, so ShellExecute did
    // not wait for it.
    EXPECT_GT(run(), 32);
    // Opening the fifo for writing waits until the running script opens it for reading, and the
    // line then lets the script exit.
    std::ofstream(fifo) << "go\n";

    // No opener at all.
    std::remove((d + "/xdg-open").c_str());
    // PATH now holds only the emptied folder, so no opener is found at all.
    setenv("PATH", d.c_str(), 1);
    EXPECT_EQ(run(), SE_ERR_NOASSOC);
    // PATH and the temporary files are restored so later tests see the original environment.
    setenv("PATH", savedPath.c_str(), 1);
    std::remove(fifo.c_str());
    std::remove((d + "/opened").c_str());
    rmdir(dir);
}

} // namespace

namespace {

TEST_F(SdiTest, ContextMenuOwnedByTheFrameRoutesTheChosenCommand)
{
    std::vector<QnPopupItem> seen;
    // The hook stands in for the popup: it records the items it is offered and returns ID_SDI_MARK
    // as the chosen command.
    QnSetPopupMenuHook([&](const std::vector<QnPopupItem>& items) {
        seen = items;
        return static_cast<UINT>(ID_SDI_MARK);
    });
    // A right click in the view becomes WM_CONTEXTMENU, which reaches the frame.
    View()->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    QnSetPopupMenuHook({});
    // The third item's command has no handler, so update UI grays it. The fourth item's 48 x 16
    // size and one draw come from the frame's owner-draw handlers.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_STREQ(seen[0].text, "Mark");
    EXPECT_EQ(seen[0].state & MF_GRAYED, 0u);
    EXPECT_EQ(seen[1].state & MF_GRAYED, 0u);
    EXPECT_EQ(seen[2].id, static_cast<UINT>(ID_SDI_NOHANDLER));
    EXPECT_EQ(seen[2].state & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    // The owner-drawn item was measured and drawn by the frame.
    EXPECT_EQ(seen[3].state & MF_OWNERDRAW, static_cast<UINT>(MF_OWNERDRAW));
    EXPECT_EQ(seen[3].width, 48u);
    EXPECT_EQ(seen[3].height, 16u);
    EXPECT_EQ(frame->m_nDrawn, 1);
    // The command is posted to the frame and routed to the active view.
    ASSERT_TRUE(PumpUntil([&] { return View()->m_nMarks == 1; }));
}

TEST_F(SdiTest, FrameMenuComesFromTheResourceAndUpdatesOnOpening)
{
    CMenu* menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    // The bar holds two popups, and File holds nine items, with a separator (ID 0) at position 5.
    // A top-level popup entry reports ID -1.
    ASSERT_EQ(menu->GetMenuItemCount(), 2u);
    CMenu* file = menu->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemCount(), 9u);
    EXPECT_EQ(file->GetMenuItemID(0), static_cast<UINT>(ID_FILE_NEW));
    EXPECT_EQ(file->GetMenuItemID(5), 0u);
    EXPECT_EQ(menu->GetMenuItemID(0), static_cast<UINT>(-1));
    CString text;
    menu->GetMenuString(ID_APP_EXIT, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "E&xit");
    // EnableMenuItem and CheckMenuItem return the previous state: enabled, and unchecked as 0.
    EXPECT_EQ(menu->EnableMenuItem(ID_FILE_SAVE, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    // Asking for position 3 of a two-item bar returns 0xFFFFFFFF.
    EXPECT_EQ(menu->GetMenuState(3, MF_BYPOSITION) , 0xFFFFFFFFu);
    EXPECT_EQ(file->GetMenuState(2, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(menu->CheckMenuItem(ID_SDI_MARK, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_EQ(menu->GetMenuState(ID_SDI_MARK, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));

    // Opening the File popup: Save has a handler (enabled again), the empty
    // recent-file slot is grayed.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->GetSafeHmenu()), 0);
    EXPECT_EQ(file->GetMenuState(ID_FILE_SAVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(file->GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    // Once a recent file exists, the slot is enabled and labelled "&1 " plus the path.
    app.AddToRecentFileList("/tmp/x.sdi");
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->GetSafeHmenu()), 0);
    EXPECT_EQ(file->GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, 0u);
    file->GetMenuString(ID_FILE_MRU_FILE1, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1 /tmp/x.sdi");
}

// A frame's bar, as a dialog's: Alt alone selects File without opening it,
// Return opens it, and leaving the bar gives the focus back to the view.
TEST_F(SdiTest, AltAloneEntersTheFrameMenuBar)
{
    // The host window must be active, and the view must hold the focus, before Alt is pressed.
    frame->ShowWindow(SW_SHOW);
    auto shared = qn::gui::WndTable::Find(frame->GetSafeHwnd());
    ASSERT_TRUE(shared && shared->widget);
    QWidget* host = shared->widget;
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    auto* menuBar = host->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    auto viewShared = qn::gui::WndTable::Find(View()->GetSafeHwnd());
    ASSERT_TRUE(viewShared && viewShared->widget);
    QWidget* view = viewShared->widget;
    view->setFocus();
    ASSERT_TRUE(PumpUntil([view] { return view->hasFocus(); }));

    QAction* file = menuBar->actions().value(0);
    ASSERT_NE(file, nullptr);
    const QRect fileRect = menuBar->actionGeometry(file);
    // The File item's pixels are captured before Alt, so later grabs show whether the selection is
    // actually drawn.
    const QImage plain = menuBar->grab().toImage().copy(fileRect);
    QTest::keyClick(view, Qt::Key_Alt);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->text(), "&File");
    EXPECT_EQ(menuBar->activeAction(), file);
    EXPECT_TRUE(menuBar->hasFocus());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "selected, not opened";
    EXPECT_NE(menuBar->grab().toImage().copy(fileRect), plain) << "a person sees File selected";

    // Return opens the selected item's menu. Closing it and reactivating the host brings the bar
    // back to a known state.
    QTest::keyClick(menuBar, Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([file] { return QApplication::activePopupWidget() == file->menu(); }));
    file->menu()->close();
    PumpUntil([] { return QApplication::activePopupWidget() == nullptr; });
    host->activateWindow();
    PumpUntil([host] { return QApplication::activeWindow() == host; });
    // If the bar kept the focus after the popup closed, Escape leaves it. Either way the view must
    // end up with the focus and the bar unselected and drawn as before.
    if (menuBar->hasFocus())
        QTest::keyClick(menuBar, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([view] { return view->hasFocus(); })) << "the view has the keys again";
    EXPECT_EQ(menuBar->activeAction(), nullptr);
    EXPECT_EQ(menuBar->grab().toImage().copy(fileRect), plain);
}

} // namespace

namespace {

TEST_F(SdiTest, StatusBarTakesTheBottomAndShowsTheMessage)
{
    // Pane 0 starts at "Ready" and shows SetMessageText's text. Panes 1 to 3 are indicators, with
    // SCRL last at index 3, so index 4 is rejected.
    frame->MoveWindow(0, 0, 500, 300);
    CStatusBar& bar = frame->m_wndStatusBar;
    EXPECT_STREQ(bar.GetPaneText(0), "Ready");
    frame->SetMessageText("Saving");
    EXPECT_STREQ(bar.GetPaneText(0), "Saving");
    EXPECT_STREQ(bar.GetPaneText(1), "CAP");
    EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_SCRL), 3);
    ASSERT_TRUE(bar.SetPaneText(2, "NUM"));
    EXPECT_FALSE(bar.SetPaneText(4, "x"));

    CRect client, barRect, viewRect, pane0, pane3;
    frame->GetClientRect(&client);
    bar.GetWindowRect(&barRect);
    frame->ScreenToClient(&barRect);
    View()->GetWindowRect(&viewRect);
    frame->ScreenToClient(&viewRect);
    // The bar is 20 pixels high at the client's bottom, and the view fills the space between the
    // menu bar and the status bar.
    EXPECT_EQ(barRect.bottom, client.bottom);
    EXPECT_EQ(barRect.Height(), 20);
    EXPECT_EQ(viewRect.bottom, barRect.top);
    // Above the view only the menu bar.
    auto shared = qn::gui::WndTable::Find(frame->GetSafeHwnd());
    ASSERT_TRUE(shared && shared->widget);
    auto* menuBar = shared->widget->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(viewRect.top, menuBar->height());
    // Indicators are as wide as their text plus margins; the message pane
    // takes the rest.
    bar.GetItemRect(0, &pane0);
    bar.GetItemRect(3, &pane3);
    EXPECT_EQ(pane0.left, 0);
    // The last indicator ends at the bar's right edge, and its width of text plus margins is
    // bounded between 16 and 60.
    EXPECT_EQ(pane3.right, barRect.Width());
    EXPECT_GT(pane3.Width(), 16);
    EXPECT_LT(pane3.Width(), 60);

    // View > Status Bar hides it and the view takes the room.
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(bar.IsWindowVisible());
    View()->GetWindowRect(&viewRect);
    frame->ScreenToClient(&viewRect);
    EXPECT_EQ(viewRect.bottom, client.bottom);
}

} // namespace

namespace {

TEST(SdiSplit, StaticSplitterPanesLayoutAndF6Cycling)
{
    // A separate application and template are built here, so the frame is a CSdiSplitFrame holding
    // a static splitter with two views of one document.
    SdiRegisterResources();
    CTestApp app;
    app.AddDocTemplate(new CSingleDocTemplate(IDR_SDI, RUNTIME_CLASS(CSdiDoc), RUNTIME_CLASS(CSdiSplitFrame),
                                              RUNTIME_CLASS(CSdiView)));
    app.OnFileNew();
    auto* frame = dynamic_cast<CSdiSplitFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    frame->MoveWindow(0, 0, 500, 300);
    CSplitterWnd& split = frame->m_wndSplitter;
    auto* left = dynamic_cast<CSdiView*>(split.GetPane(0, 0));
    auto* right = dynamic_cast<CSdiOtherView*>(split.GetPane(0, 1));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->GetDocument(), right->GetDocument());
    EXPECT_EQ(frame->GetActiveView(), left);

    int cur = 0, min = 0;
    split.GetColumnInfo(0, cur, min);
    // The first column starts 200 wide with a 50 minimum. The right pane begins after the splitter
    // bar and reaches the splitter's right edge.
    EXPECT_EQ(cur, 200);
    EXPECT_EQ(min, 50);
    CRect splitRect, rightRect;
    split.GetClientRect(&splitRect);
    right->GetWindowRect(&rightRect);
    split.ScreenToClient(&rightRect);
    EXPECT_EQ(rightRect.left, 200 + CSplitterWnd::kBarSize);
    EXPECT_EQ(rightRect.right, splitRect.right);

    // Dragging the bar to x = 120 moves the column edge there.
    split.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(202, 10));
    split.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 10));
    split.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(120, 10));
    split.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 120);

    // ID_NEXT_PANE moves activation to the right pane, which then takes commands, and a second
    // press wraps back to the left.
    frame->SendMessage(WM_COMMAND, ID_NEXT_PANE);
    EXPECT_EQ(frame->GetActiveView(), right);
    frame->SendMessage(WM_COMMAND, ID_SDI_MARK);
    EXPECT_EQ(right->m_nMarks, 1);
    frame->SendMessage(WM_COMMAND, ID_NEXT_PANE);
    EXPECT_EQ(frame->GetActiveView(), left);

    // Destroying the frame posts messages, which are drained here so none remain in the queue once
    // the local application and frame are gone.
    frame->DestroyWindow();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
