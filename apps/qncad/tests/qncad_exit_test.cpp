// The program's whole life in a child copy of this test binary: the real
// application object (static, as in main.cpp) starts, optionally runs a
// graph, exits through File > Exit, and main returns. The parent checks the
// exit status, the "QnCad.ini" bytes, the working folder and the start-up
// scan's diagnostics. Under AddressSanitizer a use after free at shut-down
// fails the child's exit status.
#include "MainFrame.h"
#include "QnCadApp.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kModeVariable[] = "QNCAD_EXIT_TEST_MODE";
// Mode "place": "<showCmd> <left> <top> <right> <bottom> <tree width>" the
// child gives its window before it exits, as a person would leave it.
const char kPlaceVariable[] = "QNCAD_EXIT_TEST_PLACE";

// The application as a person uses it: after start-up the commands are
// posted as the menu would post them, Exit last.
class ScriptedApp : public CQnCadApp {
public:
    ScriptedApp(bool run, bool console) : m_run(run), m_console(console) {}
    BOOL InitInstance() override
    {
        if (!CQnCadApp::InitInstance())
            return FALSE;
        if (m_place)
            Place();
        if (m_console)
            m_pMainWnd->PostMessage(WM_COMMAND, ID_VIEW_CONSOLE, 0);
        if (m_run)
            m_pMainWnd->PostMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
        m_pMainWnd->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        return TRUE;
    }

    bool m_place = false;

private:
    // Reports the placement and tree width the window came up with
    // ("found ..." on standard output), then leaves it as asked.
    void Place()
    {
        auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
        if (!frame)
            return;
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        frame->GetWindowPlacement(&wp);
        int tree = 0;
        int minimum = 0;
        frame->Splitter().GetColumnInfo(0, tree, minimum);
        const RECT& r = wp.rcNormalPosition;
        std::printf("found %u %ld %ld %ld %ld %d fitted %d\n", wp.showCmd, static_cast<long>(r.left),
                    static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom), tree,
                    frame->FittedTreeWidth());
        std::fflush(stdout);
        int show = 0, left = 0, top = 0, right = 0, bottom = 0, width = 0;
        const char* place = std::getenv(kPlaceVariable);
        if (!place || std::sscanf(place, "%d %d %d %d %d %d", &show, &left, &top, &right, &bottom, &width) != 6)
            return;
        frame->MoveWindow(left, top, right - left, bottom - top);
        frame->Splitter().SetColumnInfo(0, width, 50);
        frame->Splitter().RecalcLayout();
        if (show == SW_SHOWMAXIMIZED)
            frame->ShowWindow(SW_SHOWMAXIMIZED);
    }

    bool m_run;
    bool m_console;
};

int RunChild(const std::string& mode, int argc, char** argv)
{
    // Static, like the program's own object: its destructor runs after
    // main has returned.
    static ScriptedApp app(mode == "run" || mode == "run-console", mode == "run-console");
    app.m_place = mode == "place";
    return AfxWinMain(argc, argv);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildResult {
    int status = -1;
    std::string err;
};

// Runs this binary as the program in folder `cwd` with a Windows directory
// of its own; the child is killed when it has not ended in 60 seconds.
ChildResult RunProgram(const std::string& mode, const fs::path& cwd, const fs::path& windows,
                       const std::vector<std::string>& args, const fs::path& errFile, const std::string& place = {})
{
    ChildResult result;
    const std::string self = fs::read_symlink("/proc/self/exe");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(120);
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            _exit(121);
        dup2(fd, 2);
        dup2(fd, 1);
        setenv(kModeVariable, mode.c_str(), 1);
        setenv(kPlaceVariable, place.c_str(), 1);
        setenv("QN_WINDOWS_DIR", windows.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("qncad"));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(122);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = status;
    result.err = ReadAll(errFile);
    return result;
}

std::set<std::string> Entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// An archived string: its length in one byte, or 0xFF and a 16-bit length
// from 255 characters on, then the characters.
std::string Archived(const std::string& text)
{
    std::string bytes;
    if (text.size() < 0xFF) {
        bytes += static_cast<char>(text.size());
    } else {
        bytes += '\xFF';
        bytes += static_cast<char>(text.size() & 0xFF);
        bytes += static_cast<char>(text.size() >> 8);
    }
    return bytes + text;
}

// The "QnCad.ini" the document writes: 1232, the start-up directory with
// its trailing separator, then the roster's path list (a 16-bit count and
// archived strings).
std::string IniBytes(const std::string& dir, const std::vector<std::string>& paths)
{
    std::string bytes = {'\xD0', '\x04', '\0', '\0'};
    bytes += Archived(dir);
    bytes += static_cast<char>(paths.size() & 0xFF);
    bytes += static_cast<char>(paths.size() >> 8);
    for (const std::string& p : paths)
        bytes += Archived(p);
    return bytes;
}

fs::path ProgramFolder() { return fs::path(fs::read_symlink("/proc/self/exe")).parent_path(); }

class QnCadExitTest : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/qncad_exit_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        work = root / "work";
        windows = root / "windows";
        fs::create_directories(work);
        fs::create_directories(windows);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, work, windows;
};

TEST_F(QnCadExitTest, ExitWritesTheIniAndNothingElseWithAndWithoutARunningGraph)
{
    struct Case {
        const char* name;
        const char* mode;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"no document", "idle", {}},
        {"demo document, not run", "idle", {QNCAD_DEMO_FILE}},
        {"demo document running", "run", {QNCAD_DEMO_FILE}},
        {"demo running with the console shown", "run-console", {QNCAD_DEMO_FILE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& d : {work, windows}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        const ChildResult r = RunProgram(c.mode, work, windows, c.args, root / "err.txt");
        ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        EXPECT_EQ(Entries(work), std::set<std::string>{}) << "the working folder stays as it was";
        const std::string dir = ProgramFolder().string() + "/";
        EXPECT_EQ(ReadAll(windows / "QnCad.ini").substr(0, IniBytes(dir, {}).size() - 2),
                  IniBytes(dir, {}).substr(0, IniBytes(dir, {}).size() - 2))
            << "the list belongs to the programs folder";
        EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
    }
}

// Started from the programs folder, as `make run` does, on a fresh Windows
// directory: the scan meets plug-ins only. Every CAD plug-in the build made
// is loaded and listed; nothing of the system's own libraries lies there.
TEST_F(QnCadExitTest, FirstStartInTheProgramsFolderMeetsOnlyPlugIns)
{
    const fs::path bin = fs::path(fs::read_symlink("/proc/self/exe")).parent_path();
    std::vector<std::string> plugins;
    std::set<std::string> cadPlugins;
    for (const auto& e : fs::directory_iterator(bin)) {
        if (e.path().extension() != ".so")
            continue;
        plugins.push_back(e.path().filename().string());
        if (void* h = dlopen(e.path().c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            if (dlsym(h, "GQnCadGetAllClassName"))
                cadPlugins.insert(e.path().filename().string());
            dlclose(h);
        }
    }
    for (const std::string& name : plugins)
        EXPECT_FALSE(name == "libqnwin.so" || name == "libqnmfc.so" || name == "libqnmfcgui.so" ||
                     name == "libQnCore.so" || name == "libQnCommonDlg.so" || name == "libThreadKit.so")
            << name << " is one of the system's libraries, not a plug-in";

    const std::set<std::string> before = Entries(bin);
    const ChildResult r = RunProgram("idle", bin, windows, {}, root / "err.txt");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    EXPECT_EQ(Entries(bin), before) << "nothing is written into the programs folder";

    // A diagnostic names a file that is no CAD plug-in; there may be none of
    // those beside the programs except other kinds of plug-in.
    for (const char* marker : {"Can't find function", "Fail to load"}) {
        size_t at = 0;
        while ((at = r.err.find(marker, at)) != std::string::npos) {
            const size_t eol = r.err.find('\n', at);
            const std::string line = r.err.substr(at, eol - at);
            bool namesPlugin = false;
            for (const std::string& p : plugins)
                namesPlugin = namesPlugin || (line.find(p) != std::string::npos && !cadPlugins.count(p));
            EXPECT_TRUE(namesPlugin) << line;
            at = eol;
        }
    }
    const std::string ini = ReadAll(windows / "QnCad.ini");
    for (const std::string& p : cadPlugins)
        EXPECT_NE(ini.find(bin.string() + "/" + p), std::string::npos) << p << " is not in the saved list";
}

// Started in a folder whose path is longer than the old 260-character
// limit (legal here), holding a stray file named as a plug-in: the scan is
// of the programs folder, never of the working folder, and nothing is
// written there.
TEST_F(QnCadExitTest, FirstStartInAFolderOfThreeHundredTwentyCharactersScansTheProgramsFolder)
{
    fs::path deep = root / "long";
    while (deep.string().size() < 320) {
        const size_t room = 320 - deep.string().size() - 1;
        deep /= std::string(std::min<size_t>(room, 60), 'd');
    }
    ASSERT_EQ(deep.string().size(), 320u);
    fs::create_directories(deep);
    std::ofstream(deep / "stray.so") << "not a library";

    const ChildResult r = RunProgram("idle", deep, windows, {}, root / "err.txt");
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::string head = IniBytes(ProgramFolder().string() + "/", {});
    EXPECT_EQ(ReadAll(windows / "QnCad.ini").substr(0, head.size() - 2), head.substr(0, head.size() - 2));
    EXPECT_EQ(r.err.find("stray.so"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(deep), std::set<std::string>{"stray.so"});
}

// The window comes back where the user left it: a start moves and sizes it
// and drags the tree, File > Exit keeps that, the next start shows it
// there (maximised when it was, with the normal rectangle it had before).
// A settings file with a place off every screen and an absurd tree width
// gives a window on the screen and the tree its names' width.
TEST_F(QnCadExitTest, NextStartRestoresTheWindowAndTreeWidthTheUserLeft)
{
    const fs::path profile = windows / "Revovu-ridovozar" / "QuillonCAD.ini";
    auto found = [](const std::string& out) {
        const size_t at = out.find("found ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find(" fitted", at) - at);
    };
    auto run = [&](const std::string& place) {
        const ChildResult r = RunProgram("place", work, windows, {}, root / "err.txt", place);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
        return r.err;
    };

    const std::string first = run("1 70 50 610 460 230");
    EXPECT_NE(found(first), "") << first;
    EXPECT_EQ(found(run("3 90 60 650 480 190")), "found 1 70 50 610 460 230");
    EXPECT_EQ(found(run("")), "found 3 90 60 650 480 190");

    std::ofstream(profile) << "[Settings]\nWindowPlacement=1 9000 9000 9600 9400\nTreeWidth=99999\n";
    const std::string damaged = run("");
    int show = 0, left = 0, top = 0, right = 0, bottom = 0, tree = 0, fitted = 0;
    ASSERT_EQ(std::sscanf(damaged.c_str() + damaged.find("found "), "found %d %d %d %d %d %d fitted %d", &show, &left,
                          &top, &right, &bottom, &tree, &fitted),
              7)
        << damaged;
    EXPECT_EQ(right - left, 600);
    EXPECT_EQ(bottom - top, 400);
    EXPECT_LT(right, 9000) << "moved onto the screen";
    EXPECT_LT(bottom, 9000);
    EXPECT_EQ(tree, fitted);
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* mode = std::getenv(kModeVariable))
        return RunChild(mode, argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
