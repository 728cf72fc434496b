// The built-in processors work on whole rows of uncompressed 24- and 32-bit
// frames (the fourth byte of a 32-bit pixel is left as it is) and pixel by
// pixel through CDibImage on every other frame; both give the same bytes.
#pragma once

#include "qnmfc.h"

// For tests: false sends every frame down the per-pixel path, so the two
// can be compared on the same frame. Any thread; takes effect at the next
// frame.
AFX_EXT_CLASS void QnSetRowPathsForTest(bool enabled);

// For tests: false makes the row paths take their plain loops where they
// have vector forms too, so both forms can be held against the per-pixel
// path. Any thread; takes effect at the next frame.
AFX_EXT_CLASS void QnSetRowVectorsForTest(bool enabled);
