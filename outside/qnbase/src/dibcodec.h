// Private codec layer of qnbase: turns file bytes into packed DIBs and back.
// Works on plain memory so it is testable and fuzzable without the global
// memory handles that CDib keeps its pixels in.
#pragma once

#include "qnwin.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qnbase::detail {

// Receives the one allocation a decoder makes for the finished packed DIB, so
// the pixels are written straight into their final home (a global memory
// block for CDib, a vector in tests). Returns null when it cannot allocate.
class DibSink {
public:
    virtual ~DibSink() = default;
    virtual std::uint8_t* Allocate(std::size_t bytes) = 0;
};

class VectorSink final : public DibSink {
public:
    std::uint8_t* Allocate(std::size_t bytes) override
    {
        data.assign(bytes, 0);
        return data.data();
    }
    std::vector<std::uint8_t> data;
};

// Largest side and largest packed DIB a decoder or Create accepts. The byte
// limit is process-wide; fuzzers lower it so a tiny file cannot ask for a
// huge, slowly zeroed buffer.
constexpr std::int64_t kMaxSide = 65535;
// Pixel counts must stay in an int for the callers' linear index loops.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;
std::size_t MaxDibBytes();
void SetMaxDibBytes(std::size_t bytes);

// Bytes of one row of a DIB: width * bits rounded up to whole 32-bit words.
// Returns -1 when the width or depth is not sane.
std::int64_t DibRowBytes(std::int64_t width, int bitCount);

// Size of the colour table (or of the three 16-bit masks) that follows the
// 40-byte header, from the header alone. Never more than 256 entries; none
// for formats named by a four-character code.
std::size_t DibTableBytes(const BITMAPINFOHEADER& h);

// Size of the pixel data: biSizeImage when the data is compressed, the rows
// otherwise. Returns -1 when the header describes no sane image.
std::int64_t DibImageBytes(const BITMAPINFOHEADER& h);

// An n-bit channel value as 8 bits, by repeating its bits downwards (so 0
// stays 0, the maximum becomes 255, and 5-bit 24 becomes 198).
inline std::uint8_t ExpandChannel(std::uint32_t v, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return std::uint8_t(v >> (bits - 8));
    std::uint32_t out = v << (8 - bits);
    for (int s = bits; s < 8; s += bits)
        out |= out >> s;
    return std::uint8_t(out);
}

// Every decoder writes: a 40-byte header with biSizeImage filled, a full table
// for 1/4/8 bits (biClrUsed 0), the three masks for 16-bit BI_BITFIELDS, rows
// bottom-up (positive height) and uncompressed. On failure `why` says why in
// a short phrase and the sink's block, if any, is not a valid image.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, DibSink& sink, std::string& why);
// A packed DIB as the clipboard holds it: a BMP without its file header, the
// pixels right after the colour table (or the masks, or the optional table
// of biClrUsed entries that deeper images may carry).
bool DecodePackedDib(const std::uint8_t* data, std::size_t size, DibSink& sink, std::string& why);

// Reads `bytes` of the file at `offset` into `to`: the count read (short only
// at the end of the file), or -1.
class BmpPixelReader {
public:
    virtual ~BmpPixelReader() = default;
    virtual std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* to, std::size_t bytes) = 0;
};
enum class DirectResult { Done, Failed, NeedWholeFile };
// DecodeBmp for a file not held in memory: `head` holds its first `avail`
// bytes, `size` is its length. The pixel rows go from the file straight into
// the block; files that need converting (run-length data, 32-bit masks) or
// whose header lies beyond `head` answer NeedWholeFile before allocating.
DirectResult DecodeBmpDirect(const std::uint8_t* head, std::size_t avail, std::size_t size,
                             BmpPixelReader& reader, DibSink& sink, std::string& why);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DibSink& sink, std::string& why);
bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size);

// `dib` is a packed DIB (header, table, bits) of `dibBytes` bytes.
bool EncodeBmp(const std::uint8_t* dib, std::size_t dibBytes, std::vector<std::uint8_t>& out,
               std::string& why);
bool EncodeJpeg(const std::uint8_t* dib, std::size_t dibBytes, int quality,
                std::vector<std::uint8_t>& out, std::string& why);

} // namespace qnbase::detail
