// Records and constants of the image-library layer.
//
// Only 8-bit unsigned, pixel-interleaved, top-left-origin images with one
// (grey) or three (colour) channels exist in this layer; the header records
// keep the familiar field names so that processor code reads as it always did.
#pragma once

#include "qnwin.h"

typedef int IPLStatus;

// Status codes reported through iplGetErrStatus().
#define IPL_StsOk 0
#define IPL_StsError (-2)
#define IPL_StsNoMem (-4)
#define IPL_StsBadArg (-5)

#define IPL_DEPTH_8U 8

#define IPL_DATA_ORDER_PIXEL 0
#define IPL_ORIGIN_TL 0

#define IPL_ALIGN_4BYTES 4
#define IPL_ALIGN_8BYTES 8
#define IPL_ALIGN_DWORD IPL_ALIGN_4BYTES
#define IPL_ALIGN_QWORD IPL_ALIGN_8BYTES

// Parts released by iplDeallocate.
#define IPL_IMAGE_HEADER 1
#define IPL_IMAGE_DATA 2
#define IPL_IMAGE_ROI 4
#define IPL_IMAGE_TILE 8
#define IPL_IMAGE_MASK 16
#define IPL_IMAGE_ALL 31

#define IPL_INTER_LINEAR 1

// Direction flags of iplRealFft2D and iplDCT2D.
#define IPL_FFT_Forw 1
#define IPL_FFT_Inv 2
#define IPL_DCT_Forward 1
#define IPL_DCT_Inverse 2

// Combination of several kernels in iplConvolve2D.
#define IPL_SUM 0

// Lookup-table kind of an IplLUT.
#define IPL_LUT_LOOKUP 0

// Conversion options of iplConvertToDIB.
#define IPL_DITHER_NONE 0
#define IPL_PALCONV_NONE 0

// The fixed filters, numbered as the fixed-filters dialog lists them.
typedef enum {
    IPL_PREWITT_3x3_V = 0,
    IPL_PREWITT_3x3_H = 1,
    IPL_SOBEL_3x3_V = 2,
    IPL_SOBEL_3x3_H = 3,
    IPL_LAPLACIAN_3x3 = 4,
    IPL_LAPLACIAN_5x5 = 5,
    IPL_GAUSSIAN_3x3 = 6,
    IPL_GAUSSIAN_5x5 = 7,
    IPL_HIPASS_3x3 = 8,
    IPL_HIPASS_5x5 = 9,
    IPL_SHARPEN_3x3 = 10
} IplFilter;

// Region of interest. The layer always works on whole images: an image
// header with a region, mask or tiling is refused at creation.
typedef struct _IplROI {
    int coi;
    int xOffset;
    int yOffset;
    int width;
    int height;
} IplROI;

struct _IplTileInfo;
typedef struct _IplTileInfo IplTileInfo;

// An image header. Pixel (x, y) starts at imageData + y * widthStep +
// x * nChannels; y = 0 is the top row. The header owns imageData once
// iplAllocateImage, iplCloneImage or a DIB conversion has set it.
typedef struct _IplImage {
    int nSize;             // sizeof(IplImage)
    int nChannels;         // 1 (grey) or 3 (colour)
    int alphaChannel;      // always 0
    int depth;             // IPL_DEPTH_8U
    char colorModel[4];    // "RGB" or "GRAY" (informational)
    char channelSeq[4];    // "BGR" or "RGB" for colour; "G" for grey
    int dataOrder;         // IPL_DATA_ORDER_PIXEL
    int origin;            // IPL_ORIGIN_TL
    int align;             // row alignment in bytes: 4 or 8
    int width;
    int height;
    IplROI* roi;           // always NULL
    struct _IplImage* maskROI; // always NULL
    void* imageId;         // always NULL
    IplTileInfo* tileInfo; // always NULL
    int imageSize;         // widthStep * height
    char* imageData;
    int widthStep;         // bytes per row, a multiple of align
} IplImage;

// Convolution kernel: nCols x nRows values row by row; element (anchorX,
// anchorY) lies over the destination pixel; the weighted sum is shifted
// right by nShiftR and saturated.
typedef struct _IplConvKernel {
    int nCols;
    int nRows;
    int anchorX;
    int anchorY;
    int* values;
    int nShiftR;
} IplConvKernel;

// Colour twist: a 4 x 4 fixed-point matrix, row-major, whose values are the
// real coefficients times 2^scalingValue.
typedef struct _IplColorTwist {
    int data[16];
    int scalingValue;
} IplColorTwist;

// Histogram and lookup table of one channel: num keys bound num - 1 bins;
// value[k] counts the levels key[k] <= v < key[k + 1].
typedef struct _IplLUT {
    int num;
    int* key;
    int* value;
    int* factor;
    int interpolateType;
} IplLUT;
