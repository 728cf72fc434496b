// CMpegFileReader: the MPEG decoder's pictures as 8-bit CDib images.
// Threads: one reader per owner, used from one thread (the node's thread).
#pragma once

#include "LLMpegReader.h"

class CDib;

class CMpegFileReader {
public:
    CMpegFileReader() = default;
    CMpegFileReader(const CMpegFileReader&) = delete;
    CMpegFileReader& operator=(const CMpegFileReader&) = delete;

    // A new image (the caller owns and deletes it) of FrameWidth x
    // FrameHeight with the decoder's palette, holding the next picture.
    // The image is returned even when it has no pixel data (m_hDib 0: the
    // reader is not open or the stream holds no picture).
    CDib* ReadNextFrame();

    LLMpegReader m_reader;
};
