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
};

} // namespace qnavi
