// The AVX2 inverse DCT: two blocks at once, one in each 128-bit half of the
// registers. Only the functions marked AVX2 here use its instructions;
// callers reach them only after the CPU check in MpegIdct.cpp.
#include "MpegIdct.h"

#if defined(__SSE2__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))
#define MPEG_IDCT_TARGET AVX2
#include "MpegIdctVector.h"

namespace mpeg {
namespace {

struct Avx2 {
    using T = __m256i;
    AVX2 static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    AVX2 static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    AVX2 static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    AVX2 static T And(T a, T b) { return _mm256_and_si256(a, b); }
    AVX2 static T Set32(int32_t v) { return _mm256_set1_epi32(v); }
    AVX2 static T Set16(int16_t v) { return _mm256_set1_epi16(v); }
    AVX2 static T Zero() { return _mm256_setzero_si256(); }
    template <int kShift>
    AVX2 static T Sra32(T a) { return _mm256_srai_epi32(a, kShift); }
    template <int kShift>
    AVX2 static T Sll32(T a) { return _mm256_slli_epi32(a, kShift); }
    template <int kShift>
    AVX2 static T Srl32(T a) { return _mm256_srli_epi32(a, kShift); }
    AVX2 static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    AVX2 static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    AVX2 static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    AVX2 static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    AVX2 static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    AVX2 static T UnpackLo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    AVX2 static T UnpackHi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    AVX2 static T UnpackLo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    AVX2 static T UnpackHi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
};

}  // namespace

AVX2 void InverseDctPairAvx2(int16_t* a, int16_t* b)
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
