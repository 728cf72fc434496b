// ProcessCode of every math node on 640x480 and 1920x1080 24-bit frames,
// beside the OpenCV calls (single-threaded) that give the same bytes from
// the same pixels; before timing, each peer's output is checked against the
// node's, and a peer that gives other bytes fails the run. The nodes work on
// whole rows; the two-input nodes make a new frame each cycle (timed), where
// OpenCV writes into a matrix it keeps. Fresh input copies are made, and
// outputs freed, outside the timed part.
#include "MathNodes.h"
#include "node_bench.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A 24-bit frame's pixels as a matrix, top row first (blue, green, red, as
// OpenCV orders them).
cv::Mat MatOf(CDib* dib)
{
    CDibImage::SRows rows;
    CDibImage(dib).GetRows(rows);
    cv::Mat m(rows.height, rows.width, CV_8UC3);
    for (int y = 0; y < rows.height; ++y)
        std::memcpy(m.ptr(y), rows.Row(y), std::size_t(rows.width) * 3);
    return m;
}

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
        ma = MatOf(&a);
        mb = MatOf(&b);
    }
};

using NodeRun = std::function<void(benchmark::State&, Frames&)>;

template <class Node> void NodeBody(benchmark::State& st, Frames& f)
{
    NodeCycleBody<Node>(st, {&f.a, &f.b});
}

// One cycle of the node on copies of the frames; its output frame.
template <class Node> CDib* NodeOnce(Frames& f)
{
    CBenchNode<Node> node;
    for (int pin = 0; pin < node.NumberOfInputPin(); ++pin) {
        CDib* copy = new CDib;
        copy->Copy(pin == 0 ? f.a : f.b);
        node.Feed(pin, copy);
    }
    node.ProcessCode();
    return node.Take();
}

struct Pair {
    std::string op;
    NodeRun ours;
    std::function<CDib*(Frames&)> once;
    std::function<void(Frames&)> opencv; // its result in out, or in ma when out stays empty
};

template <class Node> Pair Row(const char* op, std::function<void(Frames&)> opencv)
{
    return {op, NodeBody<Node>, NodeOnce<Node>, std::move(opencv)};
}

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
struct Quotient {
    int operator()(int a, int b) const { return a / (b != 0 ? b : 1); }
};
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
        Row<CQnCadNegationProcessor>("Negation", [](Frames& f) { cv::bitwise_not(f.ma, f.ma); }),
        Row<CQnCadNotProcessor>("Not", [](Frames& f) { cv::bitwise_not(f.ma, f.ma); }),
        // Each channel divided by its maximum in integers: 1 where a byte is
        // its channel's maximum, 0 elsewhere and where the maximum is 0.
        // (cv::divide by the maxima rounds instead, and takes a slow path.)
        Row<CQnCadScaleProcessor>("Scale",
                                  [](Frames& f) {
                                      cv::Mat planes[3];
                                      cv::split(f.ma, planes);
                                      for (cv::Mat& plane : planes) {
                                          double maximum = 0;
                                          cv::minMaxLoc(plane, nullptr, &maximum);
                                          if (maximum == 0)
                                              continue;
                                          cv::compare(plane, maximum, plane, cv::CMP_EQ);
                                          cv::bitwise_and(plane, 1, plane);
                                      }
                                      cv::merge(planes, 3, f.out);
                                  }),
        Row<CQnCadXorProcessor>("Xor", [](Frames& f) { cv::bitwise_xor(f.ma, f.mb, f.out); }),
        Row<CQnCadAndProcessor>("And", [](Frames& f) { cv::bitwise_and(f.ma, f.mb, f.out); }),
        Row<CQnCadOrProcessor>("Or", [](Frames& f) { cv::bitwise_or(f.ma, f.mb, f.out); }),
        Row<CQnCadAddProcessor>("Add", [](Frames& f) { cv::add(f.ma, f.mb, f.out); }),
        Row<CQnCadSubtractProcessor>("Subtract", [](Frames& f) { cv::subtract(f.ma, f.mb, f.out); }),
        Row<CQnCadAbsSubtractProcessor>("AbsoluteSubtract", [](Frames& f) { cv::absdiff(f.ma, f.mb, f.out); }),
        Row<CQnCadMultiplyProcessor>("Multiply", [](Frames& f) { cv::multiply(f.ma, f.mb, f.out); }),
        // cv::divide rounds and gives 0 for a zero divisor.
        Row<CQnCadDivProcessor>("Divide", ForEachRule<Quotient>),
        Row<CQnCadModProcessor>("Modulus", ForEachRule<Remainder>),
        Row<CQnCadGreaterProcessor>("Greater", [](Frames& f) { Compare(f, cv::CMP_GT); }),
        Row<CQnCadLessProcessor>("Less", [](Frames& f) { Compare(f, cv::CMP_LT); }),
        Row<CQnCadEqualProcessor>("Equal", [](Frames& f) { Compare(f, cv::CMP_EQ); }),
        Row<CQnCadLeftShiftProcessor>("LeftShift", ForEachRule<ShiftLeft>),
        Row<CQnCadRightShiftProcessor>("RightShift", ForEachRule<ShiftRight>),
    };
    return list;
}

// The peer's bytes against the node's on the same frames; the frames are
// left as they were.
bool SameOutput(const Pair& p, Frames& f, const std::string& name)
{
    std::unique_ptr<CDib> node(p.once(f));
    const cv::Mat ours = MatOf(node.get());
    const cv::Mat a = f.ma.clone();
    f.out.release();
    p.opencv(f);
    const cv::Mat& theirs = f.out.empty() ? f.ma : f.out;
    bool same = theirs.size == ours.size && theirs.type() == ours.type();
    long differ = 0;
    if (same) {
        cv::Mat diff;
        cv::compare(theirs, ours, diff, cv::CMP_NE);
        differ = cv::countNonZero(diff.reshape(1));
        same = differ == 0;
    }
    if (!same)
        std::printf("%s: the OpenCV peer gives other bytes than the node (%ld of %ld differ)\n", name.c_str(), differ,
                    long(ours.total() * 3));
    a.copyTo(f.ma);
    return same;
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
    bool same = true;
    for (const Pair& p : Pairs())
        for (std::size_t s = 0; s < frames.size(); ++s)
            if (p.opencv)
                same = SameOutput(p, *frames[s], p.op + "/" + SizeName(kBenchSizes[s])) && same;
    if (!same)
        return 1;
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
