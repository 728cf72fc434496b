// One ProcessCode of the filter and morphology wrapper nodes at 640x480 and
// 1920x1080 beside the closest single-threaded OpenCV operation on the same
// size; prints ours/OpenCV. The nodes work in place: the fresh copy each
// cycle takes is made outside the timed part. Each node is warmed by one
// cycle before it is timed; the first cycle of a node just made is timed on
// its own and printed beside its later ones.
#include "FilterNodes.h"
#include "MorphNodes.h"
#include "node_bench.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Frames {
    CDib dib;
    cv::Mat mat, out;
    Frames(int w, int h)
    {
        std::mt19937 random(w + h);
        dib.Create24Bits(w, h);
        CDibImage image(&dib);
        for (int i = 0; i < w * h; ++i)
            image.SetPixel(i, random() & 0xFFFFFF);
        mat.create(h, w, CV_8UC3);
        cv::randu(mat, 0, 256);
    }
};

using Run = std::function<void(benchmark::State&, Frames&)>;
// A node's cycle (warmed), and the first cycle of a node just made.
struct NodeRuns {
    Run cycle, first;
};
struct Pair {
    std::string node, peer;
    NodeRuns ours;
    std::function<void(Frames&)> opencv;
};

template <class Node> NodeRuns Ours()
{
    return {[](benchmark::State& st, Frames& f) { NodeCycleBody<Node>(st, {&f.dib}); },
            [](benchmark::State& st, Frames& f) {
                for (auto _ : st) {
                    st.PauseTiming();
                    auto node = std::make_unique<CBenchNode<Node>>();
                    CDib* copy = new CDib;
                    copy->Copy(f.dib);
                    node->Feed(0, copy);
                    st.ResumeTiming();
                    node->ProcessCode();
                    st.PauseTiming();
                    delete node->Take();
                    node.reset();
                    st.ResumeTiming();
                }
            }};
}

const cv::Mat& Box3() { static const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, {3, 3}); return k; }

// The gamma node's curve at its default slider (10): pow(c / 255, 0.9).
const cv::Mat& GammaTable()
{
    static const cv::Mat table = [] {
        cv::Mat t(1, 256, CV_8U);
        for (int c = 0; c < 256; ++c)
            t.at<unsigned char>(c) = cv::saturate_cast<unsigned char>(std::pow(c / 255.0, 0.9) * 255.0);
        return t;
    }();
    return table;
}

// Red, green and blue filters at their default slider (40): a pixel stays
// where its channel is at least 40 and no smaller than the other two, the
// rest turns white.
void KeepDominant(Frames& f, int channel)
{
    cv::Mat planes[3];
    cv::split(f.mat, planes);
    const cv::Mat& c = planes[2 - channel];
    const cv::Mat keep = (c >= planes[(3 - channel) % 3]) & (c >= planes[(4 - channel) % 3]) & (c >= 40);
    f.out.create(f.mat.size(), CV_8UC3);
    f.out.setTo(cv::Scalar::all(255));
    f.mat.copyTo(f.out, keep);
}

const std::vector<Pair>& Pairs()
{
    static const std::vector<Pair> list = {
        {"MinFilter", "erode 3x3", Ours<CQnCadMinFilter>(), [](Frames& f) { cv::erode(f.mat, f.out, Box3()); }},
        {"MaxFilter", "dilate 3x3", Ours<CQnCadMaxFilter>(), [](Frames& f) { cv::dilate(f.mat, f.out, Box3()); }},
        {"MedianFilter", "medianBlur 3", Ours<CQnCadMedianFilter>(), [](Frames& f) { cv::medianBlur(f.mat, f.out, 3); }},
        {"MeanFilter", "blur 3x3", Ours<CQnCadMeanFilter>(), [](Frames& f) { cv::blur(f.mat, f.out, {3, 3}); }},
        {"ThresholdFilter", "threshold", Ours<CQnCadThresholdFilter>(),
         [](Frames& f) { cv::threshold(f.mat, f.out, 127, 255, cv::THRESH_BINARY); }},
        {"HistogramEqualize", "equalizeHist (green)", Ours<CQnCadHistogramEqualizeFilter>(),
         [](Frames& f) {
             cv::Mat green;
             cv::extractChannel(f.mat, green, 1);
             cv::equalizeHist(green, f.out);
         }},
        {"GammaCorrection", "LUT", Ours<CQnCadGammaCorrectionFilter>(), [](Frames& f) { cv::LUT(f.mat, GammaTable(), f.out); }},
        {"GrayscaleFilter", "cvtColor grey", Ours<CQnCadGrayscaleFilter>(),
         [](Frames& f) { cv::cvtColor(f.mat, f.out, cv::COLOR_BGR2GRAY); }},
        {"MaskFilter", "filter2D 3x3", Ours<CQnCadMaskFilter>(),
         [](Frames& f) { cv::filter2D(f.mat, f.out, -1, cv::Mat::ones(3, 3, CV_32F)); }},
        {"RedFilter", "split, compares, copyTo", Ours<CQnCadRedFilter>(), [](Frames& f) { KeepDominant(f, 0); }},
        {"GreenFilter", "split, compares, copyTo", Ours<CQnCadGreenFilter>(), [](Frames& f) { KeepDominant(f, 1); }},
        {"BlueFilter", "split, compares, copyTo", Ours<CQnCadBlueFilter>(), [](Frames& f) { KeepDominant(f, 2); }},
        {"RGBLevel", "add scalar", Ours<CQnCadRgbLevelFilter>(),
         [](Frames& f) { cv::add(f.mat, cv::Scalar(10, 20, 30), f.out); }},
        {"RGBThreshold", "split, threshold x3, merge", Ours<CQnCadRgbThresholdFilter>(),
         [](Frames& f) {
             cv::Mat planes[3];
             cv::split(f.mat, planes);
             for (int c = 0; c < 3; ++c)
                 cv::threshold(planes[c], planes[c], 100 + 20 * c, 255, cv::THRESH_BINARY);
             cv::merge(planes, 3, f.out);
         }},
        {"ColorFilter", "inRange, setTo", Ours<CQnRgbColorFilter>(),
         [](Frames& f) {
             cv::Mat hit;
             cv::inRange(f.mat, cv::Scalar(0, 0, 0), cv::Scalar(0, 0, 0), hit);
             f.mat.setTo(cv::Scalar::all(0), hit);
         }},
        {"Erode", "erode 3x3", Ours<CQnCadErodeProcessor>(), [](Frames& f) { cv::erode(f.mat, f.out, Box3()); }},
        {"Dilate", "dilate 3x3", Ours<CQnCadDilateProcessor>(), [](Frames& f) { cv::dilate(f.mat, f.out, Box3()); }},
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
            RegisterBeside(
                p.node + "/" + SizeName(kBenchSizes[s]), [f, run = p.ours.cycle](benchmark::State& st) { run(st, *f); },
                [f, run = p.opencv] { run(*f); });
        }
    // The first frame of a node just made, at the larger size, beside its
    // later frames: what the node makes once must not stall the first.
    Frames* large = frames.back().get();
    const std::string largeName = SizeName(kBenchSizes[frames.size() - 1]);
    for (const Pair& p : Pairs())
        RegisterBeside(p.node + "/first/" + largeName,
                       [large, run = p.ours.first](benchmark::State& st) { run(st, *large); }, {});
    QnRatioReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    PrintBesideHeader("node (opencv)", 40);
    for (const Pair& p : Pairs())
        for (auto size : kBenchSizes)
            PrintBeside(runs, 40, p.node + " (" + p.peer + ")", SizeName(size), p.node + "/" + SizeName(size));
    std::printf("\n%-40s %-10s %10s %10s %8s\n", "first frame of a new node", "size", "first ms", "later ms", "ratio");
    for (const Pair& p : Pairs()) {
        const double first = runs.FunctionTime(p.node + "/first/" + largeName + "/ours");
        const double later = runs.FunctionTime(p.node + "/" + largeName + "/ours");
        if (first > 0 && later > 0)
            std::printf("%-40s %-10s %10.3f %10.3f %7.1fx\n", p.node.c_str(), largeName.c_str(), first, later,
                        first / later);
    }
    benchmark::Shutdown();
    return 0;
}
