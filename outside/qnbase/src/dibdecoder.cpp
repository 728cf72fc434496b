/*
 * Turns one camera frame into a new CDib. Open picks the codec from a four-character code, Decode
 * converts frames with it, and Close forgets it. JPEG-type codes go through DecodeJpeg into a
 * vector, and Create builds the CDib from that. Packed YUV codes are first checked against the
 * frame size and the byte limit, then converted row by row into a 24-bit block that the CDib takes
 * over. Decode returns a heap CDib the caller owns, or null, usually after printing the reason to
 * stderr.
 */
#include "qnbase/dibdecoder.h"

#include "qnbase/dib.h"
#include "dibcodec.h"
#include "yuvrows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace qnbase::detail;

namespace {

constexpr DWORD kYUY2 = QN_FOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYUYV = QN_FOURCC('Y', 'U', 'Y', 'V');
constexpr DWORD kUYVY = QN_FOURCC('U', 'Y', 'V', 'Y');
constexpr DWORD kMJPG = QN_FOURCC('M', 'J', 'P', 'G');
constexpr DWORD kJPEG = QN_FOURCC('J', 'P', 'E', 'G');

} // namespace

CDibDecoder::CDibDecoder() : m_codec(0) {}

CDibDecoder::~CDibDecoder() = default;

BOOL CDibDecoder::Open(DWORD codec)
{
    switch (codec) {
    case kYUY2:
    case kYUYV:
    case kUYVY:
    case kMJPG:
    case kJPEG:
        m_codec = codec;
        return TRUE;
    }
    // An unknown code leaves the decoder closed, so a later Decode fails instead of decoding with
    // the previous codec.
    m_codec = 0;
    return FALSE;
}

void CDibDecoder::Close()
{
    m_codec = 0;
}

CDib* CDibDecoder::Decode(const BITMAPINFOHEADER* format, const void* data, DWORD bytes)
{
    if (!m_codec || !format || !data) {
        std::fprintf(stderr, "CDibDecoder::Decode() -> %s\n",
                     m_codec ? "no frame format or data" : "decoder is not open");
        return nullptr;
    }
    // A zero byte count falls back to the header's biSizeImage, so that field must describe the
    // frame when bytes is 0.
    const std::size_t size = bytes ? bytes : format->biSizeImage;
    const auto* in = static_cast<const std::uint8_t*>(data);
    auto dib = std::make_unique<CDib>();

    if (m_codec == kMJPG || m_codec == kJPEG) {
        VectorSink sink;
        std::string why;
        if (!DecodeJpeg(in, size, sink, why)) {
            std::fprintf(stderr, "CDibDecoder::Decode() -> %s\n", why.c_str());
            return nullptr;
        }
        const auto* packed = reinterpret_cast<const BITMAPINFO*>(sink.data.data());
        // The sink's vector holds header, table and pixels in one run; FindDIBBits finds where the
        // pixels start inside it.
        if (!dib->Create(*packed, FindDIBBits(packed)))
            return nullptr;
        return dib.release();
    }

    const std::int64_t width = format->biWidth;
    const std::int64_t height = format->biHeight < 0 ? -std::int64_t(format->biHeight) : format->biHeight;
    // Packed 4:2:2 data takes 4 bytes per pair of pixels, and an odd width rounds up to a whole
    // pair: width 5 gives 3 pairs, 12 bytes a row, with no row padding assumed.
    const std::int64_t inRow = (width + 1) / 2 * 4;
    // The frame is checked against the size before anything is allocated, so a short frame is
    // rejected without reading past its end.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        std::uint64_t(inRow * height) > size) {
        std::fprintf(stderr, "CDibDecoder::Decode() -> frame of %lld bytes is too short for %lldx%lld\n",
                     (long long)size, (long long)width, (long long)height);
        return nullptr;
    }
    const std::int64_t outRow = DibRowBytes(width, 24);
    // These limits apply to the 24-bit output: 640x480 has 1920-byte rows, 921600 pixel bytes plus
    // the 40-byte header. Failing them returns null without a message.
    if (width * height > kMaxPixels ||
        std::uint64_t(outRow * height) + sizeof(BITMAPINFOHEADER) > MaxDibBytes())
        return nullptr;
    // Every pixel byte is written below: the block comes with only its row
    // padding cleared.
    BYTE* bits = nullptr;
    std::size_t stride = 0;
    HDIB block = NewDib24(int(width), int(height), &bits, &stride);
    if (!block)
        return nullptr;
    // On success the CDib owns the block; otherwise it is freed here so it does not leak.
    if (!dib->Create(block)) {
        GlobalFree(block);
        return nullptr;
    }
    const bool uyvy = m_codec == kUYVY;
    bits = reinterpret_cast<BYTE*>(dib->GetBits());
    // Frame rows run top-down while the block is bottom-up, so input row 0 lands in the last
    // output row; the flag selects UYVY byte order over YUY2/YUYV.
    for (std::int64_t row = 0; row < height; ++row)
        YuvRow(in + row * inRow, bits + (height - 1 - row) * outRow, int(width), uyvy);
    return dib.release();
}
