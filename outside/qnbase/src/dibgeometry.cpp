#include "dibcodec.h"

#include <atomic>
#include <climits>

namespace qnbase::detail {

namespace {
// 512 MiB holds a 16384 x 10922 24-bit frame: far above any camera or scan
// this system handles, far below what would take the process down.
std::atomic<std::size_t> g_maxDibBytes{std::size_t(512) << 20};
} // namespace

std::size_t MaxDibBytes()
{
    return g_maxDibBytes.load(std::memory_order_relaxed);
}

void SetMaxDibBytes(std::size_t bytes)
{
    g_maxDibBytes.store(bytes, std::memory_order_relaxed);
}

std::int64_t DibRowBytes(std::int64_t width, int bitCount)
{
    if (width <= 0 || width > kMaxSide || bitCount <= 0 || bitCount > 32)
        return -1;
    return (width * bitCount + 31) / 32 * 4;
}

std::size_t DibTableBytes(const BITMAPINFOHEADER& h)
{
    // Tables belong to the uncompressed and run-length table formats, masks
    // to 16-bit BI_BITFIELDS. Camera formats named by a four-character code
    // (YUY2 is 16 bits) carry neither, and reading one would overrun them.
    const bool tableFormat = h.biCompression == BI_RGB || h.biCompression == BI_RLE8 ||
                             h.biCompression == BI_RLE4;
    if (h.biBitCount <= 8 && tableFormat) {
        const DWORD full = 1u << h.biBitCount;
        const DWORD used = h.biClrUsed ? h.biClrUsed : full;
        return std::size_t(used < full ? used : full) * sizeof(RGBQUAD);
    }
    if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS)
        return 3 * sizeof(DWORD);
    return 0;
}

std::int64_t DibImageBytes(const BITMAPINFOHEADER& h)
{
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN)
        return -1;
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    if (height > kMaxSide)
        return -1;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)
        return h.biSizeImage ? std::int64_t(h.biSizeImage) : -1;
    const std::int64_t row = DibRowBytes(h.biWidth, h.biBitCount);
    if (row < 0)
        return -1;
    return row * height;
}

} // namespace qnbase::detail
