// Private: whole-row kernels behind CDibImage's per-frame operations. Each
// gives the bytes the per-pixel rule gives; only channel bytes are written,
// so the fourth byte of a 32-bit pixel stays.
#pragma once

#include "qnbase/dibimage.h"

namespace qnbase::detail {

// Every pixel's three channels to its grey, (30 R + 59 G + 11 B) / 100.
void GreyRows(const CDibImage::SRows& rows);
// The greys of `pixels` 24-bit pixels at `bgr`, one byte each into `grey`;
// the same kernel as GreyRows.
void GreyPlaneRow(const BYTE* bgr, BYTE* grey, std::ptrdiff_t pixels);

// Counts of each channel's values over all pixels, into `histogram`.
void RgbHistogramRows(const CDibImage::SRows& rows, SRgbHistogram& histogram);

} // namespace qnbase::detail
