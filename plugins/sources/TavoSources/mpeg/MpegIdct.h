// Separable integer 8x8 inverse DCT (row pass, then column pass) with
// fixed-point cosines scaled by 2048 * sqrt(2); meets IEEE 1180 accuracy.
// The portable C form is the reference; the SSE2 form computes the same
// integers in vector lanes and gives the same output bit for bit, for every
// input within the stated range. `InverseDct` picks the fastest form the
// build allows. Pure functions of their arguments: safe from any thread.
#pragma once

#include <cstdint>

namespace mpeg {

// In place: coefficients in raster order (each within -2048..2047) in,
// spatial values clipped to -256..255 out.
void InverseDct(int16_t block[64]);

void InverseDctPortable(int16_t block[64]);
#if defined(__SSE2__)
void InverseDctSse2(int16_t block[64]);
#endif

}  // namespace mpeg
