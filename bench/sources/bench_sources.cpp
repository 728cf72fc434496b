// Source nodes beside peers doing the same job in the same run:
// - the image-file list node (1920x1080 JPEGs, convert to 24 bits, crop to
//   1520x880, resize to 640x360 nearest neighbour) beside OpenCV's imread,
//   a region of interest and resize (INTER_NEAREST) on one thread;
// - the screen-capture node copying 1920x1080 of an Xvfb screen the program
//   starts itself, 3000 frames on a node thread (as QnCAD runs it, the GUI
//   thread asleep in its event loop meanwhile), beside `ffmpeg -f x11grab` of the same area and
//   count (its start-up taken out: the time of a 1-frame run is subtracted).
//   Frame rate from wall time, and CPU time per frame: of this process for
//   the node, of the ffmpeg child for the peer (the X server's own copy is in
//   neither).
// Prints ours / peer ratios: frames per second (above 1: ours is faster) and
// CPU per frame (above 1: ours costs more).
#include "QnCadImageFileReader.h"
#include "QnCadScreenCapture.h"
#include "qnbase.h"
#include "qnmfcgui.h"
#include "qnmfcgui/guipost.h"
#include "ratio_reporter.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
const CRect kCrop(200, 100, 1720, 980);
constexpr int kWidth = 640;
constexpr int kHeight = 360;

std::vector<std::string> g_files;
std::string g_display; // the Xvfb display, empty when none started

cv::Mat MakeFrame(int seed)
{
    cv::Mat frame(kScreenHeight, kScreenWidth, CV_8UC3);
    unsigned noise = 12345u + seed;
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.cols; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 15) - 8;
            row[x][0] = cv::saturate_cast<uchar>(128 + 100 * std::sin((x + seed * 40) * 0.01) + grain);
            row[x][1] = cv::saturate_cast<uchar>(y * 255 / frame.rows + grain);
            row[x][2] = cv::saturate_cast<uchar>(255 - x * 255 / frame.cols + grain);
        }
    }
    return frame;
}

void SetRate(benchmark::State& state, double frames, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
}

void BM_ImageListNode(benchmark::State& state)
{
    CQnCadImageFileReader node;
    for (const std::string& f : g_files)
        node.m_fileList.Add(f.c_str());
    node.m_bConvertTo24Bits = true;
    node.m_rectCrop = kCrop;
    node.m_bResize = true;
    node.m_nResizeWidth = kWidth;
    node.m_nResizeHeight = kHeight;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        std::unique_ptr<CDib> image(node.ReadFrame(0));
        if (!image || image->Width() != kWidth) {
            state.SkipWithError("the node gave no image");
            return;
        }
        benchmark::DoNotOptimize(image->m_lpbi);
    }
    SetRate(state, double(state.iterations()), Clock::now() - start);
}

void BM_OpenCvImageList(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::size_t next = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const cv::Mat full = cv::imread(g_files[next]);
        next = (next + 1) % g_files.size();
        cv::Mat out;
        cv::resize(full(cv::Rect(kCrop.left, kCrop.top, kCrop.Width(), kCrop.Height())), out, cv::Size(kWidth, kHeight),
                   0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(out.data);
    }
    SetRate(state, double(state.iterations()), Clock::now() - start);
}

// Runs the node's cycle by hand and takes its frame.
class CBenchScreenCapture : public CQnCadScreenCapture {
public:
    CDib* Capture()
    {
        if (!ProcessCode())
            return NULL;
        CDib* frame = m_outputSlot.GetAt(0);
        m_outputSlot.SetAt(0, NULL, false);
        return frame;
    }
};

constexpr int kScreenFrames = 3000;

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void SetScreenCounters(benchmark::State& state, double frames, double seconds, double cpuSeconds)
{
    state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
    state.counters["cpu_ms_per_frame"] = frames > 0 ? 1000 * cpuSeconds / frames : 0;
}

// One node thread grabs the frames while this (the GUI) thread sleeps in
// its event loop, answering what the layer asks of it, as QnCAD's main loop
// does; the node thread's end wakes it.
void BM_ScreenNodeThread(benchmark::State& state)
{
    if (g_display.empty()) {
        state.SkipWithError("no Xvfb screen");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        std::atomic<bool> failed{false};
        QEventLoop loop;
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const Clock::time_point start = Clock::now();
        std::thread node([&] {
            {
                CBenchScreenCapture capture;
                capture.CaptureRect().SetRect(0, 0, kScreenWidth, kScreenHeight);
                for (int i = 0; i < frames && !failed; ++i) {
                    std::unique_ptr<CDib> frame(capture.Capture());
                    if (!frame || frame->Width() != kScreenWidth)
                        failed = true;
                    else
                        benchmark::DoNotOptimize(frame->m_lpbi);
                }
            }
            QnPostToGuiThread([&loop] { loop.quit(); });
        });
        loop.exec();
        node.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += CpuSeconds(RUSAGE_SELF) - cpu0;
        if (failed) {
            state.SkipWithError("the node copied nothing");
            return;
        }
    }
    SetScreenCounters(state, double(frames) * double(state.iterations()), seconds, cpu);
}

// Wall and CPU time of ffmpeg grabbing `frames` frames as fast as it can.
bool FfmpegGrab(int frames, double* seconds, double* cpuSeconds)
{
    const std::string cmd = "ffmpeg -nostdin -v error -f x11grab -framerate 100000 -video_size " +
                            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + " -i " + g_display +
                            "+0,0 -frames:v " + std::to_string(frames) + " -f null - 2>&1";
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    if (std::system(cmd.c_str()) != 0)
        return false;
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *cpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return true;
}

void BM_FfmpegX11Grab(benchmark::State& state)
{
    if (g_display.empty()) {
        state.SkipWithError("no Xvfb screen");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        double all = 0, allCpu = 0, startUp = 0, startUpCpu = 0;
        if (!FfmpegGrab(frames + 1, &all, &allCpu) || !FfmpegGrab(1, &startUp, &startUpCpu)) {
            state.SkipWithError("ffmpeg -f x11grab failed");
            return;
        }
        seconds += all - startUp;
        cpu += allCpu - startUpCpu;
    }
    SetScreenCounters(state, double(frames) * double(state.iterations()), seconds, cpu);
}

BENCHMARK(BM_ImageListNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvImageList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenNodeThread)->Arg(kScreenFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegX11Grab)->Arg(kScreenFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An Xvfb server for the screen benchmarks, ended by the destructor; the
// pipe it writes its display number into stays open for its whole life.
struct Xvfb {
    pid_t pid = -1;
    int readEnd = -1;
    std::string display;
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        readEnd = fds[0];
        std::string number;
        char c;
        while (read(readEnd, &c, 1) == 1 && c != '\n')
            number += c;
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display = ":" + number;
    }
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (readEnd >= 0)
            close(readEnd);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/sources_bench.XXXXXX";
    if (!mkdtemp(dir.data()))
        return 1;
    for (int i = 0; i < 4; ++i) {
        g_files.push_back(dir + "/frame" + std::to_string(i) + ".jpg");
        if (!cv::imwrite(g_files.back(), MakeFrame(i), {cv::IMWRITE_JPEG_QUALITY, 90}))
            return 1;
    }

    Xvfb server;
    if (!server.display.empty()) {
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static char name[] = "bench_sources";
        static char* args[] = {name, nullptr};
        static int count = 1;
        if (QnGuiInit(count, args)) {
            g_display = server.display;
            // Something to copy: the first test picture as the root window.
            std::system(("display -window root '" + g_files[0] + "' >/dev/null 2>&1").c_str());
        }
    }
    if (g_display.empty())
        QnRatioReporter::Note("no Xvfb screen could be started: the screen benchmarks were skipped");

    QnRatioReporter reporter;
    reporter.AddRatio("image-list node / OpenCV imread+ROI+resize, frames per second", "BM_ImageListNode",
                      "BM_OpenCvImageList", "fps", "above 1: the node is faster");
    reporter.AddRatio("screen node on a node thread / ffmpeg -f x11grab 1920x1080, frames per second",
                      "BM_ScreenNodeThread", "BM_FfmpegX11Grab", "fps", "aim >= 0.7");
    reporter.AddRatio("screen node on a node thread / ffmpeg -f x11grab 1920x1080, CPU per frame",
                      "BM_ScreenNodeThread", "BM_FfmpegX11Grab", "cpu_ms_per_frame", "above 1: the node costs more");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
