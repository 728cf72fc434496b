// ProcessCode of every math node on 640x480 and 1920x1080 24-bit frames,
// beside the matching OpenCV call (single-threaded) on the same pixels. The
// nodes work on whole rows; the two-input nodes make a new frame each cycle
// (timed), where OpenCV writes into a matrix it keeps. Fresh input copies are
// made, and outputs freed, outside the timed part.
#include "MathNodes.h"
#include "node_bench.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdio>
#include <functional>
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

template <class Node> void NodeBody(benchmark::State& st, Frames& f)
{
    NodeCycleBody<Node>(st, {&f.a, &f.b});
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

// OpenCV has no operation for a per-element remainder or shift; the form a
// user writes is Mat::forEach with the rule (single-threaded here, like
// every other peer).
template <class Rule> void ForEachRule(Frames& f)
{
    f.out.create(f.ma.size(), CV_8UC3);
    f.out.forEach<cv::Vec3b>([&f](cv::Vec3b& o, const int* at) {
        const cv::Vec3b& a = f.ma.at<cv::Vec3b>(at[0], at[1]);
        const cv::Vec3b& b = f.mb.at<cv::Vec3b>(at[0], at[1]);
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<uchar>(Rule()(a[c], b[c]));
    });
}
struct Remainder {
    int operator()(int a, int b) const { return a % (b != 0 ? b : 1); }
};
struct ShiftLeft {
    int operator()(int a, int b) const { return (static_cast<unsigned>(a) << (b % 32)) & 0xFF; }
};
struct ShiftRight {
    int operator()(int a, int b) const { return static_cast<int>(static_cast<unsigned>(a) >> (b % 32)); }
};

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
        {"Modulus", NodeBody<CQnCadModProcessor>, ForEachRule<Remainder>},
        {"Greater", NodeBody<CQnCadGreaterProcessor>, [](Frames& f) { Compare(f, cv::CMP_GT); }},
        {"Less", NodeBody<CQnCadLessProcessor>, [](Frames& f) { Compare(f, cv::CMP_LT); }},
        {"Equal", NodeBody<CQnCadEqualProcessor>, [](Frames& f) { Compare(f, cv::CMP_EQ); }},
        {"LeftShift", NodeBody<CQnCadLeftShiftProcessor>, ForEachRule<ShiftLeft>},
        {"RightShift", NodeBody<CQnCadRightShiftProcessor>, ForEachRule<ShiftRight>},
    };
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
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
            std::function<void()> peer;
            if (p.opencv)
                peer = [f, run = p.opencv] { run(*f); };
            RegisterBeside(
                p.op + "/" + SizeName(kBenchSizes[s]), [f, run = p.ours](benchmark::State& st) { run(st, *f); },
                peer);
        }
    QnRatioReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    PrintBesideHeader("node", 18);
    for (const Pair& p : Pairs())
        for (auto size : kBenchSizes)
            PrintBeside(runs, 18, p.op, SizeName(size), p.op + "/" + SizeName(size));
    benchmark::Shutdown();
    return 0;
}
