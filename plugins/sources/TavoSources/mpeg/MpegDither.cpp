/*
 * Builds the look-up tables and the palette for a 4x4 ordered dither and runs the dither over
 * whole frames or single fields. The constructor fills ytab_ and uvtab_ so that Index can OR a
 * four-bit luma level and two two-bit chroma levels into one yyyyuuvv byte, and MakePalette gives
 * each such byte its RGB colour. In an SSE2 build, DitherFrame and DitherField pick the AVX2 or
 * SSE2 row code at run time. Otherwise they use the plain per-pixel loops, where a field is first
 * interpolated into scratch and then dithered as a frame.
 */
#include "MpegDither.h"
#include "qnwin/vectors.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#define MPEG_DITHER_TARGET
#include "MpegDitherVector.h"
#include "MpegLanes.h"

#include <emmintrin.h>
#endif

namespace mpeg {

// Each value 0..15 appears once and is added to a sample according to row & 3 and x & 3.
const uint8_t MpegDither::kThreshold[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

MpegDither::MpegDither()
{
    // Stored shifted by 8 so Y + t indexes the i = Y + t - 8 entry directly.
    for (int i = -8; i <= 263; ++i) {
        // The luma level comes from Y + t - 8 and is kept to 1..14, so indexes stay within palette
        // entries 16..239. For example, Y = 100 with t = 0 gives i = 92 and level 5, while t = 8
        // gives i = 100 and level 6.
        int level = i <= 15 ? 1 : (i >= 240 ? 14 : i / 16);
        ytab_[i + 8] = static_cast<uint8_t>(level * 16);
    }
    for (int k = 0; k < 144; ++k) {
        // The level is half the sample plus t, minus 40, in steps of 16, kept to 0..3; Cb goes to
        // bits 2-3 and Cr to bits 0-1. For example, Cb = 128 with t = 0 gives k = 64 and level 1,
        // and with t = 15 gives k = 79 and level 2.
        int v = std::clamp((k - 40) / 16, 0, 3);
        uvtab_[k] = static_cast<uint8_t>(v * 4);
        uvtab_[144 + k] = static_cast<uint8_t>(v);
    }
}

void MpegDither::MakePalette(int matrixCoefficients, RGBQUAD palette[256])
{
    static const int kCoeff[8][4] = {
        {117504, 138453, 13954, 34903}, {117504, 138453, 13954, 34903},
        {104597, 132201, 25675, 53279}, {104597, 132201, 25675, 53279},
        {104448, 132798, 24759, 53109}, {104597, 132201, 25675, 53279},
        {104597, 132201, 25675, 53279}, {117579, 136230, 16907, 35559}};
    // Codes outside 0..7 use row 5.
    const int* c = kCoeff[(matrixCoefficients < 0 || matrixCoefficients > 7) ? 5 : matrixCoefficients];
    const int crv = c[0], cbu = c[1], cgu = c[2], cgv = c[3];
    auto clip = [](int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); };
    // Index never produces entries 0..15 or 240..255, so they stay black.
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    for (int i = 16; i < 240; ++i) {
        // Decodes the index back into values: u and v are -48, -16, 16 or 48 for codes 0..3, and y
        // is in 16.16 fixed point, with +32768 rounding before the shift. For example, i = 149 has
        // luma level 9 and u = v = -16.
        int u = 32 * ((i >> 2) & 3) - 48;
        int v = 32 * (i & 3) - 48;
        int y = 1220944 * ((i >> 4) & 15) - 610472;
        palette[i].rgbRed = clip((y + crv * v + 32768) >> 16);
        palette[i].rgbGreen = clip((y - cgu * u - cgv * v + 32768) >> 16);
        palette[i].rgbBlue = clip((y + cbu * u + 32768) >> 16);
        palette[i].rgbReserved = 0;
    }
}

void MpegDither::DitherFramePlain(const PlaneSet& f, uint8_t* out) const
{
    // 4:2:0 halves chroma in both directions, 4:2:2 only across, and 4:4:4 in neither.
    const int shiftX = f.format == ChromaFormat::k444 ? 0 : 1;
    const int shiftY = f.format == ChromaFormat::k420 ? 1 : 0;
    for (int row = 0; row < f.height; ++row) {
        const uint8_t* y = f.y + static_cast<size_t>(row) * f.width;
        const uint8_t* cb = f.cb + static_cast<size_t>(row >> shiftY) * f.chromaWidth;
        const uint8_t* cr = f.cr + static_cast<size_t>(row >> shiftY) * f.chromaWidth;
        // Bottom-up output: picture row 0 goes to the last buffer row.
        uint8_t* o = out + static_cast<size_t>(f.height - 1 - row) * f.width;
        for (int x = 0; x < f.width; ++x) {
            const int c = x >> shiftX;
            o[x] = Index(y[x], cb[c], cr[c], x, row);
        }
    }
}

#if defined(__SSE2__)

void DitherSse2(const MpegDither& dither, const PlaneSet& frame, int field, uint8_t* out)
{
    dithervec::Rows<Sse2>::Run(dither, frame, field, out);
}

void MpegDither::DitherFrame(const PlaneSet& f, uint8_t* out) const
{
    // The choice is made on every call at run time, and field -1 selects the whole frame.
    if (QnVectorAvx2())
        DitherAvx2(*this, f, -1, out);
    else
        DitherSse2(*this, f, -1, out);
}

// The vector forms read the planes directly, so scratch is not used here.
void MpegDither::DitherField(const PlaneSet& f, int field, uint8_t*, uint8_t* out) const
{
    if (QnVectorAvx2())
        DitherAvx2(*this, f, field, out);
    else
        DitherSse2(*this, f, field, out);
}
#else
void MpegDither::DitherFrame(const PlaneSet& f, uint8_t* out) const { DitherFramePlain(f, out); }

void MpegDither::DitherField(const PlaneSet& f, int field, uint8_t* scratch, uint8_t* out) const
{
    DitherFieldPlain(f, field, scratch, out);
}
#endif

namespace {

void InterpolateField(const uint8_t* src, uint8_t* dst, int width, int height, int field)
{
    for (int row = 0; row < height; ++row) {
        uint8_t* d = dst + static_cast<size_t>(row) * width;
        // Rows of the kept field's parity are copied unchanged.
        if ((row & 1) == field) {
            std::memcpy(d, src + static_cast<size_t>(row) * width, width);
            continue;
        }
        // At an edge the missing neighbour is replaced by the other one, so that line is repeated.
        // With height 1 neither neighbour exists, and the row is copied.
        int above = row - 1, below = row + 1;
        if (above < 0)
            above = below;
        if (below >= height)
            below = above;
        if (above < 0 || above >= height) {
            std::memcpy(d, src + static_cast<size_t>(row) * width, width);
            continue;
        }
        const uint8_t* a = src + static_cast<size_t>(above) * width;
        const uint8_t* b = src + static_cast<size_t>(below) * width;
        for (int x = 0; x < width; ++x)
            d[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
    }
}

}  // namespace

void MpegDither::DitherFieldPlain(const PlaneSet& f, int field, uint8_t* scratch, uint8_t* out) const
{
    // scratch holds Y, then Cb, then Cr, back to back, each plane at its own stride.
    uint8_t* y = scratch;
    uint8_t* cb = y + static_cast<size_t>(f.width) * f.height;
    uint8_t* cr = cb + static_cast<size_t>(f.chromaWidth) * f.chromaHeight;
    InterpolateField(f.y, y, f.width, f.height, field);
    InterpolateField(f.cb, cb, f.chromaWidth, f.chromaHeight, field);
    InterpolateField(f.cr, cr, f.chromaWidth, f.chromaHeight, field);
    // The same geometry as f, but pointing at the interpolated planes.
    PlaneSet g = f;
    g.y = y;
    g.cb = cb;
    g.cr = cr;
    DitherFramePlain(g, out);
}

}  // namespace mpeg
