/*
 * Converts packed device-independent bitmaps into opaque, top-down 32-bit surface pixels laid out
 * as 0xAARRGGBB, and converts 24-bit rows to and from those pixels. DecodeDib validates the header
 * and reads any colour table or channel masks stored right after it. It then walks each scan line,
 * turning palette indices, blue-green-red triples or masked 16- and 32-bit words into pixels with
 * alpha forced to 0xff. The row converters let an AVX2 pass take as many eight-pixel steps as it
 * safely can, when QnVectorAvx2 allows it, and pass the remaining tail to a plain loop.
 */
#include "dib.h"
#include "qnwin/vectors.h"

#include <cstdlib>
#include <cstring>
#include <immintrin.h>

namespace qn::gdi {

namespace {

// Counts the zero bits below the mask's lowest set bit. For example, 0x03E0 gives 5, and a zero
// mask gives 0.
int MaskShift(DWORD m)
{
    int s = 0;
    while (m && !(m & 1u)) {
        m >>= 1;
        ++s;
    }
    return s;
}
// Width of the run of ones that starts at the lowest set bit: 0x03E0 shifts down to 0x1F and gives
// 5. Ones above a gap are not counted, and a zero mask gives 0.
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
// Scales a masked field to 0..255. A field of eight or more bits keeps its top eight bits. A
// narrower field is scaled with rounding: a 5-bit value of 16 gives (16*255+15)/31 = 132, and 31
// gives 255. A zero mask returns 0 before the divisor (1<<0)-1 = 0 could be used.
std::uint32_t Channel(std::uint32_t v, DWORD mask)
{
    const int bits = MaskBits(mask);
    if (bits == 0)
        return 0;
    const std::uint32_t c = (v & mask) >> MaskShift(mask);
    return bits >= 8 ? c >> (bits - 8) : (c * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

} // namespace

namespace {

void Bgr24ToPixelsPlain(const unsigned char* in, std::uint32_t* out, long long n)
{
    if (n <= 0)
        return;
    // Four bytes read per pixel, the fourth masked off; the last pixel
    // alone, so nothing past the row is read.
    for (long long i = 0; i + 1 < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + 3 * i, 4);
        out[i] = v | 0xff000000u;
    }
    const unsigned char* last = in + 3 * (n - 1);
    // Assembled byte by byte: blue goes to the low byte and red to bit 16.
    out[n - 1] = 0xff000000u | (std::uint32_t(last[2]) << 16) | (std::uint32_t(last[1]) << 8) | last[0];
}

void PixelsToBgr24Plain(const std::uint32_t* in, unsigned char* out, long long n)
{
    if (n <= 0)
        return;
    // Four bytes written per pixel, the fourth overwritten by the next; the
    // last pixel alone, so nothing past the row is written.
    for (long long i = 0; i + 1 < n; ++i)
        std::memcpy(out + 3 * i, &in[i], 4);
    // The last pixel is split into bytes, low byte first, so blue, green and red land in that
    // order.
    const std::uint32_t last = in[n - 1];
    unsigned char* e = out + 3 * (n - 1);
    e[0] = static_cast<unsigned char>(last);
    e[1] = static_cast<unsigned char>(last >> 8);
    e[2] = static_cast<unsigned char>(last >> 16);
}

// Each 128-bit lane holds four pixels: twelve bytes on the row's side,
// sixteen on the surface's. A step reaches 28 bytes into the row from its
// first pixel, so steps stop while ten pixels are left; the plain form
// does the rest.
__attribute__((target("avx2"))) long long Bgr24ToPixelsAvx2(const unsigned char* in, std::uint32_t* out, long long n)
{
    // Within each lane, copies three bytes into each four-byte slot; -128 zeroes the fourth byte,
    // so the OR with opaque sets alpha to 0xff.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2, -128,
                                            3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    long long i = 0;
    // For example, n = 20 runs steps at 0 and 8, stops at 16 because 26 > 20, and returns 16. Any
    // n below 10 returns 0.
    for (; i + 10 <= n; i += 8) {
        // The high lane loads 12 bytes further on, pixels i+4 to i+7, so each lane starts on a
        // whole pixel.
        const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 3 * i + 12),
                                              reinterpret_cast<const __m128i*>(in + 3 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(_mm256_shuffle_epi8(v, spread), opaque));
    }
    return i;
}

__attribute__((target("avx2"))) long long PixelsToBgr24Avx2(const std::uint32_t* in, unsigned char* out, long long n)
{
    // Keeps the three low bytes of each pixel and zeroes the last four bytes of each lane.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128, 0, 1, 2, 4, 5,
                                          6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    long long i = 0;
    for (; i + 10 <= n; i += 8) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), pack);
        // The low lane's four spare bytes are overwritten by the high lane.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(v));
        // This store ends at byte 3i+27, still inside the 3(i+10) bytes the loop bound guarantees.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 12), _mm256_extracti128_si256(v, 1));
    }
    return i;
}

} // namespace

// The vector pass returns how many pixels it converted. The plain pass resumes at that pixel,
// three row bytes per pixel, and does the rest, or all n pixels when AVX2 is off.
void Bgr24ToPixels(const unsigned char* in, std::uint32_t* out, long long n)
{
    const long long done = QnVectorAvx2() ? Bgr24ToPixelsAvx2(in, out, n) : 0;
    Bgr24ToPixelsPlain(in + 3 * done, out + done, n - done);
}

void PixelsToBgr24(const std::uint32_t* in, unsigned char* out, long long n)
{
    const long long done = QnVectorAvx2() ? PixelsToBgr24Avx2(in, out, n) : 0;
    PixelsToBgr24Plain(in + done, out + 3 * done, n - done);
}

// Every refusal happens before out is written, so a false return leaves out as it was.
bool DecodeDib(const BITMAPINFO* info, const void* bits, Image& out)
{
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return false;
    const long long width = h.biWidth;
    // A negative height marks top-down rows; negating in 64 bits keeps even the most negative
    // value representable.
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (width * height > (1LL << 28))
        return false;
    const int bpp = h.biBitCount;
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    // Accepts uncompressed data, plus bitfields at 16 or 32 bits only.
    if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;

    const unsigned char* header = reinterpret_cast<const unsigned char*>(info);
    RGBQUAD palette[256] = {};
    unsigned colours = 0;
    if (bpp <= 8) {
        // A biClrUsed of zero means a full table of 2^bpp entries. Larger counts are clamped, so
        // the copy never exceeds palette[256].
        colours = h.biClrUsed ? h.biClrUsed : (1u << bpp);
        if (colours > (1u << bpp))
            colours = 1u << bpp;
        std::memcpy(palette, header + h.biSize, colours * sizeof(RGBQUAD));
    }
    // Defaults are 5-5-5 for 16 bits and 8-8-8 for 32 bits. With BI_BITFIELDS, the three DWORD
    // masks after the header replace them.
    DWORD masks[3] = {0x7C00u, 0x03E0u, 0x001Fu};
    if (bpp == 32)
        masks[0] = 0xFF0000u, masks[1] = 0xFF00u, masks[2] = 0xFFu;
    if (bitfields)
        std::memcpy(masks, header + h.biSize, sizeof(masks));

    // Scan lines are padded to four bytes: width 3 at 24 bits is 9 bytes, padded to 12.
    const long long stride = DibStride(width, bpp);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // Every pixel starts as opaque black before the rows are decoded.
    out.px.assign(static_cast<std::size_t>(width * height), 0xff000000u);
    const unsigned char* data = static_cast<const unsigned char*>(bits);
    const bool bottomUp = h.biHeight > 0;
    for (long long row = 0; row < height; ++row) {
        const unsigned char* line = data + row * stride;
        // With a positive height the first stored row is the bottom one, so row 0 goes to y =
        // height-1.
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
                // An index past the colour table reads as black.
                const RGBQUAD q = index < colours ? palette[index] : RGBQUAD{0, 0, 0, 0};
                r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
            } else if (bpp == 24) {
                b = line[x * 3], g = line[x * 3 + 1], r = line[x * 3 + 2];
            } else {
                std::uint32_t v;
                if (bpp == 16) {
                    // Both bytes are combined little-endian, the low byte first.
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
