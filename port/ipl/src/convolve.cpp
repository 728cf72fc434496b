/*
 * Convolves 8-bit images with integer kernels, without flipping the kernel, and replicates pixels
 * at the edges. iplConvolve2D takes a caller kernel and iplFixedFilter takes a row of kFixed; both
 * validate their input and describe the kernel as a Taps passed to apply. apply bounds the
 * worst-case sum to choose the narrowest safe accumulator, then runs correlate, which pads the
 * source once and builds each output row in an accumulator row. Kernels come from
 * iplCreateConvKernel, which keeps its own copy of the coefficients, and are released with
 * iplDeleteConvKernel.
 */
#include "internal.h"
#include "qnipl/operations.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

using qnipl::setStatus;

namespace {

// Limit on each kernel dimension, checked by kernelShape; it keeps nCols * nRows well within int
// for the loops.
constexpr int kMaxKernel = 1024;

// One kernel description shared by caller kernels and fixed filters; values holds nCols * nRows
// coefficients row by row and is only borrowed.
struct Taps {
    int nCols;
    int nRows;
    int anchorX;
    int anchorY;
    const int* values;
    int shift;
    int bias; // added before the shift: 0 truncates, half the divisor rounds
};

// dst = saturate((sum + bias) >> shift) with edges replicated. Every kernel
// row is applied to whole padded picture rows, so the inner loop is a plain
// multiply-add over bytes that the compiler vectorises.
template <class Acc>
inline void correlate(const cv::Mat& in, cv::Mat& out, const Taps& k)
{
    const int n = in.channels();
    const int span = in.cols * n;
    cv::Mat padded;
    // Pads anchorY rows above and nRows-1-anchorY below, and likewise for columns, so padded row
    // y+j lines up with kernel row j. A 3x3 kernel anchored at 1 gets one replicated row or column
    // on each side.
    cv::copyMakeBorder(in, padded, k.anchorY, k.nRows - 1 - k.anchorY, k.anchorX, k.nCols - 1 - k.anchorX,
                       cv::BORDER_REPLICATE);
    // One output row of interleaved channel values, reset to the bias for each row.
    std::vector<Acc> acc(static_cast<size_t>(span));
    const int shift = k.shift;
    const Acc bias = static_cast<Acc>(k.bias);
    for (int y = 0; y < in.rows; ++y) {
        Acc* __restrict a = acc.data();
        for (int t = 0; t < span; ++t) {
            a[t] = bias;
        }
        for (int j = 0; j < k.nRows; ++j) {
            const uchar* row = padded.ptr<uchar>(y + j);
            for (int i = 0; i < k.nCols; ++i) {
                const Acc w = k.values[j * k.nCols + i];
                if (w == 0) {
                    continue;
                }
                // Offset i*n reaches the same channel of the pixel i columns along; the last tap
                // reads (nCols-1)*n + span bytes, exactly one padded row.
                const uchar* __restrict p = row + i * n;
                for (int t = 0; t < span; ++t) {
                    a[t] += w * p[t];
                }
            }
        }
        uchar* __restrict o = out.ptr<uchar>(y);
        for (int t = 0; t < span; ++t) {
            // Gaussian 3x3 on flat white: (16*255 + 8) >> 4 = 255; results outside 0..255 are
            // clamped.
            const Acc v = static_cast<Acc>(a[t] >> shift);
            o[t] = static_cast<uchar>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

// The byte loops gain most from wider vectors.
QN_WITH_AVX2(correlateSigned16, (const cv::Mat& in, cv::Mat& out, const Taps& k), (in, out, k),
             { correlate<std::int16_t>(in, out, k); })
QN_WITH_AVX2(correlateUnsigned16, (const cv::Mat& in, cv::Mat& out, const Taps& k), (in, out, k),
             { correlate<std::uint16_t>(in, out, k); })
QN_WITH_AVX2(correlate32, (const cv::Mat& in, cv::Mat& out, const Taps& k), (in, out, k),
             { correlate<std::int32_t>(in, out, k); })

void apply(IplImage* src, IplImage* dst, const Taps& k)
{
    qnipl::guarded([&] {
        cv::Mat in = qnipl::sourceFor(src, dst);
        cv::Mat out = qnipl::view(dst);
        // The narrowest accumulator that cannot overflow for this kernel.
        std::int64_t bound = k.bias < 0 ? -static_cast<std::int64_t>(k.bias) : k.bias;
        // The unsigned accumulator is chosen only when no coefficient and no bias can make a
        // partial sum negative.
        bool positive = k.bias >= 0;
        for (int i = 0; i < k.nCols * k.nRows; ++i) {
            bound += std::llabs(static_cast<std::int64_t>(k.values[i])) * 255;
            positive = positive && k.values[i] >= 0;
        }
        if (bound <= INT16_MAX) {
            correlateSigned16(in, out, k);
        } else if (positive && bound <= UINT16_MAX) {
            correlateUnsigned16(in, out, k);
        } else if (bound <= INT32_MAX) {
            correlate32(in, out, k);
        } else {
            correlate<std::int64_t>(in, out, k);
        }
        setStatus(IPL_StsOk);
    });
}

// Anchor must lie inside the kernel, and the shift stays within 0..31 so it is valid for 32-bit
// accumulators.
bool kernelShape(int nCols, int nRows, int anchorX, int anchorY, int nShiftR)
{
    return nCols >= 1 && nRows >= 1 && nCols <= kMaxKernel && nRows <= kMaxKernel && anchorX >= 0 &&
           anchorX < nCols && anchorY >= 0 && anchorY < nRows && nShiftR >= 0 && nShiftR <= 31;
}

// The fixed filters' coefficients and divisors (a power of two, applied with
// rounding to nearest).
struct Fixed {
    int size;
    int shift;
    int values[25];
};

// Indexed directly by the IplFilter value, so rows must stay in the enum's order. Each shift is
// log2 of the coefficient sum, such as 16 for Gaussian 3x3 with shift 4, and 8 for sharpen with
// shift 3.
const Fixed kFixed[] = {
    // IPL_PREWITT_3x3_V
    {3, 0, {-1, 0, 1, -1, 0, 1, -1, 0, 1}},
    // IPL_PREWITT_3x3_H
    {3, 0, {1, 1, 1, 0, 0, 0, -1, -1, -1}},
    // IPL_SOBEL_3x3_V
    {3, 0, {-1, 0, 1, -2, 0, 2, -1, 0, 1}},
    // IPL_SOBEL_3x3_H
    {3, 0, {1, 2, 1, 0, 0, 0, -1, -2, -1}},
    // IPL_LAPLACIAN_3x3
    {3, 0, {0, -1, 0, -1, 4, -1, 0, -1, 0}},
    // IPL_LAPLACIAN_5x5
    {5, 0, {-1, -3, -4, -3, -1, -3, 0, 6, 0, -3, -4, 6, 20, 6, -4, -3, 0, 6, 0, -3, -1, -3, -4, -3, -1}},
    // IPL_GAUSSIAN_3x3
    {3, 4, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    // IPL_GAUSSIAN_5x5
    {5, 8, {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, 1}},
    // IPL_HIPASS_3x3
    {3, 0, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    // IPL_HIPASS_5x5
    {5, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 24, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    // IPL_SHARPEN_3x3
    {3, 3, {-1, -1, -1, -1, 16, -1, -1, -1, -1}},
};

} // namespace

// Returns null with IPL_StsBadArg for a bad shape or null values, or null with IPL_StsNoMem when
// an allocation fails.
extern "C" IplConvKernel* iplCreateConvKernel(int nCols, int nRows, int anchorX, int anchorY, int* values,
                                             int nShiftR)
{
    qnipl::noteCall("iplCreateConvKernel", nullptr, nullptr,
                    {double(nCols), double(nRows), double(anchorX), double(anchorY), double(nShiftR)});
    if (!values || !kernelShape(nCols, nRows, anchorX, anchorY, nShiftR)) {
        setStatus(IPL_StsBadArg);
        return nullptr;
    }
    const size_t count = static_cast<size_t>(nCols) * static_cast<size_t>(nRows);
    // Both allocations are attempted before checking, so one failure path frees whichever
    // succeeded; deleting null does nothing.
    auto* copy = new (std::nothrow) int[count];
    auto* kernel = new (std::nothrow) IplConvKernel{nCols, nRows, anchorX, anchorY, copy, nShiftR};
    if (!copy || !kernel) {
        delete[] copy;
        delete kernel;
        setStatus(IPL_StsNoMem);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        copy[i] = values[i];
    }
    setStatus(IPL_StsOk);
    return kernel;
}

// Frees what iplCreateConvKernel allocated; null is accepted and still reports success.
extern "C" void iplDeleteConvKernel(IplConvKernel* kernel)
{
    if (kernel) {
        delete[] kernel->values;
        delete kernel;
    }
    setStatus(IPL_StsOk);
}

extern "C" void iplConvolve2D(IplImage* src, IplImage* dst, IplConvKernel** kernel, int nKernels, int combineMethod)
{
    // Kernel details are read for the log only while recording, and only when a first kernel
    // exists.
    if (qnipl::recording()) {
        const IplConvKernel* first = (kernel && nKernels > 0) ? kernel[0] : nullptr;
        qnipl::noteCall("iplConvolve2D", src, dst,
                        {double(nKernels), double(combineMethod), first ? double(first->nCols) : 0.0,
                         first ? double(first->nRows) : 0.0, first ? double(first->anchorX) : 0.0,
                         first ? double(first->anchorY) : 0.0, first ? double(first->nShiftR) : 0.0});
    }
    // Only a single kernel combined with IPL_SUM is supported; any other count or method is
    // rejected.
    const IplConvKernel* k = (kernel && nKernels == 1) ? kernel[0] : nullptr;
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || !k || !k->values ||
        combineMethod != IPL_SUM || !kernelShape(k->nCols, k->nRows, k->anchorX, k->anchorY, k->nShiftR)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    // Caller kernels get no rounding bias.
    apply(src, dst, Taps{k->nCols, k->nRows, k->anchorX, k->anchorY, k->values, k->nShiftR, 0});
}

extern "C" void iplFixedFilter(IplImage* src, IplImage* dst, IplFilter filter)
{
    qnipl::noteCall("iplFixedFilter", src, dst, {double(filter)});
    const int index = static_cast<int>(filter);
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || index < 0 ||
        index >= static_cast<int>(sizeof kFixed / sizeof kFixed[0])) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const Fixed& f = kFixed[index];
    // The bias is half the divisor: shift 4 gives bias 8, so results round to nearest.
    apply(src, dst,
          Taps{f.size, f.size, f.size / 2, f.size / 2, f.values, f.shift, f.shift ? 1 << (f.shift - 1) : 0});
}
