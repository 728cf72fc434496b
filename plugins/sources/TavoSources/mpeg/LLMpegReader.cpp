/*
 * Opens an MPEG-1/2 video or system file and hands out its frames, either as decoded planes or as
 * dithered one-byte-per-pixel images with a 256-entry palette. Open checks the first start code
 * and reads the sequence header through the decoder. It refuses picture sizes the file cannot
 * hold, then allocates decoder storage, two output images, a scratch plane buffer and the palette.
 * FreeBuffers releases all of these and resets the pointers and flags, so Open and Close can be
 * repeated. NextFrame drives the decoder and remembers the end of the stream in atEnd_.
 * NextFramePlanes stops there, while NextFrameImage wraps to the start.
 */
#include "LLMpegReader.h"

#include "MpegDecoder.h"
#include "MpegDither.h"
#include "MpegMessages.h"
#include "qnwin/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

// LLMPegReader only nulls the pointers and clears the flags; its return value is unused.
LLMpegReader::LLMpegReader() { LLMPegReader(); }

LLMpegReader::~LLMpegReader() { Close(); }

int LLMpegReader::LLMPegReader()
{
    output_[0] = output_[1] = nullptr;
    scratch_ = nullptr;
    lastImage_ = nullptr;
    palette_ = nullptr;
    atEnd_ = false;
    open_ = false;
    return 0;
}

void LLMpegReader::error(const char* text) { mpeg::Error("%s", text); }

void LLMpegReader::warning(const char* text) { mpeg::Warning("%s", text); }

// free of a null pointer does nothing, so this also runs on a reader that never opened. Nulling
// the pointers afterwards means a second call frees nothing twice.
void LLMpegReader::FreeBuffers()
{
    std::free(output_[0]);
    std::free(output_[1]);
    std::free(scratch_);
    std::free(palette_);
    LLMPegReader();
    decoder_.reset();
    dither_.reset();
}

bool LLMpegReader::Open(const char* path)
{
    // Close acts only when open_ is set, so leftovers from a failed Open are released through
    // FreeBuffers instead.
    if (open_)
        Close();
    else
        FreeBuffers();

    std::string why;
    std::uint64_t fileBytes = 0;
    int fd = QnOpenDataFile(path, &why, &fileBytes);
    if (fd < 0) {
        // ENODEV and EISDIR get the refusal text with its reason; every other failure is reported
        // as not found.
        if (errno == ENODEV || errno == EISDIR)
            mpeg::Error("Input file %s is refused: %s\n", path, why.c_str());
        else
            mpeg::Error("Input file %s not found\n", path);
        return false;
    }
    decoder_.reset(new (std::nothrow) mpeg::MpegDecoder);
    if (!decoder_) {
        ::close(fd);
        mpeg::Error("malloc failed\n");
        return false;
    }
    mpeg::MpegBitstream& bits = decoder_->Bits();
    bits.Attach(fd, false);

    // Zero bytes may stuff the front; the first start code decides the kind.
    while (bits.ShowBits(8) == 0 && bits.ShowBits(24) != 1)
        bits.FlushBits(8);
    // 0x1BA is a pack header and 0x1B3 a video sequence header.
    const uint32_t code = bits.GetBits(32);
    bool system = false;
    if (code == 0x000001BA) {
        // An MPEG-2 pack header starts with '01'; MPEG-1 with '0010'.
        system = (bits.ShowBits(8) >> 4) == 2;
    }
    if (code != 0x000001B3 && !system) {
        mpeg::Error("This not a valid MPEG system or video stream\n");
        FreeBuffers();
        return false;
    }
    bits.Reset(system);

    if (decoder_->GetHeader() != 1) {
        FreeBuffers();
        return false;
    }
    // Each macroblock of a picture takes at least 19 bits (a DC-only one):
    // a file that cannot hold one picture of the size the header claims is
    // refused before the frame stores of that size are made.
    const std::uint64_t macroblocks = std::uint64_t(std::max(decoder_->HeaderWidth(), 0) + 15) / 16 *
                                      ((std::max(decoder_->HeaderHeight(), 0) + 15) / 16);
    if (fileBytes * 8 < macroblocks * 19) {
        mpeg::Error("Picture size %dx%d needs more than the file's %llu bytes\n", decoder_->HeaderWidth(),
                    decoder_->HeaderHeight(), static_cast<unsigned long long>(fileBytes));
        FreeBuffers();
        return false;
    }
    if (!decoder_->Allocate()) {
        FreeBuffers();
        return false;
    }

    // Each output image takes one byte per coded pixel. The scratch buffer holds luma plus two
    // chroma planes, so 352x240 at 4:2:0 takes 84480 + 2 * 21120 = 126720 bytes.
    const size_t frameBytes = static_cast<size_t>(decoder_->CodedWidth()) * decoder_->CodedHeight();
    const size_t planeBytes =
        frameBytes + 2 * static_cast<size_t>(decoder_->ChromaWidth()) * decoder_->ChromaHeight();
    dither_.reset(new (std::nothrow) mpeg::MpegDither);
    output_[0] = static_cast<unsigned char*>(std::malloc(frameBytes));
    output_[1] = static_cast<unsigned char*>(std::malloc(frameBytes));
    scratch_ = static_cast<unsigned char*>(std::malloc(planeBytes));
    palette_ = static_cast<RGBQUAD*>(std::malloc(256 * sizeof(RGBQUAD)));
    if (!dither_ || !output_[0] || !output_[1] || !scratch_ || !palette_) {
        mpeg::Error("malloc failed\n");
        FreeBuffers();
        return false;
    }
    mpeg::MpegDither::MakePalette(decoder_->MatrixCoefficients(), palette_);

    // Header parsing has consumed the start of the stream, so rewinding lets the first NextFrame
    // decode from the beginning.
    decoder_->Rewind();
    atEnd_ = false;
    open_ = true;
    return true;
}

void LLMpegReader::Close()
{
    if (!open_)
        return;
    FreeBuffers();
}

int LLMpegReader::FrameWidth() { return decoder_ ? decoder_->Width() : 0; }

int LLMpegReader::FrameHeight() { return decoder_ ? decoder_->Height() : 0; }

int LLMpegReader::CodedWidth() { return decoder_ ? decoder_->CodedWidth() : 0; }

int LLMpegReader::CodedHeight() { return decoder_ ? decoder_->CodedHeight() : 0; }

RGBQUAD* LLMpegReader::GetRgbQuad() { return palette_; }

bool LLMpegReader::NextFrame(mpeg::DecodedFrame* frame, bool wrap)
{
    // A false return without wrap is remembered, so the next call starts again from the first
    // frame.
    if (atEnd_) {
        decoder_->Rewind();
        atEnd_ = false;
    }
    if (decoder_->NextDisplayFrame(frame))
        return true;
    if (!wrap) {
        atEnd_ = true;
        return false;
    }
    // With wrap, one retry is made from the start; a second failure returns false without setting
    // atEnd_.
    decoder_->Rewind();
    return decoder_->NextDisplayFrame(frame);
}

bool LLMpegReader::NextFramePlanes(MpegFramePlanes* out)
{
    if (!open_)
        return false;
    mpeg::DecodedFrame f;
    if (!NextFrame(&f, false))
        return false;
    out->plane[0] = f.plane[0];
    out->plane[1] = f.plane[1];
    out->plane[2] = f.plane[2];
    // Coded sizes are given rather than display sizes, since the planes are laid out at coded
    // size.
    out->width = decoder_->CodedWidth();
    out->height = decoder_->CodedHeight();
    out->chromaWidth = decoder_->ChromaWidth();
    out->chromaHeight = decoder_->ChromaHeight();
    out->chromaFormat = static_cast<int>(decoder_->Format());
    out->progressiveSequence = decoder_->ProgressiveSequence();
    out->topFieldFirst = f.topFieldFirst;
    return true;
}

unsigned char* LLMpegReader::NextFrameImage()
{
    if (!open_)
        return nullptr;
    mpeg::DecodedFrame f;
    if (!NextFrame(&f, true))
        return nullptr;
    const mpeg::PlaneSet planes{f.plane[0],
                                f.plane[1],
                                f.plane[2],
                                decoder_->CodedWidth(),
                                decoder_->CodedHeight(),
                                decoder_->ChromaWidth(),
                                decoder_->ChromaHeight(),
                                decoder_->Format()};
    // A progressive frame is dithered whole into output_[0]. Otherwise each field is dithered
    // through scratch_, the first field (chosen by topFieldFirst) into output_[0] and the second
    // into output_[1]; only output_[0] is returned.
    if (decoder_->ProgressiveSequence()) {
        dither_->DitherFrame(planes, output_[0]);
    } else {
        const int first = f.topFieldFirst ? 0 : 1;
        dither_->DitherField(planes, first, scratch_, output_[0]);
        dither_->DitherField(planes, 1 - first, scratch_, output_[1]);
    }
    lastImage_ = output_[0];
    return lastImage_;
}
