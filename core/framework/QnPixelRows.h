// Row access to the pixels of uncompressed 24- and 32-bit frames, and the
// row kernels of the built-in processors. Each kernel gives the bytes the
// processor's per-pixel rule (CDibImage calls) gives; only channel bytes
// are written, so the fourth byte of a 32-bit pixel stays.
//
// Channel order in the arguments is red, green, blue, as the rules count
// them (0x00BBGGRR); in memory a pixel is blue, green, red[, x].
#pragma once

#include "QnRowPaths.h"
#include "qnbase.h"

#include <cstddef>
#include <cstdint>

// Row y = 0 as CDibImage counts it, and the step from row y to row y + 1.
using QnPixelRows = CDibImage::SRows;

// True (and rows filled) when the frame has rows of plain pixel bytes by
// qnbase's rule (CDibImage::GetRows: 24- or 32-bit, every row inside the
// block), the rule its pixel accessors follow, and row paths are enabled.
bool QnGetPixelRows(CDib* image, QnPixelRows& rows);

// Each channel through its table (one pass over the bytes when all three
// are the same table).
void QnRowsApplyTables(const QnPixelRows& rows, const BYTE red[256], const BYTE green[256], const BYTE blue[256]);
// Each channel through its table, pixels whose three channels are 0 left.
void QnRowsApplyTablesExceptBlack(const QnPixelRows& rows, const BYTE red[256], const BYTE green[256],
                                  const BYTE blue[256]);
// Each channel plus its offset (red, green, blue), limited to 0..255.
void QnRowsAddChannels(const QnPixelRows& rows, int red, int green, int blue);
// Each channel minus d (d >= 0), limited at 0.
void QnRowsSubtract(const QnPixelRows& rows, int d);
// Each channel below its threshold (red, green, blue) becomes 0, the
// others 255.
void QnRowsThresholdChannels(const QnPixelRows& rows, int red, int green, int blue);
// A pixel stays when its channel `channel` (0 red, 1 green, 2 blue) is at
// least t and no smaller than the other two; every other pixel turns white.
void QnRowsColourFilter(const QnPixelRows& rows, int channel, int t);
// The three channels of pixel (x, y) from colour (0x00BBGGRR).
inline void QnRowsSetPixel(const QnPixelRows& rows, int x, int y, DWORD colour)
{
    BYTE* p = rows.Row(y) + static_cast<std::ptrdiff_t>(x) * rows.bytesPerPixel;
    p[0] = static_cast<BYTE>(colour >> 16);
    p[1] = static_cast<BYTE>(colour >> 8);
    p[2] = static_cast<BYTE>(colour);
}
// 255 minus each channel.
void QnRowsNegate(const QnPixelRows& rows);
// Each channel below t becomes 0, the others 255.
void QnRowsThreshold(const QnPixelRows& rows, int t);
// Smallest and largest value of each channel.
void QnRowsChannelRanges(const QnPixelRows& rows, int smallest[3], int largest[3]);
// Each channel c (red, green, blue) to (c - smallest) * 255 / range, range
// largest - smallest or 1 when they are equal; every channel must lie
// between its smallest and largest.
void QnRowsStretch(const QnPixelRows& rows, const int smallest[3], const int largest[3]);
// Every pixel but pure red (0x0000FF): each channel + brightness +
// table[green], limited to 0..255.
void QnRowsBrightness(const QnPixelRows& rows, int brightness, const int table[256]);
// Each channel + delta[green], limited to 0..255.
void QnRowsGreenDelta(const QnPixelRows& rows, const int delta[256]);

// Rows 0 to h / 2 - 1 take rows h - 1 down to h - h / 2, channel bytes only.
void QnRowsVerticalMirror(const QnPixelRows& rows);
// QnRowsHorizontalMirror and QnRowsHorizontalFlip: include/QnRowPaths.h.
// Row y as packed values red | green << 8 | blue << 16, one per pixel.
void QnRowsPack(const QnPixelRows& rows, int y, std::uint32_t* out);
// Gradient levels of pixels 1 to width - 1 of two rows of packed values,
// `up` above `row`: the sum s over the three channels of
// (row[x] - row[x - 1])^2 + (row[x] - up[x])^2, or with diagonal
// (row[x] - up[x - 1])^2 + (up[x] - row[x - 1])^2; the level is the whole
// part of the root of s, 255 from s = 255^2 on.
void QnRowsGradientLevels(const std::uint32_t* up, const std::uint32_t* row, BYTE* levels, int width, bool diagonal);
// Every channel of pixels from .. to - 1 of row y the level of its column.
void QnRowsPutGrey(const QnPixelRows& rows, int y, const BYTE* levels, int from, int to);
// Over all pixels, of k = red + green + blue: the sum of k and of k^2.
void QnRowsIntensitySums(const QnPixelRows& rows, std::int64_t& sum, std::int64_t& squares);
// Each row's and each column's sum of the pixels' mean intensities
// ((red + green + blue) * 0.3333333333333333 as doubles), added in the
// per-pixel order: a row's from the left into rowSums[y], a column's from
// the top onto columnSums[x] (which the caller has zeroed).
void QnRowsIntensityProfiles(const QnPixelRows& rows, double* rowSums, double* columnSums);
// Count of each green value.
void QnRowsGreenHistogram(const QnPixelRows& rows, std::int64_t histogram[256]);

// 3x3 filters: every inner pixel from its neighbourhood in the frame as it
// came, channel by channel; the outermost rows and columns become black.
enum class QnRank3x3 { Mean, Median, Min, Max };
void QnRowsRank3x3(const QnPixelRows& rows, QnRank3x3 rank);
// Sum of mask x neighbourhood (64-bit exact), divided by divisor unless it
// is 0 or 1, moved from the centre by strength / 10 unless it is 10, then
// limited to 0..255.
void QnRowsConvolve3x3(const QnPixelRows& rows, const int mask[9], int divisor, int strength);
