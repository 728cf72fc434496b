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
#include <cstdint>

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

// Pixel bytes as iplPutPixel stores them: a byte type that is not a
// character type, so the compiler knows such a store cannot change an image
// header. In a caller's loop of iplGetPixel/iplPutPixel the header's loads
// and checks then stay outside the loop instead of being repeated per pixel
// (stores through unsigned char may alias anything, which had made every
// call reload and re-check both headers). Read pixels back as bytes (any
// character type, memcpy, vector loads) or through this layer.
enum class PixelByte : unsigned char {};

// Stands in for a null image: no pixels, nothing inside.
inline constexpr IplImage kNoImage{};

// The checks of a usable 8-bit image (pixels, depth, 1 or 3 channels, rows
// long enough, sizes not negative), with one unsigned compare per axis that
// also rejects negative coordinates and empty images. The header is read unconditionally (a null
// image reads kNoImage, chosen without a branch) and every check that does
// not depend on x is folded into the row's limit, so the compiler can keep
// all of it out of a loop over x. Gives nullptr unless (x, y) is a pixel of
// a usable image; channels receives the channel count otherwise.
inline unsigned char* pixelAddress(IplImage* image, int x, int y, int& channels)
{
    const std::uintptr_t given = reinterpret_cast<std::uintptr_t>(image);
    const std::uintptr_t none = std::uintptr_t{0} - static_cast<std::uintptr_t>(given == 0);
    const IplImage* h =
        reinterpret_cast<const IplImage*>((given & ~none) | (reinterpret_cast<std::uintptr_t>(&kNoImage) & none));
    const int n = h->nChannels, width = h->width, step = h->widthStep;
    char* const data = h->imageData;
    const int height = h->height;
    const bool unusable = (static_cast<unsigned>(y) >= static_cast<unsigned>(height)) | ((width | height) < 0) |
                          (data == nullptr) | (h->depth != IPL_DEPTH_8U) | ((n | 2) != 3) |
                          (step < static_cast<long long>(width) * n);
    const unsigned limit = static_cast<unsigned>(width) & (static_cast<unsigned>(unusable) - 1u);
    if (__builtin_expect(static_cast<unsigned>(x) >= limit, 0)) {
        return nullptr;
    }
    channels = n;
    return reinterpret_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(y) * step +
           static_cast<std::ptrdiff_t>(x) * n;
}

} // namespace qnipl

extern "C" {

// All bytes of a pixel are read before any is written, so no load waits for
// the store before it.
inline void iplPutPixel(IplImage* image, int x, int y, void* pixel)
{
    int n = 0;
    unsigned char* const p = qnipl::pixelAddress(image, x, y, n);
    if (__builtin_expect(!p || !pixel, 0)) {
        qnipl::threadStatus = IPL_StsBadArg;
        return;
    }
    const unsigned char* const from = static_cast<const unsigned char*>(pixel);
    qnipl::PixelByte* const to = reinterpret_cast<qnipl::PixelByte*>(p);
    if (__builtin_expect(n == 3, 1)) {
        const unsigned char b = from[0], g = from[1], r = from[2];
        to[0] = qnipl::PixelByte{b};
        to[1] = qnipl::PixelByte{g};
        to[2] = qnipl::PixelByte{r};
    } else {
        to[0] = qnipl::PixelByte{from[0]};
    }
    qnipl::threadStatus = IPL_StsOk;
}

// The caller's buffer gets plain byte stores: it may be read back as any
// type.
inline void iplGetPixel(IplImage* image, int x, int y, void* pixel)
{
    int n = 0;
    const unsigned char* const p = qnipl::pixelAddress(image, x, y, n);
    if (__builtin_expect(!p || !pixel, 0)) {
        qnipl::threadStatus = IPL_StsBadArg;
        return;
    }
    unsigned char* const to = static_cast<unsigned char*>(pixel);
    if (__builtin_expect(n == 3, 1)) {
        const unsigned char b = p[0], g = p[1], r = p[2];
        to[0] = b;
        to[1] = g;
        to[2] = r;
    } else {
        to[0] = p[0];
    }
    qnipl::threadStatus = IPL_StsOk;
}

} // extern "C"
