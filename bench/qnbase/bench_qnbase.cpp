// Loading frames from BMP (640x480 and 1920x1080 at 8, 24 and 32 bits) and a
// 1920x1080 JPEG: qnbase's CDib::Load beside OpenCV's cv::imread (as stored,
// IMREAD_UNCHANGED, so neither side converts) on the same files, written once
// by OpenCV. At the end the run prints qnbase's time over OpenCV's for each
// file (below 1 is faster).
#include "qnbase.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// name -> path, filled in main before the benchmarks run.
std::map<std::string, std::string> g_files;

// A frame with smooth areas, edges and grain, so JPEG has real work to do.
cv::Mat MakeFrame(int width, int height)
{
    // The channels are a sine, a vertical ramp and a falling horizontal ramp. Alternate 64x48
    // tiles raise green by 40, and grain of -8..7 comes from a fixed linear congruential sequence,
    // so every run writes the same pixels.
    cv::Mat frame(height, width, CV_8UC3);
    unsigned noise = 12345;
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.cols; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 15) - 8;
            const int stripe = ((x / 64 + y / 48) & 1) ? 40 : 0;
            row[x][0] = cv::saturate_cast<uchar>(128 + 100 * std::sin(x * 0.01) + grain);
            row[x][1] = cv::saturate_cast<uchar>(y * 255 / height + stripe + grain);
            row[x][2] = cv::saturate_cast<uchar>(255 - x * 255 / width + grain);
        }
    }
    return frame;
}

void QnbaseLoad(benchmark::State& state, const char* name)
{
    // main fills g_files before any benchmark runs, so this finds the path it wrote. The path is
    // looked up once, outside the timing.
    const std::string* path = &g_files[name];
    for (auto _ : state) {
        // A fresh CDib each iteration, so construction and release are timed along with the load.
        CDib dib;
        if (!dib.Load(path->c_str())) {
            state.SkipWithError("CDib::Load failed");
            break;
        }
        benchmark::DoNotOptimize(dib.m_lpbi);
    }
}

void OpenCvImread(benchmark::State& state, const char* name)
{
    const std::string* path = &g_files[name];
    for (auto _ : state) {
        cv::Mat m = cv::imread(*path, cv::IMREAD_UNCHANGED);
        if (m.empty()) {
            state.SkipWithError("cv::imread failed");
            break;
        }
        benchmark::DoNotOptimize(m.data);
    }
}

// These names are main's g_files keys, a prefix plus a size, and the run names the macro below
// ends in.
const char* const kFiles[] = {"bmp8_640x480",  "bmp24_640x480",  "bmp32_640x480", "bmp8_1920x1080",
                              "bmp24_1920x1080", "bmp32_1920x1080", "jpeg_1920x1080"};

// #file turns the token into the key, and BENCHMARK_CAPTURE names the runs like
// QnbaseLoad/bmp24_640x480 and OpenCvImread/bmp24_640x480.
#define QN_LOAD_PAIR(file)                                                                   \
    BENCHMARK_CAPTURE(QnbaseLoad, file, #file)->Unit(benchmark::kMicrosecond);               \
    BENCHMARK_CAPTURE(OpenCvImread, file, #file)->Unit(benchmark::kMicrosecond)
QN_LOAD_PAIR(bmp8_640x480);
QN_LOAD_PAIR(bmp24_640x480);
QN_LOAD_PAIR(bmp32_640x480);
QN_LOAD_PAIR(bmp8_1920x1080);
QN_LOAD_PAIR(bmp24_1920x1080);
QN_LOAD_PAIR(bmp32_1920x1080);
QN_LOAD_PAIR(jpeg_1920x1080);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory. An unset or empty
    // TMPDIR falls back to /tmp.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qnbase_bench.XXXXXX";
    if (!mkdtemp(dir.data()))
        return 1;
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        cv::Mat frame = MakeFrame(w, h);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        cv::Mat grey, bgra;
        // One, three and four channels give the 8, 24 and 32 bit files written below.
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
        for (const auto& [name, image] : {std::pair{"bmp8_", &grey}, std::pair{"bmp24_", &frame},
                                          std::pair{"bmp32_", &bgra}}) {
            const std::string path = dir + "/" + name + size + ".bmp";
            if (!cv::imwrite(path, *image))
                return 1;
            g_files[name + size] = path;
        }
        const std::string jpeg = dir + "/frame_" + size + ".jpg";
        if (!cv::imwrite(jpeg, frame, {cv::IMWRITE_JPEG_QUALITY, 90}))
            return 1;
        g_files["jpeg_" + size] = jpeg;
    }

    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* file : kFiles) {
        // Each time is the median over repetitions. A skipped or filtered run reports 0, so its
        // line is left out.
        const double ours = reporter.Time(std::string("QnbaseLoad/") + file);
        const double peer = reporter.Time(std::string("OpenCvImread/") + file);
        if (ours > 0 && peer > 0)
            std::printf("qnbase / OpenCV load time, %s: %.2f\n", file, ours / peer);
    }
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
