#include "internal.h"
#include "qnipl/operations.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using qnipl::setStatus;

namespace {

// Boxes larger than this are refused: they would only blur the whole
// picture to one value and let n = nCols * nRows grow without bound.
constexpr int kMaxBox = 1024;

bool boxArgs(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    return qnipl::usable(src) && qnipl::usable(dst) && qnipl::sameShape(src, dst) && nCols >= 1 && nRows >= 1 &&
           nCols <= kMaxBox && nRows <= kMaxBox && anchorX >= 0 && anchorX < nCols && anchorY >= 0 &&
           anchorY < nRows;
}

template <class F>
void runBox(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY, F&& body)
{
    if (!boxArgs(src, dst, nCols, nRows, anchorX, anchorY)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    qnipl::guarded([&] {
        cv::Mat in = qnipl::sourceFor(src, dst);
        cv::Mat out = qnipl::view(dst);
        body(in, out);
        CV_Assert(out.data == reinterpret_cast<uchar*>(dst->imageData));
        setStatus(IPL_StsOk);
    });
}

// Median of any box size and anchor: a sliding per-channel histogram with a
// coarse level (16 groups of 16) so finding the rank costs at most 32 steps.
void slidingMedian(const cv::Mat& in, cv::Mat& out, int nCols, int nRows, int ax, int ay)
{
    const int w = in.cols, h = in.rows, n = in.channels();
    const int rank = nCols * nRows / 2;
    std::vector<const uchar*> rows(static_cast<size_t>(nRows));
    std::vector<int> cols(static_cast<size_t>(w + nCols));
    for (int i = 0; i < w + nCols; ++i) {
        cols[static_cast<size_t>(i)] = std::clamp(i - ax, 0, w - 1);
    }
    for (int y = 0; y < h; ++y) {
        for (int j = 0; j < nRows; ++j) {
            rows[static_cast<size_t>(j)] = in.ptr<uchar>(std::clamp(y - ay + j, 0, h - 1));
        }
        int fine[3][256];
        int coarse[3][16];
        std::memset(fine, 0, sizeof fine);
        std::memset(coarse, 0, sizeof coarse);
        auto addColumn = [&](int col, int delta) {
            for (const uchar* r : rows) {
                const uchar* p = r + col * n;
                for (int c = 0; c < n; ++c) {
                    fine[c][p[c]] += delta;
                    coarse[c][p[c] >> 4] += delta;
                }
            }
        };
        for (int i = 0; i < nCols; ++i) {
            addColumn(cols[static_cast<size_t>(i)], 1);
        }
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < n; ++c) {
                int seen = 0, g = 0;
                while (seen + coarse[c][g] <= rank) {
                    seen += coarse[c][g++];
                }
                int v = g << 4;
                while (seen + fine[c][v] <= rank) {
                    seen += fine[c][v++];
                }
                o[x * n + c] = static_cast<uchar>(v);
            }
            if (x + 1 < w) {
                addColumn(cols[static_cast<size_t>(x)], -1);
                addColumn(cols[static_cast<size_t>(x + nCols)], 1);
            }
        }
    }
}

// Box mean, rounded to nearest with halves up: OpenCV's unnormalised box
// filter gives the exact sums, the division is ours (by a multiply, exact
// while 256 * area^2 < 2^32).
void boxMean(const cv::Mat& in, cv::Mat& out, int nCols, int nRows, int ax, int ay)
{
    cv::Mat sums;
    cv::boxFilter(in, sums, CV_32S, cv::Size(nCols, nRows), cv::Point(ax, ay), false, cv::BORDER_REPLICATE);
    const std::uint32_t area = static_cast<std::uint32_t>(nCols) * static_cast<std::uint32_t>(nRows);
    const std::uint32_t half = area / 2;
    const std::uint64_t magic = (std::uint64_t{1} << 32) / area + 1;
    const int span = in.cols * in.channels();
    for (int y = 0; y < in.rows; ++y) {
        const std::uint32_t* __restrict s = sums.ptr<std::uint32_t>(y);
        uchar* __restrict o = out.ptr<uchar>(y);
        if (area < 4096) {
            for (int t = 0; t < span; ++t) {
                o[t] = static_cast<uchar>(((s[t] + half) * magic) >> 32);
            }
        } else {
            for (int t = 0; t < span; ++t) {
                o[t] = static_cast<uchar>((s[t] + half) / area);
            }
        }
    }
}

} // namespace

extern "C" void iplBlur(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    runBox(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
        // OpenCV rounds to nearest for odd areas, where no halves occur; its
        // even-area results stray from that, so those are ours.
        if ((nCols * nRows) % 2 == 1) {
            cv::blur(in, out, cv::Size(nCols, nRows), cv::Point(anchorX, anchorY), cv::BORDER_REPLICATE);
        } else {
            boxMean(in, out, nCols, nRows, anchorX, anchorY);
        }
    });
}

extern "C" void iplMedianFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    runBox(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
        // OpenCV's median is the same operation for odd square boxes about
        // their centre (it replicates edges too); everything else is ours.
        if (nCols == nRows && nCols % 2 == 1 && anchorX == nCols / 2 && anchorY == nRows / 2) {
            if (nCols == 1) {
                in.copyTo(out);
            } else {
                cv::medianBlur(in, out, nCols);
            }
        } else {
            slidingMedian(in, out, nCols, nRows, anchorX, anchorY);
        }
    });
}

extern "C" void iplMinFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    runBox(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
        cv::erode(in, out, cv::Mat::ones(nRows, nCols, CV_8U), cv::Point(anchorX, anchorY), 1,
                  cv::BORDER_REPLICATE);
    });
}

extern "C" void iplMaxFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    runBox(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
        cv::dilate(in, out, cv::Mat::ones(nRows, nCols, CV_8U), cv::Point(anchorX, anchorY), 1,
                   cv::BORDER_REPLICATE);
    });
}

namespace {

enum class Morph { Erode, Dilate, Open, Close };

void morphology(IplImage* src, IplImage* dst, int nIterations, Morph kind)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || nIterations < 0) {
        setStatus(IPL_StsBadArg);
        return;
    }
    qnipl::guarded([&] {
        cv::Mat in = qnipl::sourceFor(src, dst);
        cv::Mat out = qnipl::view(dst);
        if (nIterations == 0) {
            in.copyTo(out);
        } else {
            // Repeating the 3 x 3 box n times equals one (2n+1)-square box
            // when edges replicate, which is how OpenCV runs iterations.
            const cv::Mat box = cv::Mat::ones(3, 3, CV_8U);
            const cv::Point centre(-1, -1);
            switch (kind) {
            case Morph::Erode:
                cv::erode(in, out, box, centre, nIterations, cv::BORDER_REPLICATE);
                break;
            case Morph::Dilate:
                cv::dilate(in, out, box, centre, nIterations, cv::BORDER_REPLICATE);
                break;
            case Morph::Open:
                cv::morphologyEx(in, out, cv::MORPH_OPEN, box, centre, nIterations, cv::BORDER_REPLICATE);
                break;
            case Morph::Close:
                cv::morphologyEx(in, out, cv::MORPH_CLOSE, box, centre, nIterations, cv::BORDER_REPLICATE);
                break;
            }
        }
        CV_Assert(out.data == reinterpret_cast<uchar*>(dst->imageData));
        setStatus(IPL_StsOk);
    });
}

} // namespace

extern "C" void iplErode(IplImage* src, IplImage* dst, int nIterations)
{
    morphology(src, dst, nIterations, Morph::Erode);
}

extern "C" void iplDilate(IplImage* src, IplImage* dst, int nIterations)
{
    morphology(src, dst, nIterations, Morph::Dilate);
}

extern "C" void iplOpen(IplImage* src, IplImage* dst, int nIterations)
{
    morphology(src, dst, nIterations, Morph::Open);
}

extern "C" void iplClose(IplImage* src, IplImage* dst, int nIterations)
{
    morphology(src, dst, nIterations, Morph::Close);
}
