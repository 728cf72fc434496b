// The vector lanes the MPEG kernels are written over (the dither's
// dithervec::Rows<V> and the inverse DCT's IdctKernel<V>), one set of
// operations for each instruction set: SSE2, 16 bytes, the base set; AVX2,
// 32 bytes, every function marked for AVX2 alone, so a file built for the
// base set may include this and reach them only after the CPU check. In
// the unnamed namespace: each including file keeps its own kernels'
// instances, as the kernels' headers ask of V.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>

#include <cstdint>

namespace mpeg {
namespace {

struct Sse2 {
    using T = __m128i;
    using H = __m128i;  // the dither's 8 chroma bytes, in the low half
    static constexpr int kBytes = 16;
    static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static H LoadHalf(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static H AvgHalf(H a, H b) { return _mm_avg_epu8(a, b); }
    static T Double(H h) { return _mm_unpacklo_epi8(h, h); }
    // Bytes, unsigned where it matters.
    static T Avg(T a, T b) { return _mm_avg_epu8(a, b); }
    static T AddSat(T a, T b) { return _mm_adds_epu8(a, b); }
    static T Add(T a, T b) { return _mm_add_epi8(a, b); }
    static T Sub(T a, T b) { return _mm_sub_epi8(a, b); }
    static T Min(T a, T b) { return _mm_min_epu8(a, b); }
    static T Max(T a, T b) { return _mm_max_epu8(a, b); }
    static T Set(char v) { return _mm_set1_epi8(v); }
    template <int kShift>
    static T Srl16(T a) { return _mm_srli_epi16(a, kShift); }
    // 16- and 32-bit lanes.
    static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T Sub32(T a, T b) { return _mm_sub_epi32(a, b); }
    static T Madd(T a, T b) { return _mm_madd_epi16(a, b); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T Set32(int32_t v) { return _mm_set1_epi32(v); }
    static T Set16(int16_t v) { return _mm_set1_epi16(v); }
    static T Zero() { return _mm_setzero_si128(); }
    template <int kShift>
    static T Sra32(T a) { return _mm_srai_epi32(a, kShift); }
    template <int kShift>
    static T Sll32(T a) { return _mm_slli_epi32(a, kShift); }
    template <int kShift>
    static T Srl32(T a) { return _mm_srli_epi32(a, kShift); }
    static T Packs32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
    static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
    static T UnpackLo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T UnpackLo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T UnpackHi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
};

#define MPEG_LANES_AVX2 __attribute__((target("avx2")))

// The same operations on 32 bytes; in the inverse DCT one block in each
// 128-bit half.
struct Avx2 {
    using T = __m256i;
    using H = __m128i;  // the dither's 16 chroma bytes
    static constexpr int kBytes = 32;
    MPEG_LANES_AVX2 static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    MPEG_LANES_AVX2 static H LoadHalf(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    MPEG_LANES_AVX2 static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    MPEG_LANES_AVX2 static H AvgHalf(H a, H b) { return _mm_avg_epu8(a, b); }
    // Every byte twice, in order: widened to 16 bits and copied up.
    MPEG_LANES_AVX2 static T Double(H h)
    {
        const T w = _mm256_cvtepu8_epi16(h);
        return _mm256_or_si256(w, _mm256_slli_epi16(w, 8));
    }
    MPEG_LANES_AVX2 static T Avg(T a, T b) { return _mm256_avg_epu8(a, b); }
    MPEG_LANES_AVX2 static T AddSat(T a, T b) { return _mm256_adds_epu8(a, b); }
    MPEG_LANES_AVX2 static T Add(T a, T b) { return _mm256_add_epi8(a, b); }
    MPEG_LANES_AVX2 static T Sub(T a, T b) { return _mm256_sub_epi8(a, b); }
    MPEG_LANES_AVX2 static T Min(T a, T b) { return _mm256_min_epu8(a, b); }
    MPEG_LANES_AVX2 static T Max(T a, T b) { return _mm256_max_epu8(a, b); }
    MPEG_LANES_AVX2 static T Set(char v) { return _mm256_set1_epi8(v); }
    template <int kShift>
    MPEG_LANES_AVX2 static T Srl16(T a) { return _mm256_srli_epi16(a, kShift); }
    MPEG_LANES_AVX2 static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    MPEG_LANES_AVX2 static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    MPEG_LANES_AVX2 static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    MPEG_LANES_AVX2 static T And(T a, T b) { return _mm256_and_si256(a, b); }
    MPEG_LANES_AVX2 static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    MPEG_LANES_AVX2 static T Set32(int32_t v) { return _mm256_set1_epi32(v); }
    MPEG_LANES_AVX2 static T Set16(int16_t v) { return _mm256_set1_epi16(v); }
    MPEG_LANES_AVX2 static T Zero() { return _mm256_setzero_si256(); }
    template <int kShift>
    MPEG_LANES_AVX2 static T Sra32(T a) { return _mm256_srai_epi32(a, kShift); }
    template <int kShift>
    MPEG_LANES_AVX2 static T Sll32(T a) { return _mm256_slli_epi32(a, kShift); }
    template <int kShift>
    MPEG_LANES_AVX2 static T Srl32(T a) { return _mm256_srli_epi32(a, kShift); }
    MPEG_LANES_AVX2 static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    MPEG_LANES_AVX2 static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    MPEG_LANES_AVX2 static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    MPEG_LANES_AVX2 static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    MPEG_LANES_AVX2 static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    MPEG_LANES_AVX2 static T UnpackLo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    MPEG_LANES_AVX2 static T UnpackHi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    MPEG_LANES_AVX2 static T UnpackLo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    MPEG_LANES_AVX2 static T UnpackHi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
};

#undef MPEG_LANES_AVX2

}  // namespace
}  // namespace mpeg
#endif
