// Private: one row of packed 4:2:2 YUV (two pixels in four bytes, both
// sharing one U and one V) to 24-bit blue, green, red pixels, the rule of
// CDibDecoder. The vector forms give the plain form's bytes for every
// width; YuvRow picks the form the processor runs.
#pragma once

#include "qnwin.h"

#include <cstdint>

namespace qnbase::detail {

// `in` holds (width + 1) / 2 groups of Y0 U Y1 V bytes (U Y0 V Y1 when
// `uyvy`); `out` receives 3 * width bytes and nothing past them.
void YuvRowPlain(const std::uint8_t* in, BYTE* out, int width, bool uyvy);
void YuvRowSsse3(const std::uint8_t* in, BYTE* out, int width, bool uyvy);
void YuvRowAvx2(const std::uint8_t* in, BYTE* out, int width, bool uyvy);
void YuvRow(const std::uint8_t* in, BYTE* out, int width, bool uyvy);

} // namespace qnbase::detail
