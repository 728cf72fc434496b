// Image headers, pixel memory, pixel access, DIB conversion and the error
// status.
//
// Threads: every function may be called from any thread; calls on different
// images never interfere. An image must not be written by one thread while
// another thread reads or writes it. The error status is kept per thread.
//
// Status: every function of this layer sets the calling thread's status,
// IPL_StsOk on success or an IPL_Sts* code on failure; a failing call leaves
// its output image untouched. Nothing ever ends the process.
#pragma once

#include "qnipl/types.h"

#include <cstddef>

extern "C" {

// Status of the last call of this layer made by the calling thread.
IPLStatus iplGetErrStatus();
void iplSetErrStatus(IPLStatus status);

// A new header without pixels (imageData NULL). nChannels 1 or 3, alpha 0,
// depth IPL_DEPTH_8U, pixel order, top-left origin, align 4 or 8, positive
// size; roi, maskROI, imageId and tileInfo must be NULL. Returns NULL with
// IPL_StsBadArg otherwise. Release with iplDeallocate.
IplImage* iplCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                               const char* channelSeq, int dataOrder, int origin, int align, int width,
                               int height, IplROI* roi, IplImage* maskROI, void* imageId,
                               IplTileInfo* tileInfo);

// Gives the image pixel memory (replacing any it had). With doFill every
// byte is fillValue saturated to 0..255; without, the contents are zero.
void iplAllocateImage(IplImage* image, int doFill, int fillValue);

// A new image with the same header and a copy of the pixels (if any).
IplImage* iplCloneImage(const IplImage* image);

// Releases the parts named by flag (IPL_IMAGE_* bits): IPL_IMAGE_DATA the
// pixels, IPL_IMAGE_HEADER the header itself. NULL is accepted.
void iplDeallocate(IplImage* image, int flag);

// Releases the pixels only.
void iplDeallocateImage(IplImage* image);

// Every channel of every pixel becomes fillValue saturated to 0..255.
void iplSet(IplImage* image, int fillValue);

// Copy nChannels bytes between pixel (x, y) and the caller's buffer.
// Coordinates outside the image give IPL_StsBadArg and touch nothing.
// Processors move whole frames through these one pixel at a time, so they
// are inline (below): a call into the library cost four times OpenCV's
// inline element access.
inline void iplPutPixel(IplImage* image, int x, int y, void* pixel);
inline void iplGetPixel(IplImage* image, int x, int y, void* pixel);

// DIB conversion. DIBs are uncompressed (BI_RGB) with 8 (palette), 24 or 32
// bits per pixel; rows are padded to 4 bytes and stored bottom-up for a
// positive biHeight, top-down for a negative one. Pixel (x, y) of the image
// is always the DIB's picture pixel x of row y counted from the top.

// Fills image from a DIB whose header (followed by its colour table) and
// pixel bits are separate. The image must have the DIB's width and absolute
// height; it gets pixel memory if it had none. A colour image receives the
// pixel colours, a grey image their grey values.
void iplConvertFromDIBSep(BITMAPINFOHEADER* dibHeader, const char* dibData, IplImage* image);

// A new 3-channel "BGR" image, 8-byte aligned, holding a copy of a packed
// DIB (header, colour table, bits). The pixels are always copied, so
// *cloneData is set to TRUE: release the result with IPL_IMAGE_ALL.
IplImage* iplTranslateDIB(BITMAPINFOHEADER* dib, BOOL* cloneData);

// Writes image into the packed DIB dib (header filled in by the caller with
// the image's width and height, 8, 24 or 32 bits). An 8-bit DIB receives
// grey values and a 256-entry grey colour table. Dithering and palette
// conversion options must be IPL_DITHER_NONE and IPL_PALCONV_NONE.
void iplConvertToDIB(IplImage* image, BITMAPINFOHEADER* dib, int dither, int paletteConversion);

} // extern "C"

namespace qnipl {

// The calling thread's status behind iplGetErrStatus. Static TLS keeps a
// write one instruction, also in a plug-in that pulls this library in
// through dlopen (four bytes fit the loader's static reserve).
extern __thread IPLStatus threadStatus __attribute__((tls_model("initial-exec")));

// The checks of a usable 8-bit image folded into the few branches the
// common case needs: one unsigned compare per axis also rejects negatives
// and empty images.
inline unsigned char* pixelAddress(IplImage* image, int x, int y)
{
    if (!image) {
        return nullptr;
    }
    const int n = image->nChannels;
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(image->height) || !image->imageData ||
        image->depth != IPL_DEPTH_8U || (n != 1 && n != 3) || image->widthStep < image->width * n) {
        return nullptr;
    }
    return reinterpret_cast<unsigned char*>(image->imageData) + static_cast<std::size_t>(y) * image->widthStep +
           static_cast<std::size_t>(x) * n;
}

// All bytes are read before any is written: byte stores may alias anything,
// so interleaved copies make every load wait for the store before it.
inline void copyPixel(unsigned char* to, const unsigned char* from, int channels)
{
    if (channels == 3) {
        const unsigned char b = from[0], g = from[1], r = from[2];
        to[0] = b;
        to[1] = g;
        to[2] = r;
    } else {
        to[0] = from[0];
    }
}

} // namespace qnipl

extern "C" {

inline void iplPutPixel(IplImage* image, int x, int y, void* pixel)
{
    unsigned char* p = qnipl::pixelAddress(image, x, y);
    if (__builtin_expect(!p || !pixel, 0)) {
        qnipl::threadStatus = IPL_StsBadArg;
        return;
    }
    qnipl::copyPixel(p, static_cast<const unsigned char*>(pixel), image->nChannels);
    qnipl::threadStatus = IPL_StsOk;
}

inline void iplGetPixel(IplImage* image, int x, int y, void* pixel)
{
    unsigned char* p = qnipl::pixelAddress(image, x, y);
    if (__builtin_expect(!p || !pixel, 0)) {
        qnipl::threadStatus = IPL_StsBadArg;
        return;
    }
    qnipl::copyPixel(static_cast<unsigned char*>(pixel), p, image->nChannels);
    qnipl::threadStatus = IPL_StsOk;
}

} // extern "C"
