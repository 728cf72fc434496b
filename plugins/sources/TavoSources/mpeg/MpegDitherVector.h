// The dither of MpegDither.h in vector lanes, written once for every
// instruction set: MpegDither.cpp instantiates it for SSE2 and
// MpegDitherAvx2.cpp for AVX2. The three table look-ups per pixel become
// byte arithmetic that gives the same indexes:
//   luma   ytab[Y + t]           = (clamp(Y +sat t, 24, 247) - 8) & 0xF0
//   chroma uvtab[(C >> 1) + t]   = (clamp((C >> 1) + t, 40, 103) - 40) >> 4
// (shifted two bits up for Cb). A field's missing lines are the rounded
// average of their neighbours, which is what the byte average instruction
// computes, so a field is dithered straight from the frame's planes.
//
// The including file defines MPEG_DITHER_TARGET as the target attribute of
// its instruction set (empty for the base set): only the lanes' own
// functions carry it, never an inline function both files share, so the
// linker cannot keep a copy of a shared one built for AVX2. V is a type of
// the including file's unnamed namespace, which keeps every Rows<V> its own.
#pragma once

#include "MpegDither.h"

#include <cstddef>
#include <cstdint>

namespace mpeg {
namespace dithervec {

// The lines an output line is made of: its own (a == b), or the two lines
// of the kept field around it, averaged.
struct RowPair {
    const uint8_t* a;
    const uint8_t* b;
};

inline RowPair SourceRows(const uint8_t* plane, int stride, int height, int row, int field)
{
    const uint8_t* own = plane + static_cast<size_t>(row) * stride;
    if (field < 0 || (row & 1) == field)
        return {own, own};
    int above = row - 1, below = row + 1;
    if (above < 0)
        above = below;
    if (below >= height)
        below = above;
    if (above < 0 || above >= height)
        return {own, own};
    return {plane + static_cast<size_t>(above) * stride, plane + static_cast<size_t>(below) * stride};
}

// V gives the vector type T (kBytes wide), its half H for subsampled
// chroma, and the operations below.
template <class V>
struct Rows {
    using T = typename V::T;
    using H = typename V::H;
    static constexpr int N = V::kBytes;

    MPEG_DITHER_TARGET static T Chroma(const T& c, const T& t)
    {
        const T k = V::Add(V::And(V::template Srl16<1>(c), V::Set(0x7F)), t);
        return V::Sub(V::Min(V::Max(k, V::Set(40)), V::Set(103)), V::Set(40));
    }

    template <bool kBlend, bool kSubsampled>
    MPEG_DITHER_TARGET static void Block(const RowPair& y, const RowPair& cb, const RowPair& cr, int x, const T& t, uint8_t* o)
    {
        T yv = V::Load(y.a + x);
        if (kBlend)
            yv = V::Avg(yv, V::Load(y.b + x));
        T cbv, crv;
        if (kSubsampled) {
            const int c = x >> 1;
            H cbh = V::LoadHalf(cb.a + c), crh = V::LoadHalf(cr.a + c);
            if (kBlend) {
                cbh = V::AvgHalf(cbh, V::LoadHalf(cb.b + c));
                crh = V::AvgHalf(crh, V::LoadHalf(cr.b + c));
            }
            cbv = V::Double(cbh);
            crv = V::Double(crh);
        } else {
            cbv = V::Load(cb.a + x);
            crv = V::Load(cr.a + x);
            if (kBlend) {
                cbv = V::Avg(cbv, V::Load(cb.b + x));
                crv = V::Avg(crv, V::Load(cr.b + x));
            }
        }
        const T level = V::Min(V::Max(V::AddSat(yv, t), V::Set(24)), V::Set(static_cast<char>(247)));
        const T yi = V::And(V::Sub(level, V::Set(8)), V::Set(static_cast<char>(0xF0)));
        const T cbi = V::And(V::template Srl16<2>(Chroma(cbv, t)), V::Set(0x0C));
        const T cri = V::And(V::template Srl16<4>(Chroma(crv, t)), V::Set(0x03));
        V::Store(o + x, V::Or(yi, V::Or(cbi, cri)));
    }

    template <bool kBlend, bool kSubsampled>
    MPEG_DITHER_TARGET static void Row(const MpegDither& d, const PlaneSet& f, int row, const RowPair& y, const RowPair& cb,
                    const RowPair& cr, uint8_t* o)
    {
        const uint8_t* th = MpegDither::kThreshold[row & 3];
        const T t = V::Set32(static_cast<int>(th[0] | th[1] << 8 | th[2] << 16 | static_cast<unsigned>(th[3]) << 24));
        int x = 0;
        for (; x + N <= f.width; x += N)
            Block<kBlend, kSubsampled>(y, cb, cr, x, t, o);
        if (x == f.width)
            return;
        // A last block that overlaps the one before gives the same bytes
        // again; it needs the threshold phase (x % 4) and chroma pairs kept.
        if (f.width >= N && f.width % 4 == 0) {
            Block<kBlend, kSubsampled>(y, cb, cr, f.width - N, t, o);
            return;
        }
        const int shiftX = kSubsampled ? 1 : 0;
        for (; x < f.width; ++x) {
            const int c = x >> shiftX;
            o[x] = d.Index((y.a[x] + y.b[x] + 1) >> 1, (cb.a[c] + cb.b[c] + 1) >> 1, (cr.a[c] + cr.b[c] + 1) >> 1, x,
                           row);
        }
    }

    // field < 0: the whole frame; else the field kept (0 top, 1 bottom).
    MPEG_DITHER_TARGET static void Run(const MpegDither& d, const PlaneSet& f, int field, uint8_t* out)
    {
        const bool subsampled = f.format != ChromaFormat::k444;
        const int shiftY = f.format == ChromaFormat::k420 ? 1 : 0;
        for (int row = 0; row < f.height; ++row) {
            const RowPair y = SourceRows(f.y, f.width, f.height, row, field);
            const RowPair cb = SourceRows(f.cb, f.chromaWidth, f.chromaHeight, row >> shiftY, field);
            const RowPair cr = SourceRows(f.cr, f.chromaWidth, f.chromaHeight, row >> shiftY, field);
            uint8_t* o = out + static_cast<size_t>(f.height - 1 - row) * f.width;
            const bool blend = y.a != y.b || cb.a != cb.b || cr.a != cr.b;
            if (blend) {
                if (subsampled)
                    Row<true, true>(d, f, row, y, cb, cr, o);
                else
                    Row<true, false>(d, f, row, y, cb, cr, o);
            } else {
                if (subsampled)
                    Row<false, true>(d, f, row, y, cb, cr, o);
                else
                    Row<false, false>(d, f, row, y, cb, cr, o);
            }
        }
    }
};

}  // namespace dithervec
}  // namespace mpeg
