// The document's commands that ask the user: Load DLL, Set Document Size,
// Set Color; the application's About box and console toggle.
#include "qncad_fixture.h"

#include "AboutDlg.h"
#include "MyAboutDlg.h"
#include "QnCadLink.h"

#include "qt_widgets.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <fstream>
#include <filesystem>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using QnCadCommandsTest = QnCadAppTest;

TEST_F(QnCadCommandsTest, SetDocumentSizeResizesTheCanvasAndMarksTheDocument)
{
    // The size dialog runs modally; it is answered from inside its loop.
    std::string shown;
    // The zero-delay timer fires only once the modal dialog's own loop pumps events, so it must be
    // armed before Command. The captured pointers are string literals, which live for the whole
    // program, so they still hold when the timer fires.
    auto answer = [&](const char* width, const char* height, UINT button) {
        QTimer::singleShot(0, [&shown, width, height, button] {
            CWnd* dialog = CWnd::FromHandle(::FindWindow(nullptr, "Size Dialog"));
            ASSERT_NE(dialog, nullptr);
            CString w;
            // Item 1230 holds the width, so reading it before typing captures what the dialog
            // offered; with the default canvas that is "1000".
            dialog->GetDlgItemText(1230, w);
            shown = w.GetString();
            dialog->SetDlgItemText(1230, width);
            dialog->SetDlgItemText(1231, height);
            // Sending the button as a command ends the modal loop, which lets Command return to
            // the test.
            dialog->SendMessage(WM_COMMAND, button, 0);
        });
    };
    // Cancel goes in after 1600 and 1200 are typed, so the check is that typed values are thrown
    // away, not merely left untouched.
    answer("1600", "1200", IDCANCEL);
    Command(ID_FILE_DOCSIZE);
    EXPECT_EQ(shown, "1000");
    EXPECT_EQ(doc->m_canvasWidth, 1000);
    EXPECT_FALSE(doc->IsModified()) << "Cancel changes nothing";

    answer("1600", "1200", IDOK);
    Command(ID_FILE_DOCSIZE);
    EXPECT_EQ(doc->m_canvasWidth, 1600);
    EXPECT_EQ(doc->m_canvasHeight, 1200);
    // The canvas's scroll size follows the new document size, not just the two fields.
    EXPECT_EQ(canvas->GetTotalSize(), CSize(1600, 1200));
    EXPECT_TRUE(doc->IsModified());
}

// A setting a node's own dialog changes marks the document, so New asks
// before it is thrown away; a dialog closed without a change does not.
TEST_F(QnCadCommandsTest, NodeSettingChangedInItsDialogMarksTheDocument)
{
    CQnCadProcessor* counter = AddNode("FrameCounter", 40, 40);
    ASSERT_NE(counter, nullptr);
    // The point is 3 pixels below the node's top edge at its horizontal centre, which lies inside
    // its rectangle. The click selects the node before the configuration command.
    const CPoint body(counter->ViewRect().CenterPoint().x, counter->ViewRect().top + 3);
    Mouse(WM_LBUTTONDOWN, body, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, body);
    // Adding and clicking the node may set the flag, so it is cleared to measure only what the
    // dialog does.
    doc->SetModifiedFlag(FALSE);
    std::string shown;
    // A null argument means the text the dialog already shows is typed back, so OK is pressed with
    // an unchanged limit.
    auto answer = [&shown](const char* typed) {
        QTimer::singleShot(0, [&shown, typed] {
            CWnd* dialog = CWnd::FromHandle(::FindWindow(nullptr, "FrameCounter limit"));
            ASSERT_NE(dialog, nullptr);
            CString text;
            dialog->GetDlgItemText(1001, text);
            shown = text.GetString();
            dialog->SetDlgItemText(1001, typed ? typed : shown.c_str());
            dialog->SendMessage(WM_COMMAND, IDOK, 0);
        });
    };
    answer(nullptr);
    Command(ID_PROC_CONFIG);
    // If the timer found no dialog, its ASSERT returns from the lambda early and shown stays
    // empty.
    ASSERT_FALSE(shown.empty()) << "the dialog did not open";
    EXPECT_FALSE(doc->IsModified()) << "the same limit again changes nothing";

    answer("25");
    Command(ID_PROC_CONFIG);
    EXPECT_TRUE(doc->IsModified());
    // The one scripted answer, Cancel, abandons New, so the node must still be there afterwards.
    CQnMessageBoxScript boxes({IDCANCEL});
    Command(ID_FILE_NEW);
    ASSERT_EQ(boxes.Count(), 1u) << "New asks before dropping the change";
    EXPECT_NE(boxes.Records()[0].text.find("Save changes"), std::string::npos) << boxes.Records()[0].text;
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 1);

    doc->SetModifiedFlag(FALSE);
    EXPECT_FALSE(doc->IsModified()) << "the changed setting is the clean state from now on";
}

// A person picks pictures for an image-list node with Add (two at once),
// saves the document beside them and opens it later from another folder:
// the node still shows them. A picture gone missing is named once in a box
// at Run; a list of which nothing can be opened is named and refused.
TEST_F(QnCadCommandsTest, ImageListPicturesFollowTheDocumentFromAnyFolder)
{
    namespace fs = std::filesystem;
    // Three folders: docs/imgs holds two 32 by 24 pictures, start is where the document is built,
    // and elsewhere is where it is reopened.
    const fs::path home = std::getenv("HOME");
    const fs::path docs = home / "docs", start = home / "work" / "start", elsewhere = home / "elsewhere";
    fs::create_directories(docs / "imgs");
    fs::create_directories(start);
    fs::create_directories(elsewhere);
    const std::string a = (docs / "imgs" / "a.bmp").string(), b = (docs / "imgs" / "b.bmp").string();
    for (const std::string& path : {a, b}) {
        CDib picture;
        ASSERT_TRUE(picture.Create24Bits(32, 24));
        ASSERT_TRUE(picture.Save(path.c_str()));
    }
    const fs::path old = fs::current_path();
    // Working from start, which holds neither the document nor the pictures, means a path kept
    // relative to it could not resolve later.
    fs::current_path(start);

    // The list node is made straight through the pipeline and placed by hand. Being made first, it
    // takes node id 2000, and the display takes 2001.
    CQnCadProcessor* list = doc->Pipeline().NewProcessor("ImageFileReader", "ImageProducer", false);
    ASSERT_NE(list, nullptr) << "the source plug-in beside the program was not loaded";
    CPoint at(20, 40);
    list->SetViewPosition(at);
    CQnCadProcessor* shown = AddNode("DisplayThrough", 120, 20);
    CQnCadProcessor* trash = AddNode("Trash", 360, 40);
    ASSERT_TRUE(shown && trash);
    Drag(list->OutputPinRect(0).CenterPoint(), shown->InputPinRect(0).CenterPoint());
    Drag(shown->OutputPinRect(0).CenterPoint(), trash->InputPinRect(0).CenterPoint());
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 2);

    // Config: Add, both pictures picked at once in the chooser, then Done.
    const CPoint body(list->ViewRect().left + 5, list->ViewRect().top + 5);
    Mouse(WM_LBUTTONDOWN, body, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, body);
    // The script answers the next file chooser with both paths at once, as a multiple selection
    // would.
    CQnCommonDialogScript chooser({QnCommonDialogAnswer::Paths({a, b})});
    bool answered = false;
    QTimer::singleShot(0, [&answered] {
        CWnd* dialog = CWnd::FromHandle(::FindWindow(nullptr, "ImageFileGraber.Config"));
        // Without the dialog, answered stays false and the ASSERT after Command reports it.
        if (!dialog)
            return;
        // Add (5001) opens the chooser the script answers. Done (5003) closes the list dialog.
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(5001, BN_CLICKED), 0); // Add
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(5003, BN_CLICKED), 0); // Done
        answered = true;
    });
    Command(ID_PROC_CONFIG);
    ASSERT_TRUE(answered) << "the image list dialog did not open";
    const std::string path = (docs / "pictures.qnc").string();
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    // Stored in full: the document names the same files from anywhere.
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each path is sought as a length byte followed by its full text. A 20-character path, for
    // example, is sought as byte 20 and then those 20 characters.
    for (const std::string& picture : {a, b})
        EXPECT_NE(stored.find(char(picture.size()) + picture), std::string::npos) << picture;

    // Reopening from a folder that is neither start nor docs shows the stored paths do not depend
    // on the working folder.
    fs::current_path(elsewhere);
    // Each round reopens the saved file and finds the nodes again by their ids 2000 and 2001. The
    // display must count two frames, one per picture, before the pipeline is stopped. The boxes
    // argument only ties the round to the caller's live script.
    auto run = [&](CQnMessageBoxScript& boxes) {
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        list = doc->Pipeline().FindProcessor(2000);
        shown = doc->Pipeline().FindProcessor(2001);
        ASSERT_TRUE(list && shown);
        Command(ID_PIPELINE_RUN);
        if (doc->Pipeline().IsRunning()) {
            EXPECT_TRUE(PumpUntil([&] { return shown->FrameCount() >= 2; })) << "no pictures reached the display";
            Command(ID_PIPELINE_STOP);
        }
        (void)boxes;
    };
    {
        CQnMessageBoxScript boxes;
        run(boxes);
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Records()[0].text;
    }
    // With one picture gone, the run still starts, and the box names only that file.
    fs::remove(b);
    {
        CQnMessageBoxScript boxes;
        run(boxes);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, "ImageFileReader:2000 cannot open 1 of its 2 image files:\n" + b);
        // Run again on the same document: told already.
        Command(ID_PIPELINE_RUN);
        ASSERT_TRUE(doc->Pipeline().IsRunning());
        Command(ID_PIPELINE_STOP);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    // With both gone, the box lists them in the order they were added, a then b, and the pipeline
    // does not start.
    fs::remove(a);
    {
        CQnMessageBoxScript boxes;
        run(boxes);
        EXPECT_FALSE(doc->Pipeline().IsRunning());
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, "ImageFileReader:2000 cannot open 2 of its 2 image files:\n" + a + "\n" + b +
                                               "\nIt has nothing to show and does not start.");
    }
    // The working folder is put back so later tests see the one they started with.
    fs::current_path(old);
}

// Every shortcut the menus show works when typed on the canvas: the keys go
// through Qt as a user's do, not as posted commands.
TEST_F(QnCadCommandsTest, ShortcutsTheMenusShowWorkFromTheKeyboard)
{
    CQnCadProcessor* node = AddNode("FrameCounter", 40, 40);
    ASSERT_NE(node, nullptr);
    const CPoint body(node->ViewRect().CenterPoint().x, node->ViewRect().top + 3);
    Mouse(WM_LBUTTONDOWN, body, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, body);
    // HostOf gives the Qt widgets that carry the frame and the canvas. Keys are sent to these
    // widgets, not to the window objects.
    QWidget* top = qntest::HostOf(frame);
    QWidget* view = qntest::HostOf(canvas);
    ASSERT_NE(view, nullptr);
    top->activateWindow();
    canvas->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == canvas; }));
    // Keys go to whichever Qt widget holds focus, falling back to the canvas host, so they travel
    // the path a user's keys would.
    auto type = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view, key, mods);
    };

    // Copy then Paste: a second node.
    type(Qt::Key_C, Qt::ControlModifier);
    // Pasting the copied node makes a second one, so two must exist.
    type(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 2) << "Ctrl+C, Ctrl+V";
    // Cut takes the selected (pasted) node, Del the next one selected.
    Mouse(WM_LBUTTONDOWN, body, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, body);
    canvas->SetFocus();
    type(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 1) << "Ctrl+X";
    // The survivor is clicked and the cut node pasted back, then the survivor is clicked again and
    // deleted with Del.
    node = doc->Pipeline().GetProcessor(0);
    const CPoint other(node->ViewRect().CenterPoint().x, node->ViewRect().top + 3);
    Mouse(WM_LBUTTONDOWN, other, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, other);
    canvas->SetFocus();
    type(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 2);
    Mouse(WM_LBUTTONDOWN, other, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, other);
    canvas->SetFocus();
    type(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 1) << "Del";

    {
        // Cancel closes the Save chooser without writing; only the kind of dialog that opened is
        // checked.
        CQnCommonDialogScript files({QnCommonDialogAnswer::Cancel()});
        type(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(files.Records().size(), 1u) << "Ctrl+S";
        EXPECT_EQ(files.Records()[0].kind, QnCommonDialogKind::Save);
    }
    {
        CQnMessageBoxScript boxes({IDCANCEL});
        // rfind at position 0 is a prefix test: the box must begin with the printing question.
        type(Qt::Key_P, Qt::ControlModifier);
        ASSERT_EQ(boxes.Count(), 1u) << "Ctrl+P";
        EXPECT_EQ(boxes.Records()[0].text.rfind("Print to the default printer", 0), 0u);
    }
    // Clearing the flag stops Open and New from asking to save first, so each shortcut reaches its
    // own action.
    doc->SetModifiedFlag(FALSE);
    {
        CQnCommonDialogScript files({QnCommonDialogAnswer::Cancel()});
        type(Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(files.Records().size(), 1u) << "Ctrl+O";
        EXPECT_EQ(files.Records()[0].kind, QnCommonDialogKind::Open);
    }
    type(Qt::Key_N, Qt::ControlModifier);
    // New empties the pipeline.
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 0) << "Ctrl+N";
}

TEST_F(QnCadCommandsTest, SetColorRecoloursEveryLinkWithoutMarkingTheDocument)
{
    ASSERT_NE(app.OpenDocumentFile(QNCAD_DEMO_FILE), nullptr);
    // The answers are used in order: the first colour dialog gets Cancel, the second gets the
    // colour 10, 20, 30.
    CQnCommonDialogScript script({QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Color(RGB(10, 20, 30))});
    Command(ID_LINK_SETCOLOR);
    // 0x00C8C800 is the link colour before either dialog; after Cancel it must be unchanged.
    EXPECT_EQ(doc->Pipeline().LinkColor(), 0x00C8C800u) << "Cancel keeps the colour";
    Command(ID_LINK_SETCOLOR);
    EXPECT_EQ(doc->Pipeline().LinkColor(), RGB(10, 20, 30));
    // The new colour reaches every existing link, not only the pipeline's default.
    for (int i = 0; i < doc->Pipeline().NumberOfLink(); ++i)
        EXPECT_EQ(doc->Pipeline().GetLink(i)->GetColor(), RGB(10, 20, 30));
    // Recolouring does not set the modified flag.
    EXPECT_FALSE(doc->IsModified());
    const auto records = script.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, QnCommonDialogKind::Color);
}

#ifdef QN_CAD_TEST_PLUGIN_DIR
TEST_F(QnCadCommandsTest, LoadDllAddsThePlugInToTheTreeOrNamesTheRefusedFile)
{
    const std::string good = QN_CAD_TEST_PLUGIN_DIR "/QnCadTestNodes.so";
    const std::string bad = QN_CAD_TEST_PLUGIN_DIR "/QnCadTestNotPlugin.so";
    // The three answers go, in order, to the three Load DLL commands below: Cancel, the plug-in,
    // then the file that is not a plug-in.
    CQnCommonDialogScript files({QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Path(good),
                                 QnCommonDialogAnswer::Path(bad)});
    CQnMessageBoxScript boxes;
    CTreeCtrl& tree = frame->TreeView()->GetTreeCtrl();
    // Returns the texts of the tree's top-level items in display order.
    auto roots = [&] {
        std::vector<std::string> names;
        for (HTREEITEM it = tree.GetRootItem(); it; it = tree.GetNextSiblingItem(it))
            names.emplace_back(tree.GetItemText(it));
        return names;
    };

    // The plug-ins beside the program are there from the start.
    std::vector<std::string> expected = roots();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected[0], "BuildInIpClass");
    Command(ID_FILE_LOADDLL);
    EXPECT_EQ(roots(), expected) << "Cancel does nothing";
    EXPECT_EQ(boxes.Count(), 0u);

    Command(ID_FILE_LOADDLL);
    // A newly loaded plug-in is appended as the last root.
    expected.push_back("QnCadTestNodes");
    EXPECT_EQ(roots(), expected);
    // The document's list-changed flag is clear once the tree has taken the new plug-in.
    EXPECT_FALSE(doc->m_bDllListChanged) << "the tree took the change";
    EXPECT_EQ(boxes.Count(), 0u);

    Command(ID_FILE_LOADDLL);
    EXPECT_EQ(roots(), expected);
    const auto records = boxes.Records();
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records.back().text, bad + " is not QnCadProcessor Dll");
    // The second dialog record shows the chooser's filter, shared-object files first, then all
    // files.
    EXPECT_EQ(files.Records()[1].filter, "QnCadProcessor DLL (*.so)|*.so|All Files (*.*)|*.*||");
    // The document saves its plug-in list when it goes, after the fixture
    // removed the file: leave nothing for the next test to load.
    doc->Roster().UnloadDll("QnCadTestNodes");
}
#endif

TEST_F(QnCadCommandsTest, ConsoleToggleFollowsItsCheckMark)
{
    // A fresh CCmdUI for the console command is passed through the frame's update handling, and
    // its check state comes back, 0 or 1.
    auto checked = [&] {
        CCmdUI ui;
        ui.m_nID = ID_VIEW_CONSOLE;
        ui.DoUpdate(frame, TRUE);
        return ui.m_nCheck;
    };
    EXPECT_EQ(checked(), 0);
    Command(ID_VIEW_CONSOLE);
    EXPECT_TRUE(app.ConsoleShown());
    // A window titled Console exists only while the console is shown.
    EXPECT_NE(::FindWindow(nullptr, "Console"), nullptr);
    EXPECT_EQ(checked(), 1);
    Command(ID_VIEW_CONSOLE);
    EXPECT_FALSE(app.ConsoleShown());
    EXPECT_EQ(::FindWindow(nullptr, "Console"), nullptr);
    EXPECT_EQ(checked(), 0);
}

TEST_F(QnCadCommandsTest, AboutBoxTurnsTheGlobeUntilClosed)
{
    // The marker names the programs' folder, where the globe lies.
    char exe[4096] = {};
    // readlink writes no terminator, so the buffer starts zeroed and one byte is held back to keep
    // the result a C string.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string dir(exe);
    // Cutting at the last slash leaves the program's folder without the file name.
    dir.erase(dir.rfind('/'));
    // The marker file holds that folder; GlobePath then yields it with "/earth.gif" appended.
    FILE* marker = std::fopen(CMyAboutDlg::MarkerPath(), "w");
    ASSERT_NE(marker, nullptr);
    std::fputs(dir.c_str(), marker);
    std::fclose(marker);
    EXPECT_EQ(std::string(CAboutDlg::GlobePath()), dir + "/earth.gif");

    bool turning = false;
    QTimer::singleShot(0, [&] {
        CWnd* about = CWnd::FromHandle(::FindWindow(nullptr, "About QuillonCAD"));
        ASSERT_NE(about, nullptr);
        CWnd* globe = about->GetDlgItem(CAboutDlg::IDC_GLOBE);
        ASSERT_NE(globe, nullptr);
        auto* dialog = dynamic_cast<CAboutDlg*>(about);
        // The worker opens the file on its own time, so one look at its
        // flag may come too early. Turning is shown by the static itself:
        // a drawn frame (not one plain colour), then a different one.
        auto picture = [globe] {
            CRect r;
            globe->GetClientRect(&r);
            CClientDC dc(globe);
            std::vector<COLORREF> pixels;
            for (int y = 0; y < r.Height(); y += 2)
                for (int x = 0; x < r.Width(); x += 2)
                    pixels.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
            return pixels;
        };
        std::vector<COLORREF> firstFrame;
        const bool changed = PumpUntil([&] {
            const std::vector<COLORREF> now = picture();
            // No sample, or one colour everywhere, means no frame has been drawn yet, so polling
            // continues.
            if (now.empty() || std::count(now.begin(), now.end(), now.front()) == std::ptrdiff_t(now.size()))
                return false;
            // The first drawn frame is kept; the wait succeeds once a later sample differs from
            // it.
            if (firstFrame.empty())
                firstFrame = now;
            return now != firstFrame;
        });
        // Turning needs all three: the window is a CAboutDlg, the picture changed, and the
        // dialog's own flag is set.
        turning = dialog && changed && dialog->GlobeTurning();
        // OK ends the modal loop so Command returns, and the window must then be gone.
        about->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_APP_ABOUT);
    EXPECT_TRUE(turning);
    EXPECT_EQ(::FindWindow(nullptr, "About QuillonCAD"), nullptr) << "closed";
    // The marker is removed so no later run reads this folder from it.
    std::remove(CMyAboutDlg::MarkerPath());
}

} // namespace
