// LLMpegReader: TavoSources' own MPEG-1/MPEG-2 video decoder. It reads an
// MPEG video elementary stream or MPEG-1 system stream and hands out each
// picture, in display order, as a dithered 8-bit image with a fixed palette.
//
// Threads: one reader belongs to one owner and is used from one thread;
// different readers may run on different threads at the same time.
// Messages: user-visible ones go through mpeg::SetMessageHook (MpegMessages.h).
#pragma once

#include "qnwin/types.h"

#include <memory>

namespace mpeg {
class MpegDecoder;
class MpegDither;
struct DecodedFrame;
}  // namespace mpeg

// One decoded frame before dithering, for tests and benchmarks. The planes
// are at coded size (multiples of 16) and stay valid until the next call on
// the reader or Close.
struct MpegFramePlanes {
    const unsigned char* plane[3];  // Y, Cb, Cr
    int width, height;              // coded luma size (= Y stride)
    int chromaWidth, chromaHeight;  // chroma size (= Cb/Cr stride)
    int chromaFormat;               // 1: 4:2:0, 2: 4:2:2, 3: 4:4:4
    bool progressiveSequence;
    bool topFieldFirst;
};

class LLMpegReader {
public:
    LLMpegReader();
    LLMpegReader(const LLMpegReader&) = delete;
    LLMpegReader& operator=(const LLMpegReader&) = delete;
    ~LLMpegReader();

    // Clears every buffer pointer; the owner calls it before first use.
    // The result has no meaning.
    int LLMPegReader();

    // True when path is an MPEG video or MPEG-1 system stream whose first
    // sequence header was read and whose decoder could be set up.
    bool Open(const char* path);
    // The next picture in display order: CodedHeight() bottom-up rows of
    // CodedWidth() palette indexes into GetRgbQuad(); the picture's first
    // row is the buffer's last. Owned by the reader; valid until the next
    // call or Close. Wraps to the first picture at the end of the stream;
    // NULL when the stream holds no picture or the reader is closed.
    unsigned char* NextFrameImage();
    int FrameWidth();
    int FrameHeight();
    // Coded size of the buffers NextFrameImage hands out.
    int CodedWidth();
    int CodedHeight();
    RGBQUAD* GetRgbQuad();
    void Close();

    // Test and benchmark entry point: the next frame in display order
    // without dithering. False once at the end of the stream; the call
    // after that starts again from the first picture.
    bool NextFramePlanes(MpegFramePlanes* out);

    static void error(const char* text);
    static void warning(const char* text);

private:
    void FreeBuffers();
    bool NextFrame(mpeg::DecodedFrame* frame, bool wrap);

    std::unique_ptr<mpeg::MpegDecoder> decoder_;
    std::unique_ptr<mpeg::MpegDither> dither_;
    unsigned char* output_[2];
    unsigned char* scratch_;
    unsigned char* lastImage_;
    RGBQUAD* palette_;
    bool atEnd_;
    bool open_;
};
