/*
 * Builds a scanner for the tests that needs no hardware and answers its own dialogs. The
 * constructor makes a private SANE configuration folder, points SANE_CONFIG_DIR at it and copies
 * the source manager library into the Windows directory. It then loads that library itself to
 * install Hook. Configure rewrites the test backend's settings before a scan, and Reference runs
 * scanimage with the same options and parses its PNM output for pixel comparison. Tests queue
 * dialog answers with PushSourceAnswer and PushChooserAnswer, and Hook pops them under the mutex
 * and sends the matching WM_COMMAND. PumpUntil keeps this thread handling events while worker
 * threads wait on it.
 */
#include "sane_fixture.h"

#include "qntwaindsm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One GUI application for the run: the dialogs and boxes the scanning
// threads ask for run on it.
class GuiEnvironment : public testing::Environment {
public:
    // The arguments live in static storage so they stay valid for the rest of the run after SetUp
    // returns.
    void SetUp() override
    {
        static char name[] = "qntwaingraber_tests";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_TRUE(QnGuiInit(argc, argv)) << "no GUI could be started";
    }
};

// Registering at namespace scope happens before main, so gtest runs SetUp once before any test and
// takes ownership of the environment.
const testing::Environment* const g_guiEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

// The condition is checked before any wait, so an already true one returns at once; each round
// gives the event loop at most 20 ms, so the timeout can be passed by about one round.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

SaneTestScanner::SaneTestScanner()
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
    // literal.
    char tmpl[] = "/tmp/qn-sane-XXXXXX";
    configDir = mkdtemp(tmpl);
    // The temporary stream is closed at the end of the statement, so dll.conf is on disk before
    // SANE reads it.
    std::ofstream(configDir + "/dll.conf") << "test\n";
    ::setenv("SANE_CONFIG_DIR", configDir.c_str(), 1);
    char dir[MAX_PATH] = "";
    ::GetWindowsDirectory(dir, sizeof dir);
    windowsDir_ = dir;
    // The directory may not exist yet; create_directories does nothing if it does.
    fs::create_directories(windowsDir_);
    // The copy must be in place before the dlopen below, which loads from that path.
    InstallManager(true);
    // Loading it ourselves keeps one copy (and the hook) across the scans,
    // which load and unload it each time.
    manager_ = dlopen((windowsDir_ + "/twain_32.so").c_str(), RTLD_NOW);
    // A failed load or a missing symbol leaves no hook installed, but construction still goes on.
    if (manager_)
        if (auto set = reinterpret_cast<QnTwainSetDialogHookFn>(dlsym(manager_, "QnTwainSetDialogHook")))
            set(&SaneTestScanner::Hook, this);
    // Default settings are written so a test can scan without calling Configure.
    Configure(SaneOptions{});
}

SaneTestScanner::~SaneTestScanner()
{
    // The hook is cleared before dlclose so the library keeps no pointer to this object.
    if (manager_) {
        if (auto set = reinterpret_cast<QnTwainSetDialogHookFn>(dlsym(manager_, "QnTwainSetDialogHook")))
            set(nullptr, nullptr);
        dlclose(manager_);
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(configDir, ec);
}

void SaneTestScanner::InstallManager(bool present)
{
    const fs::path target = fs::path(windowsDir_) / "twain_32.so";
    std::error_code ec;
    // skip_existing keeps a copy already in place, so repeated calls with true cost nothing; copy
    // and remove errors are only stored in ec.
    if (present)
        fs::copy_file(QN_TWAIN_MANAGER, target, fs::copy_options::skip_existing, ec);
    else
        fs::remove(target, ec);
}

// Truncates and rewrites test.conf on each call with two devices, test:0 and test:1, so the next
// manager open sees only these options.
void SaneTestScanner::Configure(const SaneOptions& o)
{
    std::ofstream f(configDir + "/test.conf");
    f << "number_of_devices 2\n"
      << "mode " << o.mode << "\n"
      << "depth " << o.depth << "\n"
      << "hand-scanner " << (o.handScanner ? "true" : "false") << "\n"
      << "three-pass false\n"
      << "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
      << "resolution " << o.resolution << ".0\n"
      << "test-picture \"" << o.picture << "\"\n"
      << "read-status-code \"" << o.readStatus << "\"\n"
      << "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
      << "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
}

// A nonzero exit from scanimage returns a Pnm with width 0, which callers treat as no picture. The
// picture name is single-quoted because names such as "Color pattern" hold spaces.
Pnm SaneTestScanner::Reference(const SaneOptions& o, const std::string& device)
{
    Pnm p;
    const std::string out = configDir + "/reference.pnm";
    std::ostringstream cmd;
    cmd << "scanimage -d " << device << " --mode " << o.mode << " --depth " << o.depth << " --test-picture '"
        << o.picture << "' --resolution " << o.resolution << " --format=pnm > " << out << " 2>/dev/null";
    if (std::system(cmd.str().c_str()) != 0)
        return p;
    std::ifstream f(out, std::ios::binary);
    // Header tokens, skipping comment lines ("# SANE data follows").
    auto token = [&f] {
        std::string t;
        while (f >> t && t[0] == '#')
            f.ignore(1 << 20, '\n');
        return t;
    };
    const std::string magic = token();
    p.width = std::atoi(token().c_str());
    p.height = std::atoi(token().c_str());
    // P4 has no maxval field. A maxval of 65535 gives depth 16, and 255 gives depth 8.
    const int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
    // Consumes the single whitespace byte after the header so the data starts at the first sample.
    f.get();
    p.channels = magic == "P6" ? 3 : 1;
    p.depth = magic == "P4" ? 1 : maxval > 255 ? 16 : 8;
    p.data.assign(std::istreambuf_iterator<char>(f), {});
    return p;
}

void SaneTestScanner::PushSourceAnswer(int answer)
{
    std::lock_guard g(m_);
    source_.push_back(answer);
}

void SaneTestScanner::PushChooserAnswer(int row)
{
    std::lock_guard g(m_);
    chooser_.push_back(row);
}

int SaneTestScanner::SourceDialogsShown() const
{
    std::lock_guard g(m_);
    return shown_;
}

// An empty queue answers IDOK for a source dialog and row 0 for the chooser; only source dialogs
// are counted in shown_.
void SaneTestScanner::Hook(int kind, HWND dialog, void* self)
{
    auto* t = static_cast<SaneTestScanner*>(self);
    int answer;
    {
        std::lock_guard g(t->m_);
        auto& q = kind == QN_TWAIN_SOURCE_DIALOG ? t->source_ : t->chooser_;
        answer = q.empty() ? (kind == QN_TWAIN_SOURCE_DIALOG ? IDOK : 0) : q.front();
        if (!q.empty())
            q.pop_front();
        if (kind == QN_TWAIN_SOURCE_DIALOG)
            ++t->shown_;
    }
    // Runs after the lock is released, so the callback may call methods that take m_. It is moved
    // out and cleared so it runs only once.
    if (kind == QN_TWAIN_SOURCE_DIALOG && t->whileSourceDialogUp) {
        auto fn = std::move(t->whileSourceDialogUp);
        t->whileSourceDialogUp = nullptr;
        fn();
    }
    if (kind == QN_TWAIN_CHOOSER) {
        // A negative row presses Cancel. Otherwise the row is selected and OK is pressed, so
        // PushChooserAnswer(1) picks the second source.
        if (answer < 0) {
            ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        CWnd* list = CWnd::FromHandle(dialog)->GetDlgItem(QN_TWAIN_IDC_SOURCES);
        static_cast<CListBox*>(list)->SetCurSel(answer);
        answer = IDOK;
    }
    ::SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(answer), 0);
}
