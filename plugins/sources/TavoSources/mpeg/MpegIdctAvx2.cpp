// The AVX2 inverse DCT: two blocks at once, one in each 128-bit half of the
// registers. Only the functions marked AVX2 here use its instructions;
// callers reach them only after the CPU check in MpegIdct.cpp.
#include "MpegIdct.h"

#if defined(__SSE2__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))
#define MPEG_IDCT_TARGET AVX2
#include "MpegIdctVector.h"
#include "MpegLanes.h"

namespace mpeg {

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
