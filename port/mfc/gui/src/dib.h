// Decoding of packed device-independent bitmaps. Private.
#pragma once

#include "raster.h"

#include <cstdint>

namespace qn::gdi {

// Decodes header, colour table and bits into a top-down image. Refuses
// compressed formats, unknown depths and sizes beyond 2^28 pixels (false).
// `bits` must hold every scan line the header announces, as with GDI.
bool DecodeDib(const BITMAPINFO* info, const void* bits, Image& out);

// Bytes of one scan line of a DIB: padded to 32 bits.
inline long long DibStride(long long width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// n pixels of a 24-bit row (blue, green, red) as surface pixels, and back.
// Neither reads nor writes beyond the n pixels. Eight pixels a step with
// AVX2, unless QN_NO_AVX2 is set in the environment (tests run both forms).
void Bgr24ToPixels(const unsigned char* in, std::uint32_t* out, long long n);
void PixelsToBgr24(const std::uint32_t* in, unsigned char* out, long long n);

} // namespace qn::gdi
