// One ProcessCode of each geometry node at 640x480 and 1920x1080 beside the
// closest single-threaded OpenCV work on the same size; prints ours/OpenCV.
// "Crop 1x1" shows what a node call costs before it touches a pixel.
// Input copies and freeing the output are outside the timed part: only
// ProcessCode is timed (frames made and the input freed included).
#include "GeometryNodes.h"
#include "node_bench.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Frames {
    CDib a, b;
    cv::Mat ma, mb, out;
    Frames(int w, int h)
    {
        std::mt19937 random(w + h);
        for (CDib* d : {&a, &b}) {
            d->Create24Bits(w, h);
            CDibImage image(d);
            for (int i = 0; i < w * h; ++i)
                image.SetPixel(i, random() & 0xFFFFFF);
        }
        ma.create(h, w, CV_8UC3);
        mb.create(h, w, CV_8UC3);
        cv::randu(ma, 0, 256);
        cv::randu(mb, 0, 256);
    }
};

// One ProcessCode per iteration on fresh copies, timed by itself with the
// steady clock (the run uses manual time). Pausing the library's timers
// reads the CPU clock through a system call after the wall clock, and on a
// loaded machine the wait for a processor at that call, after the long
// untimed copy, fell inside the timed part: a 1x1 crop measured 0.15 to
// 0.4 ms at 1080p that way, 6 to 9 us on a quiet machine.
template <class Node> void NodeBody(benchmark::State& st, Frames& f, const std::function<void(Node&)>& setup)
{
    CBenchNode<Node> node;
    if (setup)
        setup(node);
    const int pins = node.NumberOfInputPin();
    for (auto _ : st) {
        int pin = 0;
        for (CDib* in : {&f.a, &f.b}) {
            if (pin == pins)
                break;
            CDib* copy = new CDib;
            copy->Copy(*in);
            node.Feed(pin++, copy);
        }
        const auto start = std::chrono::steady_clock::now();
        node.ProcessCode();
        const auto end = std::chrono::steady_clock::now();
        delete node.Take();
        st.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

using Run = std::function<void(benchmark::State&, Frames&)>;
struct Pair {
    std::string op;
    Run ours;
    std::function<void(Frames&)> opencv;
    // Timed beside the pair for context only (different work, same input).
    std::string contextName = {};
    std::function<void(Frames&)> context = {};
};

// The alignment search of the node, written with OpenCV over shifted ROIs.
void AlignWithOpenCv(Frames& f, int n)
{
    cv::Mat ga, gb;
    cv::cvtColor(f.ma, ga, cv::COLOR_BGR2GRAY);
    cv::cvtColor(f.mb, gb, cv::COLOR_BGR2GRAY);
    double best = 1e300;
    cv::Point shift(0, 0);
    const int w = ga.cols, h = ga.rows;
    for (int dy = -n; dy <= n; ++dy)
        for (int dx = -n; dx <= n; ++dx) {
            const cv::Rect rb(std::max(0, -dx), std::max(0, -dy), w - std::abs(dx), h - std::abs(dy));
            const cv::Rect ra(rb.x + dx, rb.y + dy, rb.width, rb.height);
            cv::Mat d;
            cv::absdiff(gb(rb), ga(ra), d);
            const double m = cv::mean(d)[0];
            if (m < best) {
                best = m;
                shift = {dx, dy};
            }
        }
    const cv::Rect rb(std::max(0, -shift.x), std::max(0, -shift.y), w - std::abs(shift.x), h - std::abs(shift.y));
    const cv::Rect ra(rb.x + shift.x, rb.y + shift.y, rb.width, rb.height);
    f.out = cv::Mat::zeros(f.ma.size(), CV_8UC3);
    cv::Mat o = f.out(rb);
    cv::subtract(f.mb(rb), f.ma(ra), o);
}

// The stereo node's costs built from whole-image OpenCV steps: for each
// shift the absolute difference of the shifted rows (255 where B has no
// column), a row box filter over the window, and the running minimum.
void StereoCostsWithOpenCv(Frames& f, int window)
{
    cv::Mat ga, gb;
    cv::cvtColor(f.ma, ga, cv::COLOR_BGR2GRAY);
    cv::cvtColor(f.mb, gb, cv::COLOR_BGR2GRAY);
    const int w = ga.cols, shifts = w / 2;
    cv::Mat cost(ga.size(), CV_16S), sum, best(ga.size(), CV_16S, cv::Scalar(SHRT_MAX));
    cv::Mat diff;
    for (int d = 0; d < shifts; ++d) {
        cost.colRange(0, d).setTo(255);
        cv::absdiff(ga.colRange(d, w), gb.colRange(0, w - d), diff);
        diff.convertTo(cost.colRange(d, w), CV_16S);
        cv::boxFilter(cost, sum, CV_16S, cv::Size(2 * (window / 2), 1), cv::Point(0, 0), false, cv::BORDER_CONSTANT);
        cv::min(best, sum, best);
    }
    best.convertTo(f.out, CV_8U);
}

void StereoBlockMatching(Frames& f)
{
    cv::Mat ga, gb;
    cv::cvtColor(f.ma, ga, cv::COLOR_BGR2GRAY);
    cv::cvtColor(f.mb, gb, cv::COLOR_BGR2GRAY);
    static std::map<int, cv::Ptr<cv::StereoBM>> matchers;
    cv::Ptr<cv::StereoBM>& bm = matchers[ga.cols];
    if (!bm)
        bm = cv::StereoBM::create(ga.cols / 2 / 16 * 16, 5);
    bm->compute(ga, gb, f.out);
}

const std::vector<Pair>& Pairs()
{
    static const std::vector<Pair> list = {
        {"Zoom", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadZoomProcessor>(st, f, {}); },
         [](Frames& f) {
             const cv::Mat m = (cv::Mat_<double>(2, 3) << 2, 0, -2 * (10 - f.ma.cols / 4.0), 0, 2, -2 * (10 - f.ma.rows / 4.0));
             cv::warpAffine(f.ma, f.out, m, f.ma.size(), cv::INTER_NEAREST);
         }},
        {"Resize", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadResizeProcessor>(st, f, {}); },
         [](Frames& f) { cv::resize(f.ma, f.out, cv::Size(160, 120), 0, 0, cv::INTER_NEAREST); }},
        {"HorizontalFlip", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadHorizontalFlipProcessor>(st, f, {}); },
         [](Frames& f) { cv::flip(f.ma, f.ma, 1); }},
        {"VerticalFlip", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadVerticalFlipProcessor>(st, f, {}); },
         [](Frames& f) { cv::flip(f.ma, f.ma, 0); }},
        // The fold written with OpenCV: the far half flipped onto the near one.
        {"HorizontalMirror", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadHorizontalMirrorProcessor>(st, f, {}); },
         [](Frames& f) {
             const int w = f.ma.cols, h = f.ma.rows, half = w / 2;
             cv::Mat left = f.ma(cv::Rect(0, 0, half, h));
             cv::flip(f.ma(cv::Rect(w - half, 0, half, h)), left, 1);
         }},
        {"VerticalMirror", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadVerticalMirrorProcessor>(st, f, {}); },
         [](Frames& f) {
             const int w = f.ma.cols, h = f.ma.rows, half = h / 2;
             cv::Mat top = f.ma(cv::Rect(0, 0, w, half));
             cv::flip(f.ma(cv::Rect(0, h - half, w, half)), top, 0);
         }},
        // The fixed cost of a node call: the output frame made and the
        // input freed, beside the same 1x1 clone. Right after the untimed
        // copy of the input the allocator's and the frames' bookkeeping has
        // left the cache, which the clone, run back to back, never sees.
        {"Crop 1x1", [](benchmark::State& st, Frames& f) {
             NodeBody<CQnCadCropProcessor>(st, f, [](CQnCadCropProcessor& n) { n.m_rect = CRect(10, 10, 11, 11); });
         },
         [](Frames& f) { f.out = f.ma(cv::Rect(10, 10, 1, 1)).clone(); }},
        {"Crop", [](benchmark::State& st, Frames& f) {
             NodeBody<CQnCadCropProcessor>(st, f, [](CQnCadCropProcessor& n) { n.m_rect = CRect(10, 10, 330, 250); });
         },
         [](Frames& f) { f.out = f.ma(cv::Rect(10, 10, 320, 240)).clone(); }},
        {"Rotate", [](benchmark::State& st, Frames& f) {
             NodeBody<CQnCadRotateProcessor>(st, f, [](CQnCadRotateProcessor& n) { n.GetProcessor().Dialog().SetValue(30); });
         },
         [](Frames& f) {
             const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(f.ma.cols / 2, f.ma.rows / 2), 30, 1.0);
             cv::warpAffine(f.ma, f.out, m, f.ma.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
         }},
        {"Align N=2", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadAlignImagesProcessor>(st, f, {}); },
         [](Frames& f) { AlignWithOpenCv(f, 2); }},
        {"StereoDisparity", [](benchmark::State& st, Frames& f) { NodeBody<CQnCadStereoDisparityProcessor>(st, f, {}); },
         [](Frames& f) { StereoCostsWithOpenCv(f, 5); },
         // OpenCV's block matcher over the same shift range, 5 x 5 blocks.
         "StereoBM", [](Frames& f) { StereoBlockMatching(f); }},
    };
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QnGuiInit(qtArgc, qtArgv);
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<Frames>> frames;
    for (auto size : kBenchSizes)
        frames.push_back(std::make_unique<Frames>(size.first, size.second));
    for (const Pair& p : Pairs())
        for (std::size_t s = 0; s < frames.size(); ++s) {
            Frames* f = frames[s].get();
            const std::string base = p.op + "/" + SizeName(kBenchSizes[s]);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), [f, run = p.ours](benchmark::State& st) {
                run(st, *f);
            })->Unit(benchmark::kMillisecond)->UseManualTime();
            RegisterBeside(base, {}, [f, run = p.opencv] { run(*f); });
            if (p.context)
                RegisterBeside(base, {}, [f, run = p.context] { run(*f); }, p.contextName);
        }
    QnRatioReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    PrintBesideHeader("node", 16);
    for (const Pair& p : Pairs())
        for (auto size : kBenchSizes) {
            const std::string base = p.op + "/" + SizeName(size);
            PrintBeside(runs, 16, p.op, SizeName(size), base);
            if (p.context)
                PrintBeside(runs, 16, p.op, SizeName(size), base, p.contextName,
                            ("  (beside " + p.contextName + ", for context)").c_str());
        }
    benchmark::Shutdown();
    return 0;
}
