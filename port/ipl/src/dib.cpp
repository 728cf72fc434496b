/*
 * Converts between Windows DIBs (a BITMAPINFOHEADER followed by any palette and then padded pixel
 * rows) and 8-bit IPL images. describe checks a header once and records its geometry in DibLayout
 * for each entry point. iplTranslateDIB builds a 3-channel BGR image and fills it through
 * iplConvertFromDIBSep. Both directions flip rows for bottom-up DIBs, swap channels when the
 * image's channelSeq is "RGB", and compute grey with fixed-point weights.
 */
#include "internal.h"
#include "qnipl/image.h"

#include <climits>
#include <cstring>

using qnipl::setStatus;

namespace {

// What the conversions need to know about a DIB, checked once.
struct DibLayout {
    int width = 0;
    int height = 0;      // absolute
    bool bottomUp = true;
    int bits = 0;        // 8, 24 or 32
    int paletteSize = 0; // entries, 8-bit only
    size_t rowBytes = 0;
};

// Accepts only uncompressed, single-plane 8, 24 or 32-bit DIBs. A negative height means top-down,
// and INT_MIN is rejected because negating it overflows.
bool describe(const BITMAPINFOHEADER* h, DibLayout& d)
{
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biCompression != BI_RGB || h->biWidth <= 0 ||
        h->biHeight == 0 || h->biHeight == INT_MIN || h->biPlanes != 1) {
        return false;
    }
    if (h->biBitCount != 8 && h->biBitCount != 24 && h->biBitCount != 32) {
        return false;
    }
    d.width = h->biWidth;
    d.height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    d.bottomUp = h->biHeight > 0;
    d.bits = h->biBitCount;
    if (d.bits == 8) {
        // A zero biClrUsed means a full 256-entry palette.
        d.paletteSize = h->biClrUsed ? static_cast<int>(h->biClrUsed) : 256;
        if (d.paletteSize > 256) {
            return false;
        }
    }
    // Rows are padded to 4 bytes: width 3 at 24 bits is (72 + 31) / 32 * 4 = 12 bytes.
    d.rowBytes = (static_cast<size_t>(d.width) * d.bits + 31) / 32 * 4;
    if (d.rowBytes * d.height > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    // A zero biSizeImage is accepted for BI_RGB; otherwise it must cover every row.
    return h->biSizeImage == 0 || h->biSizeImage >= d.rowBytes * d.height;
}

const RGBQUAD* paletteOf(const BITMAPINFOHEADER* h)
{
    // The palette starts biSize bytes in, so headers larger than BITMAPINFOHEADER are skipped
    // correctly.
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const char*>(h) + h->biSize);
}

inline unsigned char greyOf(int b, int g, int r)
{
    // Weights sum to 16384 = 2^14, and adding 8192 rounds to nearest, so white gives exactly 255.
    return static_cast<unsigned char>((1868 * b + 9617 * g + 4899 * r + 8192) >> 14);
}

bool rgbOrder(const IplImage* image)
{
    // Comparing 4 characters includes the terminator, so only an exact "RGB" sequence swaps
    // channels.
    return std::strncmp(image->channelSeq, "RGB", 4) == 0;
}

} // namespace

extern "C" void iplConvertFromDIBSep(BITMAPINFOHEADER* dibHeader, const char* dibData, IplImage* image)
{
    qnipl::noteCall("iplConvertFromDIBSep", image, nullptr, {});
    DibLayout d;
    if (!describe(dibHeader, d) || !dibData || !image || image->depth != IPL_DEPTH_8U ||
        (image->nChannels != 1 && image->nChannels != 3) || image->width != d.width || image->height != d.height) {
        setStatus(IPL_StsBadArg);
        return;
    }
    // If allocation fails, this returns without touching the status that iplAllocateImage left.
    if (!image->imageData) {
        iplAllocateImage(image, 0, 0);
        if (!image->imageData) {
            return;
        }
    }
    if (!qnipl::usable(image)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const RGBQUAD* palette = d.bits == 8 ? paletteOf(dibHeader) : nullptr;
    const bool swap = rgbOrder(image);
    const int n = image->nChannels;
    const int step = d.bits / 8;
    for (int y = 0; y < d.height; ++y) {
        // DIB row 0 is the bottom row when bottomUp, so image row y reads DIB row height-1-y.
        const auto* in = reinterpret_cast<const unsigned char*>(dibData) +
                         (d.bottomUp ? static_cast<size_t>(d.height - 1 - y) : static_cast<size_t>(y)) * d.rowBytes;
        auto* out = reinterpret_cast<unsigned char*>(image->imageData) + static_cast<size_t>(y) * image->widthStep;
        // 24-bit BGR into a BGR image copies whole rows. For 32-bit DIBs the step of 4 skips the
        // fourth byte.
        if (d.bits == 24 && n == 3 && !swap) {
            std::memcpy(out, in, static_cast<size_t>(d.width) * 3);
            continue;
        }
        for (int x = 0; x < d.width; ++x, in += step, out += n) {
            int b = 0, g = 0, r = 0;
            if (palette) {
                // An index past the colour table reads as black rather than
                // past the end of the caller's header.
                if (*in < d.paletteSize) {
                    b = palette[*in].rgbBlue;
                    g = palette[*in].rgbGreen;
                    r = palette[*in].rgbRed;
                }
            } else {
                b = in[0];
                g = in[1];
                r = in[2];
            }
            if (n == 1) {
                out[0] = greyOf(b, g, r);
            } else {
                out[0] = static_cast<unsigned char>(swap ? r : b);
                out[1] = static_cast<unsigned char>(g);
                out[2] = static_cast<unsigned char>(swap ? b : r);
            }
        }
    }
    setStatus(IPL_StsOk);
}

extern "C" IplImage* iplTranslateDIB(BITMAPINFOHEADER* dib, BOOL* cloneData)
{
    qnipl::noteCall("iplTranslateDIB", nullptr, nullptr, {});
    DibLayout d;
    if (!describe(dib, d)) {
        setStatus(IPL_StsBadArg);
        return nullptr;
    }
    IplImage* image = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                           IPL_ALIGN_QWORD, d.width, d.height, nullptr, nullptr, nullptr, nullptr);
    if (!image) {
        return nullptr;
    }
    // Pixel data follows the header and 4 bytes per palette entry; paletteSize is 0 except for
    // 8-bit DIBs.
    const char* bits = reinterpret_cast<const char*>(dib) + dib->biSize + static_cast<size_t>(d.paletteSize) * 4;
    iplConvertFromDIBSep(dib, bits, image);
    // The failure status is read before iplDeallocate so the caller sees the conversion's error.
    if (iplGetErrStatus() != IPL_StsOk) {
        IPLStatus failure = iplGetErrStatus();
        iplDeallocate(image, IPL_IMAGE_ALL);
        setStatus(failure);
        return nullptr;
    }
    // The pixels were copied into a newly allocated image, so the data is reported as cloned.
    if (cloneData) {
        *cloneData = TRUE;
    }
    return image;
}

// Writes into a caller-provided header with room for its palette and rows. An 8-bit target must
// declare 256 entries, and its palette is overwritten with a grey ramp.
extern "C" void iplConvertToDIB(IplImage* image, BITMAPINFOHEADER* dib, int dither, int paletteConversion)
{
    qnipl::noteCall("iplConvertToDIB", image, nullptr, {double(dither), double(paletteConversion)});
    DibLayout d;
    if (!qnipl::usable(image) || !describe(dib, d) || image->width != d.width || image->height != d.height ||
        dither != IPL_DITHER_NONE || paletteConversion != IPL_PALCONV_NONE || (d.bits == 8 && d.paletteSize != 256)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    auto* palette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<char*>(dib) + dib->biSize);
    auto* bits = reinterpret_cast<unsigned char*>(palette) + static_cast<size_t>(d.paletteSize) * 4;
    if (d.bits == 8) {
        for (int i = 0; i < 256; ++i) {
            palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        }
    }
    const bool swap = rgbOrder(image);
    const int n = image->nChannels;
    const int step = d.bits / 8;
    for (int y = 0; y < d.height; ++y) {
        const auto* in =
            reinterpret_cast<const unsigned char*>(image->imageData) + static_cast<size_t>(y) * image->widthStep;
        unsigned char* row = bits + (d.bottomUp ? static_cast<size_t>(d.height - 1 - y) : static_cast<size_t>(y)) * d.rowBytes;
        if (d.bits == 24 && n == 3 && !swap) {
            const size_t used = static_cast<size_t>(d.width) * 3;
            std::memcpy(row, in, used);
            // Row padding is zeroed so the output does not depend on what the buffer held before.
            std::memset(row + used, 0, d.rowBytes - used);
            continue;
        }
        // Zeroing the whole row also clears the unused fourth byte of each 32-bit pixel.
        std::memset(row, 0, d.rowBytes);
        unsigned char* out = row;
        for (int x = 0; x < d.width; ++x, in += n, out += step) {
            // A single-channel image supplies the same value to all three colour channels.
            int b = in[0], g = in[0], r = in[0];
            if (n == 3) {
                b = swap ? in[2] : in[0];
                g = in[1];
                r = swap ? in[0] : in[2];
            }
            if (d.bits == 8) {
                out[0] = n == 1 ? in[0] : greyOf(b, g, r);
            } else {
                out[0] = static_cast<unsigned char>(b);
                out[1] = static_cast<unsigned char>(g);
                out[2] = static_cast<unsigned char>(r);
            }
        }
    }
    setStatus(IPL_StsOk);
}
