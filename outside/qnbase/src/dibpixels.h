// Private: reads and writes single pixels of an uncompressed packed DIB of any
// depth as 0x00BBGGRR, with y = 0 the top row as displayed.
#pragma once

#include "qnwin.h"

#include <cstddef>
#include <cstdint>

namespace qnbase::detail {

class DibPixels {
public:
    // False (and every access a no-op) when the header is absent, compressed
    // with a code other than BI_BITFIELDS, or of a depth this class cannot
    // address. `bytes` is the size of the whole packed DIB, checked so that no
    // access can leave it.
    bool Attach(BITMAPINFOHEADER* header, std::size_t bytes);
    bool IsAttached() const { return m_bits != nullptr; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitCount() const { return m_bitCount; }
    std::int64_t RowBytes() const { return m_rowBytes; }
    bool IsPalette() const { return m_bitCount <= 8; }

    // Row y counted from the top as displayed, whatever the storage order.
    std::uint8_t* Row(int y) const
    {
        const int stored = m_topDown ? y : m_height - 1 - y;
        return m_bits + static_cast<std::int64_t>(stored) * m_rowBytes;
    }

    // Callers keep 0 <= x < Width() and 0 <= y < Height().
    DWORD Get(int x, int y) const;
    void Set(int x, int y, DWORD colour);

    RGBQUAD* Table() const { return m_table; }
    int TableEntries() const { return m_tableEntries; }

private:
    DWORD PaletteColour(unsigned index) const;
    unsigned NearestIndex(DWORD colour);

    std::uint8_t* m_bits = nullptr;
    RGBQUAD* m_table = nullptr;
    int m_tableEntries = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    bool m_topDown = false;
    std::int64_t m_rowBytes = 0;
    // 16-bit layouts: mask, shift and width of red, green and blue.
    DWORD m_mask[3] = {};
    int m_shift[3] = {};
    int m_bits3[3] = {};
    // One-entry memo of the last palette search; frames are often flat.
    DWORD m_lastColour = 0xFFFFFFFFu;
    unsigned m_lastIndex = 0;
};

// The grey level every grey form of qnbase uses.
inline int GreyOf(DWORD colour)
{
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return (30 * r + 59 * g + 11 * b) / 100;
}

} // namespace qnbase::detail
