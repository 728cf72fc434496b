// One grab of the image-file grabber (JPEG load, crop to 320x240, resize to
// 256x128, nearest neighbour) over a list of eight 640x480 JPEGs, beside
// OpenCV doing the same with imread, a region of interest and resize
// (INTER_NEAREST). At the end the run prints the grabber's time over
// OpenCV's (below 1 is faster).
#include "QnImageFileGraber.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

// Filled by main with the eight JPEG paths before any benchmark runs.
std::vector<std::string> g_files;
// Left, top, right, bottom: 100 to 420 across and 80 to 320 down, a 320x240 region.
const RECT kCrop = {100, 80, 420, 320};
constexpr int kWidth = 256;
constexpr int kHeight = 128;

cv::Mat MakeFrame(int seed)
{
    // 480 rows by 640 columns, three 8-bit channels.
    cv::Mat frame(480, 640, CV_8UC3);
    unsigned noise = 12345u + seed;
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.cols; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The LCG gives a grain of -8 to 7 per pixel, so the JPEGs carry texture.
            const int grain = int((noise >> 16) & 15) - 8;
            // The blue sinusoid is shifted by 40 * seed, so each of the eight frames differs.
            row[x][0] = cv::saturate_cast<uchar>(128 + 100 * std::sin((x + seed * 40) * 0.02) + grain);
            row[x][1] = cv::saturate_cast<uchar>(y * 255 / 480 + grain);
            row[x][2] = cv::saturate_cast<uchar>(255 - x * 255 / 640 + grain);
        }
    }
    return frame;
}

// Reaches the grab slot, as the producer's loop does.
class CBenchGrabber : public CQnImageFileGraber {
public:
    CDib* Grab() { return GrabNextImage(); }
};

void FileGrabber(benchmark::State& state)
{
    CBenchGrabber grabber;
    // The grabber is set up once outside the timed loop; only the grabs themselves are timed.
    for (const auto& f : g_files)
        grabber.m_fileNameList.Add(f.c_str());
    grabber.m_rectCrop = kCrop;
    grabber.m_bResize = true;
    grabber.m_nResizeWidth = kWidth;
    grabber.m_nResizeHeight = kHeight;
    for (auto _ : state) {
        // The unique_ptr deletes each grabbed DIB at the end of its iteration.
        std::unique_ptr<CDib> image(grabber.Grab());
        if (!image) {
            state.SkipWithError("grab failed");
            break;
        }
        benchmark::DoNotOptimize(image->m_lpbi);
    }
    state.SetItemsProcessed(state.iterations());
}

void OpenCvGrab(benchmark::State& state)
{
    // next walks the eight files in turn, wrapping from 7 back to 0.
    std::size_t next = 0;
    for (auto _ : state) {
        const cv::Mat full = cv::imread(g_files[next]);
        next = (next + 1) % g_files.size();
        cv::Mat out;
        // The region's width is right - left = 320 and its height bottom - top = 240, the same
        // crop the grabber is given.
        cv::resize(full(cv::Rect(kCrop.left, kCrop.top, kCrop.right - kCrop.left, kCrop.bottom - kCrop.top)), out,
                   cv::Size(kWidth, kHeight), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(FileGrabber)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvGrab)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/grabbers_bench.XXXXXX";
    if (!mkdtemp(dir.data()))
        return 1;
    for (int i = 0; i < 8; ++i) {
        g_files.push_back(dir + "/frame" + std::to_string(i) + ".jpg");
        if (!cv::imwrite(g_files.back(), MakeFrame(i), {cv::IMWRITE_JPEG_QUALITY, 90}))
            return 1;
    }
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The printed ratio is below 1 when the grabber is faster; it is skipped if either time is
    // missing.
    const double ours = reporter.Time("FileGrabber"), peer = reporter.Time("OpenCvGrab");
    if (ours > 0 && peer > 0)
        std::printf("file grabber / OpenCV time per frame (load, crop, resize): %.2f\n", ours / peer);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
