/*
 * Integer 8x8 inverse DCT entry points. The portable form runs Row on each of the eight rows,
 * which leaves values with 8 fraction bits, then Columns, which rounds, shifts down by 14 and
 * clips to -256..255; both passes use the same shared-product butterflies. With SSE2 in the build,
 * InverseDct loads the block as eight 128-bit rows and hands them to the vector IdctKernel, and
 * InverseDctPair takes the two-block AVX2 path when QnVectorAvx2 reports it. Without SSE2, both
 * entry points use the portable form.
 */
#include "MpegIdct.h"
#include "qnwin/vectors.h"

#if defined(__SSE2__)
#define MPEG_IDCT_TARGET
#include "MpegIdctVector.h"
#include "MpegLanes.h"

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
    // b[0] and b[4] are weighted 2048 because cos(4pi/16) * sqrt(2) is 1.
    int x1 = b[4] * 2048, x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3];
    // Only the DC term is set: every output is b[0] * 8, which the full path also gives. For
    // example, b[0] = 5 gives (10240 + 128) >> 8 = 40.
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        int16_t v = static_cast<int16_t>(b[0] * 8);
        for (int i = 0; i < 8; ++i)
            b[i] = v;
        return;
    }
    int x0 = b[0] * 2048 + 128;

    // One shared product plus a correction each: x4 becomes kW1*x4 + kW7*x5, and x5 becomes kW7*x4
    // - kW1*x5.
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
        // 8192 rounds the final shift by 14 to nearest.
        int x0 = b[i] * 256 + 8192;

        // Adding 4 before the shift by 3 rounds the odd products down to the scale of the even
        // terms, which use 256 here rather than 2048.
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

void InverseDctSse2(int16_t block[64])
{
    __m128i v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    IdctKernel<Sse2>::Run(v);
    for (int i = 0; i < 8; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), v[i]);
}

// No CPU check: SSE2 is the base set of this build.
void InverseDct(int16_t block[64]) { InverseDctSse2(block); }

void InverseDctPair(int16_t* a, int16_t* b)
{
    // The check runs on every call. Without AVX2, the two blocks go through SSE2 one after the
    // other, with the same output.
    if (QnVectorAvx2()) {
        InverseDctPairAvx2(a, b);
        return;
    }
    InverseDctSse2(a);
    InverseDctSse2(b);
}

bool InverseDctHasAvx2() { return QnVectorAvx2(); }
#else
void InverseDct(int16_t block[64]) { InverseDctPortable(block); }

void InverseDctPair(int16_t* a, int16_t* b)
{
    InverseDctPortable(a);
    InverseDctPortable(b);
}
#endif

}  // namespace mpeg
