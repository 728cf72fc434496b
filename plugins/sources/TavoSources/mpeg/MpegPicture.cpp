// Picture, slice, macroblock and block layers, and display reordering.
#include "MpegDecoder.h"

#include "MpegIdct.h"
#include "MpegMessages.h"
#include "MpegPixels.h"
#include "MpegVlc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg {
namespace {

// Colour component of each block of a macroblock (0 Y, 1 Cb, 2 Cr).
constexpr int kBlockComponent[12] = {0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 1, 2};

// Back to zero after use, so the next block's coefficients need no clearing.
inline void ClearBlock(int16_t* block)
{
#if defined(__SSE2__)
    // _mm_store_si128 needs block on a 16-byte boundary; eight 16-byte stores clear the 64
    // coefficients.
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + i), zero);
#else
    std::memset(block, 0, 64 * sizeof *block);
#endif
}

}  // namespace

MpegDecoder::~MpegDecoder() { Release(); }

void MpegDecoder::Release()
{
    std::free(storeMemory_);
    storeMemory_ = nullptr;
    std::free(decodedMb_);
    decodedMb_ = nullptr;
    for (int k = 0; k < 3; ++k)
        store_[k][0] = store_[k][1] = store_[k][2] = nullptr;
    // A coded width of zero marks a decoder with no stores, and NextDisplayFrame then returns
    // false at once.
    codedW_ = codedH_ = 0;
}

bool MpegDecoder::Allocate()
{
    Release();
    if (hsize_ <= 0 || vsize_ <= 0 || hsize_ > 4096 || vsize_ > 4096) {
        Error("This not a valid MPEG system or video stream\n");
        return false;
    }
    fixedW_ = hsize_;
    fixedH_ = vsize_;
    format_ = static_cast<ChromaFormat>(mpeg2_ ? chromaFormatCode_ : 1);
    progressiveSeqFixed_ = !mpeg2_ || progressiveSeq_;
    mbw_ = (hsize_ + 15) / 16;
    // An interlaced sequence rounds the height to whole 32-line macroblock pairs, so each field
    // gets whole macroblock rows: a height of 490 gives 31 rows when progressive but 2 * 16 = 32
    // when interlaced.
    mbh_ = progressiveSeqFixed_ ? (vsize_ + 15) / 16 : 2 * ((vsize_ + 31) / 32);
    codedW_ = 16 * mbw_;
    codedH_ = 16 * mbh_;
    chromaW_ = format_ == ChromaFormat::k444 ? codedW_ : codedW_ / 2;
    chromaH_ = format_ == ChromaFormat::k420 ? codedH_ / 2 : codedH_;
    blockCount_ = format_ == ChromaFormat::k420 ? 6 : (format_ == ChromaFormat::k422 ? 8 : 12);
    for (int comp = 0; comp < blockCount_; ++comp) {
        BlockPlace& b = blockPlace_[comp];
        if (comp < 4) {
            // Luma blocks go in raster order: bit 0 gives x 0 or 8, and bit 1 gives half, the
            // upper or lower eight rows or, with field DCT, the field. Block 3 sits at x 8 in the
            // lower half.
            b = BlockPlace{0, codedW_, 16, 16, (comp & 1) * 8, comp >> 1, true};
        } else {
            // Chroma blocks alternate Cb and Cr. With 4:2:2 or 4:4:4, blocks 6 and 7 take the
            // lower half; with 4:4:4, blocks 8 to 11 take the right half, so block 10 is Cb at x
            // 8, lower half. In 4:2:0, tall is false, so field DCT leaves chroma rows alone.
            const bool tall = format_ != ChromaFormat::k420;
            b = BlockPlace{kBlockComponent[comp],
                           chromaW_,
                           format_ == ChromaFormat::k444 ? 16 : 8,
                           tall ? 16 : 8,
                           (format_ == ChromaFormat::k444 && (comp & 8)) ? 8 : 0,
                           tall ? (comp & 2) >> 1 : 0,
                           tall};
        }
    }
    const size_t lumaSize = static_cast<size_t>(codedW_) * codedH_;
    const size_t chromaSize = static_cast<size_t>(chromaW_) * chromaH_;
    // One block for the three stores, each plane on a 64-byte boundary; the
    // planes of different stores start at different offsets within a page,
    // so that a copy between stores at the same place does not make loads
    // and stores that look alike to the CPU's 4 KiB address check.
    constexpr size_t kLine = 64;
    const size_t lumaBytes = (lumaSize + kLine - 1) / kLine * kLine;
    const size_t chromaBytes = (chromaSize + kLine - 1) / kLine * kLine;
    constexpr size_t kPage = 4096, kSkew = 17 * kLine;
    const size_t storeBytes = (lumaBytes + 2 * (chromaBytes + 5 * kLine) + kPage - 1) / kPage * kPage;
    // Every store spans whole pages plus the 1088-byte skew, so stores 0, 1 and 2 begin 0, 1088
    // and 2176 bytes into a page. For 720x576 4:2:0 a store is 153 pages, 626688 bytes, and the
    // block is 1883328.
    const size_t bytes = 3 * (storeBytes + kSkew);
    // From a quarter megabyte on, the block sits on a 2 MiB boundary and
    // asks for huge pages: otherwise every open spends more time in the
    // page faults of its first frames than in decoding several of them.
    constexpr size_t kHuge = size_t{2} << 20;
    const bool huge = bytes >= (size_t{1} << 18);
    const size_t alignment = huge ? kHuge : kLine;
    // aligned_alloc takes a size that is a multiple of the alignment, hence the rounding; the
    // 720x576 case above becomes exactly 2 MiB.
    const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    storeMemory_ = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded));
    // One byte per macroblock of the frame, set once a macroblock of the current picture is
    // decoded or skipped; Conceal fills the rest.
    decodedMb_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(mbw_) * mbh_));
    if (!storeMemory_ || !decodedMb_) {
        Error("malloc failed\n");
        return false;
    }
    if (huge)
        madvise(storeMemory_, rounded, MADV_HUGEPAGE);  // a hint only
    for (int k = 0; k < 3; ++k) {
        uint8_t* const base = storeMemory_ + k * (storeBytes + kSkew);
        store_[k][0] = base;
        // Planes follow one another after a 320-byte gap; as base and the rounded sizes are
        // multiples of 64, each plane starts on a 64-byte boundary.
        store_[k][1] = base + lumaBytes + 5 * kLine;
        store_[k][2] = store_[k][1] + chromaBytes + 5 * kLine;
        // Missing references show as black, not as a colour cast.
        std::memset(store_[k][0], 0, lumaSize);
        std::memset(store_[k][1], 128, chromaSize);
        std::memset(store_[k][2], 128, chromaSize);
    }
    return true;
}

void MpegDecoder::Rewind()
{
    bits_.Rewind();
    refused_ = false;
    secondField_ = false;
    refs_ = 0;
    pendingRef_ = false;
    frameCount_ = 0;
    fwd_ = 0;
    bwd_ = 1;
    aux_ = 2;
    cur_ = 1;
}

bool MpegDecoder::NextDisplayFrame(DecodedFrame* out)
{
    if (!codedW_)
        return false;
    for (;;) {
        // Any GetHeader result but 1 is taken as no further picture. A frame missing its second
        // field gets that field concealed and then goes on as a whole picture below; otherwise the
        // held reference is shown last, or nothing is left.
        if (GetHeader() != 1) {
            if (secondField_ && pictureType_ >= kI && pictureType_ <= kD) {
                // The stream ended between the two fields of a frame: the
                // second is missing as a whole and filled as such.
                std::memset(decodedMb_, 0, static_cast<size_t>(mbw_) * (mbh_ / 2));
                Conceal(structure_ == kTopField ? kBottomField : kTopField);
                secondField_ = false;
            } else if (pendingRef_) {
                pendingRef_ = false;
                *out = DecodedFrame{{store_[bwd_][0], store_[bwd_][1], store_[bwd_][2]}, storeTopFirst_[bwd_]};
                ++frameCount_;
                return true;
            } else {
                return false;
            }
        } else {
            // A frame picture after a lone field drops the wait for the second field; the store
            // keeps what that field decoded.
            if (structure_ == kFramePicture && secondField_) {
                Console("odd number of field pictures\n");
                secondField_ = false;
            }
            const bool firstField = structure_ != kFramePicture && !secondField_;
            DecodePicture();
            // The first field of a pair shows nothing; the second decodes into the same store and
            // the pair is then handled as one frame.
            if (firstField) {
                secondField_ = true;
                continue;
            }
            secondField_ = false;
        }
        if (pictureType_ == kB) {
            if (refs_ < 2)
                continue;  // its references precede the stream: not shown
            *out = DecodedFrame{{store_[aux_][0], store_[aux_][1], store_[aux_][2]}, storeTopFirst_[aux_]};
            ++frameCount_;
            return true;
        }
        if (pictureType_ < kI || pictureType_ > kD)
            continue;
        // References are shown one step late: each new one shows the previous one, now fwd_ after
        // the swap in DecodePicture, and is held itself. Coding order I0 P1 B2 shows I0 on P1, B2
        // at once, and P1 at the end.
        if (refs_ < 2)
            ++refs_;
        if (pendingRef_) {
            *out = DecodedFrame{{store_[fwd_][0], store_[fwd_][1], store_[fwd_][2]}, storeTopFirst_[fwd_]};
            ++frameCount_;
            return true;
        }
        pendingRef_ = true;
    }
}

void MpegDecoder::DecodePicture()
{
    const bool valid = pictureType_ >= kI && pictureType_ <= kD;
    if (valid && (structure_ == kFramePicture || !secondField_)) {
        if (pictureType_ == kB) {
            cur_ = aux_;
        } else {
            std::swap(fwd_, bwd_);
            cur_ = bwd_;
        }
        storeTopFirst_[cur_] = structure_ == kFramePicture ? topFieldFirst_ : structure_ == kTopField;
    }
    if (!valid) {
        Console("Invalid picture_coding_type %d\n", pictureType_);
        // An unusable picture is passed over by stepping past every slice start code up to the
        // next start code of another kind; nothing is decoded into the store.
        for (;;) {
            bits_.NextStartCode();
            uint32_t code = bits_.ShowBits(32);
            if (code < 0x00000101 || code > 0x000001AF)
                return;
            bits_.FlushBits(32);
        }
    }
    DecodeSlices();
}

void MpegDecoder::DecodeSlices()
{
    PrepareQuantisers();
    const int mbCount = mbw_ * (structure_ == kFramePicture ? mbh_ : mbh_ / 2);
    std::memset(decodedMb_, 0, static_cast<size_t>(mbCount));
    bool any = false;
    for (;;) {
        bits_.NextStartCode();
        uint32_t code = bits_.ShowBits(32);
        if (code < 0x00000101 || code > 0x000001AF) {
            if (!any)
                Console("Premature end of picture\n");
            break;
        }
        bits_.FlushBits(32);
        any = true;
        // The low byte of a slice start code is its vertical position, one more than the
        // macroblock row.
        DecodeSlice(static_cast<int>(code & 0xFF));
    }
    Conceal(structure_);
}

void MpegDecoder::Conceal(int structure)
{
    const int rows = structure == kFramePicture ? mbh_ : mbh_ / 2;
    // The picture before this one in display order among the references;
    // before the first reference there is none, and black stands in.
    const bool haveReference = pictureType_ == kB || refs_ > 0;
    const int lines = structure == kFramePicture ? 1 : 2;
    const int parity = structure == kBottomField ? 1 : 0;
    const BlockPlace& chroma = blockPlace_[4];
    for (int mby = 0; mby < rows; ++mby)
        for (int mbx = 0; mbx < mbw_; ++mbx) {
            if (decodedMb_[mby * mbw_ + mbx])
                continue;
            for (int plane = 0; plane < 3; ++plane) {
                const int width = plane == 0 ? codedW_ : chromaW_;
                // Chroma sizes come from block 4's place: 8x8 in 4:2:0, 8x16 in 4:2:2, 16x16 in
                // 4:4:4.
                const int w = plane == 0 ? 16 : chroma.mbWidth;
                const int h = plane == 0 ? 16 : chroma.mbHeight;
                for (int r = 0; r < h; ++r) {
                    // For a field, lines doubles the row and parity picks the line, so luma row 3
                    // of macroblock row 1 in a bottom field is line (16 + 3) * 2 + 1 = 39.
                    const size_t at = static_cast<size_t>((mby * h + r) * lines + parity) * width +
                                      static_cast<size_t>(mbx * w);
                    if (haveReference)
                        std::memcpy(store_[cur_][plane] + at, store_[fwd_][plane] + at, static_cast<size_t>(w));
                    else
                        std::memset(store_[cur_][plane] + at, plane == 0 ? 0 : 128, static_cast<size_t>(w));
                }
            }
        }
}

void MpegDecoder::SetQuant(int code)
{
    // The MPEG-2 non-linear table applies when q_scale_type is set; otherwise the scale is twice
    // the 5-bit code, so code 5 gives 10.
    const int qs = (mpeg2_ && qScaleType_) ? kNonLinearQuantiserScale[code & 31] : (code & 31) * 2;
    if (qs == qscale_)
        return;
    qscale_ = qs;
    // Products of at most 255 * 112 fit the low 16 bits.
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 64; ++i)
            quant_[m][i] = static_cast<uint32_t>(scanPlace_[i]) << 16 | static_cast<uint32_t>(scanQ_[m][i] * qs);
}

void MpegDecoder::PrepareQuantisers()
{
    // Matrices are kept in scan order, with the raster place of each scan position beside them, so
    // the coefficient loop indexes both by scan position; remade per picture, since the scan can
    // change between pictures.
    const uint8_t* scan = alternateScan_ ? kAlternateScan : kZigZag;
    const uint8_t* const matrices[4] = {intraQ_, chromaIntraQ_, nonIntraQ_, chromaNonIntraQ_};
    for (int i = 0; i < 64; ++i)
        scanPlace_[i] = scan[i];
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 64; ++i)
            scanQ_[m][i] = matrices[m][scan[i]];
    qscale_ = -1;  // the next SetQuant remakes the products
}

void MpegDecoder::ResetPmv() { std::memset(pmv_, 0, sizeof pmv_); }

// The DC of mid-grey at the current precision: precision 2 gives 512.
void MpegDecoder::ResetDcPred() { dcPred_[0] = dcPred_[1] = dcPred_[2] = 128 << dcPrecision_; }

void MpegDecoder::DecodeSlice(int code)
{
    int row = code - 1;
    // Pictures taller than 2800 lines carry a 3-bit extension giving bits 7 to 9 of the row: code
    // 5 with extension 1 is row 4 + 128 = 132.
    if (mpeg2_ && vsize_ > 2800)
        row += static_cast<int>(bits_.GetBits(3)) << 7;
    const int mbRows = structure_ == kFramePicture ? mbh_ : mbh_ / 2;
    const int mbCount = mbw_ * mbRows;
    if (row >= mbRows) {
        Console("Too many macroblocks in picture\n");
        return;
    }
    SetQuant(static_cast<int>(bits_.GetBits(5)));
    // MPEG-2 slices flagged with extra information skip the intra-slice and reserved bits, then
    // each flagged extra byte; MPEG-1 slices have only the flagged bytes.
    if (mpeg2_) {
        if (bits_.GetBit()) {
            bits_.FlushBits(8);  // intra slice, reserved bits
            while (bits_.GetBit())
                bits_.FlushBits(8);
        }
    } else {
        while (bits_.GetBit())
            bits_.FlushBits(8);
    }
    ResetDcPred();
    ResetPmv();
    fault_ = false;
    lastMbType_ = 0;

    // One before the row's first macroblock, so an increment of n lands on column n - 1.
    int mba = row * mbw_ - 1;
    bool first = true;
    const VlcTables& vlc = Vlc();
    for (;;) {
        int inc = 0;
        for (;;) {
            const VlcEntry& e = vlc.mba[bits_.ShowBits(11)];
            if (!e.len) {
                Console("Invalid macroblock_address_increment code\n");
                return;
            }
            bits_.FlushBits(e.len);
            if (e.value == kMbaStuffing)
                continue;
            if (e.value == kMbaEscape) {
                inc += 33;
                if (inc > mbCount) {
                    Console("Too many macroblocks in picture\n");
                    return;
                }
                continue;
            }
            inc += e.value;
            break;
        }
        if (mba + inc >= mbCount) {
            Console("Too many macroblocks in picture\n");
            return;
        }
        // The first increment of a slice only places its first macroblock; later gaps are skipped
        // macroblocks, which are predicted and marked decoded.
        if (!first) {
            for (int k = 1; k < inc; ++k) {
                SkippedMacroblock(mba + k);
                decodedMb_[mba + k] = 1;
            }
        }
        first = false;
        mba += inc;
        if (!DecodeMacroblock(mba))
            return;
        decodedMb_[mba] = 1;
        // 23 zero bits begin the next start code prefix, which ends the slice; a failed macroblock
        // also ends it, leaving the rest to Conceal.
        if (bits_.ShowBits(23) == 0)
            return;
    }
}

void MpegDecoder::SkippedMacroblock(int mba)
{
    ResetDcPred();
    // A skipped P macroblock is a zero forward vector, from the same-parity field in field
    // pictures; a skipped B macroblock repeats the previous macroblock's directions with the
    // vectors left in pmv_.
    if (pictureType_ == kP) {
        ResetPmv();
        if (structure_ != kFramePicture)
            fieldSelect_[0][0] = structure_ == kBottomField;
        FormPredictions(mba % mbw_, mba / mbw_, kMbForward,
                        structure_ == kFramePicture ? kMcFrame : kMcField);
    } else if (pictureType_ == kB) {
        FormPredictions(mba % mbw_, mba / mbw_, lastMbType_ & ~kMbIntra,
                        structure_ == kFramePicture ? kMcFrame : kMcField);
    }
}

int MpegDecoder::MotionCode()
{
    const VlcEntry& e = Vlc().motion[bits_.ShowBits(10)];
    if (!e.len) {
        Console("Invalid motion_vector code\n");
        fault_ = true;
        return 0;
    }
    // The sign bit follows a non-zero code; taken without a branch, as
    // zero and non-zero codes alternate without a pattern.
    const int value = e.value;
    // A zero value has no sign bit, so the mask is 0 and only the code is read. Value 3 with sign
    // bit 1 gives negative -1 and (3 ^ -1) + 1 = -3.
    const int hasSign = value != 0;
    const int negative = -static_cast<int>((bits_.ShowBits(e.len + hasSign) & static_cast<uint32_t>(hasSign)));
    bits_.FlushBits(e.len + hasSign);
    return (value ^ negative) - negative;
}

namespace {

void ReconstructVector(int* pred, int rsize, int code, int residual, bool fullPel)
{
    // Wrapping keeps the vector in [-lim, lim): rsize 1 gives lim 32, and predictor 30 with code 2
    // and residual 1 gives 30 + 2 + 1 + 1 = 34, wrapped to -30.
    const int lim = 16 << rsize;
    int vec = fullPel ? (*pred >> 1) : *pred;
    if (code > 0) {
        vec += ((code - 1) << rsize) + residual + 1;
        if (vec >= lim)
            vec -= lim + lim;
    } else if (code < 0) {
        vec -= ((-code - 1) << rsize) + residual + 1;
        if (vec < -lim)
            vec += lim + lim;
    }
    // A damaged stream may leave the range; keep the value sane.
    vec = std::clamp(vec, -2 * lim, 2 * lim);
    *pred = fullPel ? vec * 2 : vec;
}

// f_code 1 to 9 gives a residual size of 0 to 8 bits; other codes are held within that range.
int RSize(int fcode) { return std::clamp(fcode - 1, 0, 8); }

}  // namespace

void MpegDecoder::MotionVector(int* pmv, int s, bool dualPrime, bool halveVertical)
{
    const int rh = RSize(fcode_[s][0]);
    const int rv = RSize(fcode_[s][1]);
    int code = MotionCode();
    int residual = (rh && code) ? static_cast<int>(bits_.GetBits(rh)) : 0;
    ReconstructVector(&pmv[0], rh, code, residual, fullPel_[s]);
    if (dualPrime) {
        const VlcEntry& e = Vlc().dmv[bits_.ShowBits(2)];
        bits_.FlushBits(e.len);
        dmvector_[0] = e.value;
    }
    code = MotionCode();
    residual = (rv && code) ? static_cast<int>(bits_.GetBits(rv)) : 0;
    // Field vectors in a frame picture use half the vertical predictor, which is kept in frame
    // units: a predictor of 10 reconstructs from 5 and the result is doubled back.
    if (halveVertical)
        pmv[1] >>= 1;
    ReconstructVector(&pmv[1], rv, code, residual, fullPel_[s]);
    if (halveVertical)
        pmv[1] *= 2;
    if (dualPrime) {
        const VlcEntry& e = Vlc().dmv[bits_.ShowBits(2)];
        bits_.FlushBits(e.len);
        dmvector_[1] = e.value;
    }
}

void MpegDecoder::MotionVectors(int s, int count, bool fieldFormat, bool dualPrime)
{
    const bool frame = structure_ == kFramePicture;
    if (count == 1) {
        if (fieldFormat && !dualPrime)
            fieldSelect_[0][s] = static_cast<int>(bits_.GetBit());
        MotionVector(pmv_[0][s], s, dualPrime, frame && fieldFormat);
        // With a single vector both predictor sets take it, so the next macroblock predicts from
        // it whichever form it uses.
        pmv_[1][s][0] = pmv_[0][s][0];
        pmv_[1][s][1] = pmv_[0][s][1];
    } else {
        fieldSelect_[0][s] = static_cast<int>(bits_.GetBit());
        MotionVector(pmv_[0][s], s, false, frame);
        fieldSelect_[1][s] = static_cast<int>(bits_.GetBit());
        MotionVector(pmv_[1][s], s, false, frame);
    }
}

bool MpegDecoder::DecodeMacroblock(int mba)
{
    const VlcTables& vlc = Vlc();
    const int mbx = mba % mbw_, mby = mba / mbw_;
    VlcEntry e{0, 0};
    switch (pictureType_) {
    case kI: e = vlc.mbTypeI[bits_.ShowBits(2)]; break;
    case kP: e = vlc.mbTypeP[bits_.ShowBits(6)]; break;
    case kB: e = vlc.mbTypeB[bits_.ShowBits(6)]; break;
    default: e = vlc.mbTypeD[bits_.ShowBits(1)]; break;
    }
    if (!e.len) {
        Console("Invalid macroblock_type code\n");
        return false;
    }
    bits_.FlushBits(e.len);
    int mbType = e.value;
    const bool intra = mbType & kMbIntra;
    const bool frame = structure_ == kFramePicture;

    int motionType = 0;
    if (mbType & (kMbForward | kMbBackward)) {
        // Frame pictures with frame_pred_frame_dct use frame motion without a motion_type field;
        // code 0 is reserved and aborts the macroblock.
        motionType = (frame && framePredFrameDct_) ? kMcFrame : static_cast<int>(bits_.GetBits(2));
        if (motionType == 0) {
            Console("invalid motion_type\n");
            return false;
        }
    } else if (intra && concealment_) {
        motionType = frame ? kMcFrame : kMcField;
    }
    bool fieldDct = false;
    // dct_type is present only in frame pictures that allow field DCT, and only when the
    // macroblock has coefficients.
    if (frame && !framePredFrameDct_ && (mbType & (kMbIntra | kMbPattern)))
        fieldDct = bits_.GetBit() != 0;
    if (mbType & kMbQuant)
        SetQuant(static_cast<int>(bits_.GetBits(5)));

    const bool dualPrime = motionType == kMcDualPrime;
    int count;
    bool fieldFormat;
    // In frame pictures field motion gives two vectors per direction, and every form but frame
    // motion is field-format; in field pictures only 16x8 gives two, and all are field-format.
    if (frame) {
        count = motionType == kMcField ? 2 : 1;
        fieldFormat = motionType != kMcFrame;
    } else {
        count = motionType == kMc16x8 ? 2 : 1;
        fieldFormat = true;
    }
    if ((mbType & kMbForward) || (intra && concealment_))
        MotionVectors(0, count, fieldFormat, dualPrime);
    if (mbType & kMbBackward)
        MotionVectors(1, count, fieldFormat, dualPrime);
    if (fault_)
        return false;
    if (intra && concealment_)
        bits_.FlushBits(1);

    // Intra macroblocks reset the vector predictors unless they carry concealment vectors;
    // non-intra ones reset the DC predictors.
    if (intra) {
        if (!concealment_)
            ResetPmv();
    } else {
        ResetDcPred();
    }
    // A P macroblock without motion compensation predicts with a zero forward vector from the
    // same-parity field.
    if (pictureType_ == kP && !(mbType & (kMbForward | kMbIntra))) {
        ResetPmv();
        mbType |= kMbForward;
        if (frame) {
            motionType = kMcFrame;
        } else {
            motionType = kMcField;
            fieldSelect_[0][0] = structure_ == kBottomField;
        }
    }

    int cbp;
    if (mbType & kMbPattern) {
        const VlcEntry& c = vlc.cbp[bits_.ShowBits(9)];
        if (!c.len) {
            Console("Invalid coded_block_pattern code\n");
            return false;
        }
        bits_.FlushBits(c.len);
        cbp = c.value;
        // 4:2:2 and 4:4:4 append 2 or 6 bits, so the pattern has one bit per block, block 0
        // highest; intra macroblocks code every block, 63 in 4:2:0.
        if (format_ == ChromaFormat::k422)
            cbp = (cbp << 2) | static_cast<int>(bits_.GetBits(2));
        else if (format_ == ChromaFormat::k444)
            cbp = (cbp << 6) | static_cast<int>(bits_.GetBits(6));
    } else {
        cbp = intra ? (1 << blockCount_) - 1 : 0;
    }

    if (!intra)
        FormPredictions(mbx, mby, mbType, motionType);
    // All coded blocks first, then their transforms two at a time; on a
    // damaged block the ones before it are still written, as they would be
    // one by one.
    int coded[12];
    int blocks = 0;
    bool ok = true;
    // Coded blocks by their bits (component 0 at bit 31): a test of every
    // bit of the pattern would go either way from one macroblock to the next.
    uint32_t pending = static_cast<uint32_t>(cbp) << (32 - blockCount_);
    while (pending) {
        const int comp = __builtin_clz(pending);
        pending &= ~(0x80000000u >> comp);
        // DC-only blocks go straight to the picture and leave their buffer zeroed, so the next
        // coded block reuses it; coded keeps the component of each buffer.
        block_ = blocks_[blocks];
        if (!DecodeBlock(comp, intra)) {
            ClearBlock(block_);
            ok = false;
            break;
        }
        if (dcOnly_) {
            // What the IDCT makes of a lone DC coefficient, without running it.
            const int v = std::clamp((block_[0] * 8 + 32) >> 6, -256, 255);
            block_[0] = 0;
            PutConstant(comp, intra, mbx, mby, fieldDct, v);
            continue;
        }
        coded[blocks++] = comp;
    }
    int k = 0;
    for (; k + 1 < blocks; k += 2)
        InverseDctPair(blocks_[k], blocks_[k + 1]);
    if (k < blocks)
        InverseDct(blocks_[k]);
    for (k = 0; k < blocks; ++k) {
        PutBlock(blocks_[k], coded[k], intra, mbx, mby, fieldDct);
        ClearBlock(blocks_[k]);
    }
    if (!ok)
        return false;
    if (pictureType_ == kD)
        bits_.FlushBits(1);  // end of macroblock
    lastMbType_ = mbType;
    return true;
}

bool MpegDecoder::DecodeBlock(int comp, bool intra)
{
    const VlcTables& vlc = Vlc();
    const int cc = kBlockComponent[comp];
    const uint32_t* quant;
    int i;
    int sum = 0;
    if (intra) {
        // Luma and chroma sizes alternate within a macroblock: the table is
        // picked without a branch.
        const VlcEntry* const tables[2] = {vlc.dcLuma, vlc.dcChroma};
        const int chroma = cc != 0;
        const VlcEntry& e = tables[chroma][bits_.ShowBits(9 + chroma)];
        if (!e.len) {
            Console(cc == 0 ? "Invalid dct_dc_size_luminance code\n" : "Invalid dct_dc_size_chrominance code\n");
            return false;
        }
        bits_.FlushBits(e.len);
        int diff = 0;
        if (e.value) {
            int size = e.value;
            int v = static_cast<int>(bits_.GetBits(size));
            // A leading zero bit marks a negative difference: size 3 with bits 010 gives 2 - 8 + 1
            // = -5, and with bits 101 gives 5.
            diff = v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
        }
        dcPred_[cc] = std::clamp(dcPred_[cc] + diff, -4096, 4096);
        // The DC reaches the same range at every precision: times 8 at precision 0, times 1 at
        // precision 3.
        int dc = std::clamp(dcPred_[cc] * (1 << (3 - dcPrecision_)), -2048, 2047);
        block_[0] = static_cast<int16_t>(dc);
        sum = dc;
        if (pictureType_ == kD) {
            dcOnly_ = true;
            return true;
        }
        // Table 0 is intra luma, 1 intra chroma, 2 and 3 non-intra; intra AC starts at scan
        // position 1, after the DC.
        quant = quant_[cc == 0 ? 0 : 1];
        i = 1;
    } else {
        quant = quant_[cc == 0 ? 2 : 3];
        i = 0;
    }
    const DctTable& table = (intra && intraVlc_) ? vlc.dct1 : vlc.dct0;
    if (intra)
        return mpeg2_ ? Coefficients<true, true>(table, quant, i, sum)
                      : Coefficients<true, false>(table, quant, i, sum);
    return mpeg2_ ? Coefficients<false, true>(table, quant, i, sum)
                  : Coefficients<false, false>(table, quant, i, sum);
}

namespace {

// Sign s (0 or -1) applied, then the range of a coefficient; the clamp is
// rarely needed, so it is a branch rather than two conditional moves.
inline int SignedClamped(int val, int s)
{
    // s of -1 negates, as (v ^ -1) + 1 = -v. One unsigned compare tests both ends: 2100 + 2048 =
    // 4148 is over 4095, so 2047.
    val = (val ^ s) - s;
    if (static_cast<unsigned>(val + 2048) > 4095u)
        val = val < 0 ? -2048 : 2047;
    return val;
}

}  // namespace

// The coefficient loop of one block, made once per block kind so that no
// test of the kind is left inside it; the bit buffer lives in a window.
// quant holds, in scan order, the quantiser products (low 16 bits) and the
// raster places (high bits): one load for both.
template <bool kIntra, bool kMpeg2>
bool MpegDecoder::Coefficients(const DctTable& table, const uint32_t* quant, int i, int sum)
{
    int16_t* const block = block_;
    MpegBitstream::Window w = bits_.Take();
    if constexpr (!kIntra) {
        bits_.Fill32(w);
        if (w.bits >> 63) {
            // First coefficient of a non-intra block: '1s' is run 0, level 1;
            // scan position 0 is the DC place in both scans.
            int val = (3 * static_cast<int>(quant[0] & 0xFFFF)) >> 5;
            if constexpr (!kMpeg2) {
                if (val && !(val & 1))
                    --val;
            }
            val = SignedClamped(val, static_cast<int>(static_cast<int64_t>(w.bits << 1) >> 63));
            w.Skip(2);
            block[0] = static_cast<int16_t>(val);
            if constexpr (kMpeg2)
                sum += val;
            i = 1;
        }
    }
    bits_.Fill32(w);
    for (;;) {
        // The look-up reads `next`, the bits before this turn's refill.
        const uint64_t next = bits_.Ahead(w);
        int run, level, s;
        // Short codes are looked up by the top kShortBits bits; an entry of kind kDctLong sends
        // the look-up to a second table indexed by 9 of the top 16 bits.
        const DctEntry* e = &table.shortCodes[next >> (64 - DctTable::kShortBits)];
        if (e->kind == kDctCoeff) {
            // Code and sign bit together: at most 17 bits.
            run = e->run;
            level = e->level;
            s = static_cast<int>(static_cast<int64_t>(next << e->len) >> 63);
            w.Skip(e->len + 1);
        } else {
            if (e->kind == kDctLong)
                e = &table.longCodes[(next >> 48) & 0x1FF];
            if (e->kind == kDctCoeff) {
                run = e->run;
                level = e->level;
                s = static_cast<int>(static_cast<int64_t>(next << e->len) >> 63);
                w.Skip(e->len + 1);
            } else if (e->kind == kDctEob) {
                w.Skip(e->len);
                break;
            } else if (kMpeg2 && e->kind == kDctEscape) {
                // Escape, run and level, 24 bits: all within `next`.
                run = static_cast<int>((next >> 52) & 63);
                const int l = static_cast<int>(static_cast<int64_t>(next << 12) >> 52);
                w.Skip(24);
                if (l == 0) {
                    bits_.Put(w);
                    Console(kIntra ? "invalid Huffman code in getintrablock()\n"
                                   : "invalid Huffman code in getinterblock()\n");
                    return false;
                }
                s = l < 0 ? -1 : 0;
                level = l < 0 ? -l : l;
            } else if (e->kind == kDctEscape) {
                // The MPEG-1 escape fields are read from bits_ itself, so the window is handed
                // back first and taken again afterwards.
                bits_.Put(w);
                bits_.FlushBits(6);
                run = static_cast<int>(bits_.GetBits(6));
                // Level 0 means 8 more positive bits, 128 means 8 more bits minus 256, and others
                // above 128 are negative: 200 gives -56, and 128 then 10 gives -246.
                int l = static_cast<int>(bits_.GetBits(8));
                if (l == 0)
                    l = static_cast<int>(bits_.GetBits(8));
                else if (l == 128)
                    l = static_cast<int>(bits_.GetBits(8)) - 256;
                else if (l > 128)
                    l -= 256;
                w = bits_.Take();
                if (l == 0) {
                    Console(kIntra ? "invalid Huffman code in getintrablock()\n"
                                   : "invalid Huffman code in getinterblock()\n");
                    return false;
                }
                s = l < 0 ? -1 : 0;
                level = l < 0 ? -l : l;
            } else {
                bits_.Put(w);
                Console(kIntra ? "invalid Huffman code in getintrablock()\n"
                               : "invalid Huffman code in getinterblock()\n");
                return false;
            }
        }
        i += run;
        if (i >= 64) {
            bits_.Put(w);
            Console(kIntra ? "DCT coefficient index out of range in intra block\n"
                           : "DCT coefficient index out of range in non-intra block\n");
            return false;
        }
        const uint32_t q = quant[i];
        // Non-intra level 2 with product 32 gives (5 * 32) >> 5 = 5; intra level 3 with product 32
        // gives 6, which MPEG-1 makes 5.
        int val = ((2 * level + (kIntra ? 0 : 1)) * static_cast<int>(q & 0xFFFF)) >> 5;
        if constexpr (!kMpeg2) {
            if (val && !(val & 1))
                --val;  // MPEG-1 oddification, towards zero
        }
        val = SignedClamped(val, s);
        block[q >> 16] = static_cast<int16_t>(val);
        if constexpr (kMpeg2)
            sum += val;
        ++i;
    }
    bits_.Put(w);
    // Scan position 0 is the DC place and no other position maps there, so
    // the block holds at most a DC coefficient when the last one sat there
    // (or, intra, none came after the DC).
    bool dcOnly = i <= 1;
    // MPEG-2 mismatch control: an even sum of all coefficients flips the lowest bit of coefficient
    // 63, which leaves more than a DC, so the block must go through the IDCT.
    if (kMpeg2 && !(sum & 1)) {
        block[63] ^= 1;
        dcOnly = false;
    }
    dcOnly_ = dcOnly;
    return true;
}

uint8_t* MpegDecoder::BlockTarget(int comp, int mbx, int mby, bool fieldDct, int* step) const
{
    // From the table Allocate made, without tests of the block number, which
    // go either way from block to block.
    const BlockPlace& b = blockPlace_[comp];
    const int width = b.width;
    const int x = mbx * b.mbWidth + b.x;
    const int y0 = mby * b.mbHeight;
    size_t start;
    if (structure_ != kFramePicture) {
        start = static_cast<size_t>(structure_ == kBottomField) * width +
                static_cast<size_t>(y0 + b.half * 8) * 2 * width + x;
        *step = 2 * width;
    } else if (fieldDct && b.tall) {
        start = static_cast<size_t>(y0 + b.half) * width + x;
        *step = 2 * width;
    } else {
        start = static_cast<size_t>(y0 + b.half * 8) * width + x;
        *step = width;
    }
    return store_[cur_][b.plane] + start;
}

namespace {

inline uint8_t ClipPixel(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void MpegDecoder::PutBlock(const int16_t* block, int comp, bool intra, int mbx, int mby, bool fieldDct)
{
    int step;
    uint8_t* d = BlockTarget(comp, mbx, mby, fieldDct, &step);
    // Non-intra residuals go through AddPixels onto what FormPredictions wrote before the blocks
    // were decoded.
    if (intra)
        PutPixels(block, d, step);
    else
        AddPixels(block, d, step);
}

void MpegDecoder::PutConstant(int comp, bool intra, int mbx, int mby, bool fieldDct, int value)
{
    int step;
    uint8_t* d = BlockTarget(comp, mbx, mby, fieldDct, &step);
    // Intra fills the 8x8 with the clipped value; non-intra adds it to each predicted pixel and
    // clips, so 250 plus 10 gives 255.
    if (intra) {
        const uint8_t v = ClipPixel(value);
        for (int r = 0; r < 8; ++r, d += step)
            std::memset(d, v, 8);
    } else {
        for (int r = 0; r < 8; ++r, d += step)
            for (int c = 0; c < 8; ++c)
                d[c] = ClipPixel(d[c] + value);
    }
}

}  // namespace mpeg
