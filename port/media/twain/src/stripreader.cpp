/*
 * Turns a SANE frame into TWAIN memory-transfer strips. Begin stores the frame's parameters and
 * derives the byte length of a SANE row and of a packed TWAIN row. Info fills TW_IMAGEINFO from
 * those, and Next fills one application buffer with whole rows read through SaneDevice::Read,
 * passing each through Convert. Once Next returns anything but More, every later Next call fails
 * until Begin runs again. End also stops the reader and frees its scratch buffer.
 */
#include "stripreader.h"

#include "qnmfc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qn::twain {

TW_FIX32 ToFix32(double v)
{
    // Rounds to the nearest 1/65536: 300.0 gives Whole 300 and Frac 0, and -0.5 gives fixed
    // -32768, which is Whole -1 plus Frac 0x8000.
    const auto fixed = static_cast<std::int32_t>(std::floor(v * 65536.0 + 0.5));
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(fixed >> 16);
    f.Frac = static_cast<TW_UINT16>(fixed & 0xFFFF);
    return f;
}

namespace {

// A request is at most this much: it must fit in an int, and a buffer of
// gigabytes is no faster than one of a few megabytes.
constexpr std::size_t kMostBytes = 1u << 30;
// Rows that change size on the way go through a buffer of about this many
// bytes.
constexpr std::size_t kScratchBytes = 1u << 20;

} // namespace

void StripReader::Begin(const SANE_Parameters& p)
{
    p_ = p;
    const std::uint64_t channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(std::max(p.pixels_per_line, 0)) * channels *
                               static_cast<std::uint64_t>(std::max(p.depth, 0));
    // The packed TWAIN row, rounded up to whole bytes: 1001 one-bit gray pixels give 126 bytes,
    // and 100 RGB pixels at 8 bits give 300.
    outRow_ = static_cast<std::uint32_t>(std::min<std::uint64_t>((bits + 7) / 8, 0x7FFFFFFF));
    // SANE's own row length may include padding and so may differ from outRow_.
    inRow_ = static_cast<std::size_t>(std::max(p.bytes_per_line, 0));
    rowsDone_ = 0;
    finished_ = false;
}

void StripReader::End()
{
    finished_ = true;
    scratch_.clear();
    scratch_.shrink_to_fit();
}

void StripReader::Info(TW_IMAGEINFO& info, double resolution) const
{
    std::memset(&info, 0, sizeof info);
    info.XResolution = ToFix32(resolution);
    info.YResolution = ToFix32(resolution);
    info.ImageWidth = p_.pixels_per_line;
    // A hand scanner does not know its length before the end.
    info.ImageLength = p_.lines < 0 ? -1 : p_.lines;
    const bool rgb = p_.format == SANE_FRAME_RGB;
    info.SamplesPerPixel = rgb ? 3 : 1;
    for (int i = 0; i < info.SamplesPerPixel; ++i)
        info.BitsPerSample[i] = static_cast<TW_INT16>(p_.depth);
    info.BitsPerPixel = static_cast<TW_INT16>(p_.depth * info.SamplesPerPixel);
    info.Planar = 0;
    info.PixelType = rgb ? TWPT_RGB : p_.depth == 1 ? TWPT_BW : TWPT_GRAY;
    info.Compression = TWCP_NONE;
}

void StripReader::Convert(const unsigned char* in, unsigned char* out) const
{
    const std::size_t n = std::min<std::size_t>(outRow_, inRow_);
    if (p_.depth == 1) {
        // SANE's one-bit frames mark black with 1, while TWAIN's default BW pixel flavour marks it
        // with 0, so every bit is flipped.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(~in[i]);
        // Bits past the last pixel stay 0.
        if (const int tail = p_.pixels_per_line % 8; tail && n == outRow_)
            out[n - 1] = static_cast<unsigned char>(out[n - 1] & (0xFF << (8 - tail)));
    } else if (p_.depth == 16) {
        // Each native-order sample is written low byte first, so the output is little-endian
        // whatever the host's order. Each pair is read before it is written, so converting in
        // place works.
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            std::uint16_t v;
            std::memcpy(&v, &in[i], 2);
            out[i] = static_cast<unsigned char>(v & 0xFF);
            out[i + 1] = static_cast<unsigned char>(v >> 8);
        }
    } else if (in != out) {
        std::memcpy(out, in, n);
    }
    // A SANE row shorter than the TWAIN row leaves its tail zero-filled.
    if (n < outRow_)
        std::memset(out + n, 0, outRow_ - n);
}

StripResult StripReader::Next(SaneDevice& device, TW_IMAGEMEMXFER& xfer, SANE_Status& status)
{
    status = SANE_STATUS_GOOD;
    // A frame with no pixels or zero depth has nothing to transfer.
    if (finished_ || outRow_ == 0)
        return StripResult::Failure;
    const TW_MEMORY mem = xfer.Memory;
    unsigned char* base = nullptr;
    if (mem.Flags & TWMF_HANDLE)
        base = static_cast<unsigned char*>(::GlobalLock(static_cast<HGLOBAL>(mem.TheMem)));
    else
        base = static_cast<unsigned char*>(mem.TheMem);
    // The buffer must hold at least one whole row, and a locked handle is unlocked again on this
    // path too.
    if (!base || mem.Length < outRow_) {
        if (base && (mem.Flags & TWMF_HANDLE))
            ::GlobalUnlock(static_cast<HGLOBAL>(mem.TheMem));
        return StripResult::Failure;
    }
    // For example, a 1,000,000-byte buffer with 300-byte rows fits 3333 rows, further capped by
    // the lines still due when the length is known.
    std::int64_t fit = mem.Length / outRow_;
    if (p_.lines >= 0)
        fit = std::min<std::int64_t>(fit, p_.lines - rowsDone_);
    std::int64_t rows = 0;
    bool end = p_.lines >= 0 && rowsDone_ >= p_.lines;
    // Rows of length 0 cannot be read, so such a frame fails as soon as the strip has room.
    StripResult result = inRow_ == 0 && fit > 0 ? StripResult::Failure : StripResult::More;
    // The strip's rows are asked for together. Rows that keep their size
    // are read straight into the application's buffer and converted where
    // they lie; others go through the scratch buffer.
    const bool direct = inRow_ == outRow_;
    while (result == StripResult::More && !end && rows < fit) {
        const std::size_t most = direct ? kMostBytes : kScratchBytes;
        // For example, 304-byte SANE rows that become 300-byte TWAIN rows go through scratch
        // 1048576 / 304 = 3449 rows at a time. Each request is at least one row.
        const std::int64_t ask = std::min<std::int64_t>(fit - rows, std::max<std::size_t>(most / inRow_, 1));
        const std::size_t bytes = static_cast<std::size_t>(ask) * inRow_;
        unsigned char* into = base + rows * outRow_;
        if (!direct) {
            scratch_.resize(bytes);
            into = scratch_.data();
        }
        int got = 0;
        const SANE_Status st = device.Read(into, static_cast<int>(bytes), got);
        // A row the frame ended in the middle of is dropped.
        const std::int64_t whole = std::clamp<std::int64_t>(got, 0, static_cast<std::int64_t>(bytes)) /
                                   static_cast<std::int64_t>(inRow_);
        for (std::int64_t r = 0; r < whole; ++r)
            Convert(into + r * inRow_, base + (rows + r) * outRow_);
        rows += whole;
        // EOF ends the frame normally, keeping the rows read before it.
        if (st == SANE_STATUS_EOF) {
            end = true;
        } else if (st != SANE_STATUS_GOOD) {
            status = st;
            result = st == SANE_STATUS_CANCELLED ? StripResult::Cancel : StripResult::Failure;
        }
    }
    if (mem.Flags & TWMF_HANDLE)
        ::GlobalUnlock(static_cast<HGLOBAL>(mem.TheMem));
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = outRow_;
    xfer.Columns = static_cast<TW_UINT32>(p_.pixels_per_line);
    xfer.Rows = static_cast<TW_UINT32>(rows);
    xfer.XOffset = 0;
    // The strip starts below the rows delivered by earlier strips.
    xfer.YOffset = static_cast<TW_UINT32>(rowsDone_);
    xfer.BytesWritten = static_cast<TW_UINT32>(rows * outRow_);
    rowsDone_ += rows;
    if (result != StripResult::More) {
        finished_ = true;
        return result;
    }
    // A frame of unknown length (lines -1) ends only at EOF.
    if (end || (p_.lines >= 0 && rowsDone_ >= p_.lines)) {
        finished_ = true;
        return StripResult::Done;
    }
    return StripResult::More;
}

} // namespace qn::twain
