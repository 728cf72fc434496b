/*
 * Copies image pixels into new 24-bit DIBs: a conversion from fewer bits per pixel, a rectangular
 * crop and a nearest-pixel resize. Crop and resize first convert a source that is not uncompressed
 * 24-bit through Make24, then copy three-byte pixels directly between the buffers FindDIBBits
 * finds, for bottom-up and top-down sources. Each returns a new CDib for the caller to own,
 * carrying the source's file name, or NULL on bad input or a failed allocation.
 */
#include "QnDibCrop.h"

#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

bool IsPlain24(const CDib& image)
{
    // Only uncompressed 24-bit images are read directly; any other goes through Make24 first.
    return image.m_lpbi != NULL && image.m_lpbi->biBitCount == 24 && image.m_lpbi->biCompression == BI_RGB;
}

// A 24-bit copy of any image qnbase can read pixels of.
std::unique_ptr<CDib> Make24(CDib& image)
{
    auto out = std::make_unique<CDib>();
    // EmbedDib draws the source into the blank 24-bit image at the origin; a failure of either
    // step gives no copy.
    if (!out->Create24Bits(image.Width(), image.Height()) || !EmbedDib(out.get(), &image, 0, 0))
        return nullptr;
    out->m_fileName = image.m_fileName;
    return out;
}

} // namespace

CDib* QnConvertDibTo24(CDib& image)
{
    // An image already at 24 bits or more is not converted and gives NULL, as does one without a
    // header.
    if (image.m_lpbi == NULL || image.m_lpbi->biBitCount >= 24)
        return NULL;
    return Make24(image).release();
}

CDib* QnCropDib(CDib& image, const RECT& crop)
{
    if (image.m_lpbi == NULL)
        return NULL;
    const int width = image.Width();
    const int height = image.Height();
    // The rectangle is half-open and must lie inside the image: right and bottom are one past the
    // last column and row, so a 10x10 image takes at most (0,0,10,10).
    if (crop.left < 0 || crop.left >= crop.right || crop.right > width || crop.top < 0 || crop.top >= crop.bottom ||
        crop.bottom > height)
        return NULL;
    std::unique_ptr<CDib> converted;
    CDib* source = &image;
    if (!IsPlain24(image)) {
        converted = Make24(image);
        if (!converted)
            return NULL;
        source = converted.get();
    }
    const int cropWidth = crop.right - crop.left;
    const int cropHeight = crop.bottom - crop.top;
    auto out = std::make_unique<CDib>();
    if (!out->Create24Bits(cropWidth, cropHeight))
        return NULL;
    // Whole rows of the region at once: the same pixels a copy one pixel at
    // a time would give.
    const std::size_t sourceStride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    // DIB rows are padded to a multiple of four bytes: a width of 5 pixels takes 15 bytes and a
    // stride of 16.
    const std::size_t outStride = (static_cast<std::size_t>(cropWidth) * 3 + 3) & ~std::size_t(3);
    const bool bottomUp = source->m_lpbi->biHeight > 0;
    const BYTE* in = reinterpret_cast<const BYTE*>(FindDIBBits(source->m_lpbi));
    BYTE* to = reinterpret_cast<BYTE*>(FindDIBBits(out->m_lpbi));
    for (int y = 0; y < cropHeight; ++y) {
        const int sy = crop.top + y;
        // A bottom-up DIB stores the top row last, so top row sy of a 10-row image is stored row 9
        // - sy.
        const std::size_t sourceRow = bottomUp ? static_cast<std::size_t>(height - 1 - sy) : sy;
        // The output is written bottom-up: its top row y goes to stored row cropHeight - 1 - y.
        const std::size_t outRow = static_cast<std::size_t>(cropHeight - 1 - y);
        std::memcpy(to + outRow * outStride, in + sourceRow * sourceStride + 3 * static_cast<std::size_t>(crop.left),
                    3 * static_cast<std::size_t>(cropWidth));
    }
    out->m_fileName = image.m_fileName;
    return out.release();
}

// The pixels qnbase's stretching Draw gives through a DIB device context
// (device pixel d shows source pixel floor(d * source / target), counted from
// the top row), copied directly instead of through a DC.
CDib* QnResizeDib(CDib& image, int width, int height)
{
    if (image.m_lpbi == NULL || width < 1 || height < 1)
        return NULL;
    std::unique_ptr<CDib> converted;
    CDib* source = &image;
    if (!IsPlain24(image)) {
        converted = Make24(image);
        if (!converted)
            return NULL;
        source = converted.get();
    }
    auto out = std::make_unique<CDib>();
    if (!out->Create24Bits(width, height))
        return NULL;
    const int sourceWidth = source->Width();
    const int sourceHeight = source->Height();
    const std::size_t sourceStride = (static_cast<std::size_t>(sourceWidth) * 3 + 3) & ~std::size_t(3);
    const std::size_t outStride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    const bool bottomUp = source->m_lpbi->biHeight > 0;
    const BYTE* in = reinterpret_cast<const BYTE*>(FindDIBBits(source->m_lpbi));
    BYTE* to = reinterpret_cast<BYTE*>(FindDIBBits(out->m_lpbi));
    std::vector<std::size_t> column(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        column[x] = 3 * static_cast<std::size_t>(static_cast<std::int64_t>(x) * sourceWidth / width);
    for (int y = 0; y < height; ++y) {
        // Rows follow the same rule, counted from the top.
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * sourceHeight / height);
        const BYTE* row = in + (bottomUp ? static_cast<std::size_t>(sourceHeight - 1 - sy) : sy) * sourceStride;
        BYTE* outRow = to + static_cast<std::size_t>(height - 1 - y) * outStride;
        for (int x = 0; x < width; ++x)
            std::memcpy(outRow + 3 * static_cast<std::size_t>(x), row + column[x], 3);
    }
    out->m_fileName = image.m_fileName;
    return out.release();
}
