// Start-code loop and the header syntax of both standards.
#include "MpegDecoder.h"

#include "MpegMessages.h"
#include "MpegVlc.h"

#include <cstring>

namespace mpeg {

// Reads start codes until it finds a picture header, parsing each sequence, group and extension
// header on the way. It returns 1 once the picture header and its extensions are read. It returns
// 0 on a sequence end code or after a refusal.
int MpegDecoder::GetHeader()
{
    for (;;) {
        // Checked before each search, so a refusal set by an extension read inside the loop stops
        // parsing before the next start code.
        if (refused_)
            return 0;
        bits_.NextStartCode();
        uint32_t code = bits_.GetBits(32);
        switch (code) {
        case 0x00000100:
            PictureHeader();
            ExtensionAndUserData();
            return refused_ ? 0 : 1;
        case 0x000001B3:
            SequenceHeader();
            ExtensionAndUserData();
            break;
        case 0x000001B8:
            bits_.FlushBits(27);  // time code, closed_gop, broken_link
            ExtensionAndUserData();
            break;
        case 0x000001B7:
            return 0;
        case 0x000001B5:
            Extension();
            break;
        case 0x000001B2:
            break;  // user data: the next start code search skips it
        default:
            Console("Unexpected startcode %08x (ignored)\n", code);
            break;
        }
    }
}

void MpegDecoder::ExtensionAndUserData()
{
    for (;;) {
        bits_.NextStartCode();
        // ShowBits only peeks, so the start code that ends the loop is left for GetHeader to
        // consume. For user data only the code is flushed; the next NextStartCode call skips its
        // bytes.
        uint32_t code = bits_.ShowBits(32);
        if (code == 0x000001B5) {
            bits_.FlushBits(32);
            Extension();
        } else if (code == 0x000001B2) {
            bits_.FlushBits(32);
        } else {
            return;
        }
    }
}

void MpegDecoder::ReadMatrix(uint8_t* matrix)
{
    // The 64 values arrive in scan order, and value i is stored at position kZigZag[i].
    for (int i = 0; i < 64; ++i)
        matrix[kZigZag[i]] = static_cast<uint8_t>(bits_.GetBits(8));
}

void MpegDecoder::SequenceHeader()
{
    // 12-bit sizes; a sequence extension can later OR two more bits in at bit 12.
    hsize_ = static_cast<int>(bits_.GetBits(12));
    vsize_ = static_cast<int>(bits_.GetBits(12));
    bits_.FlushBits(4 + 4);    // aspect ratio, picture rate
    bits_.FlushBits(18 + 1);   // bit rate, marker
    bits_.FlushBits(10 + 1);   // buffer size, constrained parameters
    if (bits_.GetBit())
        ReadMatrix(intraQ_);
    else
        std::memcpy(intraQ_, kDefaultIntraMatrix, 64);
    if (bits_.GetBit())
        ReadMatrix(nonIntraQ_);
    else
        std::memset(nonIntraQ_, 16, 64);
    // Chroma matrices equal the luma ones unless a quant matrix extension later loads its own.
    std::memcpy(chromaIntraQ_, intraQ_, 64);
    std::memcpy(chromaNonIntraQ_, nonIntraQ_, 64);

    // MPEG-1 until a sequence extension says otherwise.
    mpeg2_ = false;
    // These defaults hold for MPEG-1. In MPEG-2, the sequence extension read right after this
    // header overwrites the first three.
    progressiveSeq_ = true;
    chromaFormatCode_ = 1;
    matrixCoefficients_ = 5;
}

void MpegDecoder::Extension()
{
    // Ids without a case are only logged; refusals come from id 10 and from scalable modes 1 and
    // 3.
    int id = static_cast<int>(bits_.GetBits(4));
    switch (id) {
    case 1:
        SequenceExtension();
        break;
    case 2:
        SequenceDisplayExtension();
        break;
    case 3:
        QuantMatrixExtension();
        break;
    case 5:
        SequenceScalableExtension();
        break;
    case 7:
        break;  // picture display: display offsets only, skipped
    case 8:
        PictureCodingExtension();
        break;
    case 9:
        break;  // picture spatial scalable: the sequence was already refused
    case 10:
        Error("temporal scalability not supported\n");
        // Raising refused_ makes GetHeader return 0, either after the current picture header or at
        // the top of its loop.
        refused_ = true;
        break;
    default:
        Console("reserved extension start code ID %d\n", id);
        break;
    }
}

void MpegDecoder::SequenceExtension()
{
    mpeg2_ = true;
    bits_.FlushBits(8);  // profile and level
    progressiveSeq_ = bits_.GetBit() != 0;
    chromaFormatCode_ = static_cast<int>(bits_.GetBits(2));
    // Code 0 is mapped to 1, so later code never sees it.
    if (chromaFormatCode_ == 0)
        chromaFormatCode_ = 1;
    // Example: a 12-bit width of 1920 (0x780) with extension bits 1 becomes 0x1780, which is 6016.
    hsize_ |= static_cast<int>(bits_.GetBits(2)) << 12;
    vsize_ |= static_cast<int>(bits_.GetBits(2)) << 12;
    // Skips the remaining 29 bits: bit rate, buffer size, low delay and frame rate fields.
    bits_.FlushBits(12 + 1 + 8 + 1 + 2 + 5);
}

void MpegDecoder::SequenceDisplayExtension()
{
    bits_.FlushBits(3);  // video format
    // Without a colour description, matrixCoefficients_ keeps its earlier value.
    if (bits_.GetBit()) {
        bits_.FlushBits(16);  // colour primaries, transfer characteristics
        matrixCoefficients_ = static_cast<int>(bits_.GetBits(8));
    }
    bits_.FlushBits(14 + 1 + 14);
}

void MpegDecoder::QuantMatrixExtension()
{
    // Order matters: loading a luma matrix also resets its chroma copy, so the chroma flags read
    // after it can still override.
    if (bits_.GetBit()) {
        ReadMatrix(intraQ_);
        std::memcpy(chromaIntraQ_, intraQ_, 64);
    }
    if (bits_.GetBit()) {
        ReadMatrix(nonIntraQ_);
        std::memcpy(chromaNonIntraQ_, nonIntraQ_, 64);
    }
    if (bits_.GetBit())
        ReadMatrix(chromaIntraQ_);
    if (bits_.GetBit())
        ReadMatrix(chromaNonIntraQ_);
}

void MpegDecoder::SequenceScalableExtension()
{
    // Modes 0 and 2 are accepted, with only the layer id skipped.
    int mode = static_cast<int>(bits_.GetBits(2));
    bits_.FlushBits(4);  // layer id
    if (mode == 1) {
        // Spatial scalability needs the lower layer's pictures from
        // elsewhere; nothing provides them, so the stream is refused.
        Error("spatial scalability not supported\n");
        refused_ = true;
    } else if (mode == 3) {
        Error("temporal scalability not implemented\n");
        refused_ = true;
    }
}

void MpegDecoder::PictureHeader()
{
    bits_.FlushBits(10);  // temporal reference
    pictureType_ = static_cast<int>(bits_.GetBits(3));
    bits_.FlushBits(16);  // vbv delay
    fullPel_[0] = fullPel_[1] = false;
    if (pictureType_ == kP || pictureType_ == kB) {
        fullPel_[0] = bits_.GetBit() != 0;
        fcode_[0][0] = fcode_[0][1] = static_cast<int>(bits_.GetBits(3));
    }
    if (pictureType_ == kB) {
        fullPel_[1] = bits_.GetBit() != 0;
        fcode_[1][0] = fcode_[1][1] = static_cast<int>(bits_.GetBits(3));
    }
    // Each 1 bit is followed by one byte of extra information; a 0 bit ends the list.
    while (bits_.GetBit())
        bits_.FlushBits(8);  // extra information

    // MPEG-1 has no picture coding extension, so its fixed parameters are set here. In MPEG-2,
    // PictureCodingExtension sets them and overwrites the f_codes above.
    if (!mpeg2_) {
        dcPrecision_ = 0;
        structure_ = kFramePicture;
        topFieldFirst_ = true;
        framePredFrameDct_ = true;
        concealment_ = false;
        qScaleType_ = false;
        intraVlc_ = false;
        alternateScan_ = false;
    }
}

void MpegDecoder::PictureCodingExtension()
{
    fcode_[0][0] = static_cast<int>(bits_.GetBits(4));
    fcode_[0][1] = static_cast<int>(bits_.GetBits(4));
    fcode_[1][0] = static_cast<int>(bits_.GetBits(4));
    fcode_[1][1] = static_cast<int>(bits_.GetBits(4));
    dcPrecision_ = static_cast<int>(bits_.GetBits(2));
    structure_ = static_cast<int>(bits_.GetBits(2));
    if (structure_ == 0)
        structure_ = kFramePicture;
    topFieldFirst_ = bits_.GetBit() != 0;
    framePredFrameDct_ = bits_.GetBit() != 0;
    concealment_ = bits_.GetBit() != 0;
    qScaleType_ = bits_.GetBit() != 0;
    intraVlc_ = bits_.GetBit() != 0;
    alternateScan_ = bits_.GetBit() != 0;
    bits_.FlushBits(1 + 1 + 1);  // repeat first field, chroma 420 type, progressive frame
    if (bits_.GetBit())
        bits_.FlushBits(1 + 3 + 1 + 7 + 8);  // composite display information
}

}  // namespace mpeg
