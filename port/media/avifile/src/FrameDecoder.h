// Turns the samples of one video stream into packed DIBs: uncompressed
// layouts by our own code, everything else through libavcodec. One decoder
// per AVIStreamGetFrameOpen; used by one thread at a time.
#pragma once

#include "AviParser.h"

#include <memory>
#include <vector>

namespace qnavi {

class FrameDecoder {
public:
    // NULL when the request is not one the layer delivers or the stream
    // cannot be decoded (see qnavifile.h).
    static std::unique_ptr<FrameDecoder> Create(const ByteSource& source, const StreamDesc& stream,
                                                LPBITMAPINFOHEADER wanted);
    virtual ~FrameDecoder() = default;
    // Sample index counted from 0; the packed DIB or NULL.
    virtual const void* Frame(long sample) = 0;
    // The header of every frame, NULL when frames carry a colour table.
    virtual const BITMAPINFOHEADER* Format() const = 0;
    // Frame(sample)'s pixels written into `bits` instead of the decoder's
    // own frame (row padding not written); false where Frame gives NULL,
    // without a Format, or when `bytes` is short of the pixels.
    virtual bool FrameInto(long sample, void* bits, std::size_t bytes) = 0;
};

} // namespace qnavi
