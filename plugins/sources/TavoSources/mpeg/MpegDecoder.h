// The decoding engine behind LLMpegReader: headers, pictures, frame stores
// and display reordering of an MPEG-1 or MPEG-2 video stream.
// Not thread-safe: one decoder is used by one thread at a time.
#pragma once

#include "MpegBitstream.h"
#include "MpegDither.h"

#include <cstdint>

namespace mpeg {

struct DctTable;

// One decoded frame in display order, at coded size.
struct DecodedFrame {
    const uint8_t* plane[3];  // Y, Cb, Cr
    bool topFieldFirst;       // which field comes first in time
};

class MpegDecoder {
public:
    MpegDecoder() = default;
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;
    ~MpegDecoder();

    MpegBitstream& Bits() { return bits_; }

    // Reads headers up to and including the next picture header and its
    // extensions. 1: a picture header was read; 0: end of the sequence (or
    // a stream this decoder refuses, see Refused()).
    int GetHeader();
    bool Refused() const { return refused_; }

    // Fixes the geometry from the sequence read so far and allocates the
    // frame stores; false when the size is unusable or memory is short
    // (the message is already shown).
    bool Allocate();
    void Release();

    // Back to the start of the stream: nothing decoded, nothing pending.
    void Rewind();

    // Decodes until the next frame in display order is complete. False at
    // the end of the stream, after the last reference frame was handed out.
    bool NextDisplayFrame(DecodedFrame* out);

    // The size the last sequence header read claims (Allocate not needed).
    int HeaderWidth() const { return hsize_; }
    int HeaderHeight() const { return vsize_; }
    // The sequence's size as it was when Allocate fixed the geometry.
    int Width() const { return fixedW_; }
    int Height() const { return fixedH_; }
    int CodedWidth() const { return codedW_; }
    int CodedHeight() const { return codedH_; }
    int ChromaWidth() const { return chromaW_; }
    int ChromaHeight() const { return chromaH_; }
    ChromaFormat Format() const { return format_; }
    bool ProgressiveSequence() const { return progressiveSeqFixed_; }
    int MatrixCoefficients() const { return matrixCoefficients_; }
    int FrameCount() const { return frameCount_; }

private:
    enum PictureType { kI = 1, kP = 2, kB = 3, kD = 4 };
    enum Structure { kTopField = 1, kBottomField = 2, kFramePicture = 3 };
    // motion_type codes; 2 means frame prediction in frame pictures and
    // 16x8 prediction in field pictures.
    enum { kMcField = 1, kMcFrame = 2, kMc16x8 = 2, kMcDualPrime = 3 };

    // headers (MpegHeaders.cpp)
    void SequenceHeader();
    void ExtensionAndUserData();
    void Extension();
    void SequenceExtension();
    void SequenceDisplayExtension();
    void QuantMatrixExtension();
    void SequenceScalableExtension();
    void PictureHeader();
    void PictureCodingExtension();
    void ReadMatrix(uint8_t* matrix);

    // pictures (MpegPicture.cpp)
    void DecodePicture();
    void DecodeSlices();
    // Fills the macroblocks of the picture (or field) of `structure` that no
    // slice decoded from the previous reference picture, black before the
    // first one, as a cut or damaged picture would otherwise show what the
    // store held two pictures earlier.
    void Conceal(int structure);
    void DecodeSlice(int code);
    bool DecodeMacroblock(int mba);
    void SkippedMacroblock(int mba);
    void SetQuant(int code);
    void PrepareQuantisers();
    void MotionVectors(int s, int count, bool fieldFormat, bool dualPrime);
    void MotionVector(int* pmv, int s, bool dualPrime, bool halveVertical);
    int MotionCode();
    bool DecodeBlock(int comp, bool intra);
    template <bool kIntra, bool kMpeg2>
    bool Coefficients(const DctTable& table, const uint32_t* quant, int i, int sum);
    void PutBlock(const int16_t* block, int comp, bool intra, int mbx, int mby, bool fieldDct);
    void PutConstant(int comp, bool intra, int mbx, int mby, bool fieldDct, int value);
    uint8_t* BlockTarget(int comp, int mbx, int mby, bool fieldDct, int* step) const;
    void ResetPmv();
    void ResetDcPred();

    // prediction (MpegPrediction.cpp)
    void FormPredictions(int mbx, int mby, int mbType, int motionType);
    void Predict(int store, int srcField, int dstField, int x, int y, int h, const int mv[2], bool average);
    // Frame prediction of a bidirectional macroblock in one pass.
    void PredictFrameBoth(int x, int y, const int mvf[2], const int mvb[2]);
    int ForwardStore(int fieldSelect) const;

    MpegBitstream bits_;

    // sequence
    int hsize_ = 0, vsize_ = 0;
    bool mpeg2_ = false;
    int chromaFormatCode_ = 1;
    bool progressiveSeq_ = true;
    int matrixCoefficients_ = 5;
    uint8_t intraQ_[64] = {}, nonIntraQ_[64] = {}, chromaIntraQ_[64] = {}, chromaNonIntraQ_[64] = {};
    bool refused_ = false;

    // geometry fixed by Allocate
    int fixedW_ = 0, fixedH_ = 0;
    int mbw_ = 0, mbh_ = 0, codedW_ = 0, codedH_ = 0, chromaW_ = 0, chromaH_ = 0;
    ChromaFormat format_ = ChromaFormat::k420;
    bool progressiveSeqFixed_ = true;
    int blockCount_ = 6;
    // Where each block of a macroblock goes: plane, the plane's width, the
    // macroblock's size in it, the block's column and its half (upper or
    // lower 8 lines, or with field DCT the line parity), and whether the
    // macroblock is 16 lines high in the plane.
    struct BlockPlace {
        int plane, width, mbWidth, mbHeight, x, half;
        bool tall;
    };
    BlockPlace blockPlace_[12] = {};

    // picture
    int pictureType_ = 0;
    bool fullPel_[2] = {};
    int fcode_[2][2] = {};
    int dcPrecision_ = 0;
    int structure_ = kFramePicture;
    bool topFieldFirst_ = true;
    bool framePredFrameDct_ = true;
    bool concealment_ = false;
    bool qScaleType_ = false;
    bool intraVlc_ = false;
    bool alternateScan_ = false;
    bool secondField_ = false;

    // slice and macroblock
    int qscale_ = 0;
    // The four matrices (intra, chroma intra, non-intra, chroma non-intra)
    // in the picture's scan order, and per scan position the product with
    // qscale_ (low 16 bits) beside the raster place (high bits): the
    // coefficient loop then needs one look-up and one multiply per
    // coefficient. Remade per picture, the products also when the
    // quantiser changes.
    alignas(16) uint8_t scanQ_[4][64] = {};
    alignas(16) uint8_t scanPlace_[64] = {};
    alignas(16) uint32_t quant_[4][64] = {};
    int dcPred_[3] = {};
    int pmv_[2][2][2] = {};  // [first/second vector][forward/backward][x/y]
    int fieldSelect_[2][2] = {};
    int dmvector_[2] = {};
    int lastMbType_ = 0;
    bool fault_ = false;
    bool dcOnly_ = false;  // the last decoded block holds only its DC coefficient
    // Coefficients of the macroblock's coded blocks, zero between uses;
    // block_ is the one being decoded.
    alignas(32) int16_t blocks_[12][64] = {};
    int16_t* block_ = blocks_[0];

    // frame stores: [store][plane]; fwd_/bwd_/aux_/cur_ name stores
    uint8_t* store_[3][3] = {};
    uint8_t* storeMemory_ = nullptr;  // the three stores' one block
    // Per macroblock of the picture being decoded (field rows in a field
    // picture): 1 once a slice decoded or skipped it.
    uint8_t* decodedMb_ = nullptr;
    bool storeTopFirst_[3] = {true, true, true};
    int fwd_ = 0, bwd_ = 1, aux_ = 2, cur_ = 1;

    // display order
    int refs_ = 0;
    bool pendingRef_ = false;
    int frameCount_ = 0;
};

}  // namespace mpeg
