/*
 * Reads and writes single pixels of an uncompressed packed DIB held in caller memory. Attach
 * checks a header against the block size and records width, height, depth, row size, and where the
 * table or 16-bit masks and the rows start. Get and Set then decode and encode one pixel as an
 * 0x00BBGGRR colour. Table depths map colours through the palette, and Set picks the nearest entry
 * using a one-colour cache. 16-bit pixels go through channel masks; 24- and 32-bit pixels are
 * stored as blue, green, red. Get and Set do no bounds checks of their own.
 */
#include "dibpixels.h"

#include "dibcodec.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace qnbase::detail {

namespace {

// Narrows an 8-bit channel to a bits-wide one, rounding to nearest: at 5 bits, (198 * 31 + 127) /
// 255 = 24, which ExpandChannel turns back into 198.
DWORD ScaleDown(DWORD c, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return c << (bits - 8);
    const DWORD max = (1u << bits) - 1;
    return (c * max + 127) / 255;
}

} // namespace

bool DibPixels::Attach(BITMAPINFOHEADER* h, std::size_t bytes)
{
    *this = DibPixels();
    // Starting from an empty view means any failed check leaves nothing attached.
    if (!h || bytes < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER))
        return false;
    const int bpp = h->biBitCount;
    const bool bitfields = h->biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    if (h->biCompression != BI_RGB && !bitfields)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT_MIN)
        return false;
    const std::int64_t rowBytes = DibRowBytes(h->biWidth, bpp);
    const std::int64_t height = h->biHeight < 0 ? -std::int64_t(h->biHeight) : h->biHeight;
    const std::size_t table = DibTableBytes(*h);
    const std::size_t start = h->biSize + table;
    // The rows must fit in what is left after the header and table, and the check is done in 64
    // bits: 100x100 at 24 bits has 300-byte rows, 30000 bytes in all.
    if (rowBytes < 0 || start > bytes || std::uint64_t(rowBytes) * height > bytes - start)
        return false;

    auto* base = reinterpret_cast<std::uint8_t*>(h);
    m_width = h->biWidth;
    m_height = static_cast<int>(height);
    m_bitCount = bpp;
    m_topDown = h->biHeight < 0;
    m_rowBytes = rowBytes;
    if (bpp <= 8) {
        m_table = reinterpret_cast<RGBQUAD*>(base + h->biSize);
        // The entry count is DibTableBytes' clipped count, so it is never more than 1 << bpp.
        m_tableEntries = static_cast<int>(table / sizeof(RGBQUAD));
    } else if (bpp == 16) {
        if (bitfields) {
            std::memcpy(m_mask, base + h->biSize, sizeof m_mask);
        } else {
            // Without masks, 16-bit pixels use the 5-5-5 layout with red in the high bits.
            m_mask[0] = 0x7C00;
            m_mask[1] = 0x03E0;
            m_mask[2] = 0x001F;
        }
        for (int c = 0; c < 3; ++c) {
            m_mask[c] &= 0xFFFF;
            // Each mask gives its shift (its lowest set bit) and its width in bits: 0x03E0 gives
            // shift 5 and 5 bits.
            m_shift[c] = m_mask[c] ? std::countr_zero(m_mask[c]) : 0;
            m_bits3[c] = std::popcount(m_mask[c]);
        }
    }
    m_bits = base + start;
    return true;
}

DWORD DibPixels::PaletteColour(unsigned index) const
{
    // An index the table does not cover reads as black rather than past it.
    if (index >= unsigned(m_tableEntries))
        return 0;
    const RGBQUAD& q = m_table[index];
    return DWORD(q.rgbRed) | DWORD(q.rgbGreen) << 8 | DWORD(q.rgbBlue) << 16;
}

unsigned DibPixels::NearestIndex(DWORD colour)
{
    // The one-entry cache lets repeated writes of the same colour skip the table search.
    if (colour == m_lastColour)
        return m_lastIndex;
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    unsigned best = 0;
    int bestDistance = INT_MAX;
    // The search covers only entries that exist and that the depth can store. It stops early on an
    // exact match, and ties keep the lower index.
    const int entries = std::min(m_tableEntries, 1 << m_bitCount);
    for (int i = 0; i < entries && bestDistance > 0; ++i) {
        const RGBQUAD& q = m_table[i];
        const int dr = r - q.rgbRed, dg = g - q.rgbGreen, db = b - q.rgbBlue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = unsigned(i);
        }
    }
    m_lastColour = colour;
    m_lastIndex = best;
    return best;
}

DWORD DibPixels::Get(int x, int y) const
{
    if (!m_bits)
        return 0;
    const std::uint8_t* row = Row(y);
    switch (m_bitCount) {
    case 1:
        // 1-bit pixels start at the high bit, so x 0 is bit 7 of byte 0; 4-bit pixels put even x
        // in the high nibble.
        return PaletteColour((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4:
        return PaletteColour((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case 8:
        return PaletteColour(row[x]);
    case 16: {
        const DWORD p = DWORD(row[2 * x]) | DWORD(row[2 * x + 1]) << 8;
        DWORD out = 0;
        for (int c = 0; c < 3; ++c)
            out |= ExpandChannel((p & m_mask[c]) >> m_shift[c], m_bits3[c]) << (8 * c);
        return out;
    }
    case 24: {
        const std::uint8_t* p = row + 3 * std::int64_t(x);
        return DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16;
    }
    case 32: {
        const std::uint8_t* p = row + 4 * std::int64_t(x);
        return DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16;
    }
    }
    return 0;
}

void DibPixels::Set(int x, int y, DWORD colour)
{
    if (!m_bits)
        return;
    colour &= 0xFFFFFF;
    std::uint8_t* row = Row(y);
    switch (m_bitCount) {
    case 1: {
        const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        // At 1 bit, any nearest index other than 0 sets the bit.
        if (NearestIndex(colour))
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= std::uint8_t(~bit);
        return;
    }
    case 4: {
        const unsigned i = NearestIndex(colour);
        std::uint8_t& b = row[x >> 1];
        b = (x & 1) ? std::uint8_t((b & 0xF0) | i) : std::uint8_t((b & 0x0F) | (i << 4));
        return;
    }
    case 8:
        row[x] = std::uint8_t(NearestIndex(colour));
        return;
    case 16: {
        DWORD p = 0;
        for (int c = 0; c < 3; ++c)
            p |= (ScaleDown((colour >> (8 * c)) & 0xFF, m_bits3[c]) << m_shift[c]) & m_mask[c];
        row[2 * x] = std::uint8_t(p);
        row[2 * x + 1] = std::uint8_t(p >> 8);
        return;
    }
    case 24:
    case 32: {
        // Only the three colour bytes are written, so a 32-bit pixel's fourth byte keeps its
        // value.
        std::uint8_t* p = row + (m_bitCount / 8) * std::int64_t(x);
        p[0] = std::uint8_t(colour >> 16);
        p[1] = std::uint8_t(colour >> 8);
        p[2] = std::uint8_t(colour);
        return;
    }
    }
}

} // namespace qnbase::detail
