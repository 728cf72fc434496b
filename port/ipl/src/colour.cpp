#include "internal.h"
#include "qnipl/operations.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

using qnipl::setStatus;

namespace {
bool rgbOrder(const IplImage* image)
{
    return std::strncmp(image->channelSeq, "RGB", 4) == 0;
}
} // namespace

extern "C" void iplColorToGray(IplImage* src, IplImage* dst)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || src->nChannels != 3 || dst->nChannels != 1 ||
        src->width != dst->width || src->height != dst->height) {
        setStatus(IPL_StsBadArg);
        return;
    }
    qnipl::guarded([&] {
        cv::Mat out = qnipl::view(dst);
        // OpenCV's 8-bit grey conversion is exactly the documented 14-bit
        // fixed-point formula, so it is used as is.
        cv::cvtColor(qnipl::view(src), out, rgbOrder(src) ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
        CV_Assert(out.data == reinterpret_cast<uchar*>(dst->imageData));
        setStatus(IPL_StsOk);
    });
}

extern "C" void iplGrayToColor(IplImage* src, IplImage* dst, float FractR, float FractG, float FractB)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || src->nChannels != 1 || dst->nChannels != 3 ||
        src->width != dst->width || src->height != dst->height || !std::isfinite(FractR) ||
        !std::isfinite(FractG) || !std::isfinite(FractB)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const bool swap = rgbOrder(dst);
    const float fract[3] = {swap ? FractR : FractB, FractG, swap ? FractB : FractR};
    unsigned char lut[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            double scaled = std::nearbyint(static_cast<double>(v) * fract[c]);
            lut[c][v] = scaled <= 0 ? 0 : (scaled >= 255 ? 255 : static_cast<unsigned char>(scaled));
        }
    }
    for (int y = 0; y < src->height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
        auto* out = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        for (int x = 0; x < src->width; ++x, out += 3) {
            const unsigned char g = in[x];
            out[0] = lut[0][g];
            out[1] = lut[1][g];
            out[2] = lut[2][g];
        }
    }
    setStatus(IPL_StsOk);
}

namespace {

// Twist of one row held as three planes, in 32-bit arithmetic (the caller
// has checked that no sum can overflow). Planes keep the loop free of
// interleaved loads so it vectorises; the loader picks the AVX2 copy where
// the processor has it.
// T is the sum's type, F the factors' (16-bit factors let the vectoriser
// use widening 16 x 16 -> 32-bit multiplies).
template <class T, class F = T>
inline void twistPlanes(const unsigned char* __restrict c0, const unsigned char* __restrict c1,
                        const unsigned char* __restrict c2, unsigned char* __restrict o0,
                        unsigned char* __restrict o1, unsigned char* __restrict o2, int count, const int (&m)[9],
                        int shift, int offset)
{
    const F m0 = static_cast<F>(m[0]), m1 = static_cast<F>(m[1]), m2 = static_cast<F>(m[2]);
    const F m3 = static_cast<F>(m[3]), m4 = static_cast<F>(m[4]), m5 = static_cast<F>(m[5]);
    const F m6 = static_cast<F>(m[6]), m7 = static_cast<F>(m[7]), m8 = static_cast<F>(m[8]);
    const T off = static_cast<T>(offset);
    for (int x = 0; x < count; ++x) {
        const F a = c0[x], b = c1[x], c = c2[x];
        const T v0 = static_cast<T>(
            static_cast<T>(static_cast<T>(T{m0} * T{a} + T{m1} * T{b} + T{m2} * T{c}) >> shift) + off);
        const T v1 = static_cast<T>(
            static_cast<T>(static_cast<T>(T{m3} * T{a} + T{m4} * T{b} + T{m5} * T{c}) >> shift) + off);
        const T v2 = static_cast<T>(
            static_cast<T>(static_cast<T>(T{m6} * T{a} + T{m7} * T{b} + T{m8} * T{c}) >> shift) + off);
        o0[x] = static_cast<unsigned char>(v0 < 0 ? 0 : (v0 > 255 ? 255 : v0));
        o1[x] = static_cast<unsigned char>(v1 < 0 ? 0 : (v1 > 255 ? 255 : v1));
        o2[x] = static_cast<unsigned char>(v2 < 0 ? 0 : (v2 > 255 ? 255 : v2));
    }
}

QN_WITH_AVX2(twistPlanes16,
             (const unsigned char* c0, const unsigned char* c1, const unsigned char* c2, unsigned char* o0,
              unsigned char* o1, unsigned char* o2, int count, const int (&m)[9], int shift, int offset),
             (c0, c1, c2, o0, o1, o2, count, m, shift, offset),
             { twistPlanes<std::int16_t>(c0, c1, c2, o0, o1, o2, count, m, shift, offset); })
inline void twistFrom16(const unsigned char* c0, const unsigned char* c1, const unsigned char* c2,
                        unsigned char* o0, unsigned char* o1, unsigned char* o2, int count, const int (&m)[9],
                        int shift, int offset)
{
    twistPlanes<std::int32_t, std::int16_t>(c0, c1, c2, o0, o1, o2, count, m, shift, offset);
}

QN_WITH_AVX2(twistPlanes32From16,
             (const unsigned char* c0, const unsigned char* c1, const unsigned char* c2, unsigned char* o0,
              unsigned char* o1, unsigned char* o2, int count, const int (&m)[9], int shift, int offset),
             (c0, c1, c2, o0, o1, o2, count, m, shift, offset),
             { twistFrom16(c0, c1, c2, o0, o1, o2, count, m, shift, offset); })
QN_WITH_AVX2(twistPlanes32,
             (const unsigned char* c0, const unsigned char* c1, const unsigned char* c2, unsigned char* o0,
              unsigned char* o1, unsigned char* o2, int count, const int (&m)[9], int shift, int offset),
             (c0, c1, c2, o0, o1, o2, count, m, shift, offset),
             { twistPlanes<std::int32_t>(c0, c1, c2, o0, o1, o2, count, m, shift, offset); })

} // namespace

extern "C" void iplApplyColorTwist(IplImage* src, IplImage* dst, IplColorTwist* cTwist, int offset)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || !cTwist ||
        cTwist->scalingValue < 0 || cTwist->scalingValue > 30) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const int n = src->nChannels;
    const int shift = cTwist->scalingValue;
    // The common case: coefficients small enough for 32-bit sums and an
    // offset that cannot push them over either.
    std::int64_t bound = 0;
    int m[9];
    for (int i = 0; i < 3; ++i) {
        std::int64_t row = 0;
        for (int j = 0; j < 3; ++j) {
            m[i * 3 + j] = cTwist->data[4 * i + j];
            row += std::llabs(static_cast<std::int64_t>(cTwist->data[4 * i + j])) * 255;
        }
        bound = std::max(bound, row);
    }
    if (n == 3 && bound <= INT32_MAX / 2 && std::llabs(static_cast<std::int64_t>(offset)) <= INT32_MAX / 2) {
        qnipl::guarded([&] {
            cv::Mat in[3], out[3];
            cv::split(qnipl::view(src), in);
            for (cv::Mat& o : out) {
                o.create(src->height, src->width, CV_8U);
            }
            // 16 bits hold every sum of small coefficients, twice the lanes.
            const bool narrow = bound + std::llabs(static_cast<std::int64_t>(offset)) <= INT16_MAX;
            const bool shortFactors = std::all_of(m, m + 9, [](int v) { return v >= INT16_MIN && v <= INT16_MAX; });
            (narrow ? twistPlanes16 : (shortFactors ? twistPlanes32From16 : twistPlanes32))(in[0].data, in[1].data, in[2].data, out[0].data, out[1].data, out[2].data,
                   src->width * src->height, m, shift, offset);
            cv::Mat result = qnipl::view(dst);
            cv::merge(out, 3, result);
            CV_Assert(result.data == reinterpret_cast<uchar*>(dst->imageData));
            setStatus(IPL_StsOk);
        });
        return;
    }
    // Products of every coefficient with every level, so a pixel costs
    // table reads and additions; 64 bits because coefficients are any int.
    std::int64_t table[3][3][256];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::int64_t k = cTwist->data[4 * i + j];
            for (int v = 0; v < 256; ++v) {
                table[i][j][v] = k * v;
            }
        }
    }
    auto finish = [&](std::int64_t sum) {
        std::int64_t v = (sum >> shift) + offset;
        return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    for (int y = 0; y < src->height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
        auto* out = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        if (n == 1) {
            for (int x = 0; x < src->width; ++x) {
                out[x] = finish(table[0][0][in[x]]);
            }
            continue;
        }
        for (int x = 0; x < src->width; ++x, in += 3, out += 3) {
            const unsigned char c0 = in[0], c1 = in[1], c2 = in[2];
            const std::int64_t s0 = table[0][0][c0] + table[0][1][c1] + table[0][2][c2];
            const std::int64_t s1 = table[1][0][c0] + table[1][1][c1] + table[1][2][c2];
            const std::int64_t s2 = table[2][0][c0] + table[2][1][c1] + table[2][2][c2];
            out[0] = finish(s0);
            out[1] = finish(s1);
            out[2] = finish(s2);
        }
    }
    setStatus(IPL_StsOk);
}
