#include "FilterRows.h"

#include "qnipl/pixel_lanes.h"
#include "qnwin/vectors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>

namespace {

// The rule itself, pixel by pixel.
inline void BlackenPixels(std::uint8_t* p, std::ptrdiff_t pixels, int bytesPerPixel, DWORD colour)
{
    const std::uint8_t b = static_cast<std::uint8_t>(colour >> 16), g = static_cast<std::uint8_t>(colour >> 8),
                       r = static_cast<std::uint8_t>(colour);
    for (std::ptrdiff_t x = 0; x < pixels; ++x, p += bytesPerPixel)
        if (p[0] == b && p[1] == g && p[2] == r)
            p[0] = p[1] = p[2] = 0;
}

// N bytes a pixel; a block of 16 pixels keeps each byte's channel fixed, so
// the loops over a block are byte loops of constant length the vectoriser
// fills whole registers with. A block is first tested for any full match
// (frames rarely hold the colour) and only then changed pixel by pixel.
template <int N> inline void BlackenBody(const CDibImage::SRows& rows, DWORD colour)
{
    constexpr int kBlock = 16 * N;
    const std::uint8_t channel[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                     static_cast<std::uint8_t>(colour)};
    std::uint8_t pattern[kBlock], care[kBlock], first[kBlock];
    for (int j = 0; j < kBlock; ++j) {
        pattern[j] = j % N < 3 ? channel[j % N] : 0;
        care[j] = j % N < 3 ? 0xFF : 0;
        first[j] = j % N == 0 ? 0xFF : 0;
    }
    auto pixel = [&](std::uint8_t* p) { BlackenPixels(p, 1, N, colour); };
    // In memory order, as one run when the rows have no padding.
    auto run = [&](std::uint8_t* row, std::ptrdiff_t width) {
        std::ptrdiff_t x = 0;
        for (; x + 16 <= width; x += 16) {
            std::uint8_t* __restrict p = row + N * x;
            // Two spare zero bytes let every byte look two ahead.
            std::uint8_t same[kBlock + 2] = {};
            for (int j = 0; j < kBlock; ++j)
                same[j] = ((p[j] ^ pattern[j]) & care[j]) == 0 ? 0xFF : 0;
            std::uint8_t any = 0;
            for (int j = 0; j < kBlock; ++j)
                any |= same[j] & same[j + 1] & same[j + 2] & first[j];
            if (any)
                for (int k = 0; k < 16; ++k)
                    pixel(p + N * k);
        }
        for (; x < width; ++x)
            pixel(row + N * x);
    };
    if (rows.IsOneRun()) {
        run(rows.Lowest(), static_cast<std::ptrdiff_t>(rows.width) * rows.height);
        return;
    }
    for (int k = 0; k < rows.height; ++k)
        run(rows.Row(rows.step < 0 ? rows.height - 1 - k : k), rows.width);
}

// The same rule 16 pixels a step: each pixel's channel bytes gathered into
// a 32-bit lane and compared whole with the colour; a step with no match
// (the usual case) writes nothing.
__attribute__((target("avx2"))) std::ptrdiff_t BlackenRunAvx2(std::uint8_t* p, std::ptrdiff_t width, int bytesPerPixel,
                                                              DWORD colour)
{
    // Memory order is blue, green, red.
    const __m256i wanted = _mm256_set1_epi32(static_cast<int>(((colour >> 16) & 0xFF) | (colour & 0xFF00) |
                                                             ((colour & 0xFF) << 16)));
    const __m256i channels = _mm256_set1_epi32(0x00FFFFFF);
    std::ptrdiff_t x = 0;
    if (bytesPerPixel == 4) {
        for (; x + 16 <= width; x += 16, p += 64) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
            const __m256i hitA = _mm256_cmpeq_epi32(_mm256_and_si256(a, channels), wanted);
            const __m256i hitB = _mm256_cmpeq_epi32(_mm256_and_si256(b, channels), wanted);
            if (_mm256_testz_si256(_mm256_or_si256(hitA, hitB), _mm256_or_si256(hitA, hitB)))
                continue;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                                _mm256_andnot_si256(_mm256_and_si256(hitA, channels), a));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32),
                                _mm256_andnot_si256(_mm256_and_si256(hitB, channels), b));
        }
        return x;
    }
    // Pixel i of a lane (0-7) into 32-bit lane i of `low` (0-3, from the
    // view `first`) or of `high` (4-7, from `second`); see
    // qnipl/pixel_lanes.h. The stores take a lane's bytes 0-7 from `first`
    // and 8-23 from `second`, so a match goes back out to those bytes of its
    // pixel: pixels 0-2 from `low` into `first`, pixels 2-3 from `low` and
    // 4-7 from `high` into `second`.
    const __m256i gatherFirst = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2,
                                                 -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m256i gatherSecond = _mm256_setr_epi8(4, 5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128, 4, 5,
                                                  6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
    const __m256i firstFromLow = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, -128, -128, -128, -128, -128, -128, -128,
                                                  -128, 0, 0, 0, 4, 4, 4, 8, 8, -128, -128, -128, -128, -128, -128,
                                                  -128, -128);
    const __m256i secondFromLow = _mm256_setr_epi8(8, 12, 12, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                                   -128, -128, -128, 8, 12, 12, 12, -128, -128, -128, -128, -128, -128,
                                                   -128, -128, -128, -128, -128, -128);
    const __m256i secondFromHigh = _mm256_setr_epi8(-128, -128, -128, -128, 0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -128,
                                                    -128, -128, -128, 0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12);
    for (; x + 16 <= width; x += 16, p += 48) {
        __m256i first, second;
        qnipl::loadPixelLanes(p, first, second);
        const __m256i hitLow = _mm256_cmpeq_epi32(_mm256_shuffle_epi8(first, gatherFirst), wanted);
        const __m256i hitHigh = _mm256_cmpeq_epi32(_mm256_shuffle_epi8(second, gatherSecond), wanted);
        if (_mm256_testz_si256(_mm256_or_si256(hitLow, hitHigh), _mm256_or_si256(hitLow, hitHigh)))
            continue;
        const __m256i clearSecond =
            _mm256_or_si256(_mm256_shuffle_epi8(hitLow, secondFromLow), _mm256_shuffle_epi8(hitHigh, secondFromHigh));
        qnipl::storePixelLanes(p, _mm256_andnot_si256(_mm256_shuffle_epi8(hitLow, firstFromLow), first),
                               _mm256_andnot_si256(clearSecond, second));
    }
    return x;
}

__attribute__((target("avx2"))) void BlackenAvx2(const CDibImage::SRows& rows, DWORD colour)
{
    const int n = rows.bytesPerPixel;
    auto run = [&](std::uint8_t* row, std::ptrdiff_t width) {
        const std::ptrdiff_t done = BlackenRunAvx2(row, width, n, colour);
        BlackenPixels(row + n * done, width - done, n, colour);
    };
    if (rows.IsOneRun()) {
        run(rows.Lowest(), static_cast<std::ptrdiff_t>(rows.width) * rows.height);
        return;
    }
    for (int k = 0; k < rows.height; ++k)
        run(rows.Row(rows.step < 0 ? rows.height - 1 - k : k), rows.width);
}

void BlackenPlain(const CDibImage::SRows& rows, DWORD colour)
{
    if (rows.bytesPerPixel == 3)
        BlackenBody<3>(rows, colour);
    else
        BlackenBody<4>(rows, colour);
}

} // namespace

void BlackenColourRows(const CDibImage::SRows& rows, DWORD colour)
{
    if (QnVectorAvx2())
        BlackenAvx2(rows, colour);
    else
        BlackenPlain(rows, colour);
}
