/*
 * Decodes an in-memory netpbm file of kind P1, P2, P4 or P5 into an 8-bit grey CDib. A small
 * Cursor walks the bytes after the two-byte magic, reading header numbers and plain samples with
 * each step kept inside the buffer; binary rasters are read straight from the cursor's position
 * once the size checks show they fit. Samples are scaled to 0..255 in a top-down grey buffer, then
 * copied into bottom-up rows padded to four bytes, and the caller's CDib is changed only after the
 * image was built.
 */
#include "NetpbmReader.h"

#include <cstdio>
#include <vector>

namespace {

class Cursor {
public:
    Cursor(const unsigned char* data, std::size_t size) : m_p(data), m_end(data + size) {}

    // Skips white space and '#' comments (to the end of their line).
    void SkipSpace()
    {
        while (m_p < m_end) {
            if (*m_p == '#') {
                while (m_p < m_end && *m_p != '\n' && *m_p != '\r')
                    ++m_p;
            } else if (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r' || *m_p == '\v' ||
                       *m_p == '\f') {
                ++m_p;
            } else {
                return;
            }
        }
    }
    // A decimal number of at most `max`.
    bool Number(long long max, long long& value)
    {
        SkipSpace();
        if (m_p >= m_end || *m_p < '0' || *m_p > '9')
            return false;
        value = 0;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            value = value * 10 + (*m_p - '0');
            // Stopping as soon as the value passes `max` keeps the sum from overflowing on any run
            // of digits: with max 65535, "65536" fails at its last digit.
            if (value > max)
                return false;
            ++m_p;
        }
        return true;
    }
    // One plain-bitmap digit; they may run together without blanks.
    bool Bit(int& bit)
    {
        // A plain bitmap may run its digits together, so "0110" yields four bits.
        SkipSpace();
        if (m_p >= m_end || (*m_p != '0' && *m_p != '1'))
            return false;
        bit = *m_p++ - '0';
        return true;
    }
    // The single white-space byte that ends a binary header.
    bool EndOfHeader()
    {
        if (m_p >= m_end)
            return false;
        // Exactly one byte is taken, so a raster whose first byte happens to look like white space
        // is not eaten with the header.
        const unsigned char c = *m_p++;
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }
    const unsigned char* Here() const { return m_p; }
    void Advance(std::size_t n) { m_p += n; }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

} // namespace

bool KivoIsNetpbm(const unsigned char* data, std::size_t size)
{
    return size >= 2 && data[0] == 'P' && (data[1] == '1' || data[1] == '2' || data[1] == '4' || data[1] == '5');
}

BOOL KivoDecodeNetpbm(const unsigned char* data, std::size_t size, CDib& dib)
{
    if (!KivoIsNetpbm(data, size))
        return FALSE;
    const char kind = static_cast<char>(data[1]);
    Cursor in(data + 2, size - 2);
    long long width = 0, height = 0, maxval = 1;
    // Both sides are at most 65535, so their product fits a long long before it is compared with
    // the pixel limit.
    if (!in.Number(65535, width) || !in.Number(65535, height) || width == 0 || height == 0 ||
        width * height > kNetpbmMaxPixels)
        return FALSE;
    const bool bitmap = kind == '1' || kind == '4';
    if (!bitmap && (!in.Number(65535, maxval) || maxval == 0))
        return FALSE;
    const bool binary = kind == '4' || kind == '5';
    if (binary && !in.EndOfHeader())
        return FALSE;

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    // Each P4 row is padded to a whole byte: a width of 10 takes 2 bytes per row and the last 6
    // bits of each row are ignored.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) + 7) / 8;
    const std::size_t bytesPerSample = maxval > 255 ? 2 : 1;
    // The fewest bytes that can hold what the header claims: a plain bit is
    // one digit, a plain sample one digit and a blank after all but the
    // last. A header that claims more than the file holds is refused before
    // the image is allocated.
    const std::size_t least = kind == '1'   ? pixels
                              : kind == '2' ? 2 * pixels - 1
                              : kind == '4' ? rowBytes * h
                                            : bytesPerSample * pixels;
    if (in.Left() < least)
        return FALSE;
    // Rows of the grey image top first; the DIB is bottom-up.
    std::vector<unsigned char> grey(pixels);
    if (kind == '1') {
        for (auto& g : grey) {
            int bit;
            if (!in.Bit(bit))
                return FALSE;
            g = bit ? 0 : 255;
        }
    } else if (kind == '4') {
        // Reading the raster directly is within bounds because `least` was checked against Left()
        // above; the same holds for the P5 reads through Here and Advance.
        const unsigned char* p = in.Here();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grey[static_cast<std::size_t>(y) * w + x] =
                    (p[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    } else {
        for (std::size_t i = 0; i < grey.size(); ++i) {
            long long v;
            if (kind == '2') {
                if (!in.Number(65535, v))
                    return FALSE;
            } else {
                const unsigned char* p = in.Here();
                // Two-byte samples are big-endian, high byte first.
                v = bytesPerSample == 2 ? (p[0] << 8 | p[1]) : p[0];
                in.Advance(bytesPerSample);
            }
            if (v > maxval)
                return FALSE;
            // Scales to 0..255 rounding to nearest: with maxval 65535, v = 32768 gives (8355840 +
            // 32767) / 65535 = 128, and v = maxval always gives 255.
            grey[i] = static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
        }
    }

    RGBQUAD table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Rows are padded to a multiple of four bytes, so width 10 gives a stride of 12; the padding
    // stays zero.
    const std::size_t stride = (static_cast<std::size_t>(w) + 3) & ~std::size_t(3);
    std::vector<unsigned char> bits(stride * h, 0);
    for (int y = 0; y < h; ++y)
        std::copy(grey.begin() + static_cast<std::ptrdiff_t>(y) * w, grey.begin() + static_cast<std::ptrdiff_t>(y + 1) * w,
                  bits.begin() + static_cast<std::ptrdiff_t>(stride * (h - 1 - y)));
    // Built in a local CDib and copied only on success, so a failure here leaves `dib` as it was.
    CDib made;
    if (!made.Create8Bits(w, h, table, bits.data()))
        return FALSE;
    return dib.Copy(made);
}

BOOL KivoLoadNetpbm(LPCSTR path, CDib& dib)
{
    QnDataBytes data;
    if (!QnReadDataFile(path, data, std::uint64_t(1) << 29))
        return FALSE;
    return KivoDecodeNetpbm(data.data.get(), data.size, dib);
}
