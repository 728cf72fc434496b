// BMP reading and writing. Every length and offset read from the file is
// checked against the file's size before it is used, so damaged files fail
// with a reason instead of reading past the buffer.
#include "dibcodec.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace qnbase::detail {

namespace {

constexpr DWORD kAlphaBitfields = 6; // BI_ALPHABITFIELDS: four masks after a 40-byte header
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = sizeof(BITMAPINFOHEADER);

std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    void Set(std::uint32_t m)
    {
        mask = m;
        shift = m ? std::countr_zero(m) : 0;
        bits = std::popcount(m);
    }
    std::uint8_t Extract(std::uint32_t pixel) const
    {
        if (!bits)
            return 0;
        return ExpandChannel((pixel & mask) >> shift, bits);
    }
};

// Where the decoded image goes, and the little it needs to place pixels.
struct Target {
    std::uint8_t* bits = nullptr;
    std::int64_t rowBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitCount = 0;

    // (x, y) with y = 0 the bottom row, as RLE data counts rows.
    void PutIndex(std::uint64_t x, std::uint64_t y, unsigned index) const
    {
        if (x >= std::uint64_t(width) || y >= std::uint64_t(height))
            return;
        std::uint8_t* row = bits + std::int64_t(y) * rowBytes;
        if (bitCount == 8) {
            row[x] = std::uint8_t(index);
        } else {
            std::uint8_t& b = row[x >> 1];
            b = (x & 1) ? std::uint8_t((b & 0xF0) | (index & 0xF))
                        : std::uint8_t((b & 0x0F) | (index & 0xF) << 4);
        }
    }
};

bool DecodeRle(const std::uint8_t* d, std::size_t n, bool four, const Target& t, std::string& why)
{
    std::uint64_t x = 0, y = 0;
    std::size_t i = 0;
    for (;;) {
        if (n - i < 2) {
            why = "RLE data ends before its end-of-bitmap code";
            return false;
        }
        const unsigned count = d[i], value = d[i + 1];
        i += 2;
        if (count) {
            for (unsigned k = 0; k < count; ++k, ++x)
                t.PutIndex(x, y, four ? ((k & 1) ? value & 0xF : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1:
            return true;
        case 2:
            if (n - i < 2) {
                why = "RLE delta code is cut off";
                return false;
            }
            x += d[i];
            y += d[i + 1];
            i += 2;
            break;
        default: {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t padded = bytes + (bytes & 1);
            if (n - i < padded) {
                why = "RLE literal run is cut off";
                return false;
            }
            for (unsigned k = 0; k < value; ++k, ++x) {
                const unsigned b = d[i + (four ? k / 2 : k)];
                t.PutIndex(x, y, four ? ((k & 1) ? b & 0xF : b >> 4) : b);
            }
            i += padded;
        }
        }
        // Rows above the image can only hold garbage; stop looking.
        if (y >= std::uint64_t(t.height))
            return true;
    }
}

// A BMP file (a 14-byte file header at 0, giving the pixels' offset) or a
// packed DIB (the info header at 0, the pixels right after the colour table).
// `data` holds the first `avail` bytes of a file of `size` bytes. Without a
// reader the whole file is in memory (avail == size). With one, the pixel rows
// are read from the file straight into the finished block; a file whose header
// or table lies beyond `avail`, or whose pixels need converting, sets
// `needWhole` and fails before anything is allocated.
bool DecodeInfoHeader(const std::uint8_t* data, std::size_t avail, std::size_t size, bool packed,
                      DibSink& sink, std::string& why, BmpPixelReader* reader = nullptr,
                      bool* needWhole = nullptr)
{
    const auto beyondHead = [&](std::uint64_t end) {
        // With the whole file at hand the checks that follow say what is cut.
        if (end <= avail || avail >= size)
            return false;
        if (needWhole)
            *needWhole = true;
        why = "BMP header lies beyond the bytes read";
        return true;
    };
    const std::size_t at = packed ? 0 : kFileHeader;
    if (!data || size < at + 12) {
        why = packed ? "DIB is too short for a header" : "file is too short for a BMP header";
        return false;
    }
    if (!packed && (data[0] != 'B' || data[1] != 'M')) {
        why = "not a BMP file";
        return false;
    }
    std::uint64_t offBits = packed ? 0 : U32(data + 10);
    const std::uint32_t hdrSize = U32(data + at);
    const bool core = hdrSize == 12;
    if (!core && hdrSize < kInfoHeader) {
        why = "unsupported BMP header size " + std::to_string(hdrSize);
        return false;
    }
    if (hdrSize > size - at) {
        why = "BMP header is cut off";
        return false;
    }
    if (beyondHead(at + std::max<std::uint64_t>(hdrSize, kInfoHeader + 16)))
        return false;
    const std::uint8_t* h = data + at;
    std::int64_t width, height;
    unsigned bitCount;
    std::uint32_t compression = BI_RGB, clrUsed = 0;
    LONG xppm = 0, yppm = 0;
    if (core) {
        width = U16(h + 4);
        height = std::int16_t(U16(h + 6));
        bitCount = U16(h + 10);
    } else {
        width = std::int32_t(U32(h + 4));
        height = std::int32_t(U32(h + 8));
        bitCount = U16(h + 14);
        compression = U32(h + 16);
        xppm = LONG(U32(h + 24));
        yppm = LONG(U32(h + 28));
        clrUsed = U32(h + 32);
        // The 64-byte OS/2 header reuses codes 3 and 4 for Huffman and RLE24.
        if (hdrSize == 64 && (compression == 3 || compression == 4)) {
            why = "unsupported OS/2 BMP compression";
            return false;
        }
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0) {
        why = "BMP has no pixels (width or height 0 or negative)";
        return false;
    }
    if (width > kMaxSide || height > kMaxSide) {
        why = "BMP is larger than 65535 pixels on a side";
        return false;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32) {
        why = "unsupported BMP depth " + std::to_string(bitCount);
        return false;
    }
    const bool rle8 = compression == BI_RLE8, rle4 = compression == BI_RLE4;
    const bool fields = compression == BI_BITFIELDS || compression == kAlphaBitfields;
    const bool valid = compression == BI_RGB || (rle8 && bitCount == 8) ||
                       (rle4 && bitCount == 4) || (fields && (bitCount == 16 || bitCount == 32));
    if (!valid) {
        why = "unsupported BMP compression " + std::to_string(compression) + " at " +
              std::to_string(bitCount) + " bits";
        return false;
    }
    if ((rle8 || rle4) && topDown) {
        why = "run-length BMP cannot be stored top-down";
        return false;
    }

    // Colour table or masks follow the header.
    std::size_t tablePos = at + hdrSize;
    Channel ch[4];
    if (fields) {
        const std::size_t masks = compression == kAlphaBitfields ? 4 : 3;
        const std::uint8_t* m;
        if (hdrSize >= kInfoHeader + 12) {
            m = h + kInfoHeader;
        } else {
            if (size - tablePos < masks * 4) {
                why = "BMP colour masks are cut off";
                return false;
            }
            if (beyondHead(tablePos + masks * 4))
                return false;
            m = data + tablePos;
            tablePos += masks * 4;
        }
        for (std::size_t c = 0; c < 3; ++c)
            ch[c].Set(U32(m + 4 * c));
        if (masks == 4 || hdrSize >= kInfoHeader + 16)
            ch[3].Set(U32(m + 12));
        if (bitCount == 16 && ((ch[0].mask | ch[1].mask | ch[2].mask) >> 16)) {
            why = "BMP colour mask is wider than 16 bits";
            return false;
        }
    }
    unsigned entries = 0;
    if (bitCount <= 8) {
        const unsigned full = 1u << bitCount;
        entries = clrUsed && clrUsed < full ? clrUsed : full;
        const std::size_t entrySize = core ? 3 : 4;
        if (size - std::min(size, tablePos) < entries * entrySize) {
            why = "BMP colour table is cut off";
            return false;
        }
        if (beyondHead(tablePos + std::uint64_t(entries) * entrySize))
            return false;
        // In a packed DIB the count places the pixels: it must be possible.
        if (packed && clrUsed > full) {
            why = "DIB has more colours than its depth allows";
            return false;
        }
    }
    if (packed)
        offBits = tablePos + (bitCount <= 8 ? std::uint64_t(entries) * (core ? 3 : 4) : 4 * std::uint64_t(clrUsed));

    // Output layout.
    int outBits = int(bitCount);
    DWORD outCompression = BI_RGB;
    std::size_t outTable = 0;
    if (bitCount <= 8)
        outTable = (std::size_t(1) << bitCount) * sizeof(RGBQUAD);
    if (bitCount == 16 && fields) {
        outCompression = BI_BITFIELDS;
        outTable = 12;
    }
    const std::int64_t outRow = DibRowBytes(width, outBits);
    const std::int64_t outImage = outRow * height;
    const std::size_t total = kInfoHeader + outTable + std::size_t(outImage);
    if (total > MaxDibBytes() || width * height > kMaxPixels) {
        why = "BMP of " + std::to_string(width) + "x" + std::to_string(height) +
              " exceeds the image size limit";
        return false;
    }

    if (offBits < tablePos || offBits > size) {
        why = "BMP pixel offset points outside the file";
        return false;
    }
    const std::uint8_t* src = data + offBits;
    std::size_t srcSize = size - offBits;
    const std::int64_t inRow = DibRowBytes(width, int(bitCount));
    if (!rle8 && !rle4) {
        // The last row's padding is often left out by writers; the pixels not.
        const std::int64_t need = inRow * (height - 1) + (width * bitCount + 7) / 8;
        if (std::int64_t(srcSize) < need) {
            why = "BMP pixel data is cut off";
            return false;
        }
    }

    const bool convert32 = bitCount == 32 && fields;
    if (reader && (rle8 || rle4 || convert32)) {
        if (needWhole)
            *needWhole = true;
        why = "BMP pixels need converting";
        return false;
    }

    std::uint8_t* out = sink.Allocate(total);
    if (!out) {
        why = "out of memory";
        return false;
    }
    std::memset(out, 0, kInfoHeader + outTable);
    Put32(out + 0, kInfoHeader);
    Put32(out + 4, std::uint32_t(width));
    Put32(out + 8, std::uint32_t(height));
    Put16(out + 12, 1);
    Put16(out + 14, std::uint32_t(outBits));
    Put32(out + 16, outCompression);
    Put32(out + 20, std::uint32_t(outImage));
    Put32(out + 24, std::uint32_t(xppm));
    Put32(out + 28, std::uint32_t(yppm));
    std::uint8_t* table = out + kInfoHeader;
    if (bitCount <= 8) {
        const std::size_t entrySize = core ? 3 : 4;
        for (unsigned i = 0; i < entries; ++i) {
            std::memcpy(table + 4 * i, data + tablePos + i * entrySize, 3);
            table[4 * i + 3] = 0;
        }
    } else if (outCompression == BI_BITFIELDS) {
        for (int c = 0; c < 3; ++c)
            Put32(table + 4 * c, ch[c].mask);
    }
    std::uint8_t* bits = table + outTable;

    if (rle8 || rle4) {
        std::memset(bits, 0, std::size_t(outImage));
        // biSizeImage bounds the data when it is given and fits the file.
        if (!core) {
            const std::uint32_t sizeImage = U32(h + 20);
            if (sizeImage && sizeImage < srcSize)
                srcSize = sizeImage;
        }
        const Target t{bits, outRow, width, height, int(bitCount)};
        return DecodeRle(src, srcSize, rle4, t, why);
    }

    if (reader) {
        // The stored rows are the block's rows (bottom-up) or their mirror:
        // one read, and a swap of rows for top-down files.
        const std::size_t want = std::size_t(std::min<std::int64_t>(outImage, std::int64_t(srcSize)));
        if (reader->ReadAt(offBits, bits, want) != std::int64_t(want)) {
            why = "cannot read the file";
            return false;
        }
        std::memset(bits + want, 0, std::size_t(outImage) - want);
        if (topDown) {
            for (std::int64_t y = 0; y < height / 2; ++y) {
                std::uint8_t* a = bits + y * outRow;
                std::swap_ranges(a, a + outRow, bits + (height - 1 - y) * outRow);
            }
        }
        return true;
    }
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* in = src + (topDown ? height - 1 - y : y) * inRow;
        std::uint8_t* row = bits + y * outRow;
        const std::int64_t avail = std::min<std::int64_t>(inRow, std::int64_t(size) - (in - data));
        if (!convert32) {
            const std::size_t n = std::size_t(std::min(avail, outRow));
            std::memcpy(row, in, n);
            std::memset(row + n, 0, std::size_t(outRow) - n);
            continue;
        }
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint32_t p = U32(in + 4 * x);
            row[4 * x + 0] = ch[2].Extract(p);
            row[4 * x + 1] = ch[1].Extract(p);
            row[4 * x + 2] = ch[0].Extract(p);
            row[4 * x + 3] = ch[3].Extract(p);
        }
    }
    return true;
}

} // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, DibSink& sink, std::string& why)
{
    return DecodeInfoHeader(data, size, size, false, sink, why);
}

DirectResult DecodeBmpDirect(const std::uint8_t* head, std::size_t avail, std::size_t size,
                             BmpPixelReader& reader, DibSink& sink, std::string& why)
{
    bool needWhole = false;
    if (DecodeInfoHeader(head, avail, size, false, sink, why, &reader, &needWhole))
        return DirectResult::Done;
    return needWhole ? DirectResult::NeedWholeFile : DirectResult::Failed;
}

bool DecodePackedDib(const std::uint8_t* data, std::size_t size, DibSink& sink, std::string& why)
{
    return DecodeInfoHeader(data, size, size, true, sink, why);
}

bool EncodeBmp(const std::uint8_t* dib, std::size_t dibBytes, std::vector<std::uint8_t>& out,
               std::string& why)
{
    if (!dib || dibBytes < kInfoHeader) {
        why = "no image";
        return false;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    const std::int64_t image = DibImageBytes(h);
    const std::size_t table = DibTableBytes(h);
    if (h.biSize < kInfoHeader || image < 0 ||
        std::uint64_t(h.biSize) + table + std::uint64_t(image) > dibBytes) {
        why = "image header does not describe its data";
        return false;
    }
    const std::size_t payload = h.biSize + table + std::size_t(image);
    const std::size_t total = kFileHeader + payload;
    if (total > 0xFFFFFFFFu) {
        why = "image is too large for a BMP file";
        return false;
    }
    out.resize(total);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out.data() + 2, std::uint32_t(total));
    Put32(out.data() + 6, 0);
    Put32(out.data() + 10, std::uint32_t(kFileHeader + h.biSize + table));
    std::memcpy(out.data() + kFileHeader, dib, payload);
    // Our in-memory DIBs may leave biSizeImage 0 for BI_RGB; files carry it.
    Put32(out.data() + kFileHeader + 20, std::uint32_t(image));
    return true;
}

} // namespace qnbase::detail
