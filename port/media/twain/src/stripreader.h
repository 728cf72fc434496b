// Turns a SANE frame into the strips of a buffered memory transfer. Private.
//
// Rows are whole in every strip. Samples keep their depth (the bits per
// pixel the image info reports are the bits delivered); SANE's line art
// (1 = black) is delivered with 0 = black, 16-bit samples little-endian.
#pragma once

#include "sanedevice.h"
#include "twain.h"

#include <cstdint>
#include <vector>

namespace qn::twain {

enum class StripResult { More, Done, Failure, Cancel };

class StripReader {
public:
    void Begin(const SANE_Parameters& p);
    void End();
    bool Finished() const { return finished_; }
    // Bytes of one delivered row (no padding).
    std::uint32_t RowBytes() const { return outRow_; }
    void Info(TW_IMAGEINFO& info, double resolution) const;
    // Fills the application's buffer with as many whole rows as fit. A
    // failure leaves the backend's status in `status` (GOOD when the buffer
    // itself was unusable).
    StripResult Next(SaneDevice& device, TW_IMAGEMEMXFER& xfer, SANE_Status& status);

private:
    // One source row (inRow_ bytes at in) as it leaves; in may be out.
    void Convert(const unsigned char* in, unsigned char* out) const;

    SANE_Parameters p_{};
    std::uint32_t outRow_ = 0;
    std::size_t inRow_ = 0;
    std::vector<unsigned char> scratch_; // rows whose size changes on the way
    std::int64_t rowsDone_ = 0;
    bool finished_ = true;
};

// Whole part in the high 16 bits, fraction in the low.
TW_FIX32 ToFix32(double v);

} // namespace qn::twain
