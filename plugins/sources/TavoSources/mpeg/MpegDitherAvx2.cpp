// The AVX2 dither: 32 pixels a step. Only the functions marked AVX2 here
// use its instructions; callers reach them only after the CPU check in
// MpegDither.cpp.
#include "MpegDither.h"

#if defined(__SSE2__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))
#define MPEG_DITHER_TARGET AVX2
#include "MpegDitherVector.h"

namespace mpeg {
namespace {

struct Avx2 {
    using T = __m256i;
    using H = __m128i;  // 16 chroma bytes
    static constexpr int kBytes = 32;
    AVX2 static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    AVX2 static H LoadHalf(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    AVX2 static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    AVX2 static H AvgHalf(H a, H b) { return _mm_avg_epu8(a, b); }
    // Every byte twice, in order: widened to 16 bits and copied up.
    AVX2 static T Double(H h)
    {
        const T w = _mm256_cvtepu8_epi16(h);
        return _mm256_or_si256(w, _mm256_slli_epi16(w, 8));
    }
    AVX2 static T Avg(T a, T b) { return _mm256_avg_epu8(a, b); }
    AVX2 static T AddSat(T a, T b) { return _mm256_adds_epu8(a, b); }
    AVX2 static T Add(T a, T b) { return _mm256_add_epi8(a, b); }
    AVX2 static T Sub(T a, T b) { return _mm256_sub_epi8(a, b); }
    AVX2 static T Min(T a, T b) { return _mm256_min_epu8(a, b); }
    AVX2 static T Max(T a, T b) { return _mm256_max_epu8(a, b); }
    AVX2 static T And(T a, T b) { return _mm256_and_si256(a, b); }
    AVX2 static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    AVX2 static T Set(char v) { return _mm256_set1_epi8(v); }
    AVX2 static T Set32(int v) { return _mm256_set1_epi32(v); }
    template <int kShift>
    AVX2 static T Srl16(T a) { return _mm256_srli_epi16(a, kShift); }
};

}  // namespace

AVX2 void DitherAvx2(const MpegDither& dither, const PlaneSet& frame, int field, uint8_t* out)
{
    dithervec::Rows<Avx2>::Run(dither, frame, field, out);
}

}  // namespace mpeg
#endif
