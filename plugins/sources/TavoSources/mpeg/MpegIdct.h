// Separable integer 8x8 inverse DCT (row pass, then column pass) with
// fixed-point cosines scaled by 2048 * sqrt(2); meets IEEE 1180 accuracy.
// Pure function of its argument: safe from any thread.
#pragma once

#include <cstdint>

namespace mpeg {

// In place: coefficients in raster order (each within -2048..2047) in,
// spatial values clipped to -256..255 out.
void InverseDct(int16_t block[64]);

}  // namespace mpeg
