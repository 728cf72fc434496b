// Every operation of the image-library layer beside the closest plain OpenCV
// call on the same pixels, single-threaded, in one run. After the usual
// table the program prints ours/OpenCV for each pair. Rows marked
// "[OpenCV both sides]" are operations the layer hands to OpenCV itself:
// they show the layer's overhead, not a second implementation's speed.
// Times are CPU times, each the median of the repetitions (three, shuffled,
// unless the command line asks otherwise).
#include "qnipl.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frees both header and pixel data, so an Image owns all of its IplImage.
struct Release {
    void operator()(IplImage* image) const { iplDeallocate(image, IPL_IMAGE_ALL); }
};
using Image = std::unique_ptr<IplImage, Release>;

Image makeImage(int w, int h, int channels)
{
    // Builds an 8-bit header, three interleaved BGR channels or one grey, top-left origin, with
    // rows aligned to 8 bytes.
    Image image(iplCreateImageHeader(channels, 0, IPL_DEPTH_8U, channels == 3 ? "RGB" : "GRAY",
                                     channels == 3 ? "BGR" : "G", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                     IPL_ALIGN_QWORD, w, h, nullptr, nullptr, nullptr, nullptr));
    // Alignment can make widthStep larger than width times channels, which is why every view
    // passes widthStep as its step.
    iplAllocateImage(image.get(), 0, 0);
    // The Mat wraps the image's own buffer, so the fill and blur below write straight into the
    // IplImage.
    cv::Mat m(h, w, CV_8UC(channels), image->imageData, static_cast<size_t>(image->widthStep));
    // A fixed seed gives every image of the same size and channel count the same pixels, so runs
    // can be compared.
    cv::RNG rng(12345);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    // A little structure so medians and equalisation see real histograms.
    cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);
    return image;
}

// The view shares the image's data, so writes through a view land in the IplImage that the other
// side also reads.
cv::Mat view(IplImage* image)
{
    return cv::Mat(image->height, image->width, CV_8UC(image->nChannels), image->imageData,
                   static_cast<size_t>(image->widthStep));
}

// One benchmark body: given source and destination views and images.
struct Frame {
    // src and dst are three-channel and grey one-channel; s, d and g are views that do not own the
    // pixels and must not outlive these images.
    Image src, dst, grey;
    cv::Mat s, d, g;
    explicit Frame(int w, int h) : src(makeImage(w, h, 3)), dst(makeImage(w, h, 3)), grey(makeImage(w, h, 1))
    {
        s = view(src.get());
        d = view(dst.get());
        g = view(grey.get());
    }
};

using Body = std::function<void(Frame&)>;

struct Pair {
    std::string op;
    Body ours;
    Body opencv; // empty when OpenCV has nothing close
    // Each size gets its own Frame and its own pair of benchmarks.
    std::vector<std::pair<int, int>> sizes;
};

const std::vector<std::pair<int, int>> kFrames = {{640, 480}, {1920, 1080}};
// Used for the FFT pair, which is given power-of-two sizes.
const std::vector<std::pair<int, int>> kPowersOfTwo = {{512, 512}, {2048, 1024}};

// An n x n all-ones structuring element, a full square.
cv::Mat ones(int n)
{
    return cv::Mat::ones(n, n, CV_8U);
}

// Splits into planes, transforms each as doubles, then scales by 1 / (2 * N) and adds 128 on the
// way back to bytes; at 640x480 the scale is 1 / 614400.
void spectrum(Frame& f, bool dct)
{
    std::vector<cv::Mat> planes;
    cv::split(f.s, planes);
    for (cv::Mat& p : planes) {
        cv::Mat v;
        p.convertTo(v, CV_64F);
        if (dct) {
            cv::dct(v, v);
        } else {
            cv::dft(v, v);
        }
        v.convertTo(p, CV_8U, 1.0 / (2.0 * v.total()), 128);
    }
    cv::merge(planes, f.d);
}

std::vector<Pair> pairs()
{
    int box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // 3x3 box with anchor (1, 1); a right shift of 3 divides the sum by 8, matching the ones / 8
    // kernel on the OpenCV side. It is static so capture-free lambdas can reach it after pairs()
    // returns.
    static IplConvKernel kernel{3, 3, 1, 1, nullptr, 3};
    static int values[9];
    std::copy(box, box + 9, values);
    kernel.values = values;
    // A 4x4 twist, row-major, with shift 8 (divide by 256); the first three entries of rows 0 to 2
    // are the coefficients that twistMatrix repeats over 256.
    static IplColorTwist twist{{200, 30, 26, 0, 10, 230, 16, 0, 40, 0, 216, 0, 0, 0, 0, 0}, 8};
    const cv::Mat twistMatrix = (cv::Mat_<float>(3, 3) << 200 / 256.f, 30 / 256.f, 26 / 256.f, 10 / 256.f,
                                 230 / 256.f, 16 / 256.f, 40 / 256.f, 0, 216 / 256.f);
    // Small integer coefficients as typed into the twist dialog (scale 1).
    static IplColorTwist smallTwist{{1, 1, 0, 0, 0, 2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}, 1};
    // With scale 1 the twist rows {1,1,0}, {0,2,0}, {1,0,1} are halved, giving this matrix's 0.5,
    // 1 and 0.5 entries.
    const cv::Mat smallMatrix = (cv::Mat_<float>(3, 3) << 0.5f, 0.5f, 0, 0, 1, 0, 0.5f, 0, 0.5f);
    const double angle = 30;
    const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(320, 240), angle, 1.0);

    std::vector<Pair> list = {
        {"Set", [](Frame& f) { iplSet(f.dst.get(), 17); }, [](Frame& f) { f.d.setTo(cv::Scalar::all(17)); }, kFrames},
        {"ColorToGray", [](Frame& f) { iplColorToGray(f.src.get(), f.grey.get()); },
         [](Frame& f) { cv::cvtColor(f.s, f.g, cv::COLOR_BGR2GRAY); }, kFrames},
        {"GrayToColor", [](Frame& f) { iplGrayToColor(f.grey.get(), f.dst.get(), 1.0f, 0.5f, 0.25f); },
         [](Frame& f) {
             cv::cvtColor(f.g, f.d, cv::COLOR_GRAY2BGR);
             // The factors are applied in B, G, R order, the reverse of the order passed to
             // iplGrayToColor.
             cv::multiply(f.d, cv::Scalar(0.25, 0.5, 1.0), f.d);
         },
         kFrames},
        {"ApplyColorTwist", [](Frame& f) { iplApplyColorTwist(f.src.get(), f.dst.get(), &twist, 3); },
         [twistMatrix](Frame& f) { cv::transform(f.s, f.d, twistMatrix); }, kFrames},
        {"ApplyColorTwistSmall", [](Frame& f) { iplApplyColorTwist(f.src.get(), f.dst.get(), &smallTwist, 3); },
         [smallMatrix](Frame& f) { cv::transform(f.s, f.d, smallMatrix); }, kFrames},
        {"ComputeHisto",
         [](Frame& f) {
             IplLUT t[3];
             IplLUT* p[3];
             for (int c = 0; c < 3; ++c) {
                 // 257 entries for 256 bins; key and value start null, and whatever the call
                 // stores there is released with std::free inside the timed body.
                 t[c] = IplLUT{257, nullptr, nullptr, nullptr, IPL_LUT_LOOKUP};
                 p[c] = &t[c];
             }
             iplComputeHisto(f.src.get(), p);
             for (IplLUT& l : t) {
                 std::free(l.key);
                 std::free(l.value);
             }
         },
         [](Frame& f) {
             cv::Mat hist;
             const int size = 256;
             const float range[] = {0, 256};
             const float* ranges[] = {range};
             for (int c = 0; c < 3; ++c) {
                 // One 256-bin histogram over [0, 256) for each of the three channels.
                 cv::calcHist(&f.s, 1, &c, cv::Mat(), hist, 1, &size, ranges);
             }
         },
         kFrames},
        {"HistoEqualize",
         [](Frame& f) {
             IplLUT t[3];
             IplLUT* p[3];
             for (int c = 0; c < 3; ++c) {
                 t[c] = IplLUT{257, nullptr, nullptr, nullptr, IPL_LUT_LOOKUP};
                 p[c] = &t[c];
             }
             iplComputeHisto(f.src.get(), p);
             // Equalisation uses the histogram just computed, so both passes are timed, as
             // equalizeHist does both.
             iplHistoEqualize(f.src.get(), f.dst.get(), p);
             for (IplLUT& l : t) {
                 std::free(l.key);
                 std::free(l.value);
             }
         },
         [](Frame& f) {
             std::vector<cv::Mat> planes;
             cv::split(f.s, planes);
             for (cv::Mat& p : planes) {
                 cv::equalizeHist(p, p);
             }
             cv::merge(planes, f.d);
         },
         kFrames},
        {"HistoEqualizeGrey",
         [](Frame& f) {
             IplLUT t{257, nullptr, nullptr, nullptr, IPL_LUT_LOOKUP};
             IplLUT* p[1] = {&t};
             iplComputeHisto(f.grey.get(), p);
             // Works in place on grey, as the OpenCV side does, so after the first iteration both
             // sides equalise an already equalised image.
             iplHistoEqualize(f.grey.get(), f.grey.get(), p);
             std::free(t.key);
             std::free(t.value);
         },
         [](Frame& f) { cv::equalizeHist(f.g, f.g); }, kFrames},
        {"Blur3 [OpenCV both sides]", [](Frame& f) { iplBlur(f.src.get(), f.dst.get(), 3, 3, 1, 1); },
         [](Frame& f) { cv::blur(f.s, f.d, cv::Size(3, 3), cv::Point(1, 1), cv::BORDER_REPLICATE); }, kFrames},
        {"Blur4 [OpenCV both sides]", [](Frame& f) { iplBlur(f.src.get(), f.dst.get(), 4, 4, 2, 2); },
         [](Frame& f) { cv::blur(f.s, f.d, cv::Size(4, 4), cv::Point(2, 2), cv::BORDER_REPLICATE); }, kFrames},
        {"Median3 [OpenCV both sides]", [](Frame& f) { iplMedianFilter(f.src.get(), f.dst.get(), 3, 3, 1, 1); },
         [](Frame& f) { cv::medianBlur(f.s, f.d, 3); }, kFrames},
        {"Median9 [OpenCV both sides]", [](Frame& f) { iplMedianFilter(f.src.get(), f.dst.get(), 9, 9, 4, 4); },
         [](Frame& f) { cv::medianBlur(f.s, f.d, 9); }, kFrames},
        {"MinFilter5 [OpenCV both sides]", [](Frame& f) { iplMinFilter(f.src.get(), f.dst.get(), 5, 5, 2, 2); },
         [](Frame& f) { cv::erode(f.s, f.d, ones(5), cv::Point(2, 2), 1, cv::BORDER_REPLICATE); }, kFrames},
        {"MaxFilter5 [OpenCV both sides]", [](Frame& f) { iplMaxFilter(f.src.get(), f.dst.get(), 5, 5, 2, 2); },
         [](Frame& f) { cv::dilate(f.s, f.d, ones(5), cv::Point(2, 2), 1, cv::BORDER_REPLICATE); }, kFrames},
        {"FixedSobel3", [](Frame& f) { iplFixedFilter(f.src.get(), f.dst.get(), IPL_SOBEL_3x3_V); },
         [](Frame& f) {
             static const cv::Mat k = (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
             cv::filter2D(f.s, f.d, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
         },
         kFrames},
        {"FixedGaussian5", [](Frame& f) { iplFixedFilter(f.src.get(), f.dst.get(), IPL_GAUSSIAN_5x5); },
         [](Frame& f) {
             static const cv::Mat row = (cv::Mat_<float>(1, 5) << 1, 4, 6, 4, 1);
             // The outer product of 1 4 6 4 1 with itself sums to 16 * 16 = 256, so dividing by
             // 256 gives unit gain.
             static const cv::Mat k = row.t() * row / 256.f;
             cv::filter2D(f.s, f.d, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
         },
         kFrames},
        {"Convolve2D3",
         [](Frame& f) {
             IplConvKernel* k[1] = {&kernel};
             iplConvolve2D(f.src.get(), f.dst.get(), k, 1, IPL_SUM);
         },
         [](Frame& f) {
             // Nine ones over 8, the same sum and shift as the IPL kernel.
             static const cv::Mat k = cv::Mat::ones(3, 3, CV_32F) / 8.f;
             cv::filter2D(f.s, f.d, -1, k, cv::Point(1, 1), 0, cv::BORDER_REPLICATE);
         },
         kFrames},
        {"Erode2 [OpenCV both sides]", [](Frame& f) { iplErode(f.src.get(), f.dst.get(), 2); },
         [](Frame& f) { cv::erode(f.s, f.d, ones(3), cv::Point(-1, -1), 2, cv::BORDER_REPLICATE); }, kFrames},
        {"Dilate2 [OpenCV both sides]", [](Frame& f) { iplDilate(f.src.get(), f.dst.get(), 2); },
         [](Frame& f) { cv::dilate(f.s, f.d, ones(3), cv::Point(-1, -1), 2, cv::BORDER_REPLICATE); }, kFrames},
        {"Open2 [OpenCV both sides]", [](Frame& f) { iplOpen(f.src.get(), f.dst.get(), 2); },
         [](Frame& f) { cv::morphologyEx(f.s, f.d, cv::MORPH_OPEN, ones(3), cv::Point(-1, -1), 2, cv::BORDER_REPLICATE); },
         kFrames},
        {"Close2 [OpenCV both sides]", [](Frame& f) { iplClose(f.src.get(), f.dst.get(), 2); },
         [](Frame& f) { cv::morphologyEx(f.s, f.d, cv::MORPH_CLOSE, ones(3), cv::Point(-1, -1), 2, cv::BORDER_REPLICATE); },
         kFrames},
        {"Rotate30",
         [angle](Frame& f) {
             double xs, ys;
             // The shift is taken for the frame's centre, (320, 240) at 640x480, the same centre
             // the OpenCV side rotates about.
             iplGetRotateShift(f.s.cols / 2, f.s.rows / 2, angle, &xs, &ys);
             iplRotate(f.src.get(), f.dst.get(), angle, xs, ys, IPL_INTER_LINEAR);
         },
         [angle](Frame& f) {
             const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(f.s.cols / 2, f.s.rows / 2), angle, 1.0);
             // BORDER_TRANSPARENT leaves destination pixels with no source untouched instead of
             // filling them.
             cv::warpAffine(f.s, f.d, m, f.d.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
         },
         kFrames},
        {"Shear", [](Frame& f) { iplShear(f.src.get(), f.dst.get(), 0.2, 0.1, 0, 0, IPL_INTER_LINEAR); },
         [](Frame& f) {
             // Shear factors 0.2 and 0.1 with no translation, the same values passed to iplShear.
             const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0.2, 0, 0.1, 1, 0);
             cv::warpAffine(f.s, f.d, m, f.d.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
         },
         kFrames},
        {"Zoom2", [](Frame& f) { iplZoom(f.src.get(), f.dst.get(), 2, 1, 2, 1, IPL_INTER_LINEAR); },
         [](Frame& f) {
             // A scale of 2 into a destination of the same size, so only the source's top-left
             // quarter appears.
             const cv::Mat m = (cv::Mat_<double>(2, 3) << 2, 0, 0, 0, 2, 0);
             cv::warpAffine(f.s, f.d, m, f.d.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
         },
         kFrames},
        {"RealFft2D [OpenCV both sides]", [](Frame& f) { iplRealFft2D(f.src.get(), f.dst.get(), IPL_FFT_Forw); },
         [](Frame& f) { spectrum(f, false); }, kPowersOfTwo},
        {"DCT2D [OpenCV both sides]", [](Frame& f) { iplDCT2D(f.src.get(), f.dst.get(), IPL_DCT_Forward); },
         [](Frame& f) { spectrum(f, true); }, kFrames},
        {"ConvertFromDIBSep",
         [](Frame& f) {
             static std::vector<unsigned char> dib;
             // A 40-byte header for a 24-bit bottom-up DIB; the zeroed static buffer is reused and
             // only grows when the size does.
             BITMAPINFOHEADER h{40, f.s.cols, f.s.rows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
             const size_t row = (static_cast<size_t>(f.s.cols) * 3 + 3) / 4 * 4;
             dib.resize(row * f.s.rows);
             iplConvertFromDIBSep(&h, reinterpret_cast<const char*>(dib.data()), f.dst.get());
         },
         [](Frame& f) {
             static std::vector<unsigned char> dib;
             const size_t row = (static_cast<size_t>(f.s.cols) * 3 + 3) / 4 * 4;
             dib.resize(row * f.s.rows);
             // Flip code 0 turns the bottom-up rows top-down, as reading a DIB needs.
             cv::flip(cv::Mat(f.s.rows, f.s.cols, CV_8UC3, dib.data(), row), f.d, 0);
         },
         kFrames},
        {"ConvertToDIB",
         [](Frame& f) {
             static std::vector<unsigned char> dib;
             const size_t row = (static_cast<size_t>(f.s.cols) * 3 + 3) / 4 * 4;
             dib.resize(40 + row * f.s.rows);
             BITMAPINFOHEADER h{40, f.s.cols, f.s.rows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
             // The header goes first and the pixels start at offset 40, where the OpenCV side also
             // writes.
             std::memcpy(dib.data(), &h, 40);
             iplConvertToDIB(f.src.get(), reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), IPL_DITHER_NONE,
                             IPL_PALCONV_NONE);
         },
         [](Frame& f) {
             static std::vector<unsigned char> dib;
             const size_t row = (static_cast<size_t>(f.s.cols) * 3 + 3) / 4 * 4;
             dib.resize(40 + row * f.s.rows);
             cv::Mat out(f.s.rows, f.s.cols, CV_8UC3, dib.data() + 40, row);
             cv::flip(f.s, out, 0);
         },
         kFrames},
        {"PutGetPixel",
         [](Frame& f) {
             unsigned char p[3] = {};
             for (int y = 0; y < f.s.rows; ++y) {
                 for (int x = 0; x < f.s.cols; ++x) {
                     // One call per pixel each way, 307,200 of each at 640x480, so this row
                     // measures per-call cost.
                     iplGetPixel(f.src.get(), x, y, p);
                     iplPutPixel(f.dst.get(), x, y, p);
                 }
             }
         },
         [](Frame& f) {
             for (int y = 0; y < f.s.rows; ++y) {
                 for (int x = 0; x < f.s.cols; ++x) {
                     // The OpenCV side also copies pixel by pixel, through at<> instead of
                     // whole-image calls.
                     f.d.at<cv::Vec3b>(y, x) = f.s.at<cv::Vec3b>(y, x);
                 }
             }
         },
         kFrames},
    };
    return list;
}

std::string sizeName(std::pair<int, int> s)
{
    // For example {640, 480} gives "640x480", the middle part of each benchmark name.
    return std::to_string(s.first) + "x" + std::to_string(s.second);
}

} // namespace

int main(int argc, char** argv)
{
    // OpenCV is limited to one thread so both sides run single-threaded.
    cv::setNumThreads(1);
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    const std::vector<Pair> list = pairs();
    // The registered lambdas hold raw Frame pointers, so every Frame is kept alive here until the
    // run ends.
    std::vector<std::unique_ptr<Frame>> frames;
    for (const Pair& p : list) {
        for (auto size : p.sizes) {
            frames.push_back(std::make_unique<Frame>(size.first, size.second));
            Frame* f = frames.back().get();
            const std::string base = p.op + "/" + sizeName(size);
            // Named op/size/ours; ClobberMemory keeps each iteration's writes to the frame from
            // being dropped.
            benchmark::RegisterBenchmark((base + "/ours").c_str(), [f, body = p.ours](benchmark::State& st) {
                for (auto _ : st) {
                    body(*f);
                    benchmark::ClobberMemory();
                }
            })->Unit(benchmark::kMillisecond);
            // The OpenCV side is registered only when the pair has a body for it.
            if (p.opencv) {
                benchmark::RegisterBenchmark((base + "/opencv").c_str(), [f, body = p.opencv](benchmark::State& st) {
                    for (auto _ : st) {
                        body(*f);
                        benchmark::ClobberMemory();
                    }
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-40s %-10s %10s %10s %8s\n", "operation", "size", "ours ms", "opencv ms", "ratio");
    for (const Pair& p : list) {
        for (auto size : p.sizes) {
            const std::string base = p.op + "/" + sizeName(size);
            const double ours = reporter.CpuTime(base + "/ours");
            const double theirs = reporter.CpuTime(base + "/opencv");
            // A size with no time for ours, for instance one filtered out, is left out of the
            // table.
            if (ours == 0) {
                continue;
            }
            if (theirs > 0) {
                // A ratio above 1 means ours took more CPU time than OpenCV.
                std::printf("%-40s %-10s %10.3f %10.3f %7.2fx\n", p.op.c_str(), sizeName(size).c_str(), ours, theirs,
                            ours / theirs);
            } else {
                // Dashes stand in the OpenCV columns when it has no positive time for this name.
                std::printf("%-40s %-10s %10.3f %10s %8s\n", p.op.c_str(), sizeName(size).c_str(), ours, "-", "-");
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
