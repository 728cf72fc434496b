// One 200 x 200 mm colour scan at 300 dpi (2362 x 2362 pixels, 16 MB) from
// SANE's test backend: through the source manager's DSM_Entry alone (memory
// strips, no dialog), through the scanner producer (dialog answered at once,
// back-drop window, strips, the finished CDib), and by scanimage writing the
// same scan to /dev/null. Every row is timed in real time (what a user
// waits for: scanimage runs in a child, whose time the parent's CPU clock
// does not see), three repetitions in a shuffled order; at the end the run
// prints each of ours over scanimage's median time (below 1 is faster).
// The CPU column is this thread's: for the producer the GUI thread's, which
// sleeps in its event loop until the scan's end wakes it.
#include "QnTwainGraber.h"
#include "qntwaindsm.h"
#include "qnmfcgui/guipost.h"
#include "ratio_reporter.h"
#include "twain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

DSMENTRYPROC g_entry = nullptr;

void Answer(int, HWND dialog, void*) { ::SendMessage(dialog, WM_COMMAND, IDOK, 0); }

// The whole conversation for one image, on this thread, with no dialog.
bool ScanThroughManager(std::vector<unsigned char>& image)
{
    TW_IDENTITY app{};
    app.ProtocolMajor = TWON_PROTOCOLMAJOR;
    app.ProtocolMinor = TWON_PROTOCOLMINOR;
    app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    TW_IDENTITY src{};
    HWND wnd = ::CreateWindow("BenchTwainWindow", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    if (!wnd || g_entry(&app, NULL, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &wnd) != TWRC_SUCCESS)
        return false;
    bool ok = g_entry(&app, NULL, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &src) == TWRC_SUCCESS;
    TW_USERINTERFACE ui{0, 0, wnd};
    ok = ok && g_entry(&app, &src, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS;
    MSG msg;
    bool ready = false;
    while (ok && !ready && ::GetMessage(&msg, NULL, 0, 0)) {
        TW_EVENT ev{&msg, MSG_NULL};
        g_entry(&app, &src, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev);
        if (ev.TWMessage == MSG_CLOSEDSREQ)
            ok = false;
        ready = ev.TWMessage == MSG_XFERREADY;
    }
    TW_IMAGEINFO info{};
    ok = ok && g_entry(&app, &src, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS;
    TW_SETUPMEMXFER setup{};
    ok = ok && g_entry(&app, &src, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) == TWRC_SUCCESS;
    if (ok) {
        const std::size_t row = (static_cast<std::size_t>(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
        image.resize(row * static_cast<std::size_t>(info.ImageLength));
        std::vector<unsigned char> strip(setup.Preferred);
        std::size_t at = 0;
        for (;;) {
            TW_IMAGEMEMXFER x{};
            x.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
            const TW_UINT16 rc = g_entry(&app, &src, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
                ok = false;
                break;
            }
            const std::size_t n = std::min<std::size_t>(x.BytesWritten, image.size() - at);
            std::copy_n(strip.data(), n, image.data() + at);
            at += n;
            if (rc == TWRC_XFERDONE)
                break;
        }
    }
    TW_PENDINGXFERS pending{};
    g_entry(&app, &src, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    g_entry(&app, &src, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    g_entry(&app, &src, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src);
    g_entry(&app, NULL, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &wnd);
    ::DestroyWindow(wnd);
    return ok;
}

void BM_Manager(benchmark::State& state)
{
    std::vector<unsigned char> image;
    for (auto _ : state)
        if (!ScanThroughManager(image))
            state.SkipWithError("the manager's scan failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

class CBenchGraber : public CQnTwainGraber {
public:
    CBenchGraber() : CQnTwainGraber(nullptr) {}
    using CQnTwainGraber::GrabNextImage;
};

void BM_Producer(benchmark::State& state)
{
    CBenchGraber g;
    for (auto _ : state) {
        CDib* image = nullptr;
        QEventLoop loop;
        std::thread t([&] {
            image = g.GrabNextImage();
            QnPostToGuiThread([&loop] { loop.quit(); });
        });
        loop.exec();
        t.join();
        if (!image)
            state.SkipWithError("the producer's scan failed");
        delete image;
    }
}

void BM_Scanimage(benchmark::State& state)
{
    for (auto _ : state)
        if (std::system("scanimage -d test:0 --format=pnm > /dev/null 2>&1") != 0)
            state.SkipWithError("scanimage failed");
}

BENCHMARK(BM_Manager)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Producer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Scanimage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The test backend alone, set to its largest area in colour at 300 dpi;
    // a private Windows directory holds the manager.
    char tmpl[] = "/tmp/qn-bench-twain-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/dll.conf") << "test\n";
    std::ofstream(dir + "/test.conf") << "number_of_devices 1\nmode Color\ndepth 8\nresolution 300.0\n"
                                         "test-picture \"Color pattern\"\ntl_x 0.0\ntl_y 0.0\nbr_x 200.0\n"
                                         "br_y 200.0\n";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    ::setenv("QN_WINDOWS_DIR", dir.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::copy_file(QN_TWAIN_MANAGER, dir + "/twain_32.so", fs::copy_options::overwrite_existing);
    void* dsm = dlopen((dir + "/twain_32.so").c_str(), RTLD_NOW);
    g_entry = dsm ? reinterpret_cast<DSMENTRYPROC>(dlsym(dsm, "DSM_Entry")) : nullptr;
    auto hook = dsm ? reinterpret_cast<QnTwainSetDialogHookFn>(dlsym(dsm, "QnTwainSetDialogHook")) : nullptr;
    if (!g_entry || !hook) {
        std::fprintf(stderr, "bench_twain: no source manager at %s\n", QN_TWAIN_MANAGER);
        return 1;
    }
    hook(Answer, nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = "BenchTwainWindow";
    ::RegisterClass(&wc);
    static int qargc = 1;
    static char name[] = "bench_twain";
    static char* qargv[] = {name, nullptr};
    QnGuiInit(qargc, qargv);

    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double peer = reporter.FunctionTime("BM_Scanimage");
    for (const char* ours : {"BM_Manager", "BM_Producer"}) {
        const double time = reporter.FunctionTime(ours);
        if (time > 0 && peer > 0)
            std::printf("%s / scanimage, median time per 200 x 200 mm colour scan at 300 dpi: %.2f (aim <= 1.5)\n",
                        ours, time / peer);
    }
    hook(nullptr, nullptr);
    fs::remove_all(dir);
    return 0;
}
