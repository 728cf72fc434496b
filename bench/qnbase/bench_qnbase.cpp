// Loading a 1920x1080 frame from BMP and from JPEG: qnbase's CDib::Load beside
// OpenCV's cv::imread on the same files, written once by OpenCV. At the end
// the run prints qnbase's time over OpenCV's for each format (below 1 is
// faster).
#include "qnbase.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::string g_bmp;
std::string g_jpeg;

// A frame with smooth areas, edges and grain, so JPEG has real work to do.
cv::Mat MakeFrame()
{
    cv::Mat frame(1080, 1920, CV_8UC3);
    unsigned noise = 12345;
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.cols; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 15) - 8;
            const int stripe = ((x / 64 + y / 48) & 1) ? 40 : 0;
            row[x][0] = cv::saturate_cast<uchar>(128 + 100 * std::sin(x * 0.01) + grain);
            row[x][1] = cv::saturate_cast<uchar>(y * 255 / 1080 + stripe + grain);
            row[x][2] = cv::saturate_cast<uchar>(255 - x * 255 / 1920 + grain);
        }
    }
    return frame;
}

void QnbaseLoad(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        CDib dib;
        if (!dib.Load(path->c_str())) {
            state.SkipWithError("CDib::Load failed");
            break;
        }
        benchmark::DoNotOptimize(dib.m_lpbi);
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void OpenCvImread(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        cv::Mat m = cv::imread(*path, cv::IMREAD_COLOR);
        if (m.empty()) {
            state.SkipWithError("cv::imread failed");
            break;
        }
        benchmark::DoNotOptimize(m.data);
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

BENCHMARK_CAPTURE(QnbaseLoad, bmp, &g_bmp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCvImread, bmp, &g_bmp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QnbaseLoad, jpeg, &g_jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCvImread, jpeg, &g_jpeg)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qnbase_bench.XXXXXX";
    if (!mkdtemp(dir.data()))
        return 1;
    g_bmp = dir + "/frame.bmp";
    g_jpeg = dir + "/frame.jpg";
    const cv::Mat frame = MakeFrame();
    if (!cv::imwrite(g_bmp, frame) || !cv::imwrite(g_jpeg, frame, {cv::IMWRITE_JPEG_QUALITY, 90}))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* format : {"bmp", "jpeg"}) {
        const auto ours = reporter.times.find(std::string("QnbaseLoad/") + format);
        const auto peer = reporter.times.find(std::string("OpenCvImread/") + format);
        if (ours != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
            std::printf("qnbase / OpenCV load time, %s: %.2f\n", format, ours->second / peer->second);
    }
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
