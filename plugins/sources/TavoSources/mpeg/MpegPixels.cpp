/*
 * Writes 8x8 inverse-transformed blocks into picture bytes and forms motion-compensated prediction
 * blocks, each in a scalar form and, when the build has SSE2, a vector form that rounds the same
 * way. The scalar kernels are templates on half-sample mode, averaging and width, and runtime
 * switches pick the instantiation. kPredictKernels and kPredict2Kernels hold prebuilt
 * instantiations, indexed by width class, average flag and mode, so callers can skip those
 * switches. Without SSE2 every width row holds the portable forms. No state is shared, and each
 * function writes only through its destination pointer.
 */
#include "MpegPixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg {
namespace {

// Saturates to the byte range: -7 gives 0, 300 gives 255, 128 is unchanged.
inline uint8_t ClipPixel(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Each output byte is the source sample or the rounded mean of two or four neighbours, chosen by
// the mode; with kAverage it is then averaged with the byte already in d. For example, kHalfBoth
// over 10, 11, 12, 13 gives (46 + 2) >> 2 = 12. Horizontal modes read column w and vertical ones
// read row h, one past the block. A kWidth of 0 means the runtime w is used.
template <int kMode, bool kAverage, int kWidth>
inline void Kernel(const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    // A fixed width lets the compiler vectorise the common 16- and 8-wide blocks.
    const int width = kWidth ? kWidth : w;
    for (int r = 0; r < h; ++r, s += ss, d += ds) {
        for (int c = 0; c < width; ++c) {
            int v;
            if constexpr (kMode == kHalfNone)
                v = s[c];
            else if constexpr (kMode == kHalfRight)
                v = (s[c] + s[c + 1] + 1) >> 1;
            else if constexpr (kMode == kHalfDown)
                v = (s[c] + s[c + ss] + 1) >> 1;
            else
                v = (s[c] + s[c + 1] + s[c + ss] + s[c + ss + 1] + 2) >> 2;
            if constexpr (kAverage)
                v = (d[c] + v + 1) >> 1;
            d[c] = static_cast<uint8_t>(v);
        }
    }
}

// Turns a runtime width into a compile-time one where it is 16 or 8, and uses the generic loop
// otherwise.
template <int kMode, bool kAverage>
inline void KernelAnyWidth(const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    if (w == 16)
        Kernel<kMode, kAverage, 16>(s, ss, d, ds, w, h);
    else if (w == 8)
        Kernel<kMode, kAverage, 8>(s, ss, d, ds, w, h);
    else
        Kernel<kMode, kAverage, 0>(s, ss, d, ds, w, h);
}

// The same interpolation as Kernel for a single column, so PortableKernel2 can form both
// predictions before averaging them.
template <int kMode>
inline int PortableSample(const uint8_t* s, int ss, int c)
{
    if constexpr (kMode == kHalfNone)
        return s[c];
    else if constexpr (kMode == kHalfRight)
        return (s[c] + s[c + 1] + 1) >> 1;
    else if constexpr (kMode == kHalfDown)
        return (s[c] + s[c + ss] + 1) >> 1;
    else
        return (s[c] + s[c + 1] + s[c + ss] + s[c + ss + 1] + 2) >> 2;
}

// d = (predA + predB + 1) >> 1 per byte, for example 10 and 13 give 12. A pass from a followed by
// an averaged pass from b rounds identically, so the two give the same bytes. Both sources share
// the stride ss.
template <int kModeA, int kModeB, int kWidth>
void PortableKernel2(const uint8_t* a, const uint8_t* b, int ss, uint8_t* d, int ds, int h)
{
    for (int r = 0; r < h; ++r, a += ss, b += ss, d += ds)
        for (int c = 0; c < kWidth; ++c)
            d[c] = static_cast<uint8_t>((PortableSample<kModeA>(a, ss, c) + PortableSample<kModeB>(b, ss, c) + 1) >> 1);
}

}  // namespace

// The block holds 64 values in row order, 8 per row; d advances by step bytes per row.
void PutPixelsPortable(const int16_t* b, uint8_t* d, int step)
{
    for (int r = 0; r < 8; ++r, d += step, b += 8)
        for (int c = 0; c < 8; ++c)
            d[c] = ClipPixel(b[c]);
}

// Adds the residual to the prediction already in d and then clips, so 250 + 10 gives 255 and 5 - 9
// gives 0.
void AddPixelsPortable(const int16_t* b, uint8_t* d, int step)
{
    for (int r = 0; r < 8; ++r, d += step, b += 8)
        for (int c = 0; c < 8; ++c)
            d[c] = ClipPixel(d[c] + b[c]);
}

namespace {

template <int kWidth>
Predict2Fn PortableKernel2For(int ma, int mb)
{
    // Sixteen instantiations indexed by [ma][mb]; masking with 3 keeps any mode value inside the
    // table.
    static constexpr Predict2Fn kTable[4][4] = {
        {PortableKernel2<0, 0, kWidth>, PortableKernel2<0, 1, kWidth>, PortableKernel2<0, 2, kWidth>,
         PortableKernel2<0, 3, kWidth>},
        {PortableKernel2<1, 0, kWidth>, PortableKernel2<1, 1, kWidth>, PortableKernel2<1, 2, kWidth>,
         PortableKernel2<1, 3, kWidth>},
        {PortableKernel2<2, 0, kWidth>, PortableKernel2<2, 1, kWidth>, PortableKernel2<2, 2, kWidth>,
         PortableKernel2<2, 3, kWidth>},
        {PortableKernel2<3, 0, kWidth>, PortableKernel2<3, 1, kWidth>, PortableKernel2<3, 2, kWidth>,
         PortableKernel2<3, 3, kWidth>},
    };
    return kTable[ma & 3][mb & 3];
}

}  // namespace

// Any width other than 16 takes the 8-wide kernel.
void PredictPixels2Portable(int ma, int mb, const uint8_t* a, const uint8_t* b, int ss, uint8_t* d, int ds, int w,
                            int h)
{
    (w == 16 ? PortableKernel2For<16>(ma, mb) : PortableKernel2For<8>(ma, mb))(a, b, ss, d, ds, h);
}

// Maps the runtime mode onto a template argument; any value other than 0, 1 or 2 takes the
// kHalfBoth path.
void PredictPixelsPortable(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    if (average) {
        switch (mode) {
        case kHalfNone: KernelAnyWidth<kHalfNone, true>(s, ss, d, ds, w, h); break;
        case kHalfRight: KernelAnyWidth<kHalfRight, true>(s, ss, d, ds, w, h); break;
        case kHalfDown: KernelAnyWidth<kHalfDown, true>(s, ss, d, ds, w, h); break;
        default: KernelAnyWidth<kHalfBoth, true>(s, ss, d, ds, w, h); break;
        }
    } else {
        switch (mode) {
        case kHalfNone: KernelAnyWidth<kHalfNone, false>(s, ss, d, ds, w, h); break;
        case kHalfRight: KernelAnyWidth<kHalfRight, false>(s, ss, d, ds, w, h); break;
        case kHalfDown: KernelAnyWidth<kHalfDown, false>(s, ss, d, ds, w, h); break;
        default: KernelAnyWidth<kHalfBoth, false>(s, ss, d, ds, w, h); break;
        }
    }
}

#if defined(__SSE2__)
namespace {

// Loads and stores of one row of kWidth (8 or 16) bytes.
template <int kWidth>
inline __m128i Load(const uint8_t* p)
{
    // The 16-wide load is unaligned; the 8-wide load fills the low 64 bits and zeroes the high
    // half.
    if constexpr (kWidth == 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int kWidth>
inline void Store(uint8_t* p, __m128i v)
{
    // Writes exactly kWidth bytes, so bytes to the right of the block are left untouched.
    if constexpr (kWidth == 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// pavgb is (a + b + 1) >> 1, the standard's rounding of both the
// half-sample mean of two samples and the bidirectional average.
template <int kMode, bool kAverage, int kWidth>
void VectorKernel(const uint8_t* s, int ss, uint8_t* d, int ds, int h)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    // kHalfBoth: the horizontal pair sums of the row above, 16-bit, low and high halves.
    __m128i sumLo = zero, sumHi = zero;
    // Pair sums reach 510, so they are widened to 16 bits. Computing the first row's sums before
    // the loop lets each iteration compute only the next row's sums and reuse the previous ones.
    if constexpr (kMode == kHalfBoth) {
        const __m128i a = Load<kWidth>(s), b = Load<kWidth>(s + 1);
        sumLo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        if constexpr (kWidth == 16)
            sumHi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    }
    for (int r = 0; r < h; ++r, s += ss, d += ds) {
        __m128i v;
        if constexpr (kMode == kHalfNone) {
            v = Load<kWidth>(s);
        } else if constexpr (kMode == kHalfRight) {
            // pavgb gives (a + b + 1) >> 1, which matches the scalar half-sample rounding.
            v = _mm_avg_epu8(Load<kWidth>(s), Load<kWidth>(s + 1));
        } else if constexpr (kMode == kHalfDown) {
            v = _mm_avg_epu8(Load<kWidth>(s), Load<kWidth>(s + ss));
        } else {
            // Adding two and shifting by two reproduces the scalar (a + b + c + d + 2) >> 2. The
            // new sums then become the row above for the next iteration.
            const __m128i a = Load<kWidth>(s + ss), b = Load<kWidth>(s + ss + 1);
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i outLo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sumLo, lo), two), 2);
            sumLo = lo;
            if constexpr (kWidth == 16) {
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                const __m128i outHi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sumHi, hi), two), 2);
                sumHi = hi;
                // Results are at most 255, so the saturating pack only narrows them. In the 8-wide
                // case the duplicated high half is never stored.
                v = _mm_packus_epi16(outLo, outHi);
            } else {
                v = _mm_packus_epi16(outLo, outLo);
            }
        }
        if constexpr (kAverage)
            v = _mm_avg_epu8(v, Load<kWidth>(d));
        Store<kWidth>(d, v);
    }
}

// One source's prediction, row after row; kHalfBoth carries the pair sums
// of the row above from one row to the next.
template <int kMode, int kWidth>
struct RowPredictor {
    // The running pair sums of the row above, used only by kHalfBoth and zero in the other modes.
    __m128i sumLo, sumHi;

    // Must be given the same row pointer as the first Next call, because Next reads the row below
    // its pointer and pairs it with the sums loaded here.
    explicit RowPredictor(const uint8_t* s)
    {
        if constexpr (kMode == kHalfBoth) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i a = Load<kWidth>(s), b = Load<kWidth>(s + 1);
            sumLo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            sumHi = kWidth == 16 ? _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)) : zero;
        } else {
            sumLo = sumHi = _mm_setzero_si128();
        }
    }

    // For kHalfBoth each call advances the stored sums, so it must be called exactly once per row,
    // top to bottom.
    __m128i Next(const uint8_t* s, int ss)
    {
        if constexpr (kMode == kHalfNone) {
            return Load<kWidth>(s);
        } else if constexpr (kMode == kHalfRight) {
            return _mm_avg_epu8(Load<kWidth>(s), Load<kWidth>(s + 1));
        } else if constexpr (kMode == kHalfDown) {
            return _mm_avg_epu8(Load<kWidth>(s), Load<kWidth>(s + ss));
        } else {
            const __m128i zero = _mm_setzero_si128();
            const __m128i two = _mm_set1_epi16(2);
            const __m128i a = Load<kWidth>(s + ss), b = Load<kWidth>(s + ss + 1);
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i outLo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sumLo, lo), two), 2);
            sumLo = lo;
            if constexpr (kWidth == 16) {
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                const __m128i outHi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sumHi, hi), two), 2);
                sumHi = hi;
                return _mm_packus_epi16(outLo, outHi);
            } else {
                return _mm_packus_epi16(outLo, outLo);
            }
        }
    }
};

// Forms both predictions row by row in registers and stores only their rounded mean, so d is never
// read.
template <int kModeA, int kModeB, int kWidth>
void VectorKernel2(const uint8_t* a, const uint8_t* b, int ss, uint8_t* d, int ds, int h)
{
    RowPredictor<kModeA, kWidth> pa(a);
    RowPredictor<kModeB, kWidth> pb(b);
    for (int r = 0; r < h; ++r, a += ss, b += ss, d += ds)
        Store<kWidth>(d, _mm_avg_epu8(pa.Next(a, ss), pb.Next(b, ss)));
}

template <int kWidth>
void VectorPredict(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int h)
{
    if (average) {
        switch (mode) {
        case kHalfNone: VectorKernel<kHalfNone, true, kWidth>(s, ss, d, ds, h); break;
        case kHalfRight: VectorKernel<kHalfRight, true, kWidth>(s, ss, d, ds, h); break;
        case kHalfDown: VectorKernel<kHalfDown, true, kWidth>(s, ss, d, ds, h); break;
        default: VectorKernel<kHalfBoth, true, kWidth>(s, ss, d, ds, h); break;
        }
    } else {
        switch (mode) {
        case kHalfNone: VectorKernel<kHalfNone, false, kWidth>(s, ss, d, ds, h); break;
        case kHalfRight: VectorKernel<kHalfRight, false, kWidth>(s, ss, d, ds, h); break;
        case kHalfDown: VectorKernel<kHalfDown, false, kWidth>(s, ss, d, ds, h); break;
        default: VectorKernel<kHalfBoth, false, kWidth>(s, ss, d, ds, h); break;
        }
    }
}

}  // namespace

// Two rows per iteration: the saturating pack turns sixteen 16-bit values into bytes, clipping
// like ClipPixel (-3 gives 0, 400 gives 255). The low 8 bytes go to row r and the high 8, shifted
// down, go to row r + 1.
void PutPixelsSse2(const int16_t* b, uint8_t* d, int step)
{
    // packuswb clips signed 16-bit values to 0..255.
    for (int r = 0; r < 8; r += 2, d += 2 * step, b += 16) {
        const __m128i v = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + step), _mm_srli_si128(v, 8));
    }
}

// Widens two destination rows to 16 bits, adds the residual, and packs with saturation to clip;
// each half is stored to its own row.
void AddPixelsSse2(const int16_t* b, uint8_t* d, int step)
{
    // Sums stay within -256..510, so 16-bit adds are exact before the clip.
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; r += 2, d += 2 * step, b += 16) {
        const __m128i p0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
        const __m128i p1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + step)), zero);
        const __m128i v =
            _mm_packus_epi16(_mm_add_epi16(p0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))),
                             _mm_add_epi16(p1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + step), _mm_srli_si128(v, 8));
    }
}

// Only widths 16 and 8 have vector kernels; any other width runs the scalar loop.
void PredictPixelsSse2(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    if (w == 16)
        VectorPredict<16>(mode, average, s, ss, d, ds, h);
    else if (w == 8)
        VectorPredict<8>(mode, average, s, ss, d, ds, h);
    else
        PredictPixelsPortable(mode, average, s, ss, d, ds, w, h);
}

namespace {

// Adapts VectorKernel to the PredictFn signature; w is ignored because the width is compiled in.
template <int kMode, bool kAverage, int kWidth>
void VectorFn(const uint8_t* s, int ss, uint8_t* d, int ds, int, int h)
{
    VectorKernel<kMode, kAverage, kWidth>(s, ss, d, ds, h);
}

// Adapts the scalar kernel to PredictFn, keeping the runtime width.
template <int kMode, bool kAverage>
void PortableFn(const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    KernelAnyWidth<kMode, kAverage>(s, ss, d, ds, w, h);
}

}  // namespace

// One row of the table: fixed ma = A, with mb running from 0 to 3.
#define QN_MPEG_ROW2(W, A) \
    { VectorKernel2<A, 0, W>, VectorKernel2<A, 1, W>, VectorKernel2<A, 2, W>, VectorKernel2<A, 3, W> }
#define QN_MPEG_TABLE2(W) { QN_MPEG_ROW2(W, 0), QN_MPEG_ROW2(W, 1), QN_MPEG_ROW2(W, 2), QN_MPEG_ROW2(W, 3) }
// Index 0 holds the 16-wide kernels and index 1 the 8-wide ones, matching PredictKernel2's choice.
const Predict2Fn kPredict2Kernels[2][4][4] = {QN_MPEG_TABLE2(16), QN_MPEG_TABLE2(8)};
#undef QN_MPEG_TABLE2
#undef QN_MPEG_ROW2

// Indexed [16, 8, other width][average][mode]; the mode order follows kHalfNone..kHalfBoth. The
// third row uses the scalar kernel, which handles any width.
const PredictFn kPredictKernels[3][2][4] = {
    {{VectorFn<0, false, 16>, VectorFn<1, false, 16>, VectorFn<2, false, 16>, VectorFn<3, false, 16>},
     {VectorFn<0, true, 16>, VectorFn<1, true, 16>, VectorFn<2, true, 16>, VectorFn<3, true, 16>}},
    {{VectorFn<0, false, 8>, VectorFn<1, false, 8>, VectorFn<2, false, 8>, VectorFn<3, false, 8>},
     {VectorFn<0, true, 8>, VectorFn<1, true, 8>, VectorFn<2, true, 8>, VectorFn<3, true, 8>}},
    {{PortableFn<0, false>, PortableFn<1, false>, PortableFn<2, false>, PortableFn<3, false>},
     {PortableFn<0, true>, PortableFn<1, true>, PortableFn<2, true>, PortableFn<3, true>}},
};

// The unsuffixed entry points forward to the SSE2 forms in this build.
void PutPixels(const int16_t* b, uint8_t* d, int step) { PutPixelsSse2(b, d, step); }
void AddPixels(const int16_t* b, uint8_t* d, int step) { AddPixelsSse2(b, d, step); }
void PredictPixels(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    PredictPixelsSse2(mode, average, s, ss, d, ds, w, h);
}
#else
namespace {

template <int kMode, bool kAverage>
void PortableFn(const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    KernelAnyWidth<kMode, kAverage>(s, ss, d, ds, w, h);
}

}  // namespace

#define QN_MPEG_ROW2(W, A) \
    { PortableKernel2<A, 0, W>, PortableKernel2<A, 1, W>, PortableKernel2<A, 2, W>, PortableKernel2<A, 3, W> }
#define QN_MPEG_TABLE2(W) { QN_MPEG_ROW2(W, 0), QN_MPEG_ROW2(W, 1), QN_MPEG_ROW2(W, 2), QN_MPEG_ROW2(W, 3) }
// The same layout as the SSE2 table, filled with the scalar one-pass kernels.
const Predict2Fn kPredict2Kernels[2][4][4] = {QN_MPEG_TABLE2(16), QN_MPEG_TABLE2(8)};
#undef QN_MPEG_TABLE2
#undef QN_MPEG_ROW2

// All three width rows hold the scalar kernels, which take the width at run time.
const PredictFn kPredictKernels[3][2][4] = {
    {{PortableFn<0, false>, PortableFn<1, false>, PortableFn<2, false>, PortableFn<3, false>},
     {PortableFn<0, true>, PortableFn<1, true>, PortableFn<2, true>, PortableFn<3, true>}},
    {{PortableFn<0, false>, PortableFn<1, false>, PortableFn<2, false>, PortableFn<3, false>},
     {PortableFn<0, true>, PortableFn<1, true>, PortableFn<2, true>, PortableFn<3, true>}},
    {{PortableFn<0, false>, PortableFn<1, false>, PortableFn<2, false>, PortableFn<3, false>},
     {PortableFn<0, true>, PortableFn<1, true>, PortableFn<2, true>, PortableFn<3, true>}},
};

// The unsuffixed entry points forward to the portable forms in this build.
void PutPixels(const int16_t* b, uint8_t* d, int step) { PutPixelsPortable(b, d, step); }
void AddPixels(const int16_t* b, uint8_t* d, int step) { AddPixelsPortable(b, d, step); }
void PredictPixels(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    PredictPixelsPortable(mode, average, s, ss, d, ds, w, h);
}
#endif

}  // namespace mpeg
