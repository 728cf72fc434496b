// Display conversion of the decoder: 4x4 ordered dither of Y, Cb, Cr planes
// into 8-bit indexes yyyyuuvv of a fixed 256-entry palette.
// A dither object is immutable after construction: Dither may run on
// several threads at once, each with its own output buffer.
// The plain forms look the indexes up per pixel and are the reference; the
// SSE2 and AVX2 forms (MpegDitherVector.h) give the same bytes for every
// size. DitherFrame and DitherField pick the fastest form the build and the
// CPU allow.
#pragma once

#include "qnwin/types.h"

#include <cstdint>

namespace mpeg {

enum class ChromaFormat { k420 = 1, k422 = 2, k444 = 3 };

struct PlaneSet {
    const uint8_t* y;
    const uint8_t* cb;
    const uint8_t* cr;
    int width;        // luma width = luma stride
    int height;       // luma rows
    int chromaWidth;  // chroma stride
    int chromaHeight;
    ChromaFormat format;
};

class MpegDither {
public:
    MpegDither();

    // The palette for a matrix_coefficients code (codes above 7 use the
    // ITU-R BT.601 coefficients of code 5).
    static void MakePalette(int matrixCoefficients, RGBQUAD palette[256]);

    // Whole frame: out gets width x height bytes, the first picture row as
    // the last buffer row (a bottom-up DIB).
    void DitherFrame(const PlaneSet& frame, uint8_t* out) const;
    void DitherFramePlain(const PlaneSet& frame, uint8_t* out) const;

    // One field of an interlaced frame: its own lines are kept, the other
    // field's lines become the rounded average of the field lines around
    // them (an edge line repeats its only neighbour). scratch must hold one
    // frame's planes (width*height + 2*chromaWidth*chromaHeight bytes).
    // The vector forms read the planes directly and leave scratch alone.
    void DitherField(const PlaneSet& frame, int field, uint8_t* scratch, uint8_t* out) const;
    void DitherFieldPlain(const PlaneSet& frame, int field, uint8_t* scratch, uint8_t* out) const;

    // Index of one pixel, the formula every path uses.
    uint8_t Index(int y, int cb, int cr, int x, int row) const
    {
        int t = kThreshold[row & 3][x & 3];
        return static_cast<uint8_t>(ytab_[y + t] | uvtab_[(cb >> 1) + t] | uvtab_[144 + (cr >> 1) + t]);
    }

    static const uint8_t kThreshold[4][4];

private:
    uint8_t ytab_[272];   // ytab_[i + 8] of the i = -8..263 table; indexed by Y + t
    uint8_t uvtab_[288];  // 144 entries for Cb, then 144 for Cr
};

#if defined(__SSE2__)
// The vector forms of both: field < 0 dithers the whole frame, 0 or 1 that
// field of it.
void DitherSse2(const MpegDither& dither, const PlaneSet& frame, int field, uint8_t* out);
// Only when QnVectorAvx2() (qnwin/vectors.h).
void DitherAvx2(const MpegDither& dither, const PlaneSet& frame, int field, uint8_t* out);
#endif

}  // namespace mpeg
