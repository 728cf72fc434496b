// Pixel kernels of the decoder: writing an inverse-transformed block into
// a picture (intra: clipped; non-intra: added to the prediction, clipped)
// and forming a prediction block from a reference, with half-sample
// interpolation and the averaging of bidirectional prediction.
// Each kernel has a portable form, the reference, and on x86-64 an SSE2
// form with the same output bit for bit; the unsuffixed names pick the
// fastest form the build allows. Pure functions: safe from any thread.
#pragma once

#include <cstdint>

namespace mpeg {

// 8x8 block of values within -256..255 (what the inverse DCT gives) into
// d, rows step bytes apart: d = clip(b) or d = clip(d + b), clip to 0..255.
void PutPixels(const int16_t* block, uint8_t* d, int step);
void AddPixels(const int16_t* block, uint8_t* d, int step);

// Half-sample modes: bit 0 horizontal, bit 1 vertical.
enum : int { kHalfNone = 0, kHalfRight = 1, kHalfDown = 2, kHalfBoth = 3 };

// w x h prediction from s (rows ss apart; w + 1 columns and h + 1 rows are
// read where the mode interpolates) into d (rows ds apart). average: the
// result is the rounded mean of d and the prediction (the second vector of
// a bidirectional macroblock).
void PredictPixels(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h);

// The same as one call without the dispatch, for the decoder's inner loop:
// PredictKernel(mode, average, w)(s, ss, d, ds, w, h).
using PredictFn = void (*)(const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h);
extern const PredictFn kPredictKernels[3][2][4];  // [16 wide, 8 wide, other][average][mode]
inline PredictFn PredictKernel(int mode, bool average, int w)
{
    return kPredictKernels[w == 16 ? 0 : (w == 8 ? 1 : 2)][average][mode & 3];
}

// Bidirectional prediction in one pass: d = the rounded mean of the
// prediction from a (mode ma) and the one from b (mode mb), both rows ss
// apart; the same bytes as a prediction from a followed by an averaged one
// from b, without writing and reading d in between. w is 16 or 8.
using Predict2Fn = void (*)(const uint8_t* a, const uint8_t* b, int ss, uint8_t* d, int ds, int h);
extern const Predict2Fn kPredict2Kernels[2][4][4];  // [16 wide, 8 wide][ma][mb]
inline Predict2Fn PredictKernel2(int ma, int mb, int w) { return kPredict2Kernels[w == 16 ? 0 : 1][ma & 3][mb & 3]; }

void PutPixelsPortable(const int16_t* block, uint8_t* d, int step);
// The portable one-pass bidirectional kernels (what the table holds where
// there is no vector form), w 16 or 8.
void PredictPixels2Portable(int ma, int mb, const uint8_t* a, const uint8_t* b, int ss, uint8_t* d, int ds, int w,
                            int h);
void AddPixelsPortable(const int16_t* block, uint8_t* d, int step);
void PredictPixelsPortable(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h);
#if defined(__SSE2__)
void PutPixelsSse2(const int16_t* block, uint8_t* d, int step);
void AddPixelsSse2(const int16_t* block, uint8_t* d, int step);
// Widths 8 and 16 run in vector registers, others in the portable form.
void PredictPixelsSse2(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h);
#endif

}  // namespace mpeg
