// The program as a user starts it: InitInstance makes the document, the
// frame with its bars and the sample view; the frame switches views.
#include "KivoApp.h"
#include "MainFrame.h"
#include "kivo_test_support.h"
#include "qt_widgets.h"
#include "resource.h"

#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QAbstractButton>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

using namespace kivotest;

namespace {

// The program with the arguments a test gives it, as a shell would pass them.
class CKivoTestApp : public CKivoApp {
public:
    // Joins the arguments with single spaces into the raw command line the base class reads, so
    // {"-d", "x.Kivo"} becomes "-d x.Kivo". m_line owns that text, and m_lpCmdLine points into its
    // buffer, so the buffer lives exactly as long as this object.
    explicit CKivoTestApp(std::vector<std::string> args) : m_args(std::move(args))
    {
        std::string line;
        for (const std::string& a : m_args)
            line += (line.empty() ? "" : " ") + a;
        m_line = line.c_str();
        m_lpCmdLine = m_line.GetBuffer(m_line.GetLength());
    }

    // Rounds of idle passes the application's loop has finished.
    int m_nIdleRounds = 0;
    // A round counts as finished only when the base OnIdle returns FALSE, meaning it has no more
    // idle work to do. RunSteps waits on this counter before each of its later actions.
    BOOL OnIdle(LONG lCount) override
    {
        const BOOL more = CKivoApp::OnIdle(lCount);
        if (!more)
            ++m_nIdleRounds;
        return more;
    }

protected:
    // Hands each argument to ParseParam the way the framework's own parser would. A leading '-'
    // followed by at least one more character makes the argument a flag, passed without the dash:
    // "-d" arrives as "d" with flag true. A lone "-" stays a plain parameter. Only the final
    // argument is marked as the last one.
    void ReadCommandLine(CCommandLineInfo& info) override
    {
        for (std::size_t i = 0; i < m_args.size(); ++i) {
            const std::string& a = m_args[i];
            const bool flag = a.size() > 1 && a[0] == '-';
            info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == m_args.size());
        }
    }

private:
    std::vector<std::string> m_args;
    CString m_line;
};

// Finds the visible Qt top-level window whose title exactly equals the frame's caption. If several
// match, the first in topLevelWidgets order wins; if none match, the result is nullptr.
QWidget* TopLevelOf(CWnd* frame)
{
    CString caption;
    frame->GetWindowText(caption);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromLatin1(caption.GetString()))
            return w;
    return nullptr;
}


} // namespace

// Starts and ends the program in the test; most cases start it bare.
class KivoAppBase : public testing::Test {
protected:
    // Runs even after a failed ASSERT, so no test leaves its program, window or dialog hook behind
    // for the next one.
    void TearDown() override { Stop(); }
    // Builds the program with the given arguments, runs InitInstance, and requires the main window
    // to be a CMainFrame. PumpAll then lets queued layout and update work finish before the test
    // inspects anything.
    void Start(std::vector<std::string> args = {})
    {
        app = std::make_unique<CKivoTestApp>(std::move(args));
        ASSERT_TRUE(app->InitInstance());
        frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        PumpAll();
    }
    void Stop()
    {
        // Cleared first, so an auto-answer hook left by a failed test cannot answer dialogs of a
        // later start. A second call to Stop returns at the next line because app is already null.
        KivoSetDialogHook({});
        if (!app)
            return;
        // m_pMainWnd is already null when the window was closed the user's way (see closeByHand),
        // in which case only the pumping and cleanup below remain.
        if (app->m_pMainWnd) {
            // Clearing the modified flag keeps the close from asking to save, which would block
            // the test in a modal box.
            if (CDocument* d = frame->GetActiveDocument())
                d->SetModifiedFlag(FALSE);
            app->m_pMainWnd->DestroyWindow();
        }
        PumpAll();
        // The console is torn down explicitly before the app object is deleted, so a console
        // opened by -d does not outlive its program.
        app->m_console.DestroyConsole();
        app.reset();
        frame = nullptr;
    }
    // Returns null if the active document is not a CKivoDoc.
    CKivoDoc* Doc() { return dynamic_cast<CKivoDoc*>(frame->GetActiveDocument()); }
    // Asks the frame's update-command-UI routing for id through a bare CCmdUI, then reports the
    // enabled state the handlers set. No real control is involved, so this works for ids that have
    // no button.
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled;
    }
    // Sends WM_COMMAND with lParam 0 and no notification code, the same way a menu pick arrives.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // Presses a push button of a bar, as a click does.
    void Press(CWnd& bar, UINT id)
    {
        CWnd* button = bar.GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        // BM_CLICK makes the button send its own command to its parent, unlike Command, which goes
        // straight to the frame.
        button->SendMessage(BM_CLICK);
    }
    // Converts screen coordinates into frame client coordinates, so bars and views can be compared
    // on the same axes.
    CRect Rect(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    // Drops `files` (relative ones from the working folder) on the frame.
    void Drop(const std::vector<std::string>& files)
    {
        // A path starting with '/' is used as is; any other path is joined to CurrentDir. The
        // event goes straight to the frame's top-level widget at (10, 10), skipping drag-enter,
        // which means the program's drop handler alone decides what happens.
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f[0] == '/' ? f : CurrentDir() + "/" + f)));
        mime.setUrls(urls);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QWidget* w = TopLevelOf(frame);
        ASSERT_NE(w, nullptr);
        static_cast<QObject*>(w)->event(&drop);
    }
    // One class with one picture, then the network view after its forced
    // set-up.
    CKivoBpnView* OneClassNetworkView()
    {
        // Returns nullptr if the class was not added or the picture could not be written. The hook
        // answers OK to the set-up dialog that the first Bpn View forces, and it is removed right
        // after, so later dialogs are not accepted by accident.
        frame->m_wndOutputClassesList.m_wndClassName.SetWindowText("one");
        Command(ID_SAMPLE_ADD);
        if (Doc()->GetClassCount() != 1 ||
            !WriteImage("one.bmp", 4, 4, [](int x, int) { return x % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255); }))
            return nullptr;
        Doc()->GetClass(0)->AddImage("one.bmp");
        KivoSetDialogHook([](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK, 0); });
        Command(ID_VIEW_BPN);
        KivoSetDialogHook({});
        return dynamic_cast<CKivoBpnView*>(frame->GetActiveView());
    }

    // Owns the running program; it is null before Start and after Stop.
    std::unique_ptr<CKivoTestApp> app;
    // Borrowed from app->m_pMainWnd; valid only between Start and Stop.
    CMainFrame* frame = nullptr;
};

class KivoAppTest : public KivoAppBase {
protected:
    // Every KivoAppTest begins with a program started with no arguments.
    void SetUp() override { Start(); }
};

TEST_F(KivoAppTest, StartsWithItsBarsTitleAndPresets)
{
    CString title;
    frame->GetWindowText(title);
    EXPECT_NE(title.Find("Kivo"), -1) << title.GetString();
    CRect client;
    frame->GetClientRect(&client);
    const CRect view = Rect(*frame->GetActiveView());
    // All rectangles are in frame client coordinates, so "right of" and "below" are plain
    // comparisons of edges.
    const CRect classes = Rect(frame->m_wndOutputClassesList), bpn = Rect(frame->m_wndBpnControlBar);
    const CRect switcher = Rect(frame->m_wndViewSwitcher), tools = Rect(frame->m_wndToolBar);
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowVisible());
    EXPECT_TRUE(frame->m_wndToolBar.IsWindowVisible());
    EXPECT_GT(classes.Width(), 0);
    EXPECT_GE(classes.left, view.right) << "class bar on the right of the view";
    EXPECT_GE(bpn.left, view.right);
    EXPECT_GE(switcher.top, view.bottom);
    EXPECT_LE(tools.bottom, view.top);
    // The Step field must exist for the text reads below to mean anything.
    EXPECT_EQ(frame->m_wndBpnControlBar.GetDlgItem(IDC_BPN_STEP) ? 1 : 0, 1);
    CString step, mom, cycle;
    frame->m_wndBpnControlBar.GetDlgItemText(IDC_BPN_STEP, step);
    frame->m_wndBpnControlBar.GetDlgItemText(IDC_BPN_MOM, mom);
    frame->m_wndBpnControlBar.GetDlgItemText(IDC_BPN_CYCLE, cycle);
    // The preset values in the network bar fields at start: step 0.05, momentum 0.5 and 4000
    // cycles.
    EXPECT_EQ(step, CString("0.05"));
    EXPECT_EQ(mom, CString("0.5"));
    EXPECT_EQ(cycle, CString("4000"));
    // The sample view is current at start, so the network bar is off and the class bar is on.
    EXPECT_FALSE(frame->m_wndBpnControlBar.IsWindowEnabled());
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowEnabled());
    // The menu at position 4 is grayed while the one at position 3 is not; the view-switching test
    // checks that these two swap.
    EXPECT_EQ(frame->GetMenu()->GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(frame->GetMenu()->GetMenuState(3, MF_BYPOSITION) & MF_GRAYED, 0u);
}

TEST_F(KivoAppTest, ViewSwitchingGraysMenusAndBarsAndStopsTheTrainer)
{
    // Bpn View stays off until a class exists; the class also gets a picture before the switch is
    // tried.
    EXPECT_FALSE(Enabled(ID_VIEW_BPN)) << "no class yet";
    frame->m_wndOutputClassesList.m_wndClassName.SetWindowText("one");
    Command(ID_SAMPLE_ADD);
    ASSERT_EQ(Doc()->GetClassCount(), 1);
    ASSERT_TRUE(WriteImage("app0.bmp", 5, 5, [](int x, int) { return x % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255); }));
    Doc()->GetClass(0)->AddImage("app0.bmp");
    CQnMessageBoxScript boxes;
    EXPECT_TRUE(Enabled(ID_VIEW_BPN));
    EXPECT_TRUE(Enabled(ID_FILE_NEW));
    EXPECT_TRUE(Enabled(ID_FILE_OPEN));
    // Answers OK to the set-up dialog that the first switch to the network view opens.
    KivoSetDialogHook([](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK, 0); });
    {
        // Keeps the program's set-up printout off the test log.
        StdoutCapture quiet;
        Command(ID_VIEW_BPN);
    }
    KivoSetDialogHook({});
    auto* bpn = dynamic_cast<CKivoBpnView*>(frame->GetActiveView());
    ASSERT_NE(bpn, nullptr);
    EXPECT_EQ(frame->CurrentViewId(), static_cast<UINT>(ID_VIEW_BPN));
    EXPECT_EQ(frame->GetMenu()->GetMenuState(3, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(frame->GetMenu()->GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_FALSE(frame->m_wndOutputClassesList.IsWindowEnabled());
    EXPECT_TRUE(frame->m_wndBpnControlBar.IsWindowEnabled());
    // While the network view is current, New, Open and the recent-file entries are all off.
    EXPECT_FALSE(Enabled(ID_FILE_NEW));
    EXPECT_FALSE(Enabled(ID_FILE_OPEN));
    EXPECT_FALSE(Enabled(ID_FILE_MRU_FILE1));
    // Left edge 0 means no bar is docked left of the network view.
    EXPECT_EQ(Rect(*bpn).left, 0);

    // The cycle count is set high enough that training is still running when the view is switched
    // below.
    frame->m_wndBpnControlBar.SetDlgItemText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    // Waits for at least two finished cycles, so the switch back to the sample view happens while
    // the trainer is mid-run.
    ASSERT_TRUE(PumpUntil([&] { return bpn->m_currentCycle.load() >= 2; }));
    Command(ID_VIEW_SAMPLE);
    EXPECT_NE(dynamic_cast<CKivoSampleView*>(frame->GetActiveView()), nullptr);
    EXPECT_EQ(frame->GetMenu()->GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowEnabled());
    EXPECT_FALSE(frame->m_wndBpnControlBar.IsWindowEnabled());
    EXPECT_TRUE(Enabled(ID_FILE_NEW));
}

TEST_F(KivoAppTest, StatusPromptsAndToolTips)
{
    const struct {
        UINT id;
        const char* prompt;
        const char* tip;
        // A null bar means the row checks only the string resource, not a control's tooltip.
        CWnd* bar; // where the control carrying the tip lives, if any
    } rows[] = {
        {IDC_CLASS_BAR, "Show or hide OutputClassesList", "Toggle OutputClassesList", nullptr},
        {IDC_BPN_BAR, "Show or hide BpnControlBar", "Toggle BpnControlBar", nullptr},
        {IDC_VIEW_SWITCHER, "Show or hide ViewChanger", "Toggle ViewChanger", nullptr},
        {IDC_CLASS_LIST, "Class Name List", "Class Name List", &frame->m_wndOutputClassesList},
        {IDC_CLASS_NAME, "Enter New Class Name here", "Enter Class Name here", &frame->m_wndOutputClassesList},
        {ID_SAMPLE_ADD, "Add New Class", "Add New Class", &frame->m_wndOutputClassesList},
        {ID_SAMPLE_REMOVE, "Remove the Current Selected Class", "Remove Selected Class",
         &frame->m_wndOutputClassesList},
        {ID_SAMPLE_VIEW_IMAGES, "View Coresponding Images of the Current Selected Class",
         "View Coresponding Images of the Current Selected Class", &frame->m_wndOutputClassesList},
        {ID_SAMPLE_ADD_IMAGE, "Add new Images to this Class", "Add New images to this class", nullptr},
        {ID_SAMPLE_REMOVE_IMAGE, "Remove selected Image", "Remove selected Image", nullptr},
        {ID_SAMPLE_REMOVE_IMAGE2, "Remove selected Image", "Remove selected Image", nullptr},
        {ID_VIEW_SAMPLE, "Show Sample View", "Show SampleView", &frame->m_wndViewSwitcher},
        {ID_VIEW_BPN, "Show BPN View", "Show BPN View", &frame->m_wndViewSwitcher},
        {ID_BPN_SETUP, "Setup BPN", "Setup BPN", &frame->m_wndBpnControlBar},
        {ID_BPN_REINIT, "Reinit the BPN Memory", "Reinit the BPN Memory", &frame->m_wndBpnControlBar},
        {ID_BPN_SAVE, "Save BPN to a file", "Save BPN to a file", &frame->m_wndBpnControlBar},
        {ID_BPN_START, "Start training", "Start training", &frame->m_wndBpnControlBar},
        {ID_BPN_STOP, "Stop Trining", "Stop Training", &frame->m_wndBpnControlBar},
        {ID_BPN_RUN, "Run Image through BPN", "Run Image through BPN", &frame->m_wndBpnControlBar},
        {ID_BPN_INSPECTOR, "Inspector Neuron Propaties", "Inspector Neuron Propaties", nullptr},
        {ID_BPN_TOGGLE_BAR, "Show/Hide BpnControlBar", "Show/Hide BpnControlBar", nullptr},
        {ID_BPN_STEP_THROUGH, "Step Trainer Through Sample Set", "Step Trainer Through Sample Set",
         &frame->m_wndBpnControlBar},
    };
    for (const auto& r : rows) {
        // Each resource string is the status prompt and the tooltip joined by "\n"; ID_BPN_REINIT
        // alone carries a third part.
        const char* s = QnFindString(nullptr, r.id);
        ASSERT_NE(s, nullptr) << r.id;
        std::string expected = std::string(r.prompt) + "\n" + r.tip;
        if (r.id == ID_BPN_REINIT)
            expected += "\nBPN will forget what it learned";
        EXPECT_EQ(std::string(s), expected) << r.id;
        if (!r.bar)
            continue;
        // The control is looked up by the same id in its bar, so the tooltip checked belongs to
        // the control that sends the command.
        CWnd* control = r.bar->GetDlgItem(r.id);
        ASSERT_NE(control, nullptr) << r.id;
        QWidget* w = qntest::QtOf(control);
        ASSERT_NE(w, nullptr) << r.id;
        // Qt shows the tip of the nearest widget that has one, going up.
        while (w && w->toolTip().isEmpty() && !w->isWindow())
            w = w->parentWidget();
        ASSERT_NE(w, nullptr) << r.id;
        EXPECT_EQ(w->toolTip().toStdString(), r.tip) << r.id;
    }
}

TEST_F(KivoAppTest, AboutBoxIsKivora2s)
{
    CString caption;
    // Command blocks while the modal about box runs. This zero-delay timer fires from inside that
    // box's own loop, reads its caption, and closes it with IDOK.
    QTimer::singleShot(0, [&] {
        CWnd* about = CWnd::FromHandle(::FindWindow(nullptr, "About Kivora2"));
        ASSERT_NE(about, nullptr);
        about->GetWindowText(caption);
        about->SendMessage(WM_COMMAND, IDOK, 0);
    });
    testing::internal::CaptureStderr(); // the globe's file is not beside the tests
    Command(ID_APP_ABOUT);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(caption, CString("About Kivora2"));
    // After Command returns, no window with that title may remain.
    EXPECT_EQ(::FindWindow(nullptr, "About Kivora2"), nullptr) << "closed";
}

// No SetUp here: each test starts the program itself, with its own arguments.
class KivoCommandLineTest : public KivoAppBase {};

TEST_F(KivoCommandLineTest, DashDAloneOpensTheConsoleAndTheTrainingLinesShowThere)
{
    // -d alone, with no document, turns the console on.
    Start({"-d"});
    ASSERT_TRUE(app->m_bConsole);
    EXPECT_TRUE(app->m_console.IsCreated());
    EXPECT_NE(::FindWindow(nullptr, "Console"), nullptr);
    // No document path was given, so the document starts unnamed.
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    CKivoBpnView* v = OneClassNetworkView();
    ASSERT_NE(v, nullptr);
    // Three cycles keep the run short; the console lines then report 3.
    frame->m_wndBpnControlBar.SetDlgItemText(IDC_BPN_CYCLE, "3");
    Command(ID_BPN_START);
    ASSERT_TRUE(PumpUntil([&] { return v->IsIdle(); }, 60000));
    // Flushes buffered stdout so the training lines reach the console before its text is read.
    std::fflush(stdout);
    EXPECT_TRUE(PumpUntil([&] {
        const std::string shown = app->m_console.GetText().GetString();
        return shown.find("Cycles = 3\n") != std::string::npos && shown.find("loop = 3\n") != std::string::npos;
    })) << app->m_console.GetText().GetString();
}

TEST_F(KivoCommandLineTest, DashDWithADocumentOpensItAndNoConsole)
{
    // The file is written by its own CKivoDoc inside a scope, so that document is gone before the
    // program opens the file.
    const std::string path = CurrentDir() + "/cmdline.Kivo";
    {
        CKivoDoc doc;
        ASSERT_TRUE(doc.AddClass("from the command line"));
        ASSERT_TRUE(doc.WriteKivoFile(path.c_str()));
    }
    Start({"-d", path});
    // With a document after -d, the console stays off and the file is opened instead.
    EXPECT_FALSE(app->m_bConsole);
    EXPECT_FALSE(app->m_console.IsCreated());
    EXPECT_EQ(::FindWindow(nullptr, "Console"), nullptr);
    EXPECT_EQ(Doc()->GetPathName(), CString(path.c_str()));
    ASSERT_EQ(Doc()->GetClassCount(), 1);
    EXPECT_EQ(Doc()->GetClass(0)->m_name, CString("from the command line"));
}

// Pictures belong to their document, not to the folder the program was
// started in: a document saved beside its pictures opens from any working
// folder with every picture shown, one whose picture went names it in one
// box at open and in none after, and one of the older kind, whose paths
// count from the folder the program worked in when it saved, still opens
// from there.
TEST_F(KivoCommandLineTest, PicturesFollowTheirDocumentFromAnyWorkingFolder)
{
    const std::string root = CurrentDir();
    for (const char* d : {"project/pictures", "shared", "shots", "elsewhere"})
        std::filesystem::create_directories(root + "/" + d);
    // Every picture is all black, so a drawn picture shows black at its centre when checked below.
    for (const char* f : {"project/pictures/a0.bmp", "project/pictures/a1.bmp", "shared/b0.bmp", "shots/c0.bmp"})
        ASSERT_TRUE(WriteImage(root + "/" + f, 6, 6, [](int, int) { return RGB(0, 0, 0); }));
    const std::string saved = root + "/project/saved.Kivo";

    // Saved by the program started in the project's folder, its pictures
    // dropped: the ones beside the document are kept relative to it.
    ASSERT_EQ(chdir((root + "/project").c_str()), 0);
    Start();
    // Reads through frame on each call because frame changes with every Start and Stop below.
    auto list = [&]() -> CListBox& { return frame->m_wndOutputClassesList.m_wndClassList; };
    const std::vector<std::vector<std::string>> drops = {{"pictures/a0.bmp", "pictures/a1.bmp"},
                                                         {root + "/shared/b0.bmp"}};
    for (int k = 0; k < 2; ++k) {
        // Class "a" gets two pictures beside the project and class "b" one picture from the shared
        // folder; selecting row k makes the drop go into class k.
        frame->m_wndOutputClassesList.m_wndClassName.SetWindowText(k == 0 ? "a" : "b");
        Command(ID_SAMPLE_ADD);
        list().SetCurSel(k);
        Drop(drops[k]);
        const int dropped = static_cast<int>(drops[k].size());
        // Waits in case the dropped pictures are added after the drop event returns.
        ASSERT_TRUE(PumpUntil([&] { return Doc()->GetClass(k)->GetImageCount() == dropped; }));
    }
    {
        // The scripted save dialog answers with the path. It lives only for this scope, so later
        // file dialogs get no scripted answer.
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(saved)});
        Command(ID_FILE_SAVE_AS);
    }
    ASSERT_FALSE(Doc()->IsModified());
    // Stops the program first so the saved file is read as the program left it.
    Stop();
    const std::string bytes = ReadFile(saved);
    // Pictures inside the document's folder are stored relative to it ("pictures/a0.bmp"); the
    // shared picture, which lies outside that folder, keeps its absolute path.
    EXPECT_NE(bytes.find("\na\n2\npictures/a0.bmp\npictures/a1.bmp\nb\n1\n" + root + "/shared/b0.bmp\n"),
              std::string::npos)
        << bytes;
    // As an older program wrote it: the path from its working folder.
    {
        CKivoDoc old;
        ASSERT_TRUE(old.AddClass("c"));
        // The path is relative to the starting working folder, not to project/, so this document
        // finds its picture only when opened from that folder.
        ASSERT_TRUE(old.GetClass(0)->AddImage("shots/c0.bmp"));
        ASSERT_TRUE(old.WriteKivoFile((root + "/project/old.Kivo").c_str()));
    }
    ASSERT_NE(ReadFile(root + "/project/old.Kivo").find("\nc\n1\nshots/c0.bmp\n"), std::string::npos);

    struct Case {
        const char* what;
        // workIn is the working folder to start from, document is the path to open, and
        // removeFirst is a file to delete before starting (empty means none).
        std::string workIn, document, removeFirst;
        // The exact message box texts expected during the whole case, in order.
        std::vector<std::string> boxes;
        std::vector<std::vector<bool>> shown; // per class, per picture
        bool fileOpen = false;                // by File > Open in the running program
    } cases[] = {
        {"saved, opened from elsewhere", root + "/elsewhere", saved, "", {}, {{true, true}, {true}}},
        {"a picture gone",
         root + "/elsewhere",
         saved,
         root + "/project/pictures/a1.bmp",
         {saved + " cannot open 1 of its 3 image files:\npictures/a1.bmp"},
         {{true, false}, {true}}},
        {"a picture gone, File > Open",
         root + "/elsewhere",
         saved,
         "",
         {saved + " cannot open 1 of its 3 image files:\npictures/a1.bmp"},
         {{true, false}, {true}},
         true},
        {"older paths, started where it was saved", root, "project/old.Kivo", "", {}, {{true}}},
    };
    // The cases depend on their order: the third expects a1.bmp to be gone because the second case
    // removed it, and it removes nothing itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.removeFirst.empty()) {
            ASSERT_EQ(std::remove(c.removeFirst.c_str()), 0);
        }
        ASSERT_EQ(chdir(c.workIn.c_str()), 0);
        CQnMessageBoxScript boxes;
        // Either opens through File > Open in a bare program, or passes the document on the
        // command line the way a shell would.
        if (c.fileOpen) {
            Start();
            CQnCommonDialogScript files({QnCommonDialogAnswer::Path(c.document)});
            Command(ID_FILE_OPEN);
        } else {
            Start({c.document});
        }
        ASSERT_EQ(Doc()->GetClassCount(), static_cast<int>(c.shown.size()));
        // The view is taken once and used for every class drawn below.
        CView* view = frame->GetActiveView();
        // Each class picked and drawn twice: what is missing is told at open
        // only.
        for (int round = 0; round < 2; ++round)
            for (std::size_t k = 0; k < c.shown.size(); ++k) {
                list().SetCurSel(static_cast<int>(k));
                Command(ID_SAMPLE_VIEW_IMAGES);
                view->UpdateWindow();
                PumpAll();
                CKivoSample* s = Doc()->GetClass(static_cast<int>(k));
                ASSERT_EQ(s->GetImageCount(), static_cast<int>(c.shown[k].size()));
                // Reads the screen pixel at each picture's rectangle centre: black means the
                // picture was drawn, anything else means it was missing.
                CClientDC dc(view);
                for (std::size_t i = 0; i < c.shown[k].size(); ++i) {
                    const CPoint centre = s->GetImage(static_cast<int>(i))->m_rect.CenterPoint();
                    // Masks off the top byte so only the RGB part is compared.
                    EXPECT_EQ((dc.GetPixel(centre.x, centre.y) & 0xFFFFFF) == RGB(0, 0, 0), c.shown[k][i])
                        << "class " << k << " picture " << i;
                }
            }
        std::vector<std::string> texts;
        for (const auto& r : boxes.Records())
            texts.push_back(r.text);
        // Compares every box shown in this case, at open and across both drawing passes.
        EXPECT_EQ(texts, c.boxes);
        Stop();
    }
}

// The bars as a second start finds them: which side each is on, and shown.
class KivoLayoutTest : public KivoAppBase {
protected:
    // Profile settings persist between programs of the same run, so the bar layout and the
    // Settings section are reset, starting a program if needed just to write them.
    void TearDown() override
    {
        // Later programs of the same run share the profile.
        if (!app)
            Start();
        app->WriteProfileInt("Kivo-Summary", "Bars", 0);
        // A null entry name removes the whole Settings section, including any saved window
        // placement.
        app->WriteProfileString("Settings", nullptr, nullptr);
        KivoAppBase::TearDown();
    }
    // Compares edges in client coordinates: the class bar's right edge must not pass the view's
    // left edge.
    bool ClassBarLeftOfView() { return Rect(frame->m_wndOutputClassesList).right <= Rect(*frame->GetActiveView()).left; }
    bool ClassBarRightOfView() { return Rect(frame->m_wndOutputClassesList).left >= Rect(*frame->GetActiveView()).right; }
};

TEST_F(KivoLayoutTest, SavedLayoutComesBackAtTheNextStart)
{
    Start();
    ASSERT_TRUE(ClassBarRightOfView());
    ASSERT_TRUE(frame->m_wndViewSwitcher.IsWindowVisible());
    // Docks the class bar on the left and hides the switcher through the View menu command, the
    // way a user would, before saving the layout.
    frame->DockControlBar(&frame->m_wndOutputClassesList, AFX_IDW_DOCKBAR_LEFT);
    Command(IDC_VIEW_SWITCHER); // View menu: hide the switcher
    // Lays the frame out again so the rectangles reflect the new docking before they are checked.
    frame->RecalcLayout();
    ASSERT_TRUE(ClassBarLeftOfView());
    ASSERT_FALSE(frame->m_wndViewSwitcher.IsWindowVisible());
    // The layout is saved explicitly; the next Start must bring back both the docking side and the
    // hidden switcher.
    Command(ID_FILE_SAVE_LAYOUT);
    Stop();

    Start();
    EXPECT_TRUE(ClassBarLeftOfView());
    EXPECT_FALSE(frame->m_wndViewSwitcher.IsWindowVisible());
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowVisible());
    EXPECT_TRUE(frame->m_wndToolBar.IsWindowVisible());
    // Bars the saved layout did not change keep their default places: the network bar stays right
    // of the view.
    EXPECT_GE(Rect(frame->m_wndBpnControlBar).left, Rect(*frame->GetActiveView()).right);
}

// The window comes back where the user left it when closing: maximised
// with the normal rectangle it had before, or normal at its place; a place
// the settings give off every screen comes up on the screen.
TEST_F(KivoLayoutTest, WindowComesBackWhereTheUserLeftIt)
{
    // Fetches the current placement; rcNormalPosition holds the restored rectangle even while the
    // window is maximised.
    auto placement = [&] {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        EXPECT_TRUE(frame->GetWindowPlacement(&wp));
        return wp;
    };
    // Closes with WM_CLOSE, as the user does, so the program's own close path is what stores the
    // placement; the main window must be gone afterwards.
    auto closeByHand = [&] {
        frame->SendMessage(WM_CLOSE);
        PumpAll();
        ASSERT_EQ(app->m_pMainWnd, nullptr) << "closed";
        Stop();
    };
    Start();
    // With MoveWindow(50, 40, 700, 500) the normal rectangle becomes (50, 40, 750, 540): right is
    // 50 + 700 and bottom is 40 + 500.
    frame->MoveWindow(50, 40, 700, 500);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    PumpAll();
    closeByHand();

    Start();
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(CRect(placement().rcNormalPosition), CRect(50, 40, 750, 540));
    frame->ShowWindow(SW_RESTORE);
    PumpAll();
    // The restored window is moved to (30, 20) with size 640 x 450, giving the rectangle (30, 20,
    // 670, 470) expected at the next start.
    frame->MoveWindow(30, 20, 640, 450);
    closeByHand();

    Start();
    EXPECT_FALSE(frame->IsZoomed());
    EXPECT_EQ(CRect(placement().rcNormalPosition), CRect(30, 20, 670, 470));
    // Writes a stored placement the test treats as off every screen, overwriting what the close
    // stored. Stop below does not close through WM_CLOSE, so this value is what the next start
    // reads.
    app->WriteProfileString("Settings", "WindowPlacement", "1 -9000 -9000 -8360 -8550");
    Stop();

    Start();
    const CRect r(placement().rcNormalPosition);
    // The size survives from the stored placement, while its position is moved back onto the
    // screen.
    EXPECT_EQ(r.Size(), CSize(640, 450));
    EXPECT_GT(r.right, 0) << "on the screen";
    EXPECT_GT(r.bottom, 0);
}

TEST_F(KivoLayoutTest, DamagedOrForeignLayoutIsIgnored)
{
    struct Bar {
        const char* id;
        const char* side;
        const char* visible;
    };
    // Five bar records, each with id, docking side and visibility. Each case replaces at most one
    // of them, or changes only the stored count.
    const Bar ours[] = {{"59392", "0", "1"}, {"59393", "1", "1"}, {"103", "2", "0"}, {"106", "3", "1"}, {"108", "1", "0"}};
    const struct {
        const char* name;
        const char* count;
        int change; // which bar differs from ours, -1 none
        Bar bar;
    } cases[] = {
        {"unknown bar id", "5", 2, {"4711", "2", "0"}},
        {"side out of range", "5", 3, {"106", "9", "1"}},
        {"class bar docked at the top", "5", 2, {"103", "0", "0"}},
        {"same bar twice", "5", 4, {"103", "2", "0"}},
        {"not a number", "5", 2, {"one hundred", "2", "0"}},
        {"visible neither 0 nor 1", "5", 2, {"103", "2", "7"}},
        {"fewer bars", "4", -1, {}},
        {"more bars than the frame has", "300", -1, {}},
        {"negative count", "-5", -1, {}},
    };
    // Each case writes its records, restarts, and expects the default layout: class bar right of
    // the view, all bars visible, switcher below the view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // Writes sections Kivo-Bar0 to Kivo-Bar4. The record at index c.change is replaced by the
        // case's bar, and all the others stay as ours.
        for (int i = 0; i < 5; ++i) {
            const Bar& b = i == c.change ? c.bar : ours[i];
            CString section;
            section.Format("Kivo-Bar%d", i);
            app->WriteProfileString(section, "BarID", b.id);
            app->WriteProfileString(section, "DockSide", b.side);
            app->WriteProfileString(section, "Visible", b.visible);
        }
        // The count is written separately; with the "fewer bars" or "more bars" cases it no longer
        // agrees with the five sections written.
        app->WriteProfileString("Kivo-Summary", "Bars", c.count);
        Stop();
        Start();
        EXPECT_TRUE(ClassBarRightOfView());
        EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowVisible());
        EXPECT_TRUE(frame->m_wndViewSwitcher.IsWindowVisible());
        EXPECT_TRUE(frame->m_wndBpnControlBar.IsWindowVisible());
        EXPECT_GE(Rect(frame->m_wndViewSwitcher).top, Rect(*frame->GetActiveView()).bottom);
        Stop();
    }
}

// A person's first session: classes typed in, pictures dropped, the network
// set up, trained and asked, the work saved and opened again.
TEST_F(KivoAppTest, EndToEndClassesPicturesTrainingRunSaveAndOpen)
{
    // Three kinds of 8 x 8 pictures with a few pixels flipped each.
    const char* const names[] = {"top half", "left half", "centre"};
    // Kind 0 is black where y < 4 (top half), kind 1 where x < 4 (left half), and kind 2 on the 4
    // x 4 square with x and y in [2, 6).
    auto kind = [](int k, int x, int y) {
        return k == 0 ? y < 4 : k == 1 ? x < 4 : (x >= 2 && x < 6 && y >= 2 && y < 6);
    };
    // One fixed seed shared by every picture, captured by reference, so the pictures come out the
    // same on every run.
    std::uint32_t seed = 7;
    auto picture = [&](const std::string& file, int k) {
        return WriteImage(file, 8, 8, [&](int x, int y) {
            // A linear congruential step; its top 8 bits are used below.
            seed = seed * 1664525u + 1013904223u;
            // The top byte ranges over 0 to 255, so a value below 12 happens 12 times in 256,
            // about 4.7 percent.
            const bool flip = (seed >> 24) < 12; // about one pixel in twenty
            // The comparison with != acts as an exclusive or: a pixel of the kind is black unless
            // flipped, and any other pixel is white unless flipped.
            return kind(k, x, y) != flip ? RGB(0, 0, 0) : RGB(255, 255, 255);
        });
    };
    for (const char* n : names) {
        frame->m_wndOutputClassesList.m_wndClassName.SetWindowText(n);
        // Pressing the bar's Add button reads the name typed into the class-name field.
        Press(frame->m_wndOutputClassesList, ID_SAMPLE_ADD);
    }
    ASSERT_EQ(Doc()->GetClassCount(), 3);
    CListBox& list = frame->m_wndOutputClassesList.m_wndClassList;
    ASSERT_EQ(list.GetCount(), 3);
    std::vector<std::string> heldOut;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> files;
        for (int i = 0; i < 8; ++i) {
            const std::string file = "k" + std::to_string(k) + "_" + std::to_string(i) + ".bmp";
            ASSERT_TRUE(picture(file, k));
            (i < 6 ? files : heldOut).push_back(file);
        }
        // The selected class receives the drop, so row k is selected before each drop.
        list.SetCurSel(k);
        Drop(files);
        ASSERT_TRUE(PumpUntil([&] { return Doc()->GetClass(k)->GetImageCount() == 6; }));
        Press(frame->m_wndOutputClassesList, ID_SAMPLE_VIEW_IMAGES);
        PumpAll();
    }
    // A picture dropped by a relative name is stored with the absolute path from the working
    // folder.
    EXPECT_EQ(Doc()->GetClass(1)->GetImage(0)->m_path, CString((CurrentDir() + "/k1_0.bmp").c_str()));

    KivoSetDialogHook([](CDialog& d) {
        // An 8 x 8 input gives 8 * 8 = 64 inputs, which the check below expects, with 6 hidden
        // units.
        d.SetDlgItemText(IDC_SF_INPUT_WIDTH, "8");
        d.SetDlgItemText(IDC_SF_INPUT_HEIGHT, "8");
        d.SetDlgItemText(IDC_BPN_HIDDEN, "6");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    {
        StdoutCapture quiet;
        Press(frame->m_wndViewSwitcher, ID_VIEW_BPN);
    }
    KivoSetDialogHook({});
    auto* v = dynamic_cast<CKivoBpnView*>(frame->GetActiveView());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(Doc()->m_recognizer.m_nInputs, 64);
    // After the set-up dialog's OK, the document no longer asks for set-up.
    EXPECT_EQ(Doc()->m_setupNeeded, 0);

    frame->m_wndBpnControlBar.SetDlgItemText(IDC_BPN_CYCLE, "200");
    {
        StdoutCapture quiet;
        Press(frame->m_wndBpnControlBar, ID_BPN_START);
        // Waits for the view to go idle after all 200 cycles; the long limit allows for slow
        // training.
        ASSERT_TRUE(PumpUntil([&] { return v->IsIdle(); }, 120000)) << "training did not end";
    }
    EXPECT_EQ(v->m_currentCycle.load(), 200);

    // A held-out picture of the second kind, dropped on the network view.
    Drop({heldOut[2]});
    ASSERT_TRUE(PumpUntil([&] { return v->m_imageItem.IsLoaded(); }));
    // The idle update the drop brings in the program's loop enables Run.
    app->OnIdle(0);
    {
        StdoutCapture out;
        // Captures stdout, because the run reports its answer there.
        Press(frame->m_wndBpnControlBar, ID_BPN_RUN);
        EXPECT_EQ(out.Text(), "possible output --> left half");
    }

    // A text snapshot of the trained network, compared after the save and reopen.
    const std::string net = kivotest::NetworkText(Doc()->m_recognizer);
    ASSERT_FALSE(net.empty());
    const std::string path = CurrentDir() + "/session.Kivo";
    // Switches back to the sample view, because New and Open are off while the network view is
    // current.
    Press(frame->m_wndViewSwitcher, ID_VIEW_SAMPLE);
    {
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        Command(ID_FILE_SAVE_AS);
    }
    ASSERT_FALSE(Doc()->IsModified());
    // New must empty both the document and the class list.
    Command(ID_FILE_NEW);
    EXPECT_EQ(Doc()->GetClassCount(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    {
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        Command(ID_FILE_OPEN);
    }
    ASSERT_EQ(Doc()->GetClassCount(), 3);
    EXPECT_EQ(list.GetCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Doc()->GetClass(k)->m_name, CString(names[k]));
        ASSERT_EQ(Doc()->GetClass(k)->GetImageCount(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Doc()->GetClass(k)->GetImage(i)->m_path,
                      CString((CurrentDir() + "/k" + std::to_string(k) + "_" + std::to_string(i) + ".bmp").c_str()));
    }
    // The reopened network must match the snapshot exactly, and must not ask for set-up again.
    EXPECT_EQ(kivotest::NetworkText(Doc()->m_recognizer), net);
    EXPECT_EQ(Doc()->m_setupNeeded, 0);
}

// Every key a menu item shows is a key of that item's command, and pressed
// where the focus is (the view, a field of a bar) it runs the command: Ctrl+S
// after training saves.
TEST_F(KivoAppTest, EveryShortcutTheMenusShowRunsItsCommand)
{
    HACCEL table = frame->GetDefaultAccelerator();
    ASSERT_NE(table, nullptr);
    // The first call with a null buffer returns the entry count; the second call fills the vector.
    std::vector<ACCEL> entries(::CopyAcceleratorTable(table, nullptr, 0));
    ::CopyAcceleratorTable(table, entries.data(), static_cast<int>(entries.size()));
    int shown = 0;
    // Walks every submenu recursively. Only items whose text holds a tab show a key, and they are
    // the only ones checked.
    std::function<void(CMenu*)> walk = [&](CMenu* menu) {
        for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
            if (CMenu* sub = menu->GetSubMenu(static_cast<int>(i))) {
                walk(sub);
                continue;
            }
            CString text;
            menu->GetMenuString(i, text, MF_BYPOSITION);
            const std::string item = text.GetString();
            const std::size_t tab = item.find('\t');
            if (tab == std::string::npos)
                continue;
            ++shown;
            // Kivo's menus show Ctrl with a letter.
            const std::string keys = item.substr(tab + 1);
            // The text after the tab must be exactly "Ctrl+" and one character, six in all.
            ASSERT_EQ(keys.size(), 6u) << item;
            ASSERT_EQ(keys.substr(0, 5), "Ctrl+") << item;
            const UINT id = menu->GetMenuItemID(static_cast<int>(i));
            const bool found = std::any_of(entries.begin(), entries.end(), [&](const ACCEL& a) {
                // The table must hold a virtual-key entry with Ctrl whose key code equals that
                // character and whose command is the item's id; a letter's upper-case character
                // code is its virtual-key code.
                return a.fVirt == (FVIRTKEY | FCONTROL) && a.key == static_cast<WORD>(keys[5]) && a.cmd == id;
            });
            EXPECT_TRUE(found) << item;
        }
    };
    walk(frame->GetMenu());
    EXPECT_GT(shown, 0);

    CKivoBpnView* v = OneClassNetworkView();
    ASSERT_NE(v, nullptr);
    // Three cycles leave the document modified, giving Ctrl+S something to save.
    auto train = [&] {
        StdoutCapture quiet;
        frame->m_wndBpnControlBar.SetDlgItemText(IDC_BPN_CYCLE, "3");
        Command(ID_BPN_START);
        return PumpUntil([&] { return v->IsIdle(); }, 60000);
    };
    auto press = [](QWidget* w, Qt::Key key) {
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, key, Qt::ControlModifier);
        PumpAll();
    };
    const std::string path = CurrentDir() + "/keys.Kivo";
    // The scripted answers are used in order: the first Save dialog gets the path, and the Open
    // and Print dialogs are cancelled.
    CQnCommonDialogScript dialogs({QnCommonDialogAnswer::Path(path), QnCommonDialogAnswer::Cancel(),
                                   QnCommonDialogAnswer::Cancel()});
    CQnMessageBoxScript boxes;

    // Typed in the bar's Cycle field: Save asks for a name the first time.
    ASSERT_TRUE(train());
    ASSERT_TRUE(Doc()->IsModified());
    // Ctrl+S typed while focus is in an edit field of the bar must still reach the save command.
    press(qntest::QtOf(frame->m_wndBpnControlBar.GetDlgItem(IDC_BPN_CYCLE)), Qt::Key_S);
    EXPECT_FALSE(Doc()->IsModified());
    const std::string first = ReadFile(path);
    EXPECT_EQ(first.rfind("KivoFile\n", 0), 0u);

    // In the network view after more training: saved to the same file.
    ASSERT_TRUE(train());
    ASSERT_TRUE(Doc()->IsModified());
    // The document now has a path, so this save opens no dialog; only three dialog records are
    // expected in all.
    press(qntest::HostOf(v), Qt::Key_S);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_NE(ReadFile(path), first) << "the trained weights are saved";

    // Open and New are off while the network view is current; in the
    // sample view Open and Print ask, New empties the document.
    press(qntest::HostOf(v), Qt::Key_O);
    Command(ID_VIEW_SAMPLE);
    CView* sample = frame->GetActiveView();
    press(qntest::HostOf(sample), Qt::Key_O);
    press(qntest::HostOf(sample), Qt::Key_P);
    const auto records = dialogs.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, QnCommonDialogKind::Save);
    EXPECT_EQ(records[1].kind, QnCommonDialogKind::Open);
    EXPECT_EQ(records[2].kind, QnCommonDialogKind::Print);
    ASSERT_EQ(Doc()->GetClassCount(), 1);
    press(qntest::HostOf(frame->GetActiveView()), Qt::Key_N);
    EXPECT_EQ(Doc()->GetClassCount(), 0);
    // New ran on a saved document, so no box asked about unsaved changes.
    EXPECT_EQ(boxes.Count(), 0u);
}

namespace {

// The program's own loop, as a person meets it: each step's action (a
// click) comes once the loop has finished its idle passes (for a later
// step: a round of them that began after the step before acted) and the
// step before's condition holds; nothing else gives the loop input, so no
// round is waited for that no input would start. False when a condition
// did not come.
bool RunSteps(CKivoTestApp& app, const std::vector<std::pair<std::function<void()>, std::function<bool()>>>& steps)
{
    // next is the index of the current step; acted means its action ran and its condition is being
    // awaited; rounds is the idle count at the last action.
    std::size_t next = 0;
    bool acted = false, ok = true;
    // Starts at -1, so the first action runs on the first tick, since m_nIdleRounds is never below
    // 0.
    int rounds = -1;
    QTimer watch;
    // After 10 seconds without progress the run gives up, and the falling through to the stop
    // below ends the loop with ok false.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (std::chrono::steady_clock::now() > giveUp) {
            ok = false;
        } else if (acted) {
            if (!steps[next].second())
                return;
            acted = false;
            // Once the last condition holds, next reaches steps.size() and control falls through
            // to stopping the timer.
            if (++next < steps.size())
                return;
        } else if (app.m_nIdleRounds > rounds) {
            acted = true;
            rounds = app.m_nIdleRounds;
            steps[next].first();
            return;
        } else {
            return;
        }
        watch.stop();
        ::PostQuitMessage(0);
    });
    // Polls every 10 ms from inside the program's own loop.
    watch.start(10);
    app.Run();
    return ok;
}

} // namespace

// A class picked with the mouse enables "X" and "<--Image" at once, and a
// click on Bpn View enables the network commands at once, with no mouse
// move after the click.
TEST_F(KivoAppTest, ButtonsFollowAClickWithoutAMouseMove)
{
    // Two classes whose network is set up already, as in a reopened
    // document: Bpn View then opens no dialog.
    for (const char* name : {"one", "two"}) {
        frame->m_wndOutputClassesList.m_wndClassName.SetWindowText(name);
        Command(ID_SAMPLE_ADD);
    }
    ASSERT_EQ(Doc()->GetClassCount(), 2);
    KivoSetDialogHook([](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK, 0); });
    Command(ID_VIEW_BPN);
    KivoSetDialogHook({});
    ASSERT_EQ(Doc()->m_setupNeeded, 0);
    Command(ID_VIEW_SAMPLE);
    CListBox& classes = frame->m_wndOutputClassesList.m_wndClassList;
    // Clears the selection and runs one idle pass, so both class buttons start off before the loop
    // runs.
    classes.SetCurSel(-1);
    app->OnIdle(0);
    CWnd& classBar = frame->m_wndOutputClassesList;
    CWnd& bpnBar = frame->m_wndBpnControlBar;
    ASSERT_FALSE(classBar.GetDlgItem(ID_SAMPLE_REMOVE)->IsWindowEnabled());
    ASSERT_FALSE(classBar.GetDlgItem(ID_SAMPLE_VIEW_IMAGES)->IsWindowEnabled());

    // The Qt list behind the class list box, so the click below is a real mouse event rather than
    // a SetCurSel.
    auto* list = qobject_cast<QListWidget*>(qntest::QtOf(&classes));
    ASSERT_NE(list, nullptr);
    auto* bpnView = qobject_cast<QAbstractButton*>(qntest::QtOf(frame->m_wndViewSwitcher.GetDlgItem(ID_VIEW_BPN)));
    ASSERT_NE(bpnView, nullptr);
    const UINT network[] = {ID_BPN_SETUP, ID_BPN_REINIT, ID_BPN_SAVE, ID_BPN_START, ID_BPN_STEP_THROUGH};
    auto networkEnabled = [&] {
        return std::all_of(std::begin(network), std::end(network),
                           [&](UINT id) { return bpnBar.GetDlgItem(id)->IsWindowEnabled() != FALSE; });
    };
    const bool ran = RunSteps(
        *app, {{[&] {
                    // Clicks the centre of the second row, which should make row 1 current, as
                    // checked below.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                      list->visualItemRect(list->item(1)).center());
                },
                [&] {
                    return classBar.GetDlgItem(ID_SAMPLE_REMOVE)->IsWindowEnabled() &&
                           classBar.GetDlgItem(ID_SAMPLE_VIEW_IMAGES)->IsWindowEnabled();
                }},
               {[&] { QTest::mouseClick(bpnView, Qt::LeftButton); }, networkEnabled}});
    EXPECT_EQ(classes.GetCurSel(), 1);
    EXPECT_EQ(frame->CurrentViewId(), static_cast<UINT>(ID_VIEW_BPN));
    EXPECT_TRUE(networkEnabled());
    // Checked last, so the state checks above still report when RunSteps gave up.
    EXPECT_TRUE(ran);
}

// Kivo's dialogs open centred on the main window, not over its top-left
// corner: the network's set-up (forced by the first Bpn View, and asked
// from the bar), the thumbnail size and the sample-file generator.
TEST_F(KivoAppTest, DialogsOpenCentredOnTheMainWindow)
{
    frame->m_wndOutputClassesList.m_wndClassName.SetWindowText("one");
    Command(ID_SAMPLE_ADD);
    ASSERT_EQ(Doc()->GetClassCount(), 1);
    // The class needs a picture and a selection for every dialog below to be reachable.
    ASSERT_TRUE(WriteImage("one.bmp", 4, 4, [](int, int) { return RGB(0, 0, 0); }));
    Doc()->GetClass(0)->AddImage("one.bmp");
    frame->m_wndOutputClassesList.m_wndClassList.SetCurSel(0);
    struct Step {
        const char* what;
        UINT command;
        UINT answer;
    } steps[] = {
        {"sample-file generator", ID_SAMPLE_GENERATE_FILE, IDCANCEL},
        {"thumbnail size", ID_SAMPLE_IMAGE_SIZE, IDCANCEL},
        {"forced set-up", ID_VIEW_BPN, IDOK},
        {"set-up from the bar", ID_BPN_SETUP, IDOK},
    };
    CQnMessageBoxScript boxes({IDOK}); // the set-up asks before it forgets the weights
    CRect main;
    frame->GetWindowRect(&main);
    // Each command's dialog records its window rectangle in the hook and is answered there; the
    // rectangle is then compared with the main window's.
    for (const Step& s : steps) {
        CRect shown;
        KivoSetDialogHook([&](CDialog& d) {
            d.GetWindowRect(&shown);
            d.SendMessage(WM_COMMAND, s.answer, 0);
        });
        Command(s.command);
        KivoSetDialogHook({});
        // An empty rectangle means the hook never ran, so no dialog appeared.
        ASSERT_FALSE(shown.IsRectEmpty()) << s.what;
        // Within the few pixels of frame the layer models around a window
        // not shown yet (it centres the undecorated size).
        EXPECT_LE(std::abs(shown.CenterPoint().x - main.CenterPoint().x), 4) << s.what;
        EXPECT_LE(std::abs(shown.CenterPoint().y - main.CenterPoint().y), 4) << s.what;
    }
}

// Every title of the menu bar has its own Alt letter.
TEST_F(KivoAppTest, EveryMenuTitleHasItsOwnAltLetter)
{
    QWidget* top = qntest::HostOf(frame);
    ASSERT_NE(top, nullptr);
    // The menu bar is found as a child of the frame's host widget.
    auto* bar = top->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::string letters;
    for (QAction* title : bar->actions()) {
        const QString text = title->text();
        // The Alt letter is the character after the first '&' in the title; a title with no '&',
        // or one ending in '&', fails here.
        const qsizetype amp = text.indexOf('&');
        ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
        letters += static_cast<char>(text.at(amp + 1).toLower().toLatin1());
    }
    // The lower-cased letters of all titles, in menu-bar order, must equal this string exactly.
    EXPECT_EQ(letters, "fevsbh");
}
