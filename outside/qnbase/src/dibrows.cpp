#include "dibrows.h"

#include "qnipl/pixel_lanes.h"

#include <cstdint>
#include <cstdlib>
#include <immintrin.h>

namespace qnbase::detail {

namespace {

// Rows in memory order, as one run when they have no padding: f(first
// pixel's bytes, pixels).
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

// The loop is written for the vectoriser: N a constant, the sum in 16 bits
// (at most 25500) so the division by 100 becomes a 16-bit multiply.
template <int N>
inline void GreyRunBody(BYTE* __restrict p, std::ptrdiff_t pixels)
{
    for (std::ptrdiff_t x = 0; x < pixels; ++x, p += N) {
        const std::uint16_t sum = static_cast<std::uint16_t>(30 * p[2] + 59 * p[1] + 11 * p[0]);
        const BYTE grey = static_cast<BYTE>(sum / 100);
        p[0] = grey;
        p[1] = grey;
        p[2] = grey;
    }
}

template <int N>
inline void GreyRowsBody(const CDibImage::SRows& rows)
{
    EachRun(rows, [](BYTE* p, std::ptrdiff_t pixels) { GreyRunBody<N>(p, pixels); });
}

// Byte k of a 16-byte lane view after a pixel-lanes load: for pixel i
// (0-7 of the lane) and channel c, where it sits in `first` (lane bytes
// 0-15, pixels 0-3 whole) or `second` (lane bytes 8-23, pixels 4-7 whole);
// -128 (a zero byte) when c < 0 or the pixel is not whole in that view.
constexpr char ChannelOf(int i, int c, bool second)
{
    return c >= 0 && (i < 4) != second ? static_cast<char>(3 * i + c - (second ? 8 : 0)) : static_cast<char>(-128);
}
// For each pixel of a lane the pair of channels (c0, c1), as maddubs reads
// it against a pair of factors.
#define QN_CHANNEL_PAIRS(c0, c1, second)                                                                          \
    _mm256_setr_epi8(ChannelOf(0, c0, second), ChannelOf(0, c1, second), ChannelOf(1, c0, second),               \
                     ChannelOf(1, c1, second), ChannelOf(2, c0, second), ChannelOf(2, c1, second),               \
                     ChannelOf(3, c0, second), ChannelOf(3, c1, second), ChannelOf(4, c0, second),               \
                     ChannelOf(4, c1, second), ChannelOf(5, c0, second), ChannelOf(5, c1, second),               \
                     ChannelOf(6, c0, second), ChannelOf(6, c1, second), ChannelOf(7, c0, second),               \
                     ChannelOf(7, c1, second), ChannelOf(0, c0, second), ChannelOf(0, c1, second),               \
                     ChannelOf(1, c0, second), ChannelOf(1, c1, second), ChannelOf(2, c0, second),               \
                     ChannelOf(2, c1, second), ChannelOf(3, c0, second), ChannelOf(3, c1, second),               \
                     ChannelOf(4, c0, second), ChannelOf(4, c1, second), ChannelOf(5, c0, second),               \
                     ChannelOf(5, c1, second), ChannelOf(6, c0, second), ChannelOf(6, c1, second),               \
                     ChannelOf(7, c0, second), ChannelOf(7, c1, second))
// Lane byte `from + k` (k = 0-15) belongs to pixel (from + k) / 3: where
// the packed grey bytes 0-7 of a lane go back out.
#define QN_SPREAD(from)                                                                                          \
    _mm256_setr_epi8((from + 0) / 3, (from + 1) / 3, (from + 2) / 3, (from + 3) / 3, (from + 4) / 3,                \
                     (from + 5) / 3, (from + 6) / 3, (from + 7) / 3, (from + 8) / 3, (from + 9) / 3,              \
                     (from + 10) / 3, (from + 11) / 3, (from + 12) / 3, (from + 13) / 3, (from + 14) / 3,         \
                     (from + 15) / 3, (from + 0) / 3, (from + 1) / 3, (from + 2) / 3, (from + 3) / 3,             \
                     (from + 4) / 3, (from + 5) / 3, (from + 6) / 3, (from + 7) / 3, (from + 8) / 3,              \
                     (from + 9) / 3, (from + 10) / 3, (from + 11) / 3, (from + 12) / 3, (from + 13) / 3,          \
                     (from + 14) / 3, (from + 15) / 3)

// 16 three-byte pixels a step: (blue, green) and (red, 0) pairs multiplied
// and added straight from the pixel bytes, and the division by 100 a
// multiply by 41944 / 2^22, exact for every sum up to 25500. Returns how
// many pixels of the row it did.
__attribute__((target("avx2"))) std::ptrdiff_t GreyRow3Avx2(BYTE* p, std::ptrdiff_t width)
{
    const __m256i bgFirst = QN_CHANNEL_PAIRS(0, 1, false), bgSecond = QN_CHANNEL_PAIRS(0, 1, true);
    const __m256i rFirst = QN_CHANNEL_PAIRS(2, -1, false), rSecond = QN_CHANNEL_PAIRS(2, -1, true);
    const __m256i bgFactors = _mm256_set1_epi16(static_cast<short>(59 << 8 | 11));
    const __m256i rFactors = _mm256_set1_epi16(30);
    const __m256i divide = _mm256_set1_epi16(static_cast<short>(41944));
    const __m256i spreadFirst = QN_SPREAD(0), spreadSecond = QN_SPREAD(8);
    std::ptrdiff_t x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        __m256i first, second;
        qnipl::loadPixelLanes(p, first, second);
        const __m256i bg = _mm256_or_si256(_mm256_shuffle_epi8(first, bgFirst), _mm256_shuffle_epi8(second, bgSecond));
        const __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(first, rFirst), _mm256_shuffle_epi8(second, rSecond));
        const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(bg, bgFactors), _mm256_maddubs_epi16(r, rFactors));
        const __m256i grey = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, divide), 6);
        const __m256i bytes = _mm256_packus_epi16(grey, grey);
        qnipl::storePixelLanes(p, _mm256_shuffle_epi8(bytes, spreadFirst), _mm256_shuffle_epi8(bytes, spreadSecond));
    }
    return x;
}
#undef QN_CHANNEL_PAIRS
#undef QN_SPREAD

__attribute__((target("avx2"))) void GreyRowsAvx2(const CDibImage::SRows& rows)
{
    if (rows.bytesPerPixel != 3) {
        GreyRowsBody<4>(rows);
        return;
    }
    EachRun(rows, [](BYTE* p, std::ptrdiff_t pixels) {
        const std::ptrdiff_t done = GreyRow3Avx2(p, pixels);
        GreyRunBody<3>(p + 3 * done, pixels - done);
    });
}

void GreyRowsPlain(const CDibImage::SRows& rows)
{
    if (rows.bytesPerPixel == 3)
        GreyRowsBody<3>(rows);
    else
        GreyRowsBody<4>(rows);
}

} // namespace

bool RowsUseAvx2()
{
    // Chosen at run time by our own test rather than by ifunc clones, whose
    // resolvers run before the sanitizer runtimes are ready.
    static const bool yes = __builtin_cpu_supports("avx2") && !std::getenv("QN_NO_AVX2");
    return yes;
}

void GreyRows(const CDibImage::SRows& rows)
{
    if (RowsUseAvx2())
        GreyRowsAvx2(rows);
    else
        GreyRowsPlain(rows);
}

} // namespace qnbase::detail
