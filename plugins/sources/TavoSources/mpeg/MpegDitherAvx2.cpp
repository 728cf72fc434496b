// The AVX2 dither: 32 pixels a step. Only the functions marked AVX2 here
// use its instructions; callers reach them only after the CPU check in
// MpegDither.cpp.
#include "MpegDither.h"

#if defined(__SSE2__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))
#define MPEG_DITHER_TARGET AVX2
#include "MpegDitherVector.h"
#include "MpegLanes.h"

namespace mpeg {

AVX2 void DitherAvx2(const MpegDither& dither, const PlaneSet& frame, int field, uint8_t* out)
{
    dithervec::Rows<Avx2>::Run(dither, frame, field, out);
}

}  // namespace mpeg
#endif
