#include "internal.h"
#include "qnipl/operations.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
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

// `inPlace`: the body reads the source right when the destination is the
// same image, so it gets no private copy of it.
template <bool inPlace = false, class F>
void runBox(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY, F&& body)
{
    if (!boxArgs(src, dst, nCols, nRows, anchorX, anchorY)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    qnipl::guarded([&] {
        cv::Mat in = inPlace ? qnipl::view(src) : qnipl::sourceFor(src, dst);
        cv::Mat out = qnipl::view(dst);
        body(in, out);
        CV_Assert(out.data == reinterpret_cast<uchar*>(dst->imageData));
        setStatus(IPL_StsOk);
    });
}

// Median of any box size and anchor: a histogram per channel slides along
// the row, and the answer is walked from the previous pixel's (neighbouring
// medians are close, so the walk is short). "below" counts the box's values
// under the current answer m; the answer is the level where the rank falls.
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
        int hist[3][256];
        int m[3] = {0, 0, 0};
        int below[3] = {0, 0, 0};
        std::memset(hist, 0, sizeof hist);
        for (int i = 0; i < nCols; ++i) {
            const int col = cols[static_cast<size_t>(i)] * n;
            for (const uchar* r : rows) {
                for (int c = 0; c < n; ++c) {
                    ++hist[c][r[col + c]];
                }
            }
        }
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < n; ++c) {
                int* hc = hist[c];
                int v = m[c], b = below[c];
                while (b > rank) {
                    b -= hc[--v];
                }
                while (b + hc[v] <= rank) {
                    b += hc[v++];
                }
                m[c] = v;
                below[c] = b;
                o[x * n + c] = static_cast<uchar>(v);
            }
            if (x + 1 < w) {
                const int gone = cols[static_cast<size_t>(x)] * n;
                const int come = cols[static_cast<size_t>(x + nCols)] * n;
                for (const uchar* r : rows) {
                    for (int c = 0; c < n; ++c) {
                        const int out = r[gone + c], in = r[come + c];
                        --hist[c][out];
                        ++hist[c][in];
                        below[c] += (in < m[c]) - (out < m[c]);
                    }
                }
            }
        }
    }
}

// Comparators of Batcher's odd-even merge sort for `size` (a power of two)
// inputs, cut down to those that can change what ends up at `rank`.
std::vector<std::pair<int, int>> selectionNetwork(int size, int rank)
{
    std::vector<std::pair<int, int>> all;
    for (int p = 1; p < size; p <<= 1) {
        for (int k = p; k >= 1; k >>= 1) {
            for (int j = k % p; j + k < size; j += 2 * k) {
                for (int i = 0; i < k && i + j + k < size; ++i) {
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
                        all.emplace_back(i + j, i + j + k);
                    }
                }
            }
        }
    }
    std::vector<bool> live(static_cast<size_t>(size), false);
    live[static_cast<size_t>(rank)] = true;
    std::vector<std::pair<int, int>> kept;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (live[static_cast<size_t>(it->first)] || live[static_cast<size_t>(it->second)]) {
            kept.push_back(*it);
            live[static_cast<size_t>(it->first)] = live[static_cast<size_t>(it->second)] = true;
        }
    }
    return {kept.rbegin(), kept.rend()};
}

QN_WITH_AVX2(compareSwap, (uchar* __restrict a, uchar* __restrict b, int count), (a, b, count), {
    for (int t = 0; t < count; ++t) {
        const uchar lo = std::min(a[t], b[t]);
        const uchar hi = std::max(a[t], b[t]);
        a[t] = lo;
        b[t] = hi;
    }
})

// Median of a small box (up to 36 values): every pixel of a row at once runs
// through a selection network whose comparators are byte-wise min and max
// over whole rows. Missing inputs up to the power of two are 255, which can
// never move below a real value.
void networkMedian(const cv::Mat& in, cv::Mat& out, int nCols, int nRows, int ax, int ay)
{
    const int n = nCols * nRows;
    int size = 1;
    while (size < n) {
        size <<= 1;
    }
    const int rank = n / 2;
    const auto network = selectionNetwork(size, rank);
    cv::Mat padded;
    cv::copyMakeBorder(in, padded, ay, nRows - 1 - ay, ax, nCols - 1 - ax, cv::BORDER_REPLICATE);
    const int span = in.cols * in.channels();
    const int step = in.channels();
    // Rows are taken in pieces whose inputs together stay in the first-level
    // cache while the network runs over them.
    const int piece = std::max(64, 16384 / size);
    std::vector<uchar> buffer(static_cast<size_t>(size) * static_cast<size_t>(piece));
    for (int y = 0; y < in.rows; ++y) {
        for (int start = 0; start < span; start += piece) {
            const int count = std::min(piece, span - start);
            for (int k = 0; k < size; ++k) {
                uchar* row = buffer.data() + static_cast<size_t>(k) * piece;
                if (k < n) {
                    std::memcpy(row, padded.ptr<uchar>(y + k / nCols) + (k % nCols) * step + start,
                                static_cast<size_t>(count));
                } else {
                    std::memset(row, 255, static_cast<size_t>(count));
                }
            }
            for (const auto& [a, b] : network) {
                compareSwap(buffer.data() + static_cast<size_t>(a) * piece,
                            buffer.data() + static_cast<size_t>(b) * piece, count);
            }
            std::memcpy(out.ptr<uchar>(y) + start, buffer.data() + static_cast<size_t>(rank) * piece,
                        static_cast<size_t>(count));
        }
    }
}

// Box mean, rounded to nearest with halves up: OpenCV's unnormalised box
// filter gives the exact sums, the division is ours, by a multiply. With
// 16-bit sums (areas up to 181) the multiply fits 32 bits: q = ((s + half)
// * M) >> 23, M = 2^23 / area + 1, exact while 256 area^2 < 2^23.
template <class Sum>
inline void divideSums(const cv::Mat& sums, cv::Mat& out, std::uint32_t area)
{
    const std::uint32_t half = area / 2;
    const int span = out.cols * out.channels();
    if (sizeof(Sum) == 2) {
        const std::uint32_t magic = (std::uint32_t{1} << 23) / area + 1;
        for (int y = 0; y < out.rows; ++y) {
            const Sum* __restrict s = sums.ptr<Sum>(y);
            uchar* __restrict o = out.ptr<uchar>(y);
            for (int t = 0; t < span; ++t) {
                o[t] = static_cast<uchar>(((s[t] + half) * magic) >> 23);
            }
        }
        return;
    }
    const std::uint64_t magic = (std::uint64_t{1} << 32) / area + 1;
    for (int y = 0; y < out.rows; ++y) {
        const Sum* __restrict s = sums.ptr<Sum>(y);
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

QN_WITH_AVX2(divideShortSums, (const cv::Mat& sums, cv::Mat& out, std::uint32_t area), (sums, out, area),
             { divideSums<std::uint16_t>(sums, out, area); })

void boxMean(const cv::Mat& in, cv::Mat& out, int nCols, int nRows, int ax, int ay)
{
    const std::uint32_t area = static_cast<std::uint32_t>(nCols) * static_cast<std::uint32_t>(nRows);
    cv::Mat sums;
    if (area <= 181) {
        cv::boxFilter(in, sums, CV_16U, cv::Size(nCols, nRows), cv::Point(ax, ay), false, cv::BORDER_REPLICATE);
        divideShortSums(sums, out, area);
    } else {
        cv::boxFilter(in, sums, CV_32S, cv::Size(nCols, nRows), cv::Point(ax, ay), false, cv::BORDER_REPLICATE);
        divideSums<std::uint32_t>(sums, out, area);
    }
}

} // namespace

extern "C" void iplBlur(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    qnipl::noteCall("iplBlur", src, dst, {double(nCols), double(nRows), double(anchorX), double(anchorY)});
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
    qnipl::noteCall("iplMedianFilter", src, dst, {double(nCols), double(nRows), double(anchorX), double(anchorY)});
    runBox(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
        // OpenCV's median is the same operation for odd square boxes about
        // their centre (it replicates edges too); everything else is ours.
        if (nCols == nRows && nCols % 2 == 1 && anchorX == nCols / 2 && anchorY == nRows / 2) {
            if (nCols == 1) {
                in.copyTo(out);
            } else {
                cv::medianBlur(in, out, nCols);
            }
        } else if (nCols * nRows <= 36) {
            networkMedian(in, out, nCols, nRows, anchorX, anchorY);
        } else {
            slidingMedian(in, out, nCols, nRows, anchorX, anchorY);
        }
    });
}

extern "C" void iplMinFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    qnipl::noteCall("iplMinFilter", src, dst, {double(nCols), double(nRows), double(anchorX), double(anchorY)});
    // OpenCV's morphology works in place.
    runBox<true>(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
        cv::erode(in, out, cv::Mat::ones(nRows, nCols, CV_8U), cv::Point(anchorX, anchorY), 1,
                  cv::BORDER_REPLICATE);
    });
}

extern "C" void iplMaxFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY)
{
    qnipl::noteCall("iplMaxFilter", src, dst, {double(nCols), double(nRows), double(anchorX), double(anchorY)});
    runBox<true>(src, dst, nCols, nRows, anchorX, anchorY, [&](const cv::Mat& in, cv::Mat& out) {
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
        // OpenCV's morphology works in place: the destination may be the
        // source without a copy of it.
        cv::Mat in = qnipl::view(src);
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
    qnipl::noteCall("iplErode", src, dst, {double(nIterations)});
    morphology(src, dst, nIterations, Morph::Erode);
}

extern "C" void iplDilate(IplImage* src, IplImage* dst, int nIterations)
{
    qnipl::noteCall("iplDilate", src, dst, {double(nIterations)});
    morphology(src, dst, nIterations, Morph::Dilate);
}

extern "C" void iplOpen(IplImage* src, IplImage* dst, int nIterations)
{
    qnipl::noteCall("iplOpen", src, dst, {double(nIterations)});
    morphology(src, dst, nIterations, Morph::Open);
}

extern "C" void iplClose(IplImage* src, IplImage* dst, int nIterations)
{
    qnipl::noteCall("iplClose", src, dst, {double(nIterations)});
    morphology(src, dst, nIterations, Morph::Close);
}
