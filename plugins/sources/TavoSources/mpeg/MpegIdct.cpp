#include "MpegIdct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg {
namespace {

// cos(k*pi/16) * 2048 * sqrt(2), k = 1, 2, 3, 5, 6, 7
constexpr int kW1 = 2841;
constexpr int kW2 = 2676;
constexpr int kW3 = 2408;
constexpr int kW5 = 1609;
constexpr int kW6 = 1108;
constexpr int kW7 = 565;

// x / sqrt(2) in 8 fraction bits; 64-bit because extreme (clipped) input
// blocks reach 2^26 here.
inline int Rotate(int v) { return static_cast<int>((181 * static_cast<int64_t>(v) + 128) >> 8); }

inline int Clip256(int v) { return v < -256 ? -256 : (v > 255 ? 255 : v); }

// Row pass: 11 fraction bits in, 8 out, so the column pass keeps precision.
void Row(int16_t* b)
{
    int x1 = b[4] * 2048, x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        int16_t v = static_cast<int16_t>(b[0] * 8);
        for (int i = 0; i < 8; ++i)
            b[i] = v;
        return;
    }
    int x0 = b[0] * 2048 + 128;

    int x8 = kW7 * (x4 + x5);
    x4 = x8 + (kW1 - kW7) * x4;
    x5 = x8 - (kW1 + kW7) * x5;
    x8 = kW3 * (x6 + x7);
    x6 = x8 - (kW3 - kW5) * x6;
    x7 = x8 - (kW3 + kW5) * x7;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = kW6 * (x3 + x2);
    x2 = x1 - (kW2 + kW6) * x2;
    x3 = x1 + (kW2 - kW6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = Rotate(x4 + x5);
    x4 = Rotate(x4 - x5);

    b[0] = static_cast<int16_t>((x7 + x1) >> 8);
    b[1] = static_cast<int16_t>((x3 + x2) >> 8);
    b[2] = static_cast<int16_t>((x0 + x4) >> 8);
    b[3] = static_cast<int16_t>((x8 + x6) >> 8);
    b[4] = static_cast<int16_t>((x8 - x6) >> 8);
    b[5] = static_cast<int16_t>((x0 - x4) >> 8);
    b[6] = static_cast<int16_t>((x3 - x2) >> 8);
    b[7] = static_cast<int16_t>((x7 - x1) >> 8);
}

// Column pass over all eight columns at once: no early exit, so the
// compiler can run the columns side by side in vector registers. A column
// holding only its first value gives the same result as a shortcut would.
void Columns(int16_t* b)
{
    for (int i = 0; i < 8; ++i) {
        int x1 = b[8 * 4 + i] * 256, x2 = b[8 * 6 + i], x3 = b[8 * 2 + i], x4 = b[8 * 1 + i], x5 = b[8 * 7 + i],
            x6 = b[8 * 5 + i], x7 = b[8 * 3 + i];
        int x0 = b[i] * 256 + 8192;

        int x8 = kW7 * (x4 + x5) + 4;
        x4 = (x8 + (kW1 - kW7) * x4) >> 3;
        x5 = (x8 - (kW1 + kW7) * x5) >> 3;
        x8 = kW3 * (x6 + x7) + 4;
        x6 = (x8 - (kW3 - kW5) * x6) >> 3;
        x7 = (x8 - (kW3 + kW5) * x7) >> 3;

        x8 = x0 + x1;
        x0 -= x1;
        x1 = kW6 * (x3 + x2) + 4;
        x2 = (x1 - (kW2 + kW6) * x2) >> 3;
        x3 = (x1 + (kW2 - kW6) * x3) >> 3;
        x1 = x4 + x6;
        x4 -= x6;
        x6 = x5 + x7;
        x5 -= x7;

        x7 = x8 + x3;
        x8 -= x3;
        x3 = x0 + x2;
        x0 -= x2;
        x2 = Rotate(x4 + x5);
        x4 = Rotate(x4 - x5);

        b[8 * 0 + i] = static_cast<int16_t>(Clip256((x7 + x1) >> 14));
        b[8 * 1 + i] = static_cast<int16_t>(Clip256((x3 + x2) >> 14));
        b[8 * 2 + i] = static_cast<int16_t>(Clip256((x0 + x4) >> 14));
        b[8 * 3 + i] = static_cast<int16_t>(Clip256((x8 + x6) >> 14));
        b[8 * 4 + i] = static_cast<int16_t>(Clip256((x8 - x6) >> 14));
        b[8 * 5 + i] = static_cast<int16_t>(Clip256((x0 - x4) >> 14));
        b[8 * 6 + i] = static_cast<int16_t>(Clip256((x3 - x2) >> 14));
        b[8 * 7 + i] = static_cast<int16_t>(Clip256((x7 - x1) >> 14));
    }
}

}  // namespace

void InverseDctPortable(int16_t block[64])
{
    for (int i = 0; i < 8; ++i)
        Row(block + 8 * i);
    Columns(block);
}

#if defined(__SSE2__)
namespace {

// Eight 32-bit lanes as two halves: lanes 0-3 and 4-7.
struct Lanes {
    __m128i lo, hi;
};

inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

inline __m128i Pair(int ca, int cb)
{
    return _mm_setr_epi16(static_cast<int16_t>(ca), static_cast<int16_t>(cb), static_cast<int16_t>(ca),
                          static_cast<int16_t>(cb), static_cast<int16_t>(ca), static_cast<int16_t>(cb),
                          static_cast<int16_t>(ca), static_cast<int16_t>(cb));
}

// ca * a + cb * b + bias per lane, exact: every product of the portable
// pass is a 16-bit value times a constant below 2^15, so the sums of two
// products that pmaddwd forms are the portable pass's integers.
inline Lanes Madd(__m128i a, __m128i b, __m128i pair, __m128i bias)
{
    return {_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair), bias),
            _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair), bias)};
}

template <int kShift>
inline Lanes Sra(Lanes a)
{
    return {_mm_srai_epi32(a.lo, kShift), _mm_srai_epi32(a.hi, kShift)};
}

inline __m128i Mul181(__m128i x)
{
    const __m128i x5 = _mm_add_epi32(x, _mm_slli_epi32(x, 2));
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(x5, 5), _mm_slli_epi32(x5, 2)), x);
}

// (181 * v + 128) >> 8 without 64-bit lanes: with v = 256 h + l (0 <= l < 256)
// it is 181 h + ((181 l + 128) >> 8), exact for every 32-bit v.
inline __m128i Rotate4(__m128i v)
{
    const __m128i high = Mul181(_mm_srai_epi32(v, 8));
    const __m128i low = _mm_and_si128(v, _mm_set1_epi32(255));
    const __m128i lowPart =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(low, _mm_set1_epi32(181)), _mm_set1_epi32(128)), 8);
    return _mm_add_epi32(high, lowPart);
}
inline Lanes Rotate(Lanes v) { return {Rotate4(v.lo), Rotate4(v.hi)}; }

// Bits 8..23 of each lane as int16: (v >> 8) cast to int16_t, wrapping as
// the portable row pass does for out-of-range blocks.
inline __m128i RowOut(Lanes v)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v.lo, 8), 16), _mm_srai_epi32(_mm_slli_epi32(v.hi, 8), 16));
}

// Clip256(v >> 14) as int16.
inline __m128i ColumnOut(Lanes v)
{
    const __m128i s = _mm_packs_epi32(_mm_srai_epi32(v.lo, 14), _mm_srai_epi32(v.hi, 14));
    return _mm_min_epi16(_mm_max_epi16(s, _mm_set1_epi16(-256)), _mm_set1_epi16(255));
}

inline void Transpose(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One pass over eight 1-D transforms side by side, lane i holding transform
// i and v[k] its k-th input. kScale, kBias and kShift are the pass's
// constants: the row pass scales the even inputs by 2048 and keeps every
// product; the column pass scales them by 256 and takes the odd products
// down by 3 bits with rounding.
template <int kScale, int kEvenBias, int kOddShift>
inline void Butterflies(const __m128i v[8], Lanes out[8])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i oddBias = kOddShift ? _mm_set1_epi32(1 << (kOddShift - 1)) : zero;
    const __m128i evenBias = _mm_set1_epi32(kEvenBias);
    Lanes x8 = Madd(v[0], v[4], Pair(kScale, kScale), evenBias);
    Lanes x0 = Madd(v[0], v[4], Pair(kScale, -kScale), evenBias);
    const Lanes x4a = Sra<kOddShift>(Madd(v[1], v[7], Pair(kW1, kW7), oddBias));
    const Lanes x5a = Sra<kOddShift>(Madd(v[1], v[7], Pair(kW7, -kW1), oddBias));
    const Lanes x6a = Sra<kOddShift>(Madd(v[5], v[3], Pair(kW5, kW3), oddBias));
    const Lanes x7a = Sra<kOddShift>(Madd(v[5], v[3], Pair(kW3, -kW5), oddBias));
    const Lanes x2a = Sra<kOddShift>(Madd(v[2], v[6], Pair(kW6, -kW2), oddBias));
    const Lanes x3a = Sra<kOddShift>(Madd(v[2], v[6], Pair(kW2, kW6), oddBias));

    const Lanes x1 = x4a + x6a;
    const Lanes x4 = x4a - x6a;
    const Lanes x6 = x5a + x7a;
    const Lanes x5 = x5a - x7a;
    const Lanes x7 = x8 + x3a;
    x8 = x8 - x3a;
    const Lanes x3 = x0 + x2a;
    x0 = x0 - x2a;
    const Lanes x2 = Rotate(x4 + x5);
    const Lanes x4r = Rotate(x4 - x5);

    out[0] = x7 + x1;
    out[1] = x3 + x2;
    out[2] = x0 + x4r;
    out[3] = x8 + x6;
    out[4] = x8 - x6;
    out[5] = x0 - x4r;
    out[6] = x3 - x2;
    out[7] = x7 - x1;
}

}  // namespace

void InverseDctSse2(int16_t block[64])
{
    __m128i v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    // Rows into lanes: v[k] holds coefficient k of every row.
    Transpose(v);
    Lanes out[8];
    Butterflies<2048, 128, 0>(v, out);
    for (int i = 0; i < 8; ++i)
        v[i] = RowOut(out[i]);
    // Back to rows: v[k] is row k, lanes are the columns.
    Transpose(v);
    Butterflies<256, 8192, 3>(v, out);
    for (int i = 0; i < 8; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), ColumnOut(out[i]));
}

void InverseDct(int16_t block[64]) { InverseDctSse2(block); }
#else
void InverseDct(int16_t block[64]) { InverseDctPortable(block); }
#endif

}  // namespace mpeg
