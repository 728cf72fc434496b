// Motion-compensated prediction: frame, field, 16x8 and dual-prime, with
// half-sample interpolation. References outside the picture (only damaged
// streams make them) read the nearest edge sample instead.
#include "MpegDecoder.h"

#include "MpegPixels.h"
#include "MpegVlc.h"

#include <algorithm>

namespace mpeg {
namespace {

// A block whose reference reaches outside the picture (damaged streams
// only): the nearest edge samples are gathered first. Kept out of line so
// the common path stays small.
__attribute__((noinline)) void PredictFromEdge(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst,
                                               int dstStride, int w, int h, int xi, int yi, int hx, int hy,
                                               bool average)
{
    // 17 x 17 fits w + hx columns and h + hy rows only while w and h are at most 16.
    uint8_t edge[17 * 17];
    for (int r = 0; r < h + hy; ++r) {
        // Clamping repeats the edge: with yi = -3, rows -3, -2 and -1 all copy row 0, and columns
        // are treated the same way.
        const uint8_t* line = src + static_cast<size_t>(std::clamp(yi + r, 0, srcH - 1)) * srcStride;
        for (int c = 0; c < w + hx; ++c)
            edge[r * 17 + c] = line[std::clamp(xi + c, 0, srcW - 1)];
    }
    // The kernel reads the gathered copy with stride 17 instead of the picture; bit 0 of the mode
    // is horizontal and bit 1 vertical.
    PredictKernel(hx | (hy << 1), average, w)(edge, 17, dst, dstStride, w, h);
}

// src/srcStride/srcW/srcH describe one field or one frame of a plane; (x, y)
// is the block's place in the same units, (dx, dy) the vector in half samples.
inline void PredictBlock(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstStride,
                         int w, int h, int x, int y, int dx, int dy, bool average)
{
    // The arithmetic shift floors and the low bit is the half: dx = -3 gives -3 >> 1 = -2 and -3 &
    // 1 = 1, so the position is -1.5 samples.
    const int xi = x + (dx >> 1), yi = y + (dy >> 1);
    const int hx = dx & 1, hy = dy & 1;
    // An interpolating mode reads one extra column or row, so the bound includes hx and hy.
    if (xi < 0 || yi < 0 || xi + w + hx > srcW || yi + h + hy > srcH) {
        PredictFromEdge(src, srcStride, srcW, srcH, dst, dstStride, w, h, xi, yi, hx, hy, average);
        return;
    }
    PredictKernel(hx | (hy << 1), average, w)(src + static_cast<size_t>(yi) * srcStride + xi, srcStride, dst,
                                              dstStride, w, h);
}

// Both directions of a bidirectional block at once where both references
// lie inside the picture and the width has a one-pass kernel; otherwise the
// two passes, which give the same bytes.
inline void PredictBlockBoth(const uint8_t* a, const uint8_t* b, int stride, int srcW, int srcH, uint8_t* dst, int w,
                             int h, int x, int y, const int mva[2], const int mvb[2])
{
    const int xa = x + (mva[0] >> 1), ya = y + (mva[1] >> 1), ha = mva[0] & 1, va = mva[1] & 1;
    const int xb = x + (mvb[0] >> 1), yb = y + (mvb[1] >> 1), hb = mvb[0] & 1, vb = mvb[1] & 1;
    const bool inside = xa >= 0 && ya >= 0 && xa + w + ha <= srcW && ya + h + va <= srcH && xb >= 0 && yb >= 0 &&
                        xb + w + hb <= srcW && yb + h + vb <= srcH;
    // The one-pass path needs both references inside and a width of 16 or 8. Destination and
    // sources share one stride here because all are whole frames.
    if (inside && (w == 16 || w == 8)) {
        PredictKernel2(ha | (va << 1), hb | (vb << 1), w)(a + static_cast<size_t>(ya) * stride + xa,
                                                          b + static_cast<size_t>(yb) * stride + xb, stride, dst,
                                                          stride, h);
        return;
    }
    // The forward pass writes plainly and the backward pass averages into it, giving the same
    // bytes as the one-pass kernel.
    PredictBlock(a, stride, srcW, srcH, dst, stride, w, h, x, y, mva[0], mva[1], false);
    PredictBlock(b, stride, srcW, srcH, dst, stride, w, h, x, y, mvb[0], mvb[1], true);
}

}  // namespace

// A frame-picture macroblock predicted from both references: luma 16x16, then both chroma planes
// at the same scaled position.
void MpegDecoder::PredictFrameBoth(int x, int y, const int mvf[2], const int mvb[2])
{
    PredictBlockBoth(store_[fwd_][0], store_[bwd_][0], codedW_, codedW_, codedH_,
                     store_[cur_][0] + static_cast<size_t>(y) * codedW_ + x, 16, 16, x, y, mvf, mvb);
    // The chroma vectors and block as in Predict.
    int bx = x, by = y, bw = 16, bh = 16;
    // Chroma vectors are divided, which truncates toward zero: -3 / 2 is -1, whereas -3 >> 1 would
    // be -2. 4:2:2 scales horizontally only, 4:2:0 both ways and 4:4:4 not at all.
    int cf[2] = {mvf[0], mvf[1]}, cb[2] = {mvb[0], mvb[1]};
    if (format_ != ChromaFormat::k444) {
        bx >>= 1;
        bw >>= 1;
        cf[0] /= 2;
        cb[0] /= 2;
    }
    if (format_ == ChromaFormat::k420) {
        by >>= 1;
        bh >>= 1;
        cf[1] /= 2;
        cb[1] /= 2;
    }
    // Both chroma planes share the geometry, so one offset serves both.
    const size_t offset = static_cast<size_t>(by) * chromaW_ + bx;
    PredictBlockBoth(store_[fwd_][1], store_[bwd_][1], chromaW_, chromaW_, chromaH_, store_[cur_][1] + offset, bw, bh,
                     bx, by, cf, cb);
    PredictBlockBoth(store_[fwd_][2], store_[bwd_][2], chromaW_, chromaW_, chromaH_, store_[cur_][2] + offset, bw, bh,
                     bx, by, cf, cb);
}

// In the second field of a P field picture, a field select naming the other parity refers to the
// first field of the same frame, which lives in the current store.
int MpegDecoder::ForwardStore(int fieldSelect) const
{
    // The second field of a P frame may refer to the first field of its own frame.
    const int parity = structure_ == kBottomField ? 1 : 0;
    if (structure_ != kFramePicture && secondField_ && pictureType_ == kP && fieldSelect != parity)
        return cur_;
    return fwd_;
}

// A field argument of -1 means the whole frame. A field argument of 0 or 1 starts at that row,
// doubles the stride and, for the source, halves the height. For example, codedW_ 720 with
// srcField 1 starts at row 1 with stride 1440. x and y are in destination rows.
void MpegDecoder::Predict(int store, int srcField, int dstField, int x, int y, int h, const int mv[2],
                          bool average)
{
    // Luma, then both chroma planes, which share one geometry.
    {
        const uint8_t* src = store_[store][0];
        int srcStride = codedW_, srcH = codedH_;
        if (srcField >= 0) {
            src += static_cast<size_t>(srcField) * codedW_;
            srcStride = 2 * codedW_;
            srcH = codedH_ / 2;
        }
        uint8_t* dst = store_[cur_][0];
        int dstStride = codedW_;
        if (dstField >= 0) {
            dst += static_cast<size_t>(dstField) * codedW_;
            dstStride = 2 * codedW_;
        }
        dst += static_cast<size_t>(y) * dstStride + x;
        // Luma blocks are always 16 wide; h is 16 or 8.
        PredictBlock(src, srcStride, codedW_, srcH, dst, dstStride, 16, h, x, y, mv[0], mv[1], average);
    }
    const int width = chromaW_, height = chromaH_;
    int bx = x, by = y, bw = 16, bh = h, dx = mv[0], dy = mv[1];
    if (format_ != ChromaFormat::k444) {
        bx >>= 1;
        bw >>= 1;
        dx /= 2;
    }
    if (format_ == ChromaFormat::k420) {
        by >>= 1;
        bh >>= 1;
        dy /= 2;
    }
    size_t srcOffset = 0;
    int srcStride = width, srcH = height;
    if (srcField >= 0) {
        srcOffset = static_cast<size_t>(srcField) * width;
        srcStride = 2 * width;
        srcH = height / 2;
    }
    size_t dstOffset = 0;
    int dstStride = width;
    if (dstField >= 0) {
        dstOffset = static_cast<size_t>(dstField) * width;
        dstStride = 2 * width;
    }
    dstOffset += static_cast<size_t>(by) * dstStride + bx;
    PredictBlock(store_[store][1] + srcOffset, srcStride, width, srcH, store_[cur_][1] + dstOffset, dstStride, bw, bh,
                 bx, by, dx, dy, average);
    PredictBlock(store_[store][2] + srcOffset, srcStride, width, srcH, store_[cur_][2] + dstOffset, dstStride, bw, bh,
                 bx, by, dx, dy, average);
}

// Bidirectional blocks always write the forward prediction first and average the backward one into
// it.
void MpegDecoder::FormPredictions(int mbx, int mby, int mbType, int motionType)
{
    const int x = mbx * 16;
    const bool fwd = mbType & kMbForward;
    const bool bwd = mbType & kMbBackward;
    if (structure_ == kFramePicture) {
        const int y = mby * 16;
        if (motionType == kMcFrame) {
            // Frame motion in both directions takes the combined one-pass path.
            if (fwd && bwd) {
                PredictFrameBoth(x, y, pmv_[0][0], pmv_[0][1]);
                return;
            }
            if (fwd)
                Predict(fwd_, -1, -1, x, y, 16, pmv_[0][0], false);
            if (bwd)
                Predict(bwd_, -1, -1, x, y, 16, pmv_[0][1], fwd);
        } else if (motionType == kMcField) {
            // Each field of the macroblock gets 8 rows from its own field select. The vertical
            // component is shifted right before use, and y / 2 is the macroblock's first row
            // within a field.
            for (int s = 0; s < 2; ++s) {
                if (!(s == 0 ? fwd : bwd))
                    continue;
                const int store = s == 0 ? fwd_ : bwd_;
                const bool avg = s == 1 && fwd;
                const int top[2] = {pmv_[0][s][0], pmv_[0][s][1] >> 1};
                const int bottom[2] = {pmv_[1][s][0], pmv_[1][s][1] >> 1};
                Predict(store, fieldSelect_[0][s], 0, x, y / 2, 8, top, avg);
                Predict(store, fieldSelect_[1][s], 1, x, y / 2, 8, bottom, avg);
            }
        } else if (motionType == kMcDualPrime) {
            const int mvx = pmv_[0][0][0], mvy = pmv_[0][0][1] >> 1;
            const int mv[2] = {mvx, mvy};
            // Rounds half-values away from zero: mvx = 5 gives half 3 and threeHalf (15 + 1) >> 1
            // = 8, while mvx = -5 gives half -3.
            const int half = (mvx + (mvx > 0)) >> 1, halfY = (mvy + (mvy > 0)) >> 1;
            const int threeHalf = (3 * mvx + (mvx > 0)) >> 1, threeHalfY = (3 * mvy + (mvy > 0)) >> 1;
            int topFromBottom[2], bottomFromTop[2];
            // The field order decides which field gets the half-scaled vector and which the
            // three-half one. The -1 and +1 adjust the vertical component for predicting from the
            // field of opposite parity.
            if (topFieldFirst_) {
                topFromBottom[0] = half + dmvector_[0];
                topFromBottom[1] = halfY + dmvector_[1] - 1;
                bottomFromTop[0] = threeHalf + dmvector_[0];
                bottomFromTop[1] = threeHalfY + dmvector_[1] + 1;
            } else {
                topFromBottom[0] = threeHalf + dmvector_[0];
                topFromBottom[1] = threeHalfY + dmvector_[1] - 1;
                bottomFromTop[0] = half + dmvector_[0];
                bottomFromTop[1] = halfY + dmvector_[1] + 1;
            }
            // Each destination field is first predicted from the field of the same parity, then
            // the opposite-parity prediction is averaged into it.
            Predict(fwd_, 0, 0, x, y / 2, 8, mv, false);
            Predict(fwd_, 1, 0, x, y / 2, 8, topFromBottom, true);
            Predict(fwd_, 1, 1, x, y / 2, 8, mv, false);
            Predict(fwd_, 0, 1, x, y / 2, 8, bottomFromTop, true);
        }
        return;
    }

    // In a field picture the destination field is the picture's own parity, and y counts rows of
    // that field.
    const int parity = structure_ == kBottomField ? 1 : 0;
    const int y = mby * 16;
    if (motionType == kMcField) {
        for (int s = 0; s < 2; ++s) {
            if (!(s == 0 ? fwd : bwd))
                continue;
            const int fs = fieldSelect_[0][s];
            // The forward store comes from ForwardStore, so a second field can refer to the first
            // field of its own frame.
            Predict(s == 0 ? ForwardStore(fs) : bwd_, fs, parity, x, y, 16, pmv_[0][s], s == 1 && fwd);
        }
    } else if (motionType == kMc16x8) {
        for (int s = 0; s < 2; ++s) {
            if (!(s == 0 ? fwd : bwd))
                continue;
            const bool avg = s == 1 && fwd;
            int fs = fieldSelect_[0][s];
            Predict(s == 0 ? ForwardStore(fs) : bwd_, fs, parity, x, y, 8, pmv_[0][s], avg);
            fs = fieldSelect_[1][s];
            Predict(s == 0 ? ForwardStore(fs) : bwd_, fs, parity, x, y + 8, 8, pmv_[1][s], avg);
        }
    } else if (motionType == kMcDualPrime) {
        // The opposite-parity vector rounds like the frame case and adds +1 for a bottom field or
        // -1 for a top one. Its source is the current frame in the second field, since the first
        // field of that frame is the nearest opposite-parity field.
        const int mvx = pmv_[0][0][0], mvy = pmv_[0][0][1];
        const int opposite[2] = {((mvx + (mvx > 0)) >> 1) + dmvector_[0],
                                 ((mvy + (mvy > 0)) >> 1) + dmvector_[1] + (parity ? 1 : -1)};
        Predict(fwd_, parity, parity, x, y, 16, pmv_[0][0], false);
        Predict(secondField_ ? cur_ : fwd_, 1 - parity, parity, x, y, 16, opposite, true);
    }
}

}  // namespace mpeg
