// Loading and storing rows of three-byte pixels for 256-bit kernels that
// work 16 pixels (48 bytes) a step, 8 in each 128-bit lane. Not part of
// qnipl.h: for the layer's own kernels and the framework's pixel rows.
//
// Pixel i of a lane (0-7) owns bytes 3i..3i+2 of the lane's 24; a 16-byte
// register lane cannot hold all of them, so a step keeps two views: `first`
// with the lane's bytes 0-15 (pixels 0-3 whole) and `second` with bytes
// 8-23 (pixels 4-7 whole). Byte shuffles within lanes then reach every
// channel without crossing lanes.
#pragma once

#include <immintrin.h>

namespace qnipl {

// Three overlapping loads and two blends give the two views; blends cost
// no shuffle.
__attribute__((target("avx2"))) inline void loadPixelLanes(const unsigned char* p, __m256i& first, __m256i& second)
{
    const __m256i at0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i at8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8));
    const __m256i at16 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
    first = _mm256_blend_epi32(at0, at8, 0xF0);
    second = _mm256_blend_epi32(at8, at16, 0xF0);
}

// The way back: each lane's bytes 0-15 from `first`, 8-23 from `second`
// (bytes 8-15 are written twice and must agree). Four 16-byte stores and
// no shuffle: the high lanes go out by extracting straight to memory.
__attribute__((target("avx2"))) inline void storePixelLanes(unsigned char* p, __m256i first, __m256i second)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm256_castsi256_si128(second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), _mm256_extracti128_si256(first, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm256_extracti128_si256(second, 1));
}

// Byte k of a shuffle that picks, for each pixel i (0-7) of a lane, the
// pair of channels (c0, c1) as maddubs reads it against a pair of factors:
// from `first` (pixels 0-3 whole) or `second` (pixels 4-7 whole); a zero
// byte where c < 0 or the pixel is not whole in that view. OR the two
// views' shuffles to get all eight pixels.
constexpr char laneChannel(int i, int c, bool second)
{
    return c >= 0 && (i < 4) != second ? static_cast<char>(3 * i + c - (second ? 8 : 0)) : static_cast<char>(-128);
}

__attribute__((target("avx2"))) inline __m256i channelPairs(int c0, int c1, bool second)
{
    return _mm256_setr_epi8(
        laneChannel(0, c0, second), laneChannel(0, c1, second), laneChannel(1, c0, second), laneChannel(1, c1, second),
        laneChannel(2, c0, second), laneChannel(2, c1, second), laneChannel(3, c0, second), laneChannel(3, c1, second),
        laneChannel(4, c0, second), laneChannel(4, c1, second), laneChannel(5, c0, second), laneChannel(5, c1, second),
        laneChannel(6, c0, second), laneChannel(6, c1, second), laneChannel(7, c0, second), laneChannel(7, c1, second),
        laneChannel(0, c0, second), laneChannel(0, c1, second), laneChannel(1, c0, second), laneChannel(1, c1, second),
        laneChannel(2, c0, second), laneChannel(2, c1, second), laneChannel(3, c0, second), laneChannel(3, c1, second),
        laneChannel(4, c0, second), laneChannel(4, c1, second), laneChannel(5, c0, second), laneChannel(5, c1, second),
        laneChannel(6, c0, second), laneChannel(6, c1, second), laneChannel(7, c0, second), laneChannel(7, c1, second));
}

} // namespace qnipl
