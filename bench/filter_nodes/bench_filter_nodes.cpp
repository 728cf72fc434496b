// One ProcessCode of the filter and morphology wrapper nodes at 640x480 and
// 1920x1080 beside the closest single-threaded OpenCV operation on the same
// size; prints ours/OpenCV. The nodes work in place: the fresh copy each
// cycle takes is made outside the timed part.
#include "FilterNodes.h"
#include "MorphNodes.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

template <class Node> class CCycle : public Node {
public:
    using Node::ProcessCode;
    void Feed(CDib* frame) { this->m_inputSlot.SetAt(0, frame, false); }
    CDib* Take()
    {
        CDib* frame = this->m_outputSlot.GetAt(0);
        this->m_outputSlot.SetAt(0, NULL, false);
        return frame;
    }
};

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

template <class Node> void NodeBody(benchmark::State& st, Frames& f)
{
    CCycle<Node> node;
    for (auto _ : st) {
        st.PauseTiming();
        CDib* frame = new CDib;
        frame->Copy(f.dib);
        node.Feed(frame);
        st.ResumeTiming();
        node.ProcessCode();
        st.PauseTiming();
        delete node.Take();
        st.ResumeTiming();
    }
}

using Run = std::function<void(benchmark::State&, Frames&)>;
struct Pair {
    std::string node, peer;
    Run ours;
    std::function<void(Frames&)> opencv;
};

template <class Node> Run Ours()
{
    return [](benchmark::State& st, Frames& f) { NodeBody<Node>(st, f); };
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
        {"Erode", "erode 3x3", Ours<CQnCadErodeProcessor>(), [](Frames& f) { cv::erode(f.mat, f.out, Box3()); }},
        {"Dilate", "dilate 3x3", Ours<CQnCadDilateProcessor>(), [](Frames& f) { cv::dilate(f.mat, f.out, Box3()); }},
    };
    return list;
}

const std::pair<int, int> kSizes[] = {{640, 480}, {1920, 1080}};
std::string SizeName(std::pair<int, int> s) { return std::to_string(s.first) + "x" + std::to_string(s.second); }

class Times : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QnGuiInit(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<Frames>> frames;
    for (auto size : kSizes)
        frames.push_back(std::make_unique<Frames>(size.first, size.second));
    for (const Pair& p : Pairs())
        for (std::size_t s = 0; s < frames.size(); ++s) {
            Frames* f = frames[s].get();
            const std::string base = p.node + "/" + SizeName(kSizes[s]);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), [f, run = p.ours](benchmark::State& st) {
                run(st, *f);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark((base + "/opencv").c_str(), [f, run = p.opencv](benchmark::State& st) {
                for (auto _ : st) {
                    run(*f);
                    benchmark::ClobberMemory();
                }
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    Times times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\n%-18s %-22s %-10s %10s %10s %8s\n", "node", "opencv", "size", "ours ms", "opencv ms", "ratio");
    for (const Pair& p : Pairs())
        for (auto size : kSizes) {
            const std::string base = p.node + "/" + SizeName(size);
            const double ours = times.Time(base + "/ours"), theirs = times.Time(base + "/opencv");
            if (ours > 0 && theirs > 0)
                std::printf("%-18s %-22s %-10s %10.3f %10.3f %7.1fx\n", p.node.c_str(), p.peer.c_str(),
                            SizeName(size).c_str(), ours, theirs, ours / theirs);
        }
    benchmark::Shutdown();
    return 0;
}
