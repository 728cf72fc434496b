#include "internal.h"

#include "qnipl/operations.h"
#include "qnipl/pixel_lanes.h"

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include <immintrin.h>

#include <algorithm>
#include <array>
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

namespace {

// Eight pixels a step: their entries gathered, each lane's four packed to
// 12 bytes, and the two lanes stored 12 bytes apart as 16-byte stores whose
// last 4 bytes the next store (or the caller's next pixels) overwrite; so a
// step needs 2 pixels after its 8. Returns how many pixels it did.
__attribute__((target("avx2"))) int greyToColourAvx2(const unsigned char* in, unsigned char* out, int width,
                                                     const std::uint32_t* lut)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    int x = 0;
    for (; x + 10 <= width; x += 8, out += 24) {
        const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
        const __m256i pixels =
            _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(lut), index, 4), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(pixels));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(pixels, 1));
    }
    return x;
}

// 64 pixels a step: each channel's 256-byte table is looked up as in
// mapGreyAvx512 (two two-table byte permutes and the level's top bit to
// pick the half), and the three channel registers are interleaved into the
// 192 stored bytes by one two-register permute (blue, green) and one masked
// permute (red) per 64 bytes. Against the 256-bit form's gather (eight
// pixels a step) this is 15 permutes and blends per 64. Writes nothing past
// the pixels it does; returns how many it did.
namespace avx512grey {

using Table = std::array<char, 64>;

// Byte q of output block k comes from pixel (64 k + q) / 3's channel
// (64 k + q) % 3: blue from table positions 0-63, green from 64-127, red
// (same index, taken by the masked permute) from the third register.
constexpr Table interleave(int k)
{
    Table t{};
    for (int q = 0; q < 64; ++q) {
        const int pos = 64 * k + q;
        t[q] = static_cast<char>(pos / 3 + (pos % 3 == 1 ? 64 : 0));
    }
    return t;
}

constexpr unsigned long long redBytes(int k)
{
    unsigned long long mask = 0;
    for (int q = 0; q < 64; ++q)
        if ((64 * k + q) % 3 == 2)
            mask |= 1ull << q;
    return mask;
}

} // namespace avx512grey

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int greyToColourAvx512(const unsigned char* in,
                                                                               unsigned char* out, int width,
                                                                               const unsigned char (&bytes)[3][256])
{
    using namespace avx512grey;
    static constexpr Table kOrder[3] = {interleave(0), interleave(1), interleave(2)};
    static constexpr unsigned long long kRed[3] = {redBytes(0), redBytes(1), redBytes(2)};
    __m512i table[3][4];
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 4; ++h)
            table[c][h] = _mm512_loadu_si512(bytes[c] + 64 * h);
    __m512i order[3];
    for (int k = 0; k < 3; ++k)
        order[k] = _mm512_loadu_si512(kOrder[k].data());
    int x = 0;
    for (; x + 64 <= width; x += 64, out += 192) {
        const __m512i v = _mm512_loadu_si512(in + x);
        const __mmask64 high = _mm512_movepi8_mask(v);
        __m512i channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(table[c][0], v, table[c][1]),
                                                _mm512_permutex2var_epi8(table[c][2], v, table[c][3]));
        for (int k = 0; k < 3; ++k) {
            const __m512i blueGreen = _mm512_permutex2var_epi8(channel[0], order[k], channel[1]);
            _mm512_storeu_si512(out + 64 * k, _mm512_mask_permutexvar_epi8(blueGreen, kRed[k], order[k], channel[2]));
        }
    }
    return x;
}

} // namespace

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
    // One 32-bit entry per grey level holds the pixel's three bytes in
    // memory order: each pixel is one load and one 4-byte store, whose
    // fourth byte the next pixel overwrites; the row's last pixel stores
    // only its three, so nothing past the row changes.
    // The 512-bit form takes the same bytes as one table per channel.
    std::uint32_t lut[256];
    unsigned char bytes[3][256];
    for (int v = 0; v < 256; ++v) {
        std::uint32_t entry = 0;
        for (int c = 0; c < 3; ++c) {
            const double scaled = std::nearbyint(static_cast<double>(v) * fract[c]);
            const std::uint32_t byte = scaled <= 0 ? 0 : (scaled >= 255 ? 255 : static_cast<std::uint32_t>(scaled));
            entry |= byte << (8 * c);
            bytes[c][v] = static_cast<unsigned char>(byte);
        }
        lut[v] = entry;
    }
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "entries are stored as little-endian bytes");
    const int width = src->width;
    const bool avx2 = QnVectorAvx2(), avx512 = QnVectorAvx512Vbmi();
    for (int y = 0; y < src->height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
        auto* out = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        int x = avx512 ? greyToColourAvx512(in, out, width, bytes) : 0;
        if (avx2)
            x += greyToColourAvx2(in + x, out + 3 * x, width - x, lut);
        for (out += 3 * x; x + 1 < width; ++x, out += 3)
            std::memcpy(out, &lut[in[x]], 4);
        if (x < width)
            std::memcpy(out, &lut[in[x]], 3);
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
    if (QnVectorAvx2())
        twistMaddAvx2(c0, c1, c2, o0, o1, o2, count, m, shift, offset);
    else
        twistPlanes32From16(c0, c1, c2, o0, o1, o2, count, m, shift, offset);
}

// Twists interleaved rows directly, 16 pixels a step, for the two common
// cases of the plane loops above (all sums in 16 bits; 16-bit factors with
// 32-bit sums) and with their exact results: byte shuffles spread each
// channel into 16-bit lanes (pixels 0-7 in the low 128-bit lane, 8-15 in the
// high one), and gather the results back. Splitting a row into planes and
// merging it again had cost more than the twist itself.
// Channel k of pixel i (of the lane's 8) is byte 3i + k: pixels 0-3 come
// from the lane's first 16 bytes, pixels 4-7 from the 16 bytes 8 further on.
constexpr char kFrom(int i, int k, bool second)
{
    return (i < 4) != second ? static_cast<char>(3 * i + k - (second ? 8 : 0)) : static_cast<char>(0x80);
}
#define QN_SPREAD(k, second)                                                                                          \
    _mm256_setr_epi8(kFrom(0, k, second), -128, kFrom(1, k, second), -128, kFrom(2, k, second), -128,                 \
                     kFrom(3, k, second), -128, kFrom(4, k, second), -128, kFrom(5, k, second), -128,                 \
                     kFrom(6, k, second), -128, kFrom(7, k, second), -128, kFrom(0, k, second), -128,                 \
                     kFrom(1, k, second), -128, kFrom(2, k, second), -128, kFrom(3, k, second), -128,                 \
                     kFrom(4, k, second), -128, kFrom(5, k, second), -128, kFrom(6, k, second), -128,                 \
                     kFrom(7, k, second), -128)

// Pixel j of a lane's four (0-3 from the first bytes, 4-7 from the
// second) as the 16-bit pair (channel k, channel l), l < 0 for zero.
constexpr char kPair(int j, int k, bool second)
{
    return k < 0 ? static_cast<char>(0x80) : static_cast<char>(3 * (j + (second ? 4 : 0)) + k - (second ? 8 : 0));
}
#define QN_PAIR(k, l, second)                                                                                         \
    _mm256_setr_epi8(kPair(0, k, second), -128, kPair(0, l, second), -128, kPair(1, k, second), -128,                 \
                     kPair(1, l, second), -128, kPair(2, k, second), -128, kPair(2, l, second), -128,                 \
                     kPair(3, k, second), -128, kPair(3, l, second), -128, kPair(0, k, second), -128,                 \
                     kPair(0, l, second), -128, kPair(1, k, second), -128, kPair(1, l, second), -128,                 \
                     kPair(2, k, second), -128, kPair(2, l, second), -128, kPair(3, k, second), -128,                 \
                     kPair(3, l, second), -128)

// Output byte q of a lane's 24 is channel q % 3 of pixel q / 3; channels 0
// and 1 sit in bytes 0-7 and 8-15 of the first packed vector, channel 2 in
// bytes 0-7 of the second.
constexpr char kTo(int q, bool second)
{
    return ((q % 3 == 2) == second) ? static_cast<char>(q / 3 + (q % 3 == 1 ? 8 : 0)) : static_cast<char>(0x80);
}
#define QN_GATHER(base, second)                                                                                       \
    _mm256_setr_epi8(kTo(base + 0, second), kTo(base + 1, second), kTo(base + 2, second), kTo(base + 3, second),       \
                     kTo(base + 4, second), kTo(base + 5, second), kTo(base + 6, second), kTo(base + 7, second),       \
                     kTo(base + 8, second), kTo(base + 9, second), kTo(base + 10, second), kTo(base + 11, second),     \
                     kTo(base + 12, second), kTo(base + 13, second), kTo(base + 14, second), kTo(base + 15, second),   \
                     kTo(base + 0, second), kTo(base + 1, second), kTo(base + 2, second), kTo(base + 3, second),       \
                     kTo(base + 4, second), kTo(base + 5, second), kTo(base + 6, second), kTo(base + 7, second),       \
                     kTo(base + 8, second), kTo(base + 9, second), kTo(base + 10, second), kTo(base + 11, second),     \
                     kTo(base + 12, second), kTo(base + 13, second), kTo(base + 14, second), kTo(base + 15, second))

template <bool Sums16>
__attribute__((target("avx2"))) void twistInterleavedAvx2(const unsigned char* s, unsigned char* d, int width,
                                                          const int (&m)[9], int shift, int offset)
{
    const __m128i sh = _mm_cvtsi32_si128(shift);
    const __m256i off16 = _mm256_set1_epi16(static_cast<short>(Sums16 ? offset : 0));
    const __m256i off32 = _mm256_set1_epi32(offset);
    __m256i m16[9], ab[3], cz[3];
    for (int i = 0; i < 9; ++i)
        m16[i] = _mm256_set1_epi16(static_cast<short>(m[i]));
    for (int r = 0; r < 3; ++r) {
        ab[r] = _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(m[3 * r + 1]) << 16) |
                                                   (static_cast<std::uint32_t>(m[3 * r]) & 0xFFFFu)));
        cz[r] = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m[3 * r + 2]) & 0xFFFFu));
    }
    const __m256i spreadFirst[3] = {QN_SPREAD(0, false), QN_SPREAD(1, false), QN_SPREAD(2, false)};
    const __m256i spreadSecond[3] = {QN_SPREAD(0, true), QN_SPREAD(1, true), QN_SPREAD(2, true)};
    const __m256i gatherLow[2] = {QN_GATHER(0, false), QN_GATHER(0, true)};
    const __m256i gatherHigh[2] = {QN_GATHER(8, false), QN_GATHER(8, true)};
    const __m256i pairsFirst[2] = {QN_PAIR(0, 1, false), QN_PAIR(2, -1, false)};
    const __m256i pairsSecond[2] = {QN_PAIR(0, 1, true), QN_PAIR(2, -1, true)};
    int x = 0;
    for (; x + 16 <= width; x += 16, s += 48, d += 48) {
        // Every byte of the 16 pixels is read before any is written, so the
        // destination may be the source.
        __m256i first, second;
        qnipl::loadPixelLanes(s, first, second);
        __m256i out[3];
        if (Sums16) {
            __m256i c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = _mm256_or_si256(_mm256_shuffle_epi8(first, spreadFirst[k]),
                                       _mm256_shuffle_epi8(second, spreadSecond[k]));
            for (int r = 0; r < 3; ++r) {
                const __m256i sum = _mm256_add_epi16(
                    _mm256_add_epi16(_mm256_mullo_epi16(c[0], m16[3 * r]), _mm256_mullo_epi16(c[1], m16[3 * r + 1])),
                    _mm256_mullo_epi16(c[2], m16[3 * r + 2]));
                out[r] = _mm256_add_epi16(_mm256_sra_epi16(sum, sh), off16);
            }
        } else {
            // Pixels 0-3 of a lane all lie in its first bytes, 4-7 in the
            // second: one shuffle each makes the (a, b) and (c, 0) pairs.
            const __m256i abLo = _mm256_shuffle_epi8(first, pairsFirst[0]);
            const __m256i abHi = _mm256_shuffle_epi8(second, pairsSecond[0]);
            const __m256i czLo = _mm256_shuffle_epi8(first, pairsFirst[1]);
            const __m256i czHi = _mm256_shuffle_epi8(second, pairsSecond[1]);
            for (int r = 0; r < 3; ++r) {
                const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(abLo, ab[r]), _mm256_madd_epi16(czLo, cz[r]));
                const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(abHi, ab[r]), _mm256_madd_epi16(czHi, cz[r]));
                // Saturating to 16 bits keeps the clamp to 0-255 exact.
                out[r] = _mm256_packs_epi32(_mm256_add_epi32(_mm256_sra_epi32(lo, sh), off32),
                                            _mm256_add_epi32(_mm256_sra_epi32(hi, sh), off32));
            }
        }
        const __m256i channels01 = _mm256_packus_epi16(out[0], out[1]);
        const __m256i channel2 = _mm256_packus_epi16(out[2], out[2]);
        const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(channels01, gatherLow[0]),
                                            _mm256_shuffle_epi8(channel2, gatherLow[1]));
        const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(channels01, gatherHigh[0]),
                                             _mm256_shuffle_epi8(channel2, gatherHigh[1]));
        qnipl::storePixelLanes(d, low, high);
    }
    for (; x < width; ++x, s += 3, d += 3) {
        const int a = s[0], b = s[1], cc = s[2];
        int v[3];
        for (int r = 0; r < 3; ++r)
            v[r] = ((m[3 * r] * a + m[3 * r + 1] * b + m[3 * r + 2] * cc) >> shift) + offset;
        for (int r = 0; r < 3; ++r)
            d[r] = qnipl::saturate(v[r]);
    }
}
#undef QN_SPREAD
#undef QN_PAIR
#undef QN_GATHER

// The same twist, 32 pixels a step, with 512-bit byte permutes that take
// their bytes from anywhere in two registers: one permute spreads a channel
// (or a pair of channels) of all the pixels it needs into 16-bit lanes, and
// two permutes interleave the three packed result channels back into the 96
// stored bytes. Against the 256-bit form (about 15 in-lane shuffles, packs
// and extracts per 16 pixels) this is 7 or 11 per 32. Results as the formula.
namespace avx512 {

// Where byte `pos` (< 96) of a step's pixels sits in the table formed by
// the loads at 0 and 32: positions 0-63 from the first, 64-95 from the
// second (which starts 32 bytes on).
constexpr char source(int pos)
{
    return static_cast<char>(pos < 64 ? pos : 64 + pos - 32);
}

using Table = std::array<char, 64>;

// Channel c of pixel i in byte 2i (16-bit lanes; odd bytes are zeroed by
// the mask).
constexpr Table channelWords(int c)
{
    Table t{};
    for (int i = 0; i < 32; ++i)
        t[2 * i] = t[2 * i + 1] = source(3 * i + c);
    return t;
}

// Pixels `first`..first+15 as 32-bit lanes holding the 16-bit pair
// (channel k, channel l); bytes 1 and 3 of each lane are zeroed by the mask
// (and byte 2 as well when there is no second channel).
constexpr Table pairWords(int first, int k, int l)
{
    Table t{};
    for (int i = 0; i < 16; ++i) {
        t[4 * i] = t[4 * i + 1] = source(3 * (first + i) + k);
        t[4 * i + 2] = t[4 * i + 3] = source(3 * (first + i) + (l < 0 ? k : l));
    }
    return t;
}

// Byte of pixel i's result in the packed registers: channels 0 and 1 in the
// first (channel 1 eight bytes after channel 0), channel 2 in the second
// (table positions 64-127). After packing 16-bit lanes pixel i sits at word
// i % 8 of 128-bit lane i / 8; after packing 32-bit lanes of pixels 0-15
// with those of 16-31, pixels 4L..4L+3 and 16+4L..16+4L+3 share lane L.
constexpr int packedByte(int i, bool fromPairs)
{
    if (!fromPairs)
        return 16 * (i / 8) + i % 8;
    return i < 16 ? 16 * (i / 4) + i % 4 : 16 * ((i - 16) / 4) + 4 + (i - 16) % 4;
}

constexpr Table interleave(int firstByte, bool fromPairs)
{
    Table t{};
    for (int q = 0; q < 64; ++q) {
        const int pos = std::min(firstByte + q, 95);
        const int i = pos / 3, c = pos % 3;
        t[q] = static_cast<char>(c == 2 ? 64 + packedByte(i, fromPairs) : packedByte(i, fromPairs) + 8 * c);
    }
    return t;
}

} // namespace avx512

// GCC 12's AVX-512 headers start some intrinsics from a deliberately
// undefined register and then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <bool Sums16>
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx2"))) void twistInterleavedAvx512(const unsigned char* s,
                                                                                          unsigned char* d, int width,
                                                                                          const int (&m)[9], int shift,
                                                                                          int offset)
{
    using namespace avx512;
    static constexpr Table kChannels[3] = {channelWords(0), channelWords(1), channelWords(2)};
    static constexpr Table kPairs[4] = {pairWords(0, 0, 1), pairWords(16, 0, 1), pairWords(0, 2, -1),
                                        pairWords(16, 2, -1)};
    static constexpr Table kOut[2][2] = {{interleave(0, false), interleave(64, false)},
                                         {interleave(0, true), interleave(64, true)}};
    const __m128i sh = _mm_cvtsi32_si128(shift);
    int x = 0;
    if (Sums16) {
        const __m512i off = _mm512_set1_epi16(static_cast<short>(offset));
        __m512i factor[9], spread[3];
        for (int i = 0; i < 9; ++i)
            factor[i] = _mm512_set1_epi16(static_cast<short>(m[i]));
        for (int c = 0; c < 3; ++c)
            spread[c] = _mm512_loadu_si512(kChannels[c].data());
        const __m512i out0 = _mm512_loadu_si512(kOut[0][0].data()), out1 = _mm512_loadu_si512(kOut[0][1].data());
        for (; x + 32 <= width; x += 32, s += 96, d += 96) {
            // Both loads come before any store: the destination may be the
            // source.
            const __m512i at0 = _mm512_loadu_si512(s);
            const __m512i at32 = _mm512_loadu_si512(s + 32);
            __m512i c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, at0, spread[k], at32);
            __m512i r[3];
            for (int k = 0; k < 3; ++k) {
                const __m512i sum = _mm512_add_epi16(
                    _mm512_add_epi16(_mm512_mullo_epi16(c[0], factor[3 * k]), _mm512_mullo_epi16(c[1], factor[3 * k + 1])),
                    _mm512_mullo_epi16(c[2], factor[3 * k + 2]));
                r[k] = _mm512_add_epi16(_mm512_sra_epi16(sum, sh), off);
            }
            const __m512i channels01 = _mm512_packus_epi16(r[0], r[1]);
            const __m512i channel2 = _mm512_packus_epi16(r[2], r[2]);
            _mm512_storeu_si512(d, _mm512_permutex2var_epi8(channels01, out0, channel2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64),
                                _mm512_castsi512_si256(_mm512_permutex2var_epi8(channels01, out1, channel2)));
        }
    } else {
        const __m512i off = _mm512_set1_epi32(offset);
        __m512i ab[3], cz[3];
        for (int r = 0; r < 3; ++r) {
            ab[r] = _mm512_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(m[3 * r + 1]) << 16) |
                                                       (static_cast<std::uint32_t>(m[3 * r]) & 0xFFFFu)));
            cz[r] = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m[3 * r + 2]) & 0xFFFFu));
        }
        __m512i pairs[4];
        for (int k = 0; k < 4; ++k)
            pairs[k] = _mm512_loadu_si512(kPairs[k].data());
        const __m512i out0 = _mm512_loadu_si512(kOut[1][0].data()), out1 = _mm512_loadu_si512(kOut[1][1].data());
        for (; x + 32 <= width; x += 32, s += 96, d += 96) {
            const __m512i at0 = _mm512_loadu_si512(s);
            const __m512i at32 = _mm512_loadu_si512(s + 32);
            // (a, b) and (c, 0) pairs of pixels 0-15 and 16-31.
            const __m512i abLo = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, at0, pairs[0], at32);
            const __m512i abHi = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, at0, pairs[1], at32);
            const __m512i czLo = _mm512_maskz_permutex2var_epi8(0x1111111111111111ull, at0, pairs[2], at32);
            const __m512i czHi = _mm512_maskz_permutex2var_epi8(0x1111111111111111ull, at0, pairs[3], at32);
            __m512i w[3];
            for (int r = 0; r < 3; ++r) {
                const __m512i lo = _mm512_add_epi32(_mm512_madd_epi16(abLo, ab[r]), _mm512_madd_epi16(czLo, cz[r]));
                const __m512i hi = _mm512_add_epi32(_mm512_madd_epi16(abHi, ab[r]), _mm512_madd_epi16(czHi, cz[r]));
                // Saturating to 16 bits keeps the clamp to 0-255 exact.
                w[r] = _mm512_packs_epi32(_mm512_add_epi32(_mm512_sra_epi32(lo, sh), off),
                                          _mm512_add_epi32(_mm512_sra_epi32(hi, sh), off));
            }
            const __m512i channels01 = _mm512_packus_epi16(w[0], w[1]);
            const __m512i channel2 = _mm512_packus_epi16(w[2], w[2]);
            _mm512_storeu_si512(d, _mm512_permutex2var_epi8(channels01, out0, channel2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64),
                                _mm512_castsi512_si256(_mm512_permutex2var_epi8(channels01, out1, channel2)));
        }
    }
    // The rest (fewer than 32 pixels) as the 256-bit form does it.
    if (x < width)
        twistInterleavedAvx2<Sums16>(s, d, width - x, m, shift, offset);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
        if ((narrow || shortFactors) && QnVectorAvx2()) {
            const auto rowTwist = QnVectorAvx512Vbmi()
                                      ? (narrow ? twistInterleavedAvx512<true> : twistInterleavedAvx512<false>)
                                      : (narrow ? twistInterleavedAvx2<true> : twistInterleavedAvx2<false>);
            for (int y = 0; y < src->height; ++y)
                rowTwist(reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep,
                         reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep,
                         src->width, m, shift, offset);
            setStatus(IPL_StsOk);
            return;
        }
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
