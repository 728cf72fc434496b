#include "stripreader.h"

#include "qnmfc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qn::twain {

TW_FIX32 ToFix32(double v)
{
    const auto fixed = static_cast<std::int32_t>(std::floor(v * 65536.0 + 0.5));
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(fixed >> 16);
    f.Frac = static_cast<TW_UINT16>(fixed & 0xFFFF);
    return f;
}

void StripReader::Begin(const SANE_Parameters& p)
{
    p_ = p;
    const std::uint64_t channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(std::max(p.pixels_per_line, 0)) * channels *
                               static_cast<std::uint64_t>(std::max(p.depth, 0));
    outRow_ = static_cast<std::uint32_t>(std::min<std::uint64_t>((bits + 7) / 8, 0x7FFFFFFF));
    line_.assign(static_cast<std::size_t>(std::max(p.bytes_per_line, 0)), 0);
    rowsDone_ = 0;
    finished_ = false;
}

void StripReader::End()
{
    finished_ = true;
    line_.clear();
    line_.shrink_to_fit();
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

bool StripReader::ReadLine(SaneDevice& device, SANE_Status& status)
{
    std::size_t have = 0;
    while (have < line_.size()) {
        int got = 0;
        const int want = static_cast<int>(std::min<std::size_t>(line_.size() - have, 1 << 30));
        status = device.Read(line_.data() + have, want, got);
        if (status != SANE_STATUS_GOOD)
            return false;
        have += static_cast<std::size_t>(std::clamp(got, 0, want));
    }
    status = SANE_STATUS_GOOD;
    return !line_.empty();
}

void StripReader::Convert(unsigned char* out) const
{
    const std::size_t n = std::min<std::size_t>(outRow_, line_.size());
    if (p_.depth == 1) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(~line_[i]);
        // Bits past the last pixel stay 0.
        if (const int tail = p_.pixels_per_line % 8; tail && n == outRow_)
            out[n - 1] = static_cast<unsigned char>(out[n - 1] & (0xFF << (8 - tail)));
    } else if (p_.depth == 16) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            std::uint16_t v;
            std::memcpy(&v, &line_[i], 2);
            out[i] = static_cast<unsigned char>(v & 0xFF);
            out[i + 1] = static_cast<unsigned char>(v >> 8);
        }
    } else {
        std::memcpy(out, line_.data(), n);
    }
    if (n < outRow_)
        std::memset(out + n, 0, outRow_ - n);
}

StripResult StripReader::Next(SaneDevice& device, TW_IMAGEMEMXFER& xfer, SANE_Status& status)
{
    status = SANE_STATUS_GOOD;
    if (finished_ || outRow_ == 0)
        return StripResult::Failure;
    const TW_MEMORY mem = xfer.Memory;
    unsigned char* base = nullptr;
    if (mem.Flags & TWMF_HANDLE)
        base = static_cast<unsigned char*>(::GlobalLock(static_cast<HGLOBAL>(mem.TheMem)));
    else
        base = static_cast<unsigned char*>(mem.TheMem);
    if (!base || mem.Length < outRow_) {
        if (base && (mem.Flags & TWMF_HANDLE))
            ::GlobalUnlock(static_cast<HGLOBAL>(mem.TheMem));
        return StripResult::Failure;
    }
    std::int64_t fit = mem.Length / outRow_;
    if (p_.lines >= 0)
        fit = std::min<std::int64_t>(fit, p_.lines - rowsDone_);
    std::int64_t rows = 0;
    bool end = p_.lines >= 0 && rowsDone_ >= p_.lines;
    StripResult result = StripResult::More;
    while (rows < fit) {
        if (!ReadLine(device, status)) {
            if (status == SANE_STATUS_EOF) {
                status = SANE_STATUS_GOOD;
                end = true;
                break;
            }
            result = status == SANE_STATUS_CANCELLED ? StripResult::Cancel : StripResult::Failure;
            break;
        }
        Convert(base + rows * outRow_);
        ++rows;
    }
    if (mem.Flags & TWMF_HANDLE)
        ::GlobalUnlock(static_cast<HGLOBAL>(mem.TheMem));
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = outRow_;
    xfer.Columns = static_cast<TW_UINT32>(p_.pixels_per_line);
    xfer.Rows = static_cast<TW_UINT32>(rows);
    xfer.XOffset = 0;
    xfer.YOffset = static_cast<TW_UINT32>(rowsDone_);
    xfer.BytesWritten = static_cast<TW_UINT32>(rows * outRow_);
    rowsDone_ += rows;
    if (result != StripResult::More) {
        finished_ = true;
        return result;
    }
    if (end || (p_.lines >= 0 && rowsDone_ >= p_.lines)) {
        finished_ = true;
        return StripResult::Done;
    }
    return StripResult::More;
}

} // namespace qn::twain
