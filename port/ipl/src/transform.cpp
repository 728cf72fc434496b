/*
 * Implements the exported real FFT and DCT for 8-bit images, one channel at a time, through
 * OpenCV. Each entry point first records the call for a test recorder and then passes to one
 * shared routine. That routine checks the arguments: flags 1 means forward and 2 means inverse,
 * and each side length must be a power of two for the FFT or 1 or even for the DCT. It then splits
 * src into planes, transforms each plane in doubles, maps the result back to bytes around 128 and
 * merges the planes into dst. The thread's status is set on every path.
 */
#include "internal.h"
#include "qnipl/operations.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

using qnipl::setStatus;

namespace {

// v & (v - 1) clears the lowest set bit, so the result is zero only when a single bit is set: 8 &
// 7 = 0, but 12 & 11 = 8. The v > 0 test rejects 0 and negative values.
bool powerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Accepts 1, 2 and 640, for example, but rejects 3.
bool dctSize(int v)
{
    return v == 1 || v % 2 == 0;
}

enum class Kind { Fft, Dct };

// 8-bit coefficients are stored as 128 + coefficient / (2 * norm): with
// norm = w * h for the FFT and sqrt(w * h) for the orthonormal DCT the DC
// term becomes 128 + mean / 2 and every other term keeps its sign. The
// inverse undoes that mapping before transforming back.
void transform(IplImage* src, IplImage* dst, int flags, Kind kind)
{
    const bool forward = flags == 1;
    // All checks run before any pixel is touched, so a rejected call leaves dst unchanged.
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || (flags != 1 && flags != 2)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const bool sizeOk = kind == Kind::Fft ? powerOfTwo(src->width) && powerOfTwo(src->height)
                                          : dctSize(src->width) && dctSize(src->height);
    if (!sizeOk) {
        setStatus(IPL_StsBadArg);
        return;
    }
    qnipl::guarded([&] {
        const double area = static_cast<double>(src->width) * src->height;
        // For a 4x4 FFT, area is 16 and norm is 32; the DC term is the pixel sum, 16 * mean, so it
        // maps to 128 + mean / 2. For the orthonormal DCT the DC term is sum / 4 = 4 * mean and
        // norm is 8, which gives the same result.
        const double norm = 2.0 * (kind == Kind::Fft ? area : std::sqrt(area));
        std::vector<cv::Mat> planes;
        cv::split(qnipl::view(src), planes);
        for (cv::Mat& plane : planes) {
            cv::Mat values;
            if (forward) {
                plane.convertTo(values, CV_64F);
                if (kind == Kind::Fft) {
                    cv::dft(values, values);
                } else if (values.total() > 1) {
                    cv::dct(values, values);
                }
                // The conversion saturates, so a coefficient beyond ±128 * norm clips to 0 or 255.
                values.convertTo(plane, CV_8U, 1.0 / norm, 128.0);
            } else {
                // This computes (byte - 128) * norm, the exact inverse of the forward mapping
                // before the bytes were rounded.
                plane.convertTo(values, CV_64F, norm, -128.0 * norm);
                if (kind == Kind::Fft) {
                    cv::dft(values, values, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
                } else if (values.total() > 1) {
                    cv::idct(values, values);
                }
                values.convertTo(plane, CV_8U);
            }
        }
        cv::Mat out = qnipl::view(dst);
        cv::merge(planes, out);
        // cv::merge would have reallocated if the view did not match, and then the result would
        // never reach dst's buffer.
        CV_Assert(out.data == reinterpret_cast<uchar*>(dst->imageData));
        setStatus(IPL_StsOk);
    });
}

} // namespace

extern "C" void iplRealFft2D(IplImage* src, IplImage* dst, int flags)
{
    // The call is recorded before validation, so rejected calls appear in a recorder too.
    qnipl::noteCall("iplRealFft2D", src, dst, {double(flags)});
    transform(src, dst, flags, Kind::Fft);
}

extern "C" void iplDCT2D(IplImage* src, IplImage* dst, int flags)
{
    qnipl::noteCall("iplDCT2D", src, dst, {double(flags)});
    transform(src, dst, flags, Kind::Dct);
}
