// Separable integer 8x8 inverse DCT (row pass, then column pass) with
// fixed-point cosines scaled by 2048 * sqrt(2); meets IEEE 1180 accuracy.
// The portable C form is the reference; the SSE2 and AVX2 forms compute the
// same integers in vector lanes and give the same output bit for bit, for
// every input within the stated range. `InverseDct` and `InverseDctPair`
// pick the fastest form the build and the CPU allow. Pure functions of
// their arguments: safe from any thread.
#pragma once

#include <cstdint>

namespace mpeg {

// In place: coefficients in raster order (each within -2048..2047) in,
// spatial values clipped to -256..255 out. Blocks are 16-byte aligned.
void InverseDct(int16_t block[64]);
// Two blocks at once (AVX2 transforms them side by side).
void InverseDctPair(int16_t* a, int16_t* b);

void InverseDctPortable(int16_t block[64]);
#if defined(__SSE2__)
void InverseDctSse2(int16_t block[64]);
// Only when InverseDctHasAvx2(): the AVX2 form of InverseDctPair.
void InverseDctPairAvx2(int16_t* a, int16_t* b);
bool InverseDctHasAvx2();
#endif

}  // namespace mpeg
