// Decoding of packed device-independent bitmaps. Private.
#pragma once

#include "raster.h"

namespace qn::gdi {

// Decodes header, colour table and bits into a top-down image. Refuses
// compressed formats, unknown depths and sizes beyond 2^28 pixels (false).
// `bits` must hold every scan line the header announces, as with GDI.
bool DecodeDib(const BITMAPINFO* info, const void* bits, Image& out);

// Bytes of one scan line of a DIB: padded to 32 bits.
inline long long DibStride(long long width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

} // namespace qn::gdi
