// ProcessImage of each QnIntelIPL processor at 640x480 and 1920x1080 beside
// the closest single-threaded OpenCV operation, then one frame through each
// TavoMorph node (which holds those processors) beside OpenCV's morphology.
// "No-op" is a processor whose operation does nothing, so it times the
// frame's way in and out of the processor alone ("in place": one that reads
// the frame's rows where they are); "Copy" one whose operation
// copies source to destination (one more pass over the frame). Their anchor
// is a memcpy of the frame's pixel bytes. Prints ours / anchor.
#include "MorphNodes.h"
#include "QnIplProcessors.h"
#include "node_bench.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class CCopyOnly : public CQnIplProcessor {
public:
    bool ProcessIplImage(IplImage* src, IplImage* dst) override
    {
        std::memcpy(dst->imageData, src->imageData, size_t(src->imageSize));
        return true;
    }
};

// Its operation leaves the cleared destination: the frame's way in and out
// of the processor alone.
class CNoOp : public CQnIplProcessor {
public:
    bool ProcessIplImage(IplImage*, IplImage*) override { return true; }
};

// The same, declared the same upside down as the morphology and colour
// processors are, so it reads the frame's rows in place: their way in and
// out (clear and copy back).
class CNoOpInPlace : public CNoOp {
protected:
    bool SameUpsideDown() const override { return true; }
};

struct Frames {
    CDib dib;
    cv::Mat m, out, grey;
    std::vector<BYTE> bytes; // the memcpy anchor's target
    Frames(int w, int h)
    {
        std::mt19937 random(w);
        dib.Create24Bits(w, h);
        CDibImage image(&dib);
        for (int i = 0; i < w * h; ++i)
            image.SetPixel(i, random() & 0xFFFFFF);
        m.create(h, w, CV_8UC3);
        cv::randu(m, 0, 256);
        bytes.resize(static_cast<size_t>((3 * w + 3) & ~3) * h);
    }
};

struct Pair {
    std::string op;
    std::function<CQnIplProcessor*()> make;
    int value; // slider value, 0 for none
    std::function<void(Frames&)> opencv;
};

cv::Mat Box(int v) { return cv::Mat::ones(v, v, CV_8U); }

const std::vector<Pair>& Pairs()
{
    static const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
    static const std::vector<Pair> list = {
        {"No-op", [] { return new CNoOp; }, 0,
         [](Frames& f) { std::memcpy(f.bytes.data(), f.dib.GetBits(), f.bytes.size()); }},
        {"No-op in place", [] { return new CNoOpInPlace; }, 0,
         [](Frames& f) { std::memcpy(f.bytes.data(), f.dib.GetBits(), f.bytes.size()); }},
        {"Copy", [] { return new CCopyOnly; }, 0,
         [](Frames& f) { std::memcpy(f.bytes.data(), f.dib.GetBits(), f.bytes.size()); }},
        {"IplRotate 30", [] { return new CQnIplRotate; }, 30,
         [](Frames& f) {
             const cv::Mat r = cv::getRotationMatrix2D(cv::Point2f(f.m.cols / 2, f.m.rows / 2), 30, 1);
             cv::warpAffine(f.m, f.out, r, f.m.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
         }},
        {"IplShear", [] { return new CQnIplShear; }, 0,
         [](Frames& f) {
             const cv::Mat s = (cv::Mat_<double>(2, 3) << 1, 0.2, 0, 0.1, 1, 0);
             cv::warpAffine(f.m, f.out, s, f.m.size(), cv::INTER_LINEAR);
         }},
        {"IplZoom 2", [] { return new CQnIplZoom; }, 2,
         [](Frames& f) { cv::resize(f.m, f.out, f.m.size() * 2, 0, 0, cv::INTER_LINEAR); }},
        {"IplBlur 5", [] { return new CQnIplBlur; }, 5,
         [](Frames& f) { cv::blur(f.m, f.out, {5, 5}, {2, 2}, cv::BORDER_REPLICATE); }},
        {"IplFixedFilters", [] { return new CQnIplFixedFilters; }, 0,
         [](Frames& f) {
             static const cv::Mat k = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
             cv::filter2D(f.m, f.out, -1, k, {-1, -1}, 0, cv::BORDER_REPLICATE);
         }},
        {"IplMedianFilter 5", [] { return new CQnIplMedianFilter; }, 5, [](Frames& f) { cv::medianBlur(f.m, f.out, 5); }},
        {"IplMaxFilter 5", [] { return new CQnIplMaxFilter; }, 5,
         [](Frames& f) { cv::dilate(f.m, f.out, Box(5), {2, 2}, 1, cv::BORDER_REPLICATE); }},
        {"IplMinFilter 5", [] { return new CQnIplMinFilter; }, 5,
         [](Frames& f) { cv::erode(f.m, f.out, Box(5), {2, 2}, 1, cv::BORDER_REPLICATE); }},
        {"IplErode 2", [] { return new CQnIplErode; }, 2,
         [](Frames& f) { cv::erode(f.m, f.out, square, {-1, -1}, 2, cv::BORDER_REPLICATE); }},
        {"IplDilate 2", [] { return new CQnIplDilate; }, 2,
         [](Frames& f) { cv::dilate(f.m, f.out, square, {-1, -1}, 2, cv::BORDER_REPLICATE); }},
        {"IplOpen 2", [] { return new CQnIplOpen; }, 2,
         [](Frames& f) { cv::morphologyEx(f.m, f.out, cv::MORPH_OPEN, square, {-1, -1}, 2, cv::BORDER_REPLICATE); }},
        {"IplClose 2", [] { return new CQnIplClose; }, 2,
         [](Frames& f) { cv::morphologyEx(f.m, f.out, cv::MORPH_CLOSE, square, {-1, -1}, 2, cv::BORDER_REPLICATE); }},
        {"IplConvolution", [] { return new CQnIplConvolution; }, 0,
         [](Frames& f) { cv::boxFilter(f.m, f.out, -1, {3, 3}, {-1, -1}, false, cv::BORDER_REPLICATE); }},
        {"IplRealForwardFft2D", [] { return new CQnIplRealForwardFft2D; }, 0, nullptr},
        {"IplRealInverseFft2D", [] { return new CQnIplRealInverseFft2D; }, 0, nullptr},
        {"IplForwardDCT2D", [] { return new CQnIplForwardDCT2D; }, 0,
         [](Frames& f) {
             std::vector<cv::Mat> planes;
             cv::split(f.m, planes);
             for (cv::Mat& p : planes) {
                 cv::Mat v;
                 p.convertTo(v, CV_32F);
                 cv::dct(v, v);
             }
         }},
        {"IplInverseDCT2D", [] { return new CQnIplInverseDCT2D; }, 0,
         [](Frames& f) {
             std::vector<cv::Mat> planes;
             cv::split(f.m, planes);
             for (cv::Mat& p : planes) {
                 cv::Mat v;
                 p.convertTo(v, CV_32F);
                 cv::idct(v, v);
             }
         }},
        {"IplGrayScaleToColor", [] { return new CQnIplGrayScale2Color; }, 0,
         [](Frames& f) {
             cv::cvtColor(f.m, f.grey, cv::COLOR_BGR2GRAY);
             cv::cvtColor(f.grey, f.out, cv::COLOR_GRAY2BGR);
         }},
        {"IplColorTwist", [] { return new CQnIplColorTwist; }, 0,
         [](Frames& f) { cv::transform(f.m, f.out, cv::Matx33f::eye()); }},
    };
    return list;
}

// The TavoMorph nodes at their starting iteration count (1), against
// OpenCV's 3x3 morphology with replicated borders.
struct MorphRow {
    std::string key;
    std::function<void(benchmark::State&, CDib*)> ours;
    int operation; // cv::MorphTypes
};

// NodeCycleBody on the one frame (one cycle untimed first, so its
// processor's pair is made untimed).
template <class Node>
std::function<void(benchmark::State&, CDib*)> NodeRun()
{
    return [](benchmark::State& st, CDib* frame) { NodeCycleBody<Node>(st, {frame}); };
}

const std::vector<MorphRow>& MorphRows()
{
    static const std::vector<MorphRow> list = {
        {"Erode", NodeRun<CQnCadErodeProcessor>(), cv::MORPH_ERODE},
        {"Dilate", NodeRun<CQnCadDilateProcessor>(), cv::MORPH_DILATE},
        {"Open", NodeRun<CQnCadOpenProcessor>(), cv::MORPH_OPEN},
        {"Close", NodeRun<CQnCadCloseProcessor>(), cv::MORPH_CLOSE},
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
    // One processor per size, and one frame through it before the timing:
    // the pair it keeps while the size stays is made untimed, as it is
    // once in a graph.
    std::vector<std::unique_ptr<CQnIplProcessor>> processors;
    for (const Pair& p : Pairs()) {
        for (std::size_t s = 0; s < frames.size(); ++s) {
            processors.emplace_back(p.make());
            CQnIplProcessor* proc = processors.back().get();
            proc->Init();
            if (p.value > 0)
                if (auto* slider = dynamic_cast<CQnIplSliderProcessor*>(proc))
                    slider->Dialog().SetValue(p.value);
            Frames* f = frames[s].get();
            std::function<void()> peer;
            if (p.opencv)
                peer = [f, run = p.opencv] { run(*f); };
            RegisterBeside(
                p.op + "/" + SizeName(kBenchSizes[s]),
                [f, proc](benchmark::State& st) {
                    CDib work;
                    work.Copy(f->dib);
                    proc->ProcessImage(&work);
                    for (auto _ : st) {
                        st.PauseTiming();
                        work.Copy(f->dib);
                        st.ResumeTiming();
                        proc->ProcessImage(&work);
                    }
                },
                peer);
        }
    }
    static const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
    for (const MorphRow& row : MorphRows())
        for (std::size_t s = 0; s < frames.size(); ++s) {
            Frames* f = frames[s].get();
            RegisterBeside(
                "Morph " + row.key + "/" + SizeName(kBenchSizes[s]),
                [f, run = row.ours](benchmark::State& st) { run(st, &f->dib); },
                [f, op = row.operation] {
                    cv::morphologyEx(f->m, f->out, op, square, {-1, -1}, 1, cv::BORDER_REPLICATE);
                });
        }
    QnRatioReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    PrintBesideHeader("processor", 22);
    for (const Pair& p : Pairs())
        for (auto size : kBenchSizes)
            PrintBeside(runs, 22, p.op, SizeName(size), p.op + "/" + SizeName(size), "opencv",
                        p.op == "Copy" || p.op.rfind("No-op", 0) == 0 ? "  [anchor: memcpy of the frame, aim <= 3x]" : "");
    PrintBesideHeader("TavoMorph node", 22);
    for (const MorphRow& row : MorphRows())
        for (auto size : kBenchSizes)
            PrintBeside(runs, 22, row.key, SizeName(size), "Morph " + row.key + "/" + SizeName(size));
    benchmark::Shutdown();
    return 0;
}
