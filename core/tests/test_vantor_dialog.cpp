// The viewer's control dialog driven headless: its start-up (title, window
// places, the scan when no profile loads, the install marker), Run with the
// statistics timer, the run limit and the stop request, refused runs, the
// producer chooser's fall-back, quitting; and the profile byte for byte,
// restored, refused and cut short.
#include "DirectoryString.h"
#include "QnVantor.h"
#include "QnVantorControlDlg.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "qt_widgets.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

typedef CQnVantorControlDlg Dlg;

std::string Plugin(const char* name) {
    return CadTestPluginPath(name);
}

void Command(CWnd& dlg, UINT id) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void SelectCombo(Dlg& dlg, int id, int index) {
    static_cast<CComboBox*>(dlg.GetDlgItem(id))->SetCurSel(index);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

int ComboSelection(Dlg& dlg, int id) {
    return static_cast<CComboBox*>(dlg.GetDlgItem(id))->GetCurSel();
}

CRect WindowRect(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

// The check mark a person sees on an item of the dialog's menu bar: the
// popup is opened (it is filled from the window's menu as it opens), read
// and closed.
bool ShownChecked(Dlg& dlg, const char* popupTitle, const char* item) {
    QWidget* host = qntest::HostOf(&dlg);
    QMenuBar* bar = host ? host->findChild<QMenuBar*>() : nullptr;
    if (!bar) {
        ADD_FAILURE() << "no menu bar";
        return false;
    }
    for (QAction* top : bar->actions()) {
        if (!top->menu() || top->text().remove('&') != popupTitle)
            continue;
        QMenu* popup = top->menu();
        popup->popup(host->mapToGlobal(QPoint(0, 0)));
        bool checked = false, found = false;
        for (QAction* a : popup->actions())
            if (a->text() == item) {
                found = true;
                checked = a->isCheckable() && a->isChecked();
            }
        popup->close();
        EXPECT_TRUE(found) << item;
        return checked;
    }
    ADD_FAILURE() << "no popup " << popupTitle;
    return false;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool HasBox(const CQnMessageBoxScript& boxes, const std::string& text) {
    for (const auto& r : boxes.Records())
        if (r.text == text)
            return true;
    return false;
}

// Sets the Run Limit through its dialog, typed as a person would.
void EnterRunLimit(Dlg& dlg, const char* text) {
    ASSERT_TRUE(AnswerDialog(
        "Run Limit",
        [&](CWnd* box) {
            box->SetDlgItemText(1001, text);
            PressButton(box, IDOK);
        },
        [&] { Command(dlg, Dlg::ID_RUN_LIMIT); }));
}

// A viewer and its dialog started in a working folder that holds two
// producers and two consumers (no profile yet, so the start-up scans it and
// asks for a producer, answered with the first).
class VantorDialog : public testing::Test {
protected:
    void SetUp() override {
        work = PrivateTempPath("vantor-work");
        fs::remove_all(work);
        fs::create_directories(work);
        for (const char* name :
             {"QnTestProducer", "QnTestProducerOther", "QnTestConsumer", "QnTestConsumerBase"})
            fs::create_symlink(Plugin(name), work / (std::string(name) + ".so"));
        old = fs::current_path();
        fs::current_path(work);
        std::remove(Dlg::DefaultProfile());
        std::remove(Marker().c_str());
        ASSERT_TRUE(vn.PipelineProcessor()->AddImageProcessor("Negation", "BuildInIpClass"));
        dlg.SetVantorPtr(&vn);
        CaptureStderr();
        ASSERT_TRUE(AnswerDialog(
            "List Selector", [&](CWnd* box) { PressButton(box, IDOK); },
            [&] { ASSERT_TRUE(dlg.DoModeless(nullptr)); }));
        startErr = GetCapturedStderr();
    }
    void TearDown() override {
        if (vn.Status() == 0)
            vn.Stop();
        dlg.DestroyWindow();
        vn.PipelineProcessor()->RemoveAll(false);
        fs::current_path(old);
        fs::remove_all(work);
    }
    static std::string Marker() {
        return std::string(CDirectoryString("[windowsdir]").m_strPath) + "QnIsHere.ini";
    }

    CQnMessageBoxScript boxes;
    fs::path work, old;
    CQnVantor vn;
    Dlg dlg;
    std::string startErr;
};

} // namespace

TEST_F(VantorDialog, StartUpPlacesWindowsScansAndMarksTheInstallFolder) {
    CString title;
    dlg.GetWindowText(title);
    EXPECT_EQ(title, "QnVantor");
    EXPECT_EQ(::FindWindow(nullptr, "QnVantor"), dlg.GetSafeHwnd());
    EXPECT_EQ(WindowRect(dlg).TopLeft(), CPoint(0, 318));
    EXPECT_EQ(WindowRect(*dlg.ProducerView()), CRect(0, 0, 171, 156));
    EXPECT_EQ(WindowRect(*dlg.ConsumerView()), CRect(0, 157, 171, 313));
    CString view;
    dlg.ProducerView()->GetWindowText(view);
    EXPECT_EQ(view, "Producer");
    dlg.ConsumerView()->GetWindowText(view);
    EXPECT_EQ(view, "Consumer");
    // The views' Close is greyed: the window manager's close leaves them.
    for (CDialog* v : {dlg.ProducerView(), dlg.ConsumerView()}) {
        CMenu* sys = v->GetSystemMenu(FALSE);
        ASSERT_NE(sys, nullptr);
        EXPECT_TRUE(sys->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        qntest::HostOf(v)->close();
        EXPECT_TRUE(::IsWindow(v->GetSafeHwnd()));
        EXPECT_TRUE(v->IsWindowVisible());
    }
    EXPECT_TRUE(::IsWindow(vn.PipelineControlDlg()->GetSafeHwnd())) << "the chain editor opens";

    const std::string profile(Dlg::DefaultProfile());
    EXPECT_NE(startErr.find("wellcome to Quillon2\n" + profile + "\n"), std::string::npos)
        << startErr;
    // No profile: the working folder was scanned, the first producer taken
    // (the user's OK) and the consumer "DisplayOutput".
    EXPECT_EQ(vn.ImageProducerRoster()->NumberOfProducer(), 2);
    ASSERT_NE(vn.ImageProducer(), nullptr);
    ASSERT_NE(vn.ImageConsumer(), nullptr);
    EXPECT_EQ(vn.ImageConsumer()->Name(), "DisplayOutput");
    EXPECT_EQ(ComboSelection(dlg, Dlg::IDC_PRODUCER), 0);
    EXPECT_EQ(ComboSelection(dlg, Dlg::IDC_CONSUMER),
              vn.ImageConsumerRoster()->GetCurrentConsumerIndex());
    EXPECT_EQ(DialogItemText(&dlg, Dlg::IDC_INPUT_SIZE), "15");
    EXPECT_EQ(DialogItemText(&dlg, Dlg::IDC_OUTPUT_SIZE), "-1");

    std::ifstream marker(Marker());
    std::string line;
    std::getline(marker, line);
    EXPECT_EQ(line, fs::current_path().string() + "/");

}

// The View items' marks are on the menu the window shows (its bar), where a
// person reads them: both checked at start, each item hides or shows its
// view and its mark follows, the other's stays.
TEST_F(VantorDialog, ViewItemsMarkTheShownViewsOnTheMenuBar) {
    dlg.ShowWindow(SW_SHOW);
    CMenu* menu = dlg.GetMenu();
    ASSERT_NE(menu, nullptr) << "menu 5019 is the window's menu";
    const struct {
        UINT id;
        const char* item;
        CDialog* (Dlg::*view)();
    } items[] = {
        {Dlg::ID_VIEW_PRODUCER, "Producer", &Dlg::ProducerView},
        {Dlg::ID_VIEW_CONSUMER, "Consumer", &Dlg::ConsumerView},
    };
    auto marked = [menu](UINT id) { return (menu->GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(marked(c.id));
        EXPECT_TRUE(ShownChecked(dlg, "View", c.item));
    }
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        const UINT other = c.id == Dlg::ID_VIEW_PRODUCER ? Dlg::ID_VIEW_CONSUMER : Dlg::ID_VIEW_PRODUCER;
        Command(dlg, c.id);
        EXPECT_FALSE((dlg.*c.view)()->IsWindowVisible());
        EXPECT_FALSE(marked(c.id));
        EXPECT_FALSE(ShownChecked(dlg, "View", c.item));
        EXPECT_TRUE(marked(other));
        Command(dlg, c.id);
        EXPECT_TRUE((dlg.*c.view)()->IsWindowVisible());
        EXPECT_TRUE(marked(c.id));
        EXPECT_TRUE(ShownChecked(dlg, "View", c.item));
    }
}

TEST_F(VantorDialog, RunShowsStatisticsEverySecondAndStopEmptiesTheQueues) {
    PressButton(&dlg, Dlg::IDC_RUN);
    ASSERT_EQ(vn.Status(), 0);
    EXPECT_FALSE(
        vn.PipelineControlDlg()->GetDlgItem(CQnPipelineControlDlg::IDC_ADD)->IsWindowEnabled());
    // Timer 123 fills the statistics line.
    ASSERT_TRUE(
        PumpUntil([&] { return !DialogItemText(&dlg, Dlg::IDC_STATISTICS).IsEmpty(); }, 5000));
    const std::string text(DialogItemText(&dlg, Dlg::IDC_STATISTICS));
    EXPECT_TRUE(
        std::regex_match(text, std::regex("Producer=[0-9]+ f/s;Pipeline=[0-9]+ f/s;Consumer=[0-9]+ "
                                          "f/s InputQueue=[0-9]+; OutputQueue=[0-9]+;")))
        << text;
    ASSERT_TRUE(PumpUntil([&] { return vn.ImageConsumer()->NumberOfTotalFrameConsume() > 0; }));
    PressButton(&dlg, Dlg::IDC_STOP);
    EXPECT_EQ(vn.Status(), 1);
    EXPECT_EQ(vn.GetInputQueueItemCount() + vn.GetOutputQueueItemCount(), 0);
    EXPECT_TRUE(
        vn.PipelineControlDlg()->GetDlgItem(CQnPipelineControlDlg::IDC_ADD)->IsWindowEnabled());
}

// The limit goes to the producer, which asks the window "QnVantor" to stop
// once it has produced that many; the stop then waits until the consumer
// has them all.
TEST_F(VantorDialog, RunLimitStopsAfterExactlyThatManyFrames) {
    const struct {
        const char* typed;
        int limit;
    } cases[] = {{"7", 7}, {"0", -1}, {"-1", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CaptureStderr();
        EnterRunLimit(dlg, c.typed);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(dlg.RunLimit(), c.limit);
        EXPECT_NE(err.find("RunLimit is setted to " + std::to_string(c.limit) + " frames\n"),
                  std::string::npos);
    }
    EnterRunLimit(dlg, "7");
    for (int run = 0; run < 2; ++run) {
        PressButton(&dlg, Dlg::IDC_RUN);
        ASSERT_EQ(vn.Status(), 0);
        ASSERT_TRUE(PumpUntil([&] { return vn.Status() == 1; }));
        EXPECT_EQ(vn.ImageConsumer()->NumberOfTotalFrameConsume(), 7);
    }
}

// Any thread may ask the dialog to stop the viewer.
TEST_F(VantorDialog, StopRequestFromAWorkerStopsTheViewer) {
    PressButton(&dlg, Dlg::IDC_RUN);
    ASSERT_EQ(vn.Status(), 0);
    std::thread worker([] { ::PostMessage(::FindWindow(nullptr, "QnVantor"), WM_USER + 1, 0, 0); });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return vn.Status() == 1; }));
}

TEST_F(VantorDialog, RefusedRunSaysSoAndStartsNoTimer) {
    const struct {
        const char* what;
        bool emptyChain;
    } cases[] = {{"no consumer", false}, {"empty chain", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQnImageConsumer* consumer = vn.ImageConsumer();
        if (c.emptyChain)
            vn.PipelineProcessor()->RemoveAll(false);
        else
            vn.SetImageConsumer(static_cast<CQnImageConsumer*>(nullptr), nullptr);
        dlg.SetDlgItemText(Dlg::IDC_STATISTICS, "");
        CQnMessageBoxScript refused;
        PressButton(&dlg, Dlg::IDC_RUN);
        EXPECT_EQ(vn.Status(), 1);
        EXPECT_TRUE(HasBox(refused, "Fail to start thread\nRun() return false"));
        vn.SetImageConsumer(consumer, nullptr);
    }
}

TEST_F(VantorDialog, ProducerThatFailsToConnectPutsTheComboBack) {
    // A third producer whose library is gone by the time it is chosen.
    const fs::path doomed = work / "Doomed.so";
    fs::copy_file(Plugin("QnTestProducerOther"), doomed);
    std::string path = doomed.string();
    ASSERT_TRUE(vn.ImageProducerRoster()->LoadProducerDll(path.data()));
    fs::remove(doomed);
    dlg.RefreshProducerList();
    SelectCombo(dlg, Dlg::IDC_PRODUCER, 1);
    ASSERT_EQ(vn.ImageProducerRoster()->GetCurrentProducerIndex(), 1);
    CQnImageProducer* chosen = vn.ImageProducer();
    ASSERT_NE(chosen, nullptr);

    SelectCombo(dlg, Dlg::IDC_PRODUCER, 2);
    EXPECT_TRUE(HasBox(boxes, "Fail loading " + path));
    EXPECT_EQ(ComboSelection(dlg, Dlg::IDC_PRODUCER), 1);
    EXPECT_EQ(vn.ImageProducerRoster()->GetCurrentProducerIndex(), 1);
    ASSERT_NE(vn.ImageProducer(), nullptr);
    EXPECT_EQ(vn.ImageProducer(), vn.ImageProducerRoster()->ImageProducer())
        << "the one connected again";
}

TEST_F(VantorDialog, QuitNoStaysOpenAndStoppedYesSavesAndQuits) {
    const std::string profile(Dlg::DefaultProfile());
    PressButton(&dlg, Dlg::IDC_RUN);
    ASSERT_EQ(vn.Status(), 0);
    {
        CQnMessageBoxScript answers({IDNO});
        Command(dlg, Dlg::ID_QUIT);
        ASSERT_EQ(answers.Count(), 1u);
        EXPECT_EQ(answers.Records()[0].text, "Quit Vantor!\nAre you sure?");
    }
    EXPECT_EQ(vn.Status(), 1);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_FALSE(fs::exists(profile));
    {
        CQnMessageBoxScript answers({IDYES});
        dlg.SendMessage(WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(fs::exists(profile));
    EXPECT_FALSE(fs::exists(profile + ".tmp"));
    EXPECT_EQ(dlg.RunMessageLoop(), 0) << "the quit message ends the loop";
}

TEST_F(VantorDialog, RunLimitAndConfigWithNothingSetDoNothing) {
    vn.SetImageProducer(static_cast<CQnImageProducer*>(nullptr), nullptr);
    vn.SetImageConsumer(static_cast<CQnImageConsumer*>(nullptr), nullptr);
    testing::internal::CaptureStdout();
    for (UINT id : {UINT(Dlg::IDC_CONFIG_PRODUCER), UINT(Dlg::IDC_CONFIG_CONSUMER),
                    UINT(Dlg::ID_CONFIG_PRODUCER), UINT(Dlg::ID_CONFIG_CONSUMER)})
        Command(dlg, id);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EnterRunLimit(dlg, "5");
    EXPECT_EQ(dlg.RunLimit(), 5);
    // The limit reaches a producer chosen later; it stops after 5 frames.
    SelectCombo(dlg, Dlg::IDC_CONSUMER, 1 - vn.ImageConsumerRoster()->GetCurrentConsumerIndex());
    SelectCombo(dlg, Dlg::IDC_PRODUCER, 1);
    ASSERT_NE(vn.ImageProducer(), nullptr);
    ASSERT_NE(vn.ImageConsumer(), nullptr);
    PressButton(&dlg, Dlg::IDC_RUN);
    ASSERT_TRUE(PumpUntil([&] { return vn.Status() == 1; }));
    EXPECT_EQ(vn.ImageConsumer()->NumberOfTotalFrameConsume(), 5);
}

namespace {

// The profile of a viewer holding the test producer (first number 0), the
// counting consumer (tag 0) and a chain of one Negation, its windows not
// made (rectangles of zeros), written by hand.
Bytes GoldenProfile(int version = 594, const char* signature = "QnVantorFile") {
    Bytes b;
    PutString(b, signature);
    PutInt(b, version);
    for (int i = 0; i < 12; ++i)
        PutInt(b, 0);
    PutInts(b, {15, -1, 100});
    PutInts(b, {-1, -1, 100});
    PutStrings(b, {"TestPatternProducer"});
    PutStrings(b, {Plugin("QnTestProducer")});
    PutInts(b, {0, 0});
    PutInt(b, 0);
    PutStrings(b, {Plugin("QnTestConsumer")});
    PutInt(b, 0);
    PutInts(b, {0, 0, 0, 0});
    PutStrings(b, {"BuildInIpClass"});
    PutInt(b, 1);
    PutString(b, "Negation");
    PutString(b, "BuildInIpClass");
    PutInts(b, {10, -1, 200, 0});
    return b;
}

// A viewer set up by hand and a dialog whose window is never made.
struct WindowlessViewer {
    CQnVantor vn;
    Dlg dlg;
    WindowlessViewer() { dlg.SetVantorPtr(&vn); }
    ~WindowlessViewer() { vn.PipelineProcessor()->RemoveAll(false); }
    void Fill() {
        std::string producer = Plugin("QnTestProducer"), consumer = Plugin("QnTestConsumer");
        ASSERT_TRUE(vn.ImageProducerRoster()->LoadProducerDll(producer.data()));
        ASSERT_TRUE(vn.ImageConsumerRoster()->Load(consumer.data(), true));
        ASSERT_TRUE(vn.SetImageProducer(0, nullptr));
        ASSERT_TRUE(vn.SetImageConsumer(0, nullptr));
        ASSERT_TRUE(vn.PipelineProcessor()->AddImageProcessor("Negation", "BuildInIpClass"));
    }
};

std::string TempFile(const char* name) {
    return (PrivateTempPath("vantor") / name).string();
}

} // namespace

TEST(VantorProfile, WrittenByteForByte) {
    CQnMessageBoxScript boxes;
    fs::create_directories(PrivateTempPath("vantor"));
    WindowlessViewer v;
    v.Fill();
    const std::string path = TempFile("golden.vnp");
    ASSERT_TRUE(v.dlg.SaveProfile(path.c_str()));
    EXPECT_EQ(ReadBytes(path), GoldenProfile());

    // A profile that cannot be written (the file size limit stands for a
    // full disk) leaves the old one as it was, and no temporary.
    bool saved8 = true;
    {
        CFileSizeLimit limit(8);
        ASSERT_TRUE(limit.Set());
        saved8 = v.dlg.SaveProfile(path.c_str());
    }
    EXPECT_FALSE(saved8);
    EXPECT_EQ(ReadBytes(path), GoldenProfile());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path().filename().string().rfind("golden.vnp", 0) == 0)
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"golden.vnp"});
    EXPECT_FALSE(v.dlg.SaveProfile((TempFile("no-such-folder") + "/x.vnp").c_str()));
}

TEST_F(VantorDialog, ProfileSavedAndLoadedRestoresEverything) {
    const std::string path = (work / "round.vnp").string();
    dlg.MoveWindow(20, 400, 460, 90, TRUE);
    dlg.ProducerView()->MoveWindow(5, 6, 200, 150, TRUE);
    dlg.ConsumerView()->MoveWindow(7, 170, 210, 140, TRUE);
    const CRect rects[3] = {WindowRect(dlg), WindowRect(*dlg.ProducerView()),
                            WindowRect(*dlg.ConsumerView())};
    vn.InputQueue()->SetMaxSize(9);
    vn.InputQueue()->SetWaitLimit(4);
    vn.OutputQueue()->SetWaitMilliSec(250);
    SelectCombo(dlg, Dlg::IDC_PRODUCER, 1);
    const CString producer = vn.ImageProducer()->Name();
    SelectCombo(dlg, Dlg::IDC_CONSUMER, 1 - vn.ImageConsumerRoster()->GetCurrentConsumerIndex());
    const CString consumer = vn.ImageConsumer()->Name();
    ASSERT_TRUE(vn.PipelineProcessor()->AddImageProcessor("Identity", "BuildInIpClass"));
    ASSERT_TRUE(dlg.SaveProfile(path.c_str()));

    dlg.MoveWindow(50, 300, 460, 90, TRUE);
    dlg.ProducerView()->MoveWindow(60, 60, 100, 100, TRUE);
    dlg.ConsumerView()->MoveWindow(70, 70, 100, 100, TRUE);
    vn.InputQueue()->SetMaxSize(2);
    vn.InputQueue()->SetWaitLimit(-1);
    vn.OutputQueue()->SetWaitMilliSec(100);
    SelectCombo(dlg, Dlg::IDC_PRODUCER, 0);
    vn.PipelineProcessor()->RemoveAll(false);

    ASSERT_TRUE(dlg.LoadProfile(path.c_str()));
    EXPECT_EQ(WindowRect(dlg), rects[0]);
    EXPECT_EQ(WindowRect(*dlg.ProducerView()), rects[1]);
    EXPECT_EQ(WindowRect(*dlg.ConsumerView()), rects[2]);
    EXPECT_EQ(vn.GetInputQueueSize(), 9);
    EXPECT_EQ(vn.InputQueue()->GetWaitLimit(), 4);
    EXPECT_EQ(vn.OutputQueue()->GetWaitMilliSec(), 250u);
    ASSERT_NE(vn.ImageProducer(), nullptr);
    EXPECT_EQ(vn.ImageProducer()->Name(), producer);
    EXPECT_EQ(ComboSelection(dlg, Dlg::IDC_PRODUCER), 1);
    ASSERT_NE(vn.ImageConsumer(), nullptr);
    EXPECT_EQ(vn.ImageConsumer()->Name(), consumer);
    ASSERT_EQ(vn.PipelineProcessor()->Size(), 2);
    EXPECT_EQ(vn.PipelineProcessor()->ImageProcessor(0)->Name(), "Negation");
    EXPECT_EQ(vn.PipelineProcessor()->ImageProcessor(1)->Name(), "Identity");
    // What was loaded runs.
    PressButton(&dlg, Dlg::IDC_RUN);
    EXPECT_EQ(vn.Status(), 0);
    PressButton(&dlg, Dlg::IDC_STOP);
}

// A foreign or outdated profile is refused with its line on standard error,
// and the Load Profile item says so.
TEST_F(VantorDialog, ForeignOrOutdatedProfileIsRefused) {
    const std::string path = (work / "refused.vnp").string();
    const struct {
        const char* what;
        Bytes bytes;
        std::string line;
    } cases[] = {
        {"signature", GoldenProfile(594, "QnOtherFile"), path + " got Incorrect Signature"},
        {"version", GoldenProfile(593), "wrong version in profiles, force rescan dlls\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        CQnMessageBoxScript refused;
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        CaptureStderr();
        Command(dlg, Dlg::ID_LOAD_PROFILE);
        EXPECT_EQ(GetCapturedStderr(), c.line);
        ASSERT_EQ(refused.Count(), 1u);
        EXPECT_EQ(refused.Records()[0].text,
                  "Fail to open " + path + "\nbecause of incorrect version or signature");
        EXPECT_EQ(vn.PipelineProcessor()->Size(), 1) << "nothing loaded";
    }
}

// Cut after any byte, the profile never crashes the load, which fails with
// a line naming the file and keeps what it read: the queue settings once
// they are whole, the producer once its roster record is whole.
TEST(VantorProfile, CutAnywhereKeepsWhatWasRead) {
    CQnMessageBoxScript boxes;
    fs::create_directories(PrivateTempPath("vantor"));
    const std::string path = TempFile("cut.vnp");
    const Bytes golden = GoldenProfile();
    const std::size_t queueEnd = 1 + 12 + 4 + 48 + 12;
    const std::size_t producerEnd =
        queueEnd + 12 + 2 + 1 + 19 + 2 + 1 + Plugin("QnTestProducer").size() + 8;
    WindowlessViewer v;
    // Longest first, so a producer restored by one load is there for the
    // shorter ones to drop.
    for (std::size_t cut = golden.size(); cut-- > 0;) {
        SCOPED_TRACE(cut);
        WriteBytes(path, Bytes(golden.begin(), golden.begin() + static_cast<long>(cut)));
        v.vn.SetInputQueueSize(3);
        CaptureStderr();
        EXPECT_FALSE(v.dlg.LoadProfile(path.c_str()));
        const std::string err = GetCapturedStderr();
        if (cut > 0) {
            EXPECT_NE(err.find("CQnVantorControlDlg::LoadProfile " + path + " is damaged"),
                      std::string::npos)
                << err;
        }
        if (cut >= queueEnd) {
            EXPECT_EQ(v.vn.GetInputQueueSize(), 15);
        }
        if (cut < queueEnd - 12 + 4) {
            EXPECT_EQ(v.vn.GetInputQueueSize(), 3);
        }
        if (cut >= producerEnd) {
            ASSERT_NE(v.vn.ImageProducer(), nullptr);
            EXPECT_EQ(v.vn.ImageProducer()->Name(), "TestPatternProducer");
        } else if (cut > queueEnd) {
            EXPECT_EQ(v.vn.ImageProducer(), nullptr) << "nothing stale";
        }
    }
}

namespace {

// Whether the library at path is loaded in this process (asked without
// loading it).
bool IsLoaded(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        ::dlclose(h);
    return h != nullptr;
}

// A profile of the test producer (its record), the test consumer (its
// record) and a chain of one Negation item, listing the given libraries.
Bytes ProfileListing(const std::vector<std::string>& producerNames, const std::vector<std::string>& producers,
                     int connected, const std::vector<std::string>& consumers,
                     const std::vector<std::string>& chainLibraries) {
    Bytes b;
    PutString(b, "QnVantorFile");
    PutInt(b, 594);
    for (int i = 0; i < 12; ++i)
        PutInt(b, 0);
    PutInts(b, {15, -1, 100});
    PutInts(b, {-1, -1, 100});
    PutStrings(b, producerNames);
    PutStrings(b, producers);
    PutInts(b, {connected, 0});
    PutInt(b, 0);
    PutStrings(b, consumers);
    for (std::size_t i = 0; i < consumers.size(); ++i)
        PutInt(b, 0);
    PutInts(b, {0, 0, 0, 0});
    PutStrings(b, chainLibraries);
    PutInt(b, 1);
    PutString(b, "Negation");
    PutString(b, "BuildInIpClass");
    PutInts(b, {10, -1, 200, 0});
    return b;
}

} // namespace

// A profile chosen in Load Profile may come from anyone, and loading a
// library runs its code: a library it lists loads only as one of that file
// name already loaded here (the test producer and consumer the start-up
// scan loaded) or lying in the program's own folder, wherever the profile
// says it is. Any other is not loaded at all, and one box names it. A
// refused producer that is not the connected one leaves the list; the
// connected one, a consumer or a chain library refused stop or shorten the
// load as when that library is gone. The user's own profile (loaded at
// start-up, here by LoadProfile) loads what it lists.
TEST_F(VantorDialog, ReceivedProfileLoadsOnlyLibrariesAlreadyHereAndNamesTheOthers) {
    const fs::path received = work / "received";
    fs::create_directories(received);
    const std::string producer = (received / "StrangeProducer.so").string();
    const std::string consumer = (received / "StrangeConsumer.so").string();
    const std::string items = (received / "StrangeItems.so").string();
    fs::copy_file(Plugin("QnTestProducerOther"), producer);
    fs::copy_file(Plugin("QnTestConsumerOther"), consumer);
    fs::copy_file(Plugin("QnTestConsumerBase"), items);
    const std::string programFolder = fs::read_symlink("/proc/self/exe").parent_path().string();
    ASSERT_TRUE(fs::exists(programFolder + "/QnAviFileGraber.so"));
    const std::string far = "/far/away/";
    const std::string path = (work / "received.vnp").string();
    const std::string refusedText =
        "\nThey were not loaded: a library runs its code as soon as it loads.\nIf you trust them, install them "
        "(File menu, or Load DLL in the chain editor) and load the profile again.";
    const std::string failText = "Fail to open " + path + "\nbecause of incorrect version or signature";
    const std::vector<std::string> names = {"TestPatternProducer", "Other"};
    const std::vector<std::string> here = {far + "QnTestProducer.so", far + "QnAviFileGraber.so"};
    // The connected producer refused comes last: it leaves none connected,
    // and the test producer's library, no longer loaded, would then be
    // refused by the rows after it.
    const struct {
        const char* what;
        Bytes profile;
        std::vector<std::string> boxes;
        int producers; // left in the producer list
        bool connected;
        int chainItems;
    } cases[] = {
        {"every library here, named elsewhere",
         ProfileListing(names, here, 0, {far + "QnTestConsumer.so"}, {"BuildInIpClass", far + "libQnIntelIPL.so"}),
         {},
         2,
         true,
         1},
        {"a listed producer from elsewhere",
         ProfileListing(names, {here[0], producer}, 0, {far + "QnTestConsumer.so"}, {"BuildInIpClass"}),
         {"This profile uses libraries that are not loaded here:\n" + producer + refusedText},
         1,
         true,
         1},
        {"a consumer from elsewhere",
         ProfileListing(names, here, 0, {far + "QnTestConsumer.so", consumer}, {"BuildInIpClass"}),
         {"This profile uses libraries that are not loaded here:\n" + consumer + refusedText, failText},
         2,
         true,
         0},
        {"a chain library from elsewhere, named twice",
         ProfileListing(names, here, 0, {far + "QnTestConsumer.so"}, {"BuildInIpClass", items, items}),
         {"This profile uses libraries that are not loaded here:\n" + items + refusedText},
         2,
         true,
         1},
        {"the connected producer from elsewhere",
         ProfileListing({"Other", "TestPatternProducer"}, {producer, here[0]}, 0, {}, {"BuildInIpClass"}),
         {"This profile uses libraries that are not loaded here:\n" + producer + refusedText, failText},
         1,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vn.PipelineProcessor()->RemoveAll(false);
        WriteBytes(path, c.profile);
        CQnMessageBoxScript local;
        CQnCommonDialogScript files({QnCommonDialogAnswer::Path(path)});
        CaptureStderr();
        // A listed consumer that did not load makes the viewer ask for one:
        // the question is cancelled, so a wrong refusal fails here instead
        // of waiting for an answer.
        CDialogDriver driver;
        driver.Run(
            [] {
                if (CWnd* ask = FindCaptioned("List Selector"))
                    PressButton(ask, IDCANCEL);
                return false;
            },
            [&] { Command(dlg, Dlg::ID_LOAD_PROFILE); });
        GetCapturedStderr();
        std::vector<std::string> texts;
        for (const auto& r : local.Records())
            texts.push_back(r.text);
        EXPECT_EQ(texts, c.boxes);
        for (const std::string& stranger : {producer, consumer, items})
            EXPECT_FALSE(IsLoaded(stranger)) << stranger << " was loaded";
        EXPECT_EQ(vn.ImageProducerRoster()->NumberOfProducer(), c.producers);
        CStringArray paths;
        vn.ImageProducerRoster()->GetAllProducerFileName(paths);
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            EXPECT_NE(std::string(paths[i]).find(far), 0u) << "a path as the profile named it: " << paths[i];
        EXPECT_EQ(vn.ImageProducerRoster()->ImageProducer() != nullptr, c.connected);
        EXPECT_EQ(vn.PipelineProcessor()->Size(), c.chainItems);
    }

    // The user's own profile loads what it lists.
    WriteBytes(path, ProfileListing({"TestPatternProducer"}, {Plugin("QnTestProducer")}, 0,
                                    {Plugin("QnTestConsumer"), consumer}, {"BuildInIpClass"}));
    CQnMessageBoxScript local;
    CaptureStderr();
    EXPECT_TRUE(dlg.LoadProfile(path.c_str()));
    GetCapturedStderr();
    EXPECT_TRUE(IsLoaded(consumer));
    EXPECT_EQ(local.Count(), 0u);
    ASSERT_NE(vn.ImageProducer(), nullptr);
    EXPECT_EQ(vn.ImageProducer()->Name(), "TestPatternProducer");
}
