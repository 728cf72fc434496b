#include "dibrows.h"

#include "qnipl/pixel_lanes.h"
#include "qnwin/vectors.h"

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

// qnbase's grey of the pixel whose bytes are blue, green, red; the sum in
// 16 bits (at most 25500) so that the vectoriser makes the division by 100
// a 16-bit multiply.
inline BYTE GreyOfPixel(const BYTE* p)
{
    const std::uint16_t sum = static_cast<std::uint16_t>(30 * p[2] + 59 * p[1] + 11 * p[0]);
    return static_cast<BYTE>(sum / 100);
}

// The plain forms: in place, written for the vectoriser (N a constant; it
// makes SSE2 code of it), and into a plane of one byte a pixel, which it
// leaves scalar.
template <int N>
inline void GreyRunPlain(BYTE* __restrict p, std::ptrdiff_t pixels)
{
    for (std::ptrdiff_t x = 0; x < pixels; ++x, p += N) {
        const BYTE grey = GreyOfPixel(p);
        p[0] = grey;
        p[1] = grey;
        p[2] = grey;
    }
}

inline void GreyPlanePlain(const BYTE* __restrict p, BYTE* __restrict plane, std::ptrdiff_t pixels)
{
    for (std::ptrdiff_t x = 0; x < pixels; ++x, p += 3)
        plane[x] = GreyOfPixel(p);
}

// The one 24-bit grey kernel: 16 pixels a step from `p`, the greys written
// to `out`, either one byte a pixel (ToPlane) or into the three channel
// bytes of each pixel (in place, `out` being `p`). Returns how many pixels it did, a multiple of the
// step; the caller does the rest with the plain rule. Exact in the plain
// rule's integers: the sum is at most 25500, so 16-bit lanes hold it, and
// the division is a multiply by 41944 / 2^22, exact for every sum up to
// 25500. Reads and writes only the pixels it does.
template <bool ToPlane>
__attribute__((target("avx2"))) std::ptrdiff_t Grey24Avx2(const BYTE* p, BYTE* out, std::ptrdiff_t width)
{
    const __m256i divide = _mm256_set1_epi16(static_cast<short>(41944));
    // (blue, green) and (red, 0) pairs multiplied and added straight from
    // the pixel bytes.
    const __m256i bgFirst = qnipl::channelPairs(0, 1, false), bgSecond = qnipl::channelPairs(0, 1, true);
    const __m256i rFirst = qnipl::channelPairs(2, -1, false), rSecond = qnipl::channelPairs(2, -1, true);
    const __m256i bgFactors = _mm256_set1_epi16(static_cast<short>(59 << 8 | 11));
    const __m256i rFactors = _mm256_set1_epi16(30);
    // Lane byte `from + k` belongs to pixel (from + k) / 3: where the
    // packed grey bytes 0-7 of a lane go back out.
    const __m256i spreadFirst = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 0, 0, 0, 1, 1, 1, 2, 2,
                                                 2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i spreadSecond = _mm256_setr_epi8(2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 2, 3, 3, 3, 4, 4, 4,
                                                  5, 5, 5, 6, 6, 6, 7, 7, 7);
    std::ptrdiff_t x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        __m256i first, second;
        qnipl::loadPixelLanes(p, first, second);
        const __m256i bg = _mm256_or_si256(_mm256_shuffle_epi8(first, bgFirst), _mm256_shuffle_epi8(second, bgSecond));
        const __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(first, rFirst), _mm256_shuffle_epi8(second, rSecond));
        const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(bg, bgFactors), _mm256_maddubs_epi16(r, rFactors));
        const __m256i grey = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, divide), 6);
        // Bytes 0-7 of each lane: the greys of its eight pixels.
        const __m256i bytes = _mm256_packus_epi16(grey, grey);
        if constexpr (ToPlane) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x + 8), _mm256_extracti128_si256(bytes, 1));
        } else {
            qnipl::storePixelLanes(out + 3 * x, _mm256_shuffle_epi8(bytes, spreadFirst),
                                   _mm256_shuffle_epi8(bytes, spreadSecond));
        }
    }
    return x;
}

// 32-bit pixels in place, 8 a step: the fourth byte has factor 0 and is put
// back as it was. The same rule and multiply as the 24-bit kernel.
__attribute__((target("avx2"))) std::ptrdiff_t Grey32Avx2(BYTE* p, std::ptrdiff_t width)
{
    const __m256i divide = _mm256_set1_epi16(static_cast<short>(41944));
    const __m256i factors = _mm256_set1_epi32(30 << 16 | 59 << 8 | 11);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0, -128,
                                            4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::ptrdiff_t x = 0;
    for (; x + 8 <= width; x += 8, p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // The sum sits in the low half of each 32-bit lane; the high half
        // is 0 and multiplies to 0.
        const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(v, factors), ones);
        const __m256i grey = _mm256_srli_epi32(_mm256_mulhi_epu16(sum, divide), 6);
        const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(grey, spread), _mm256_and_si256(v, fourth));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
    }
    return x;
}

__attribute__((target("avx2"))) void GreyRowsAvx2(const CDibImage::SRows& rows)
{
    if (rows.bytesPerPixel == 3) {
        EachRun(rows, [](BYTE* p, std::ptrdiff_t pixels) {
            const std::ptrdiff_t done = Grey24Avx2<false>(p, p, pixels);
            GreyRunPlain<3>(p + 3 * done, pixels - done);
        });
    } else {
        EachRun(rows, [](BYTE* p, std::ptrdiff_t pixels) {
            const std::ptrdiff_t done = Grey32Avx2(p, pixels);
            GreyRunPlain<4>(p + 4 * done, pixels - done);
        });
    }
}

void GreyRowsPlain(const CDibImage::SRows& rows)
{
    if (rows.bytesPerPixel == 3)
        EachRun(rows, [](BYTE* p, std::ptrdiff_t pixels) { GreyRunPlain<3>(p, pixels); });
    else
        EachRun(rows, [](BYTE* p, std::ptrdiff_t pixels) { GreyRunPlain<4>(p, pixels); });
}

} // namespace

void GreyRows(const CDibImage::SRows& rows)
{
    if (QnVectorAvx2())
        GreyRowsAvx2(rows);
    else
        GreyRowsPlain(rows);
}

void GreyPlaneRow(const BYTE* bgr, BYTE* grey, std::ptrdiff_t pixels)
{
    const std::ptrdiff_t done = QnVectorAvx2() ? Grey24Avx2<true>(bgr, grey, pixels) : 0;
    GreyPlanePlain(bgr + 3 * done, grey + done, pixels - done);
}

void RgbHistogramRows(const CDibImage::SRows& rows, SRgbHistogram& histogram)
{
    // Two sets of counts, for even and odd pixels, so that neighbouring
    // pixels of one value do not wait on each other's increments. A frame
    // has fewer than 2^31 pixels, so 32-bit counts hold.
    std::uint32_t counts[2][3][256] = {};
    const int bpp = rows.bytesPerPixel;
    EachRun(rows, [&](const BYTE* p, std::ptrdiff_t pixels) {
        std::ptrdiff_t x = 0;
        for (; x + 2 <= pixels; x += 2, p += 2 * bpp) {
            ++counts[0][0][p[0]];
            ++counts[0][1][p[1]];
            ++counts[0][2][p[2]];
            ++counts[1][0][p[bpp]];
            ++counts[1][1][p[bpp + 1]];
            ++counts[1][2][p[bpp + 2]];
        }
        if (x < pixels) {
            ++counts[0][0][p[0]];
            ++counts[0][1][p[1]];
            ++counts[0][2][p[2]];
        }
    });
    // Memory order is blue, green, red.
    for (int v = 0; v < 256; ++v) {
        histogram.blue[v] = static_cast<int>(counts[0][0][v] + counts[1][0][v]);
        histogram.green[v] = static_cast<int>(counts[0][1][v] + counts[1][1][v]);
        histogram.red[v] = static_cast<int>(counts[0][2][v] + counts[1][2][v]);
    }
}

} // namespace qnbase::detail
