// Image operations. Source and destination are images of this layer with
// pixels; unless stated, both have the same size and channel count, and the
// destination may be the source itself. Threads, status and untouched
// output on failure: as in qnipl/image.h.
//
// Neighbourhoods replicate the nearest edge pixel outside the image.
#pragma once

#include "qnipl/types.h"

extern "C" {

// Colour.
// Grey = (1868 B + 9617 G + 4899 R + 8192) >> 14 (weights 0.114, 0.587,
// 0.299 in 14-bit fixed point). src 3 channels, dst 1 channel.
void iplColorToGray(IplImage* src, IplImage* dst);
// Each colour channel = grey * fraction, rounded, saturated. src 1 channel,
// dst 3 channels. Fractions must be finite.
void iplGrayToColor(IplImage* src, IplImage* dst, float FractR, float FractG, float FractB);
// c'[i] = saturate(floor(sum_j data[4i + j] * c[j] / 2^scalingValue) + offset)
// over the channels in stored order; the fourth row and column are unused
// for three channels. scalingValue 0..30.
void iplApplyColorTwist(IplImage* src, IplImage* dst, IplColorTwist* cTwist, int offset);
// lut[c] for each channel c (stored order). Missing key and value arrays are
// allocated with malloc and attached to the table; the caller frees them
// with free. num 2..257; without keys the bins split 0..256 evenly.
void iplComputeHisto(IplImage* src, IplLUT** lut);
// Equalises each channel with the histogram in lut[c]: the lowest occupied
// bin goes to 0, the others to round(255 * (cdf - lowest count) / (total -
// lowest count)). A channel with one occupied bin is copied.
void iplHistoEqualize(IplImage* src, IplImage* dst, IplLUT** lut);

// Neighbourhood: an nCols x nRows box whose element (anchorX, anchorY) lies
// over the destination pixel; 1 <= size <= 1024, 0 <= anchor < size.
// Blur: the box mean rounded to nearest, halves up.
void iplBlur(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY);
// The value at index n / 2 of the box's n sorted values (for even n the
// upper of the two middle values).
void iplMedianFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY);
void iplMinFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY);
void iplMaxFilter(IplImage* src, IplImage* dst, int nCols, int nRows, int anchorX, int anchorY);
void iplFixedFilter(IplImage* src, IplImage* dst, IplFilter filter);

// A new kernel holding a copy of values (nCols * nRows ints). Release with
// iplDeleteConvKernel. Returns NULL with IPL_StsBadArg on a bad size,
// anchor (outside the kernel) or shift (0..31).
IplConvKernel* iplCreateConvKernel(int nCols, int nRows, int anchorX, int anchorY, int* values, int nShiftR);
void iplDeleteConvKernel(IplConvKernel* kernel);
// dst = saturate(sum >> nShiftR) per channel (correlation: the kernel is not
// mirrored). One kernel, combineMethod IPL_SUM. The kernel is only read.
void iplConvolve2D(IplImage* src, IplImage* dst, IplConvKernel** kernel, int nKernels, int combineMethod);

// 3 x 3 minimum (erode) or maximum (dilate), repeated nIterations times;
// open is erode then dilate, close the reverse. 0 iterations copy.
void iplErode(IplImage* src, IplImage* dst, int nIterations);
void iplDilate(IplImage* src, IplImage* dst, int nIterations);
void iplOpen(IplImage* src, IplImage* dst, int nIterations);
void iplClose(IplImage* src, IplImage* dst, int nIterations);

// Geometry, linear interpolation only. The destination may differ in size
// from the source; it must not be the source. Destination pixels whose
// source point falls outside the source are left untouched.
// Source point (x, y) maps to
//   x' = x cos a + y sin a + xShift,  y' = -x sin a + y cos a + yShift
// (a positive angle turns the picture anticlockwise on the screen).
void iplRotate(IplImage* src, IplImage* dst, double angle, double xShift, double yShift, int interpolate);
// The shifts that make iplRotate turn about (xCenter, yCenter).
void iplGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift);
// x' = x + xShear y + xShift,  y' = y + yShear x + yShift.
void iplShear(IplImage* src, IplImage* dst, double xShear, double yShear, double xShift, double yShift,
              int interpolate);
// x' = x xDst / xSrc,  y' = y yDst / ySrc (top-left corners stay together).
void iplZoom(IplImage* src, IplImage* dst, int xDst, int xSrc, int yDst, int ySrc, int interpolate);

// Transforms on 8-bit images, each channel on its own; see README.md for
// the 8-bit coefficient scaling. The FFT needs power-of-two sizes, the DCT
// sizes that are 1 or even; other sizes give IPL_StsBadArg.
void iplRealFft2D(IplImage* src, IplImage* dst, int flags);
void iplDCT2D(IplImage* src, IplImage* dst, int flags);

} // extern "C"
