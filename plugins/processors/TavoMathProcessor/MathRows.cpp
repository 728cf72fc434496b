#include "MathRows.h"

#include <algorithm>
#include <cstdlib>

namespace qnmath {

namespace {

bool UseAvx2()
{
    // Our own run-time test rather than ifunc clones, whose resolvers run
    // before the sanitizer runtimes are ready.
    static const bool yes = __builtin_cpu_supports("avx2") && !std::getenv("QN_NO_AVX2");
    return yes;
}

// Each body below is compiled twice, for AVX2 and for the base instruction
// set, and written for the vectoriser: plain byte loops with the pixel size
// a constant.
#define QN_TWICE(name, params, args, body)                                                                       \
    __attribute__((target("avx2"))) void name##Avx2 params body void name##Plain params body void name params \
    {                                                                                                            \
        if (UseAvx2())                                                                                           \
            name##Avx2 args;                                                                                     \
        else                                                                                                     \
            name##Plain args;                                                                                    \
    }

template <class Rule>
inline void CombineBody(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                        std::uint8_t* __restrict out, std::ptrdiff_t n)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        out[i] = Rule::Byte(a[i], b[i]);
}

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
    if (rows.IsOneRun()) {
        f(rows.Lowest(), static_cast<std::ptrdiff_t>(rows.width) * rows.height);
        return;
    }
    const bool up = rows.step < 0;
    for (int k = 0; k < rows.height; ++k)
        f(rows.Row(up ? rows.height - 1 - k : k), static_cast<std::ptrdiff_t>(rows.width));
}

template <int N> inline void InvertBody(const CDibImage::SRows& rows)
{
    EachRun(rows, [](std::uint8_t* __restrict p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        for (std::ptrdiff_t i = 0; i < n; ++i)
            p[i] = N == 4 && (i & 3) == 3 ? p[i] : static_cast<std::uint8_t>(255 - p[i]);
    });
}

template <int N> inline void MaximaBody(const CDibImage::SRows& rows, int maximum[3])
{
    std::uint8_t top[kBlock<N>] = {};
    EachRun(rows, [&top](const std::uint8_t* __restrict p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t n = pixels * N;
        std::ptrdiff_t i = 0;
        for (; i + kBlock<N> <= n; i += kBlock<N>)
            for (int j = 0; j < kBlock<N>; ++j)
                top[j] = std::max(top[j], p[i + j]);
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
    std::uint8_t target[kBlock<N>], one[kBlock<N>], keep[kBlock<N>];
    for (int j = 0; j < kBlock<N>; ++j) {
        const bool channel = j % N < 3;
        const int m = channel ? maximum[2 - j % N] : 0;
        target[j] = static_cast<std::uint8_t>(m);
        one[j] = channel && m != 0 ? 1 : 0;
        keep[j] = channel ? 0 : 0xFF;
    }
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

QN_TWICE(Invert, (const CDibImage::SRows& rows), (rows), {
    if (rows.bytesPerPixel == 3)
        InvertBody<3>(rows);
    else
        InvertBody<4>(rows);
})

QN_TWICE(Maxima, (const CDibImage::SRows& rows, int maximum[3]), (rows, maximum), {
    if (rows.bytesPerPixel == 3)
        MaximaBody<3>(rows, maximum);
    else
        MaximaBody<4>(rows, maximum);
})

QN_TWICE(Mark, (const CDibImage::SRows& rows, const int maximum[3]), (rows, maximum), {
    if (rows.bytesPerPixel == 3)
        MarkBody<3>(rows, maximum);
    else
        MarkBody<4>(rows, maximum);
})

#undef QN_TWICE

} // namespace

template <class Rule> void CombineBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n)
{
    if (UseAvx2())
        CombineAvx2<Rule>(a, b, out, n);
    else
        CombinePlain<Rule>(a, b, out, n);
}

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
    maximum[0] = maximum[1] = maximum[2] = 0;
    Maxima(rows, maximum);
}
void MarkMaxima(const CDibImage::SRows& rows, const int maximum[3]) { Mark(rows, maximum); }

} // namespace qnmath
