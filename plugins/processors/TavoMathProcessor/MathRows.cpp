/*
 * Provides the qnmath row kernels: two-input byte combining, in-place inversion, per-channel
 * maxima, and marking of bytes at those maxima. Each kernel has a plain form and an AVX2 form;
 * Maxima, Mark and CombineBytes pick one on every call through QnVectorAvx2. The in-place kernels
 * walk the frame through EachRun, as one run or row by row in rising memory order. The maxima and
 * mark kernels index their tables by byte offset in a block whose byte j always holds channel j %
 * N, so the fourth byte of a 32-bit pixel is kept by table rather than by a per-pixel test. Their
 * AVX2 forms do whole 32-pixel steps with intrinsics and leave the tail to a scalar loop over the
 * same tables.
 */
#include "MathRows.h"

#include "qnwin/vectors.h"

#include <algorithm>
#include <cstdlib>
#include <immintrin.h>

namespace qnmath {

namespace {


// __restrict promises that the buffers do not overlap, which lets the loop work on whole
// registers; out must not overlap a or b.
template <class Rule>
inline void CombineBody(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                        std::uint8_t* __restrict out, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        out[i] = Rule::Byte(a[i], b[i]);
}

// The same loop as CombinePlain, built for AVX2 by the target attribute; it may run only where
// QnVectorAvx2 reports support.
template <class Rule>
__attribute__((target("avx2"))) void CombineAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                                 std::ptrdiff_t n)
{
    CombineBody<Rule>(a, b, out, n);
}

template <class Rule> void CombinePlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n)
{
    CombineBody<Rule>(a, b, out, n);
}

// Channel bytes of a row with N bytes a pixel: the fourth of a 32-bit pixel
// is flagged off by keep[] in the in-place kernels, which work in blocks of
// 16 pixels so a block's byte j always holds the same channel.
template <int N> constexpr int kBlock = 16 * N;

// Loops that do not depend on y visit the frame in memory order, as one
// run when its rows have no padding.
template <class F> inline void EachRun(const CDibImage::SRows& rows, F f)
{
    // IsOneRun means the rows follow one another without gaps, so width*height pixels from
    // Lowest() cover the frame.
    if (rows.IsOneRun()) {
        f(rows.Lowest(), static_cast<std::ptrdiff_t>(rows.width) * rows.height);
        return;
    }
    // With a negative step, row 0 is highest in memory, so rows are taken from height-1 down to
    // keep the addresses rising; height 3 visits rows 2, 1, 0.
    const bool up = rows.step < 0;
    for (int k = 0; k < rows.height; ++k)
        f(rows.Row(up ? rows.height - 1 - k : k), static_cast<std::ptrdiff_t>(rows.width));
}

template <int N> inline void InvertBody(const CDibImage::SRows& rows)
{
    // Each run starts on a pixel boundary, so (i & 3) == 3 picks out the fourth byte of a 32-bit
    // pixel: bytes 3, 7 and 11 are left alone.
    EachRun(rows, [](std::uint8_t* __restrict p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        for (std::ptrdiff_t i = 0; i < n; ++i)
            p[i] = N == 4 && (i & 3) == 3 ? p[i] : static_cast<std::uint8_t>(255 - p[i]);
    });
}

template <int N> inline void MaximaBody(const CDibImage::SRows& rows, int maximum[3])
{
    // top[j] collects the largest byte at offset j of every block, starting from 0, the floor for
    // unsigned bytes. It persists across runs, and each run begins a block at its first byte.
    std::uint8_t top[kBlock<N>] = {};
    EachRun(rows, [&top](const std::uint8_t* __restrict p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        std::ptrdiff_t i = 0;
        for (; i + kBlock<N> <= n; i += kBlock<N>)
            for (int j = 0; j < kBlock<N>; ++j)
                top[j] = std::max(top[j], p[i + j]);
        // The tail is shorter than a block and starts on a block boundary, so top[j] still sees
        // channel j % N.
        for (int j = 0; i + j < n; ++j)
            top[j] = std::max(top[j], p[i + j]);
    });
    // Memory order is blue, green, red.
    for (int j = 0; j < kBlock<N>; ++j)
        if (j % N < 3)
            maximum[2 - j % N] = std::max(maximum[2 - j % N], static_cast<int>(top[j]));
}

template <int N> inline void MarkBody(const CDibImage::SRows& rows, const int maximum[3])
{
    // Per-offset tables: target holds the channel's maximum, one holds the value written on a
    // match, and keep masks the byte that must survive.
    std::uint8_t target[kBlock<N>], one[kBlock<N>], keep[kBlock<N>];
    for (int j = 0; j < kBlock<N>; ++j) {
        const bool channel = j % N < 3;
        const int m = channel ? maximum[2 - j % N] : 0;
        target[j] = static_cast<std::uint8_t>(m);
        one[j] = channel && m != 0 ? 1 : 0;
        keep[j] = channel ? 0 : 0xFF;
    }
    // With a red maximum of 200, red byte 200 gives (200 & 0) | 1 = 1 and red byte 150 gives 0. A
    // fourth byte of 0x80 has keep 0xFF and one 0, so it stays 0x80. A channel whose maximum is 0
    // has one 0, so its bytes stay 0.
    auto mark = [&](std::uint8_t& v, int j) {
        v = static_cast<std::uint8_t>((v & keep[j]) | (v == target[j] ? one[j] : 0));
    };
    EachRun(rows, [&](std::uint8_t* __restrict p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        std::ptrdiff_t i = 0;
        for (; i + kBlock<N> <= n; i += kBlock<N>)
            for (int j = 0; j < kBlock<N>; ++j)
                mark(p[i + j], j);
        for (int j = 0; i + j < n; ++j)
            mark(p[i + j], j);
    });
}

// The byte count picks the body; any value other than 3 is treated as 4 bytes a pixel, here and in
// the forms below.
QN_WITH_AVX2(Invert, (const CDibImage::SRows& rows), (rows), {
    if (rows.bytesPerPixel == 3)
        InvertBody<3>(rows);
    else
        InvertBody<4>(rows);
})

void MaximaPlain(const CDibImage::SRows& rows, int maximum[3])
{
    if (rows.bytesPerPixel == 3)
        MaximaBody<3>(rows, maximum);
    else
        MaximaBody<4>(rows, maximum);
}

void MarkPlain(const CDibImage::SRows& rows, const int maximum[3])
{
    if (rows.bytesPerPixel == 3)
        MarkBody<3>(rows, maximum);
    else
        MarkBody<4>(rows, maximum);
}

// The AVX2 forms work 32 pixels a step, N registers of 32 bytes: byte j of
// register k always holds channel (32 k + j) % N. Each returns how many
// bytes it did (a multiple of 32 N); the plain rule does the rest, its
// block starting where the step left off (32 N is a multiple of 16 N).
template <int N>
__attribute__((target("avx2"))) std::ptrdiff_t MaximaStepsAvx2(const std::uint8_t* p, std::ptrdiff_t n,
                                                               std::uint8_t top[32 * N])
{
    // The accumulators start from top, so maxima carry over from earlier runs of the same frame.
    __m256i acc[N];
    for (int k = 0; k < N; ++k)
        acc[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 32 * k));
    std::ptrdiff_t i = 0;
    // For N = 3 a step reads 96 bytes, which is three registers or 32 pixels. A 100-pixel run of
    // 300 bytes takes 3 steps and returns 288.
    for (; i + 32 * N <= n; i += 32 * N)
        for (int k = 0; k < N; ++k)
            acc[k] = _mm256_max_epu8(acc[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * k)));
    for (int k = 0; k < N; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(top + 32 * k), acc[k]);
    return i;
}

template <int N> __attribute__((target("avx2"))) void MaximaAvx2Of(const CDibImage::SRows& rows, int maximum[3])
{
    // The array is 32 N bytes long, so byte j is channel j % N in the tail too, which starts at a
    // multiple of 32 N.
    std::uint8_t top[32 * N] = {};
    EachRun(rows, [&top](const std::uint8_t* p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        const std::ptrdiff_t done = MaximaStepsAvx2<N>(p, n, top);
        // The tail, fewer than 32 N bytes, folds into the same top slots as the vector steps:
        // after 288 of 300 bytes, the 12 left go to top[0..11].
        for (std::ptrdiff_t j = 0; done + j < n; ++j)
            top[j] = std::max(top[j], p[done + j]);
    });
    // Memory order is blue, green, red.
    for (int j = 0; j < 32 * N; ++j)
        if (j % N < 3)
            maximum[2 - j % N] = std::max(maximum[2 - j % N], static_cast<int>(top[j]));
}

__attribute__((target("avx2"))) void MaximaAvx2(const CDibImage::SRows& rows, int maximum[3])
{
    if (rows.bytesPerPixel == 3)
        MaximaAvx2Of<3>(rows, maximum);
    else
        MaximaAvx2Of<4>(rows, maximum);
}

// Returns how many bytes it did, as MaximaStepsAvx2.
template <int N>
__attribute__((target("avx2"))) std::ptrdiff_t MarkStepsAvx2(std::uint8_t* p, std::ptrdiff_t n,
                                                             const std::uint8_t* target, const std::uint8_t* one,
                                                             const std::uint8_t* keep)
{
    __m256i targets[N], ones[N], keeps[N];
    for (int k = 0; k < N; ++k) {
        targets[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + 32 * k));
        ones[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(one + 32 * k));
        keeps[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + 32 * k));
    }
    std::ptrdiff_t i = 0;
    for (; i + 32 * N <= n; i += 32 * N)
        for (int k = 0; k < N; ++k) {
            __m256i* at = reinterpret_cast<__m256i*>(p + i + 32 * k);
            const __m256i v = _mm256_loadu_si256(at);
            // cmpeq gives 0xFF on equal bytes; masking with ones turns that into 1 on channel
            // bytes with a nonzero maximum and 0 elsewhere.
            const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(v, targets[k]), ones[k]);
            // Fourth bytes pass through keeps unchanged, and channel bytes become only the hit
            // value.
            _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(v, keeps[k]), hit));
        }
    return i;
}

template <int N> __attribute__((target("avx2"))) void MarkAvx2Of(const CDibImage::SRows& rows, const int maximum[3])
{
    // The same tables as MarkBody, but 32 N long to fill N registers.
    std::uint8_t target[32 * N], one[32 * N], keep[32 * N];
    for (int j = 0; j < 32 * N; ++j) {
        const bool channel = j % N < 3;
        const int m = channel ? maximum[2 - j % N] : 0;
        target[j] = static_cast<std::uint8_t>(m);
        one[j] = channel && m != 0 ? 1 : 0;
        keep[j] = channel ? 0 : 0xFF;
    }
    EachRun(rows, [&](std::uint8_t* p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        const std::ptrdiff_t i = MarkStepsAvx2<N>(p, n, target, one, keep);
        // A scalar tail with the same formula as the mark lambda in MarkBody.
        for (int j = 0; i + j < n; ++j)
            p[i + j] = static_cast<std::uint8_t>((p[i + j] & keep[j]) | (p[i + j] == target[j] ? one[j] : 0));
    });
}

__attribute__((target("avx2"))) void MarkAvx2(const CDibImage::SRows& rows, const int maximum[3])
{
    if (rows.bytesPerPixel == 3)
        MarkAvx2Of<3>(rows, maximum);
    else
        MarkAvx2Of<4>(rows, maximum);
}

// The form is chosen on every call, so both forms must produce the same bytes.
void Maxima(const CDibImage::SRows& rows, int maximum[3])
{
    if (QnVectorAvx2())
        MaximaAvx2(rows, maximum);
    else
        MaximaPlain(rows, maximum);
}

void Mark(const CDibImage::SRows& rows, const int maximum[3])
{
    if (QnVectorAvx2())
        MarkAvx2(rows, maximum);
    else
        MarkPlain(rows, maximum);
}

} // namespace

template <class Rule> void CombineBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n)
{
    if (QnVectorAvx2())
        CombineAvx2<Rule>(a, b, out, n);
    else
        CombinePlain<Rule>(a, b, out, n);
}

// One instantiation per two-input rule; a rule used from CombineInputs without a line here fails
// to link.
template void CombineBytes<SXor>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SAnd>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SOr>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SAdd>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SSubtract>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SAbsSubtract>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SMultiply>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SDivide>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SModulus>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SGreater>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SLess>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SEqual>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SLeftShift>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
template void CombineBytes<SRightShift>(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);

void InvertRows(const CDibImage::SRows& rows) { Invert(rows); }
void ChannelMaxima(const CDibImage::SRows& rows, int maximum[3])
{
    // Maxima only raises the values it is given, so they start at 0; an all-black frame reports 0
    // for every channel.
    maximum[0] = maximum[1] = maximum[2] = 0;
    Maxima(rows, maximum);
}
void MarkMaxima(const CDibImage::SRows& rows, const int maximum[3]) { Mark(rows, maximum); }

} // namespace qnmath
