// The AVX2 inverse DCT: two blocks at once, one in each 128-bit half of the
// registers. This file alone is compiled for AVX2; callers reach it only
// after the CPU check in MpegIdct.cpp.
#include "MpegIdct.h"

#if defined(__AVX2__)
#include "MpegIdctVector.h"

#include <immintrin.h>

namespace mpeg {
namespace {

struct Avx2 {
    using T = __m256i;
    static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Set32(int32_t v) { return _mm256_set1_epi32(v); }
    static T Set16(int16_t v) { return _mm256_set1_epi16(v); }
    static T Zero() { return _mm256_setzero_si256(); }
    template <int kShift>
    static T Sra32(T a) { return _mm256_srai_epi32(a, kShift); }
    template <int kShift>
    static T Sll32(T a) { return _mm256_slli_epi32(a, kShift); }
    template <int kShift>
    static T Srl32(T a) { return _mm256_srli_epi32(a, kShift); }
    static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    static T UnpackLo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    static T UnpackHi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
};

}  // namespace

void InverseDctPairAvx2(int16_t* a, int16_t* b)
{
    __m256i v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(a + 8 * i))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(b + 8 * i)), 1);
    IdctKernel<Avx2>::Run(v);
    for (int i = 0; i < 8; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(a + 8 * i), _mm256_castsi256_si128(v[i]));
        _mm_store_si128(reinterpret_cast<__m128i*>(b + 8 * i), _mm256_extracti128_si256(v[i], 1));
    }
}

}  // namespace mpeg
#endif
