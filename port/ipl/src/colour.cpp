#include "internal.h"

#include "qnipl/operations.h"

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>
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
    qnipl::noteCall("iplColorToGray", src, dst, {});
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
    qnipl::noteCall("iplGrayToColor", src, dst, {FractR, FractG, FractB});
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

// The same sums as twistPlanes<int32_t, int16_t> with AVX2's multiply-add
// of 16-bit pairs: each output channel is madd((a, b), (m0, m1)) +
// madd((c, 0), (m2, 0)) in 32 bits, then shifted, offset and narrowed with
// saturation to 16 and then to 8 bits, which clamps exactly as the plain
// loop does. The tail goes through the plain loop.
__attribute__((target("avx2"))) void twistMaddAvx2(const unsigned char* c0, const unsigned char* c1,
                                                   const unsigned char* c2, unsigned char* o0, unsigned char* o1,
                                                   unsigned char* o2, int count, const int (&m)[9], int shift,
                                                   int offset)
{
    const __m128i sh = _mm_cvtsi32_si128(shift);
    const __m256i off = _mm256_set1_epi32(offset);
    __m256i ab[3], cz[3];
    for (int r = 0; r < 3; ++r) {
        ab[r] = _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(m[3 * r + 1]) << 16) |
                                                   (static_cast<std::uint32_t>(m[3 * r]) & 0xFFFFu)));
        cz[r] = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m[3 * r + 2]) & 0xFFFFu));
    }
    unsigned char* outs[3] = {o0, o1, o2};
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i a8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c0 + x));
        const __m256i b8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1 + x));
        const __m256i c8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c2 + x));
        // Bytes widened to 16 bits within each 128-bit lane; the packs at
        // the end undo the same lane order.
        const __m256i aLo = _mm256_unpacklo_epi8(a8, zero), aHi = _mm256_unpackhi_epi8(a8, zero);
        const __m256i bLo = _mm256_unpacklo_epi8(b8, zero), bHi = _mm256_unpackhi_epi8(b8, zero);
        const __m256i cLo = _mm256_unpacklo_epi8(c8, zero), cHi = _mm256_unpackhi_epi8(c8, zero);
        const __m256i ab16[4] = {_mm256_unpacklo_epi16(aLo, bLo), _mm256_unpackhi_epi16(aLo, bLo),
                                 _mm256_unpacklo_epi16(aHi, bHi), _mm256_unpackhi_epi16(aHi, bHi)};
        const __m256i c16[4] = {_mm256_unpacklo_epi16(cLo, zero), _mm256_unpackhi_epi16(cLo, zero),
                                _mm256_unpacklo_epi16(cHi, zero), _mm256_unpackhi_epi16(cHi, zero)};
        for (int r = 0; r < 3; ++r) {
            __m256i sum[4];
            for (int k = 0; k < 4; ++k) {
                const __m256i v = _mm256_add_epi32(_mm256_madd_epi16(ab16[k], ab[r]), _mm256_madd_epi16(c16[k], cz[r]));
                sum[k] = _mm256_add_epi32(_mm256_sra_epi32(v, sh), off);
            }
            const __m256i lo = _mm256_packs_epi32(sum[0], sum[1]);
            const __m256i hi = _mm256_packs_epi32(sum[2], sum[3]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[r] + x), _mm256_packus_epi16(lo, hi));
        }
    }
    if (x < count)
        twistFrom16(c0 + x, c1 + x, c2 + x, o0 + x, o1 + x, o2 + x, count - x, m, shift, offset);
}

void twistPlanesMadd(const unsigned char* c0, const unsigned char* c1, const unsigned char* c2, unsigned char* o0,
                     unsigned char* o1, unsigned char* o2, int count, const int (&m)[9], int shift, int offset)
{
    if (qnipl::hasAvx2())
        twistMaddAvx2(c0, c1, c2, o0, o1, o2, count, m, shift, offset);
    else
        twistPlanes32From16(c0, c1, c2, o0, o1, o2, count, m, shift, offset);
}

} // namespace

extern "C" void iplApplyColorTwist(IplImage* src, IplImage* dst, IplColorTwist* cTwist, int offset)
{
    qnipl::noteCall("iplApplyColorTwist", src, dst, {double(offset)});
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
        // 16 bits hold every sum of small coefficients, twice the lanes.
        const bool narrow = bound + std::llabs(static_cast<std::int64_t>(offset)) <= INT16_MAX;
        const bool shortFactors = std::all_of(m, m + 9, [](int v) { return v >= INT16_MIN && v <= INT16_MAX; });
        const auto twist = narrow ? twistPlanes16 : (shortFactors ? twistPlanesMadd : twistPlanes32);
        // One row at a time is split into planes, twisted and merged back,
        // in buffers that stay in the first-level cache, instead of three
        // whole-frame passes through freshly allocated planes. A row is read
        // before it is written, so the destination may be the source.
        qnipl::guarded([&] {
            const int width = src->width;
            std::vector<unsigned char> buffer(6 * static_cast<size_t>(width));
            unsigned char* in[3] = {buffer.data(), buffer.data() + width, buffer.data() + 2 * width};
            unsigned char* out[3] = {buffer.data() + 3 * width, buffer.data() + 4 * width, buffer.data() + 5 * width};
            const unsigned char* merged[3] = {out[0], out[1], out[2]};
            for (int y = 0; y < src->height; ++y) {
                const auto* s = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
                auto* d = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
                cv::hal::split8u(s, in, width, 3);
                twist(in[0], in[1], in[2], out[0], out[1], out[2], width, m, shift, offset);
                cv::hal::merge8u(merged, d, width, 3);
            }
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
