// The 3x3 filters checked against an independent implementation: OpenCV's
// medianBlur, erode, dilate, boxFilter and filter2D on the same BGR data.
// Only inner pixels are compared (the filters leave the border black).
#include "QnNeighbourhoodProcessors.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace {

struct Case {
    const char* name;
    int width;
    int height;
    bool topDown;
};

const Case kFrames[] = {{"24 bottom-up", 23, 17, false}, {"24 top-down", 10, 9, true}, {"3x3", 3, 3, false},
                        {"odd width", 13, 4, false}};

// A frame of pseudo-random pixels and the same pixels as a BGR matrix, row
// y of the matrix being the frame's row y as CDibImage counts it.
std::unique_ptr<CDib> MakeFrame(const Case& c, cv::Mat& bgr)
{
    auto dib = std::make_unique<CDib>();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.topDown ? -c.height : c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<BYTE> bits(static_cast<size_t>((c.width * 3 + 3) & ~3) * c.height);
    dib->Create(info, bits.data());
    CDibImage image(dib.get());
    bgr.create(c.height, c.width, CV_8UC3);
    unsigned x = c.width * 7u + c.height;
    for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px) {
            x = x * 1103515245u + 12345u;
            const DWORD v = (x >> 5) & 0xFFFFFF;
            image.SetPixel(px, py, v);
            bgr.at<cv::Vec3b>(py, px) = cv::Vec3b(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
        }
    return dib;
}

// Every inner pixel of the processed frame against the reference made from
// the same BGR data: a CV_32SC3 matrix of the expected channel values.
void ExpectInner(const char* what, const Case& c, CQnImageProcessor& p,
                 const std::function<cv::Mat(const cv::Mat&)>& reference)
{
    cv::Mat bgr;
    auto frame = MakeFrame(c, bgr);
    const cv::Mat expected = reference(bgr);
    ASSERT_TRUE(p.ProcessImage(frame.get()));
    CDibImage image(frame.get());
    int wrong = 0;
    for (int y = 1; y < c.height - 1; ++y)
        for (int x = 1; x < c.width - 1; ++x) {
            const DWORD v = image.GetPixel(x, y);
            const cv::Vec3i got(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF));
            wrong += got != expected.at<cv::Vec3i>(y, x);
        }
    EXPECT_EQ(wrong, 0) << what << " on " << c.name;
}

cv::Mat Int(const cv::Mat& m)
{
    cv::Mat out;
    m.convertTo(out, CV_32SC3);
    return out;
}

TEST(IpOpenCv, RankFiltersEqualMedianBlurErodeAndDilate)
{
    const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
    for (const Case& c : kFrames) {
        CQnMedianProcessor median;
        ExpectInner("median", c, median, [](const cv::Mat& m) {
            cv::Mat out;
            cv::medianBlur(m, out, 3);
            return Int(out);
        });
        CQnMinProcessor min;
        ExpectInner("min", c, min, [&](const cv::Mat& m) {
            cv::Mat out;
            cv::erode(m, out, square);
            return Int(out);
        });
        CQnMaxProcessor max;
        ExpectInner("max", c, max, [&](const cv::Mat& m) {
            cv::Mat out;
            cv::dilate(m, out, square);
            return Int(out);
        });
    }
}

TEST(IpOpenCv, MeanIsTheBoxSumDividedByNineAndTruncated)
{
    for (const Case& c : kFrames) {
        CQnMeanProcessor mean;
        ExpectInner("mean", c, mean, [](const cv::Mat& m) {
            cv::Mat sums;
            cv::boxFilter(m, sums, CV_32S, cv::Size(3, 3), cv::Point(-1, -1), false);
            // Integer division truncates, as the rule does. A plain loop:
            // forEach runs on OpenCV's own workers, whose hand-over the
            // thread checker cannot see.
            for (int y = 0; y < sums.rows; ++y)
                for (int x = 0; x < sums.cols; ++x) {
                    cv::Vec3i& v = sums.at<cv::Vec3i>(y, x);
                    v = cv::Vec3i(v[0] / 9, v[1] / 9, v[2] / 9);
                }
            return sums;
        });
    }
}

// Without an applied change in the editor the strength is 5: half way from
// the centre to the divided sum, then limited to 0..255.
TEST(IpOpenCv, ConvolutionEqualsFilter2DInDouble)
{
    struct Mask {
        const char* name;
        int cells[9];
        int divisor;
    } masks[] = {
        {"sharpen", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
        {"blur by 16", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
        {"edge by -3", {-1, -1, -1, -1, 8, -1, -1, -1, -1}, -3},
        {"lopsided", {3, 0, -7, 2, 1, 0, 0, 9, -4}, 0},
    };
    for (const Mask& mk : masks)
        for (const Case& c : kFrames) {
            CQnConvolutionProcessor conv;
            int cells[9];
            std::copy(mk.cells, mk.cells + 9, cells);
            conv.SetMask(cells, mk.divisor);
            cv::Mat kernel(3, 3, CV_64F);
            for (int i = 0; i < 9; ++i)
                kernel.at<double>(i / 3, i % 3) = mk.cells[i];
            ExpectInner(mk.name, c, conv, [&](const cv::Mat& m) {
                cv::Mat sums;
                cv::filter2D(m, sums, CV_64F, kernel);
                cv::Mat out(m.size(), CV_32SC3);
                for (int y = 0; y < m.rows; ++y)
                    for (int x = 0; x < m.cols; ++x)
                        for (int ch = 0; ch < 3; ++ch) {
                            std::int64_t sum = static_cast<std::int64_t>(sums.at<cv::Vec3d>(y, x)[ch]);
                            if (mk.divisor != 0 && mk.divisor != 1)
                                sum /= mk.divisor;
                            const std::int64_t centre = m.at<cv::Vec3b>(y, x)[ch];
                            sum = centre + (sum - centre) * 5 / 10;
                            out.at<cv::Vec3i>(y, x)[ch] = static_cast<int>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
                        }
                return out;
            });
        }
}

} // namespace
