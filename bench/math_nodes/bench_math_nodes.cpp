// ProcessCode of every math node on 640x480 and 1920x1080 24-bit frames,
// beside the matching OpenCV call (single-threaded) on the same pixels. The
// nodes read and write every pixel through CDibImage's accessors, as they
// must; the ratio shows what that costs. Fresh input copies for the nodes
// that delete their inputs are made outside the timed part.
#include "MathNodes.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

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
    void Feed(int pin, CDib* frame) { this->m_inputSlot.SetAt(pin, frame, false); }
    CDib* Take()
    {
        CDib* frame = this->m_outputSlot.GetAt(0);
        this->m_outputSlot.SetAt(0, NULL, false);
        return frame;
    }
};

struct Frames {
    CDib a, b;
    cv::Mat ma, mb, out;
    Frames(int w, int h)
    {
        std::mt19937 random(w * 31 + h);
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

using NodeRun = std::function<void(benchmark::State&, Frames&)>;

// One node cycle per iteration; inputs copied and the output freed untimed.
template <class Node> void NodeBody(benchmark::State& st, Frames& f)
{
    CCycle<Node> node;
    const bool two = node.NumberOfInputPin() == 2;
    CDib* inPlace = two ? nullptr : new CDib;
    if (inPlace)
        inPlace->Copy(f.a);
    for (auto _ : st) {
        if (two) {
            st.PauseTiming();
            CDib* a = new CDib;
            CDib* b = new CDib;
            a->Copy(f.a);
            b->Copy(f.b);
            node.Feed(0, a);
            node.Feed(1, b);
            st.ResumeTiming();
            node.ProcessCode();
            st.PauseTiming();
            delete node.Take();
            st.ResumeTiming();
        } else {
            node.Feed(0, inPlace);
            node.ProcessCode();
            node.Take();
        }
    }
    delete inPlace;
}

struct Pair {
    std::string op;
    NodeRun ours;
    std::function<void(Frames&)> opencv; // empty: OpenCV has no twin
};

cv::Mat Compare(Frames& f, int op)
{
    cv::compare(f.ma, f.mb, f.out, op);
    return f.out;
}

const std::vector<Pair>& Pairs()
{
    static const std::vector<Pair> list = {
        {"Negation", NodeBody<CQnCadNegationProcessor>, [](Frames& f) { cv::bitwise_not(f.ma, f.ma); }},
        {"Not", NodeBody<CQnCadNotProcessor>, [](Frames& f) { cv::bitwise_not(f.ma, f.ma); }},
        {"Scale", NodeBody<CQnCadScaleProcessor>,
         [](Frames& f) {
             double maximum[3];
             std::vector<cv::Mat> planes;
             cv::split(f.ma, planes);
             for (int c = 0; c < 3; ++c)
                 cv::minMaxLoc(planes[c], nullptr, &maximum[c]);
             cv::divide(f.ma, cv::Scalar(maximum[0], maximum[1], maximum[2]), f.out);
         }},
        {"Xor", NodeBody<CQnCadXorProcessor>, [](Frames& f) { cv::bitwise_xor(f.ma, f.mb, f.out); }},
        {"And", NodeBody<CQnCadAndProcessor>, [](Frames& f) { cv::bitwise_and(f.ma, f.mb, f.out); }},
        {"Or", NodeBody<CQnCadOrProcessor>, [](Frames& f) { cv::bitwise_or(f.ma, f.mb, f.out); }},
        {"Add", NodeBody<CQnCadAddProcessor>, [](Frames& f) { cv::add(f.ma, f.mb, f.out); }},
        {"Subtract", NodeBody<CQnCadSubtractProcessor>, [](Frames& f) { cv::subtract(f.ma, f.mb, f.out); }},
        {"AbsoluteSubtract", NodeBody<CQnCadAbsSubtractProcessor>, [](Frames& f) { cv::absdiff(f.ma, f.mb, f.out); }},
        {"Multiply", NodeBody<CQnCadMultiplyProcessor>, [](Frames& f) { cv::multiply(f.ma, f.mb, f.out); }},
        {"Divide", NodeBody<CQnCadDivProcessor>, [](Frames& f) { cv::divide(f.ma, f.mb, f.out); }},
        {"Modulus", NodeBody<CQnCadModProcessor>, nullptr},
        {"Greater", NodeBody<CQnCadGreaterProcessor>, [](Frames& f) { Compare(f, cv::CMP_GT); }},
        {"Less", NodeBody<CQnCadLessProcessor>, [](Frames& f) { Compare(f, cv::CMP_LT); }},
        {"Equal", NodeBody<CQnCadEqualProcessor>, [](Frames& f) { Compare(f, cv::CMP_EQ); }},
        {"LeftShift", NodeBody<CQnCadLeftShiftProcessor>, nullptr},
        {"RightShift", NodeBody<CQnCadRightShiftProcessor>, nullptr},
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
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<Frames>> frames;
    for (auto size : kSizes)
        frames.push_back(std::make_unique<Frames>(size.first, size.second));
    for (const Pair& p : Pairs()) {
        for (std::size_t s = 0; s < frames.size(); ++s) {
            Frames* f = frames[s].get();
            const std::string base = p.op + "/" + SizeName(kSizes[s]);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), [f, run = p.ours](benchmark::State& st) {
                run(st, *f);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
            if (p.opencv)
                benchmark::RegisterBenchmark((base + "/opencv").c_str(), [f, run = p.opencv](benchmark::State& st) {
                    for (auto _ : st) {
                        run(*f);
                        benchmark::ClobberMemory();
                    }
                })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    Times times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\n%-18s %-10s %10s %10s %8s\n", "node", "size", "ours ms", "opencv ms", "ratio");
    for (const Pair& p : Pairs())
        for (auto size : kSizes) {
            const std::string base = p.op + "/" + SizeName(size);
            const double ours = times.Time(base + "/ours"), theirs = times.Time(base + "/opencv");
            if (ours == 0)
                continue;
            if (theirs > 0)
                std::printf("%-18s %-10s %10.3f %10.3f %7.1fx\n", p.op.c_str(), SizeName(size).c_str(), ours, theirs,
                            ours / theirs);
            else
                std::printf("%-18s %-10s %10.3f %10s %8s\n", p.op.c_str(), SizeName(size).c_str(), ours, "-", "-");
        }
    benchmark::Shutdown();
    return 0;
}
