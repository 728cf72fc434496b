// ProcessImage of QnCore's built-in processors on 640x480 and 1920x1080
// 24-bit frames, one thread, each beside the closest OpenCV operation on the
// same picture as CV_8UC3 (cv::setNumThreads(1)). The frame is restored
// outside the timing before every iteration on both sides. Prints ours /
// OpenCV per operation and size. Rows marked "[OpenCV both sides]" are
// processors that hand the work to OpenCV themselves: they show the
// processor's overhead, not a second implementation's speed. Rows marked
// "[peer draws nothing]" are processors that also draw their result into the
// frame, which the peer does not: the ratio holds that drawing on our side
// only.
#include "QnGeometryProcessors.h"
#include "QnGradientMagnitude.h"
#include "QnNeighbourhoodProcessors.h"
#include "QnPointProcessors.h"
#include "QnToneProcessors.h"
#include "QnViewingProcessors.h"
#include "ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One picture twice: as a bottom-up 24-bit DIB and as a BGR matrix. Smooth
// shading with bright shapes and some noise, so histograms, spectra and
// thinning meet a picture rather than pure noise.
struct Scene {
    // Seeding from the size gives each size the same picture on every run; 640x480 seeds with
    // 640*31+480 = 20320.
    CDib dib;
    cv::Mat bgr;
    Scene(int w, int h)
    {
        bgr.create(h, w, CV_8UC3);
        std::mt19937 random(w * 31 + h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The same noise of 0..23 goes into all three channels of a pixel. The largest
                // sums are 199+23 = 222, 179+23 = 202 and 89+23 = 112, so each stays within a
                // byte.
                const int noise = static_cast<int>(random() % 24);
                bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x * 200 / w + noise) & 0xFF),
                                                    static_cast<uchar>((y * 180 / h + noise) & 0xFF),
                                                    static_cast<uchar>(((x + y) * 90 / (w + h) + noise) & 0xFF));
            }
        // Twelve near-white discs and white bars are drawn over the shading. The radius is h/12
        // plus 0..h/10-1, so 40..87 at 480 rows, and each bar is w/10 by h/30. Shapes that cross
        // the edge are clipped by OpenCV.
        for (int i = 0; i < 12; ++i) {
            const cv::Point c(static_cast<int>(random() % w), static_cast<int>(random() % h));
            cv::circle(bgr, c, h / 12 + static_cast<int>(random() % (h / 10)), cv::Scalar(230, 240, 250), cv::FILLED);
            cv::rectangle(bgr, cv::Rect(static_cast<int>(random() % w), static_cast<int>(random() % h), w / 10, h / 30),
                          cv::Scalar(255, 255, 255), cv::FILLED);
        }
        // Matrix row y is copied into DIB row h-1-y, so the first DIB row holds the picture's
        // bottom line.
        dib.Create24Bits(w, h);
        // The copy steps through rows padded to a multiple of four bytes, as DIBs keep them: 640*3
        // = 1920 needs no padding, while a width of 641 would give 1923, rounded up to 1924.
        const int stride = (w * 3 + 3) & ~3;
        BYTE* bits = reinterpret_cast<BYTE*>(dib.GetBits());
        for (int y = 0; y < h; ++y)
            std::memcpy(bits + static_cast<size_t>(h - 1 - y) * stride, bgr.ptr(y), static_cast<size_t>(w) * 3);
    }
};

// One row of the comparison. op names the runs, make builds a processor that main then owns, and
// peer runs the OpenCV counterpart from in into out.
struct Pair {
    std::string op;
    std::function<CQnImageProcessor*()> make;
    std::function<void(const cv::Mat& in, cv::Mat& out)> peer;
};

template <class T>
CQnImageProcessor* Make()
{
    return new T;
}

// Peers of single-plane processors convert to grey here, so the conversion is part of their timed
// cost.
cv::Mat Grey(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Each plane gets its own output matrix, so op need not work in place. The planes are merged back
// in B, G, R order.
void PerChannel(const cv::Mat& in, cv::Mat& out, const std::function<void(const cv::Mat&, cv::Mat&)>& op)
{
    std::vector<cv::Mat> planes;
    cv::split(in, planes);
    for (cv::Mat& p : planes) {
        cv::Mat done;
        op(p, done);
        p = done;
    }
    cv::merge(planes, out);
}

// The table is built on the first call and kept until exit; main reads it once per processor.
const std::vector<Pair>& Pairs()
{
    // An all-ones 3x3 element makes erode and dilate take the minimum and maximum over each pixel
    // and its eight neighbours.
    static const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
    static const std::vector<Pair> list = {
        {"Negation/bitwise_not", Make<CQnNegationProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::bitwise_not(in, out); }},
        {"GrayScale/cvtColor", Make<CQnGrayScaleProcessor>,
         [](const cv::Mat& in, cv::Mat& out) { cv::cvtColor(Grey(in), out, cv::COLOR_GRAY2BGR); }},
        {"Threshold/threshold",
         [] {
             // The peer's THRESH_BINARY at 99 turns every channel value of 100 or more into 255
             // and every other value into 0.
             auto* p = new CQnThresholdProcessor;
             p->Slider().SetRange(0, 255);
             p->Slider().SetValue(100);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) { cv::threshold(in, out, 99, 255, cv::THRESH_BINARY); }},
        {"RGBLevel/add",
         [] {
             // The peer's Scalar lists blue, green, red: (20, -30, 40). cv::add saturates, so
             // 250+20 gives 255 and 10-30 gives 0.
             auto* p = new CQnRgbLevel;
             p->Dialog().Red() = 40;
             p->Dialog().Green() = -30;
             p->Dialog().Blue() = 20;
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) { cv::add(in, cv::Scalar(20, -30, 40), out); }},
        {"Darken/subtract",
         [] {
             // cv::subtract saturates at 0, so a channel of 30 gives 0.
             auto* p = new CQnDarkenProcessor;
             p->Slider().SetRange(0, 255);
             p->Slider().SetValue(40);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) { cv::subtract(in, cv::Scalar(40, 40, 40), out); }},
        {"RGBThreshold/threshold per channel",
         [] {
             auto* p = new CQnRgbThreshold;
             p->Dialog().SetRgb(100, 120, 140);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) {
             std::vector<cv::Mat> planes;
             cv::split(in, planes);
             // split yields B, G, R planes, so blue turns 255 at 140 or more, green at 120 and red
             // at 100. These are SetRgb's arguments in reverse order, each less one because
             // THRESH_BINARY needs a value above t.
             const double t[3] = {139, 119, 99};
             for (int c = 0; c < 3; ++c)
                 cv::threshold(planes[c], planes[c], t[c], 255, cv::THRESH_BINARY);
             cv::merge(planes, out);
         }},
        {"RedFilter/compare+setTo",
         [] {
             auto* p = new CQnRedFilter;
             p->Slider().SetRange(0, 255);
             p->Slider().SetValue(90);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) {
             std::vector<cv::Mat> planes;
             cv::split(in, planes);
             // A pixel is kept when red (plane 2) is at least 90 and no smaller than green or
             // blue. Every other pixel turns white: (B,G,R) = (50,60,100) is kept, while
             // (50,120,100) is not.
             cv::Mat keep = (planes[2] >= 90) & (planes[2] >= planes[1]) & (planes[2] >= planes[0]);
             // The frame is copied first because setTo writes only where the inverted mask is set.
             in.copyTo(out);
             out.setTo(cv::Scalar(255, 255, 255), ~keep);
         }},
        {"Brightness/convertScaleAbs",
         [] {
             // convertScaleAbs gives |v+30| saturated to a byte, so 240 becomes 255.
             auto* p = new CQnBrightnessProcessor;
             p->BrightnessSlider().SetRange(-255, 255);
             p->BrightnessSlider().SetValue(30);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) { cv::convertScaleAbs(in, out, 1.0, 30); }},
        {"GammaCorrection/LUT",
         [] {
             auto* p = new CQnGammaCorrection;
             p->Slider().SetValue(40);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) {
             // The table maps i to 255*(i/255)^0.6, so 64 becomes about 111. It is built once, on
             // first use, so only LUT is timed.
             static const cv::Mat table = [] {
                 cv::Mat t(1, 256, CV_8U);
                 for (int i = 0; i < 256; ++i)
                     t.at<uchar>(i) = cv::saturate_cast<uchar>(std::pow(i / 255.0, 0.6) * 255);
                 return t;
             }();
             cv::LUT(in, table, out);
         }},
        {"HistogramEqualize/equalizeHist", Make<CQnHistogramEqualize>,
         [](const cv::Mat& in, cv::Mat& out) { cv::equalizeHist(Grey(in), out); }},
        {"ColorStretch/normalize", Make<CQnColorStretch>,
         [](const cv::Mat& in, cv::Mat& out) {
             PerChannel(in, out, [](const cv::Mat& a, cv::Mat& b) { cv::normalize(a, b, 0, 255, cv::NORM_MINMAX); });
         }},
        {"Convolution/filter2D",
         [] {
             auto* p = new CQnConvolutionProcessor;
             int mask[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
             // The kernel weighs the centre by 5 and its four edge neighbours by -1, summing to 1,
             // so a flat area of v stays 5v-4v = v. The peer uses the same weights, and filter2D
             // with ddepth -1 saturates into 8 bits.
             p->SetMask(mask, 1);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) {
             static const cv::Mat k = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
             cv::filter2D(in, out, -1, k);
         }},
        {"Mean/blur3", Make<CQnMeanProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, cv::Size(3, 3)); }},
        {"Median/medianBlur3", Make<CQnMedianProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, 3); }},
        {"Min/erode3", Make<CQnMinProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::erode(in, out, square); }},
        {"Max/dilate3", Make<CQnMaxProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::dilate(in, out, square); }},
        {"GradientMagnitude/Sobel+magnitude", Make<CQnGradientMagnitude>,
         [](const cv::Mat& in, cv::Mat& out) {
             cv::Mat grey = Grey(in), dx, dy, m;
             // Sobel into floats keeps negative slopes. magnitude gives sqrt(dx^2+dy^2), and
             // convertTo saturates, so dx=300, dy=400 gives 500, stored as 255.
             cv::Sobel(grey, dx, CV_32F, 1, 0);
             cv::Sobel(grey, dy, CV_32F, 0, 1);
             cv::magnitude(dx, dy, m);
             m.convertTo(out, CV_8U);
         }},
        {"VerticalFlip/flip", Make<CQnVerticalFlipProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 0); }},
        {"HorizontalFlip/flip", Make<CQnHorizontalFlipProcessor>, [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 1); }},
        {"VerticalMirror/flip half", Make<CQnVerticalMirrorProcessor>,
         [](const cv::Mat& in, cv::Mat& out) {
             // The top half is overwritten with the bottom half turned upside down: at 480 rows,
             // row 0 gets row 479 and row 239 gets row 240. With an odd row count the middle row
             // is left as it was.
             in.copyTo(out);
             const int half = in.rows / 2;
             cv::Mat top = out.rowRange(0, half);
             cv::flip(in.rowRange(in.rows - half, in.rows), top, 0);
         }},
        {"HorizontalMirror/flip half", Make<CQnHorizontalMirrorProcessor>,
         [](const cv::Mat& in, cv::Mat& out) {
             // The left half receives the right half flipped left to right: at 640 columns, column
             // 0 gets column 639.
             in.copyTo(out);
             const int half = in.cols / 2;
             cv::Mat left = out.colRange(0, half);
             cv::flip(in.colRange(in.cols - half, in.cols), left, 1);
         }},
        {"Rotate 30/warpAffine",
         [] {
             auto* p = new CQnRotateImageProcessor;
             p->Slider().SetRange(0, 360);
             p->Slider().SetValue(30);
             return static_cast<CQnImageProcessor*>(p);
         },
         [](const cv::Mat& in, cv::Mat& out) {
             // This rotates 30 degrees counter-clockwise about the centre at scale 1 and keeps the
             // frame size. Corners leave the frame, and uncovered areas get warpAffine's default
             // black border.
             const cv::Mat r = cv::getRotationMatrix2D(cv::Point2f(in.cols / 2.0f, in.rows / 2.0f), 30, 1.0);
             cv::warpAffine(in, out, r, in.size(), cv::INTER_LINEAR);
         }},
        {"ForwardFFT/dft [OpenCV both sides]", Make<CQnForwardFFT>,
         [](const cv::Mat& in, cv::Mat& out) {
             cv::Mat grey;
             // The grey plane goes to doubles for a complex transform, giving a two-channel CV_64F
             // result the size of the frame.
             Grey(in).convertTo(grey, CV_64F);
             cv::dft(grey, out, cv::DFT_COMPLEX_OUTPUT);
         }},
        {"Skeleton/thinning", Make<CQnSkeletonImageProcessor>,
         [](const cv::Mat& in, cv::Mat& out) {
             // Grey values of 128 or more become 255 and the rest 0, giving the binary 8-bit image
             // Zhang-Suen thinning needs.
             cv::ximgproc::thinning(Grey(in) >= 128, out, cv::ximgproc::THINNING_ZHANGSUEN);
         }},
        {"Variance/meanStdDev", Make<CQnVariance>,
         [](const cv::Mat& in, cv::Mat&) {
             cv::Scalar mean, deviation;
             cv::meanStdDev(Grey(in), mean, deviation);
             // This peer has no image output; DoNotOptimize keeps the deviation from being
             // discarded.
             benchmark::DoNotOptimize(deviation);
         }},
        {"RCSum/reduce [peer draws nothing]", Make<CQnRCSum>,
         [](const cv::Mat& in, cv::Mat& out) {
             cv::Mat rows, columns;
             // reshape to one channel makes each row w*3 values, summed into an h x 1 column.
             // Reducing along dim 0 keeps three channels, giving 1 x w sums per channel.
             cv::reduce(in.reshape(1, in.rows), rows, 1, cv::REDUCE_SUM, CV_64F);
             cv::reduce(in, columns, 0, cv::REDUCE_SUM, CV_64F);
             out = columns;
         }},
        {"Histogram/calcHist", Make<CQnHistogramProcessor>,
         [](const cv::Mat& in, cv::Mat& out) {
             const int size = 256;
             const float range[] = {0, 256};
             const float* ranges[] = {range};
             for (int c = 0; c < 3; ++c)
                 cv::calcHist(&in, 1, &c, cv::Mat(), out, 1, &size, ranges);
         }},
    };
    return list;
}

// Every row runs at both sizes, giving two ours runs and two peer runs per processor.
const std::pair<int, int> kSizes[] = {{640, 480}, {1920, 1080}};

} // namespace

int main(int argc, char** argv)
{
    // One OpenCV thread, so no peer spreads its work over cores.
    cv::setNumThreads(1);
    std::vector<char*> args = QnBenchArgs(argc, argv);
    // QnBenchArgs ends the list with a null pointer, so argc counts the entries before it and the
    // library sees any arguments it added.
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    // Scenes are held by pointer, so the Scene* each lambda captures stays valid however the
    // vector grows.
    std::vector<std::unique_ptr<Scene>> scenes;
    for (auto size : kSizes)
        scenes.push_back(std::make_unique<Scene>(size.first, size.second));
    std::vector<std::unique_ptr<CQnImageProcessor>> processors;
    for (const Pair& p : Pairs()) {
        // The processor is owned here for the whole run, and the runs of both sizes call this one
        // object.
        processors.emplace_back(p.make());
        CQnImageProcessor* proc = processors.back().get();
        for (const auto& scene : scenes) {
            Scene* s = scene.get();
            // Names read "<op>/<w>x<h>/ours" and ".../peer", for example
            // "Mean/blur3/640x480/ours". PrintRatios pairs them by finding "/ours", even after the
            // suffixes the library adds.
            const std::string base = p.op + "/" + std::to_string(s->bgr.cols) + "x" + std::to_string(s->bgr.rows);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), [s, proc](benchmark::State& st) {
                CDib work;
                for (auto _ : st) {
                    st.PauseTiming();
                    // The frame is restored with timing paused, so the copy is not counted and
                    // every call starts from the unprocessed frame.
                    work.Copy(s->dib);
                    st.ResumeTiming();
                    proc->ProcessImage(&work);
                }
            })->Unit(benchmark::kMillisecond)->UseRealTime();
            const auto peer = p.peer;
            benchmark::RegisterBenchmark((base + "/peer").c_str(), [s, peer](benchmark::State& st) {
                cv::Mat work, out;
                for (auto _ : st) {
                    st.PauseTiming();
                    // out persists across iterations, so a peer that creates it with the same size
                    // and type reuses its buffer.
                    s->bgr.copyTo(work);
                    st.ResumeTiming();
                    peer(work, out);
                    benchmark::DoNotOptimize(out.data);
                }
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    QnRatioReporter reporter;
    // After the usual table, PrintRatios prints ours/peer per pair; 12 ms against 8 ms prints
    // 1.50.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Built-in processors", "OpenCV");
    benchmark::Shutdown();
    return 0;
}
