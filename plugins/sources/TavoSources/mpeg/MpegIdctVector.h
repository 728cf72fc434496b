// The vector inverse DCT, written once over a vector type V and compiled
// per instruction set (MpegIdct.cpp for SSE2, MpegIdctAvx2.cpp for AVX2).
// It computes the integers of InverseDctPortable in 32-bit lanes:
// every product there is a 16-bit value times a constant below 2^15, so the
// two-product sums that madd forms are exact; the 1/sqrt(2) rotation is
// split so it stays exact in 32 bits; the row pass keeps the 16-bit wrap.
// V holds eight 16-bit samples per 128-bit lane and works lane by lane, so
// a 256-bit V transforms two blocks side by side.
// Private to the decoder; everything here has internal linkage, so each
// instruction set's copy stays in its own file. The including file defines
// MPEG_IDCT_TARGET as the target attribute of its instruction set (empty
// for the base set).
#pragma once

#include <cstdint>

namespace mpeg {
namespace {

// cos(k*pi/16) * 2048 * sqrt(2), k = 1, 2, 3, 5, 6, 7
constexpr int kVW1 = 2841;
constexpr int kVW2 = 2676;
constexpr int kVW3 = 2408;
constexpr int kVW5 = 1609;
constexpr int kVW6 = 1108;
constexpr int kVW7 = 565;

template <class V>
struct IdctKernel {
    using T = typename V::T;

    // Eight 32-bit lanes (per 128-bit lane of T) as two halves.
    struct Lanes {
        T lo, hi;
    };
    MPEG_IDCT_TARGET static Lanes Add(Lanes a, Lanes b) { return {V::Add32(a.lo, b.lo), V::Add32(a.hi, b.hi)}; }
    MPEG_IDCT_TARGET static Lanes Sub(Lanes a, Lanes b) { return {V::Sub32(a.lo, b.lo), V::Sub32(a.hi, b.hi)}; }

    MPEG_IDCT_TARGET static T Pair(int ca, int cb)
    {
        return V::Set32(static_cast<int32_t>((static_cast<uint32_t>(cb) << 16) | (static_cast<uint32_t>(ca) & 0xFFFF)));
    }

    // ca * a + cb * b + bias per lane.
    MPEG_IDCT_TARGET static Lanes Madd(T a, T b, T pair, T bias)
    {
        return {V::Add32(V::Madd(V::UnpackLo16(a, b), pair), bias), V::Add32(V::Madd(V::UnpackHi16(a, b), pair), bias)};
    }

    template <int kShift>
    MPEG_IDCT_TARGET static Lanes Sra(Lanes a)
    {
        if constexpr (kShift == 0)
            return a;
        else
            return {V::template Sra32<kShift>(a.lo), V::template Sra32<kShift>(a.hi)};
    }

    MPEG_IDCT_TARGET static T Mul181(T x)
    {
        const T x5 = V::Add32(x, V::template Sll32<2>(x));
        return V::Add32(V::Add32(V::template Sll32<5>(x5), V::template Sll32<2>(x5)), x);
    }

    // (181 * v + 128) >> 8: with v = 256 h + l (0 <= l < 256) it is
    // 181 h + ((181 l + 128) >> 8), exact for every 32-bit v.
    MPEG_IDCT_TARGET static T Rotate4(T v)
    {
        const T high = Mul181(V::template Sra32<8>(v));
        const T low = V::And(v, V::Set32(255));
        return V::Add32(high, V::template Srl32<8>(V::Add32(V::Madd(low, V::Set32(181)), V::Set32(128))));
    }
    MPEG_IDCT_TARGET static Lanes Rotate(Lanes v) { return {Rotate4(v.lo), Rotate4(v.hi)}; }

    // (v >> 8) cast to int16_t: bits 8..23, sign-extended, then packed.
    MPEG_IDCT_TARGET static T RowOut(Lanes v)
    {
        return V::Packs32(V::template Sra32<16>(V::template Sll32<8>(v.lo)),
                          V::template Sra32<16>(V::template Sll32<8>(v.hi)));
    }

    // Clip256(v >> 14) as int16.
    MPEG_IDCT_TARGET static T ColumnOut(Lanes v)
    {
        const T s = V::Packs32(V::template Sra32<14>(v.lo), V::template Sra32<14>(v.hi));
        return V::Min16(V::Max16(s, V::Set16(-256)), V::Set16(255));
    }

    MPEG_IDCT_TARGET static void Transpose(T r[8])
    {
        const T a0 = V::UnpackLo16(r[0], r[1]), a1 = V::UnpackHi16(r[0], r[1]);
        const T a2 = V::UnpackLo16(r[2], r[3]), a3 = V::UnpackHi16(r[2], r[3]);
        const T a4 = V::UnpackLo16(r[4], r[5]), a5 = V::UnpackHi16(r[4], r[5]);
        const T a6 = V::UnpackLo16(r[6], r[7]), a7 = V::UnpackHi16(r[6], r[7]);
        const T b0 = V::UnpackLo32(a0, a2), b1 = V::UnpackHi32(a0, a2);
        const T b2 = V::UnpackLo32(a1, a3), b3 = V::UnpackHi32(a1, a3);
        const T b4 = V::UnpackLo32(a4, a6), b5 = V::UnpackHi32(a4, a6);
        const T b6 = V::UnpackLo32(a5, a7), b7 = V::UnpackHi32(a5, a7);
        r[0] = V::UnpackLo64(b0, b4);
        r[1] = V::UnpackHi64(b0, b4);
        r[2] = V::UnpackLo64(b1, b5);
        r[3] = V::UnpackHi64(b1, b5);
        r[4] = V::UnpackLo64(b2, b6);
        r[5] = V::UnpackHi64(b2, b6);
        r[6] = V::UnpackLo64(b3, b7);
        r[7] = V::UnpackHi64(b3, b7);
    }

    // One pass over eight 1-D transforms side by side, lane i holding
    // transform i and v[k] its k-th input. The row pass scales the even
    // inputs by 2048 and keeps every product; the column pass scales them by
    // 256 and takes the odd products down by 3 bits with rounding.
    template <int kScale, int kEvenBias, int kOddShift>
    MPEG_IDCT_TARGET static void Butterflies(const T v[8], Lanes out[8])
    {
        const T oddBias = kOddShift ? V::Set32(1 << (kOddShift ? kOddShift - 1 : 0)) : V::Zero();
        const T evenBias = V::Set32(kEvenBias);
        Lanes x8 = Madd(v[0], v[4], Pair(kScale, kScale), evenBias);
        Lanes x0 = Madd(v[0], v[4], Pair(kScale, -kScale), evenBias);
        const Lanes x4a = Sra<kOddShift>(Madd(v[1], v[7], Pair(kVW1, kVW7), oddBias));
        const Lanes x5a = Sra<kOddShift>(Madd(v[1], v[7], Pair(kVW7, -kVW1), oddBias));
        const Lanes x6a = Sra<kOddShift>(Madd(v[5], v[3], Pair(kVW5, kVW3), oddBias));
        const Lanes x7a = Sra<kOddShift>(Madd(v[5], v[3], Pair(kVW3, -kVW5), oddBias));
        const Lanes x2a = Sra<kOddShift>(Madd(v[2], v[6], Pair(kVW6, -kVW2), oddBias));
        const Lanes x3a = Sra<kOddShift>(Madd(v[2], v[6], Pair(kVW2, kVW6), oddBias));

        const Lanes x1 = Add(x4a, x6a);
        const Lanes x4 = Sub(x4a, x6a);
        const Lanes x6 = Add(x5a, x7a);
        const Lanes x5 = Sub(x5a, x7a);
        const Lanes x7 = Add(x8, x3a);
        x8 = Sub(x8, x3a);
        const Lanes x3 = Add(x0, x2a);
        x0 = Sub(x0, x2a);
        const Lanes x2 = Rotate(Add(x4, x5));
        const Lanes x4r = Rotate(Sub(x4, x5));

        out[0] = Add(x7, x1);
        out[1] = Add(x3, x2);
        out[2] = Add(x0, x4r);
        out[3] = Add(x8, x6);
        out[4] = Sub(x8, x6);
        out[5] = Sub(x0, x4r);
        out[6] = Sub(x3, x2);
        out[7] = Sub(x7, x1);
    }

    // v[k]: row k of the coefficients (of each block in the vector), in
    // place to row k of the result.
    MPEG_IDCT_TARGET static void Run(T v[8])
    {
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
            v[i] = ColumnOut(out[i]);
    }
};

}  // namespace
}  // namespace mpeg
