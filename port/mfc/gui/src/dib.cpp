#include "dib.h"

#include <cstring>

namespace qn::gdi {

namespace {

int MaskShift(DWORD m)
{
    int s = 0;
    while (m && !(m & 1u)) {
        m >>= 1;
        ++s;
    }
    return s;
}
int MaskBits(DWORD m)
{
    m >>= MaskShift(m);
    int b = 0;
    while (m & 1u) {
        m >>= 1;
        ++b;
    }
    return b;
}
std::uint32_t Channel(std::uint32_t v, DWORD mask)
{
    const int bits = MaskBits(mask);
    if (bits == 0)
        return 0;
    const std::uint32_t c = (v & mask) >> MaskShift(mask);
    return bits >= 8 ? c >> (bits - 8) : (c * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

} // namespace

bool DecodeDib(const BITMAPINFO* info, const void* bits, Image& out)
{
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return false;
    const long long width = h.biWidth;
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (width * height > (1LL << 28))
        return false;
    const int bpp = h.biBitCount;
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;

    const unsigned char* header = reinterpret_cast<const unsigned char*>(info);
    RGBQUAD palette[256] = {};
    unsigned colours = 0;
    if (bpp <= 8) {
        colours = h.biClrUsed ? h.biClrUsed : (1u << bpp);
        if (colours > (1u << bpp))
            colours = 1u << bpp;
        std::memcpy(palette, header + h.biSize, colours * sizeof(RGBQUAD));
    }
    DWORD masks[3] = {0x7C00u, 0x03E0u, 0x001Fu};
    if (bpp == 32)
        masks[0] = 0xFF0000u, masks[1] = 0xFF00u, masks[2] = 0xFFu;
    if (bitfields)
        std::memcpy(masks, header + h.biSize, sizeof(masks));

    const long long stride = DibStride(width, bpp);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.px.assign(static_cast<std::size_t>(width * height), 0xff000000u);
    const unsigned char* data = static_cast<const unsigned char*>(bits);
    const bool bottomUp = h.biHeight > 0;
    for (long long row = 0; row < height; ++row) {
        const unsigned char* line = data + row * stride;
        const long long y = bottomUp ? height - 1 - row : row;
        std::uint32_t* dst = &out.px[static_cast<std::size_t>(y * width)];
        if (bpp == 24) {
            // The frames of the pipelines: a loop of its own, free of the
            // format tests.
            for (long long x = 0; x < width; ++x)
                dst[x] = 0xff000000u | (static_cast<std::uint32_t>(line[x * 3 + 2]) << 16) |
                         (static_cast<std::uint32_t>(line[x * 3 + 1]) << 8) | line[x * 3];
            continue;
        }
        for (long long x = 0; x < width; ++x) {
            std::uint32_t r = 0, g = 0, b = 0;
            if (bpp <= 8) {
                unsigned index;
                if (bpp == 8)
                    index = line[x];
                else if (bpp == 4)
                    index = (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0f;
                else
                    index = (line[x >> 3] >> (7 - (x & 7))) & 1;
                const RGBQUAD q = index < colours ? palette[index] : RGBQUAD{0, 0, 0, 0};
                r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
            } else if (bpp == 24) {
                b = line[x * 3], g = line[x * 3 + 1], r = line[x * 3 + 2];
            } else {
                std::uint32_t v;
                if (bpp == 16) {
                    v = static_cast<std::uint32_t>(line[x * 2] | (line[x * 2 + 1] << 8));
                } else {
                    v = static_cast<std::uint32_t>(line[x * 4]) | (static_cast<std::uint32_t>(line[x * 4 + 1]) << 8) |
                        (static_cast<std::uint32_t>(line[x * 4 + 2]) << 16) |
                        (static_cast<std::uint32_t>(line[x * 4 + 3]) << 24);
                }
                r = Channel(v, masks[0]), g = Channel(v, masks[1]), b = Channel(v, masks[2]);
            }
            dst[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

} // namespace qn::gdi
