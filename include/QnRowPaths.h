// The built-in processors work on whole rows of uncompressed 24- and 32-bit
// frames (the fourth byte of a 32-bit pixel is left as it is) and pixel by
// pixel through CDibImage on every other frame; both give the same bytes.
#pragma once

#include "qnbase.h"
#include "qnmfc.h"

// Row kernels the plug-ins' nodes share with the built-in processors, on
// the rows CDibImage::GetRows gives (24 or 32 bits a pixel); each has an
// SSSE3 form on 24-bit rows.
// Columns 0 to w / 2 - 1 of every row take columns w - 1 down to w - w / 2,
// channel bytes only.
AFX_EXT_CLASS void QnRowsHorizontalMirror(const CDibImage::SRows& rows);
// Every row in reverse pixel order, all bytes of a pixel (the fourth of a
// 32-bit pixel goes with it, as CDibImage::HorizontalFlip moves it).
AFX_EXT_CLASS void QnRowsHorizontalFlip(const CDibImage::SRows& rows);

// For tests: false sends every frame down the per-pixel path, so the two
// can be compared on the same frame. Any thread; takes effect at the next
// frame.
AFX_EXT_CLASS void QnSetRowPathsForTest(bool enabled);

// For tests: false makes the row paths take their plain loops where they
// have vector forms too, so both forms can be held against the per-pixel
// path. Any thread; takes effect at the next frame.
AFX_EXT_CLASS void QnSetRowVectorsForTest(bool enabled);
