#include "internal.h"
#include "qnipl/operations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <cstring>
#include <immintrin.h>

using qnipl::setStatus;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Destination-to-source map: x = m[0] x' + m[1] y' + m[2], y = m[3] x' + m[4] y' + m[5].
struct Inverse {
    double m[6];
};

bool geometryArgs(IplImage* src, IplImage* dst, int interpolate)
{
    return qnipl::usable(src) && qnipl::usable(dst) && src->nChannels == dst->nChannels &&
           src->imageData != dst->imageData && interpolate == IPL_INTER_LINEAR;
}

// Linear interpolation with positions in steps of 1/256 pixel. A source
// point counts as inside when 0 <= x < width and 0 <= y < height (the area
// of the pixels whose top-left corners the grid names); the right and
// bottom neighbours of the last column and row are those pixels again.
// Destination pixels whose point is outside are not written.
//
// Positions are summed in 1/65536 pixel from per-column and per-row parts,
// then rounded to 1/256, so a point is the same for every caller. Along a
// row they move monotonically, so the inside pixels form one run, found
// from both ends before the interpolation loop.
struct ScalarPixel {
    template <int N>
    static void blend(const unsigned char* p, int dx, std::ptrdiff_t dy, int fx, int fy, unsigned char* out,
                      const unsigned char*)
    {
        const int w00 = (256 - fx) * (256 - fy), w01 = fx * (256 - fy), w10 = (256 - fx) * fy, w11 = fx * fy;
        for (int c = 0; c < N; ++c) {
            out[c] = static_cast<unsigned char>(
                (p[c] * w00 + p[c + dx] * w01 + p[c + dy] * w10 + p[c + dy + dx] * w11 + 32768) >> 16);
        }
    }
};

// The same arithmetic on the three channels at once: each neighbour is read
// as four bytes (the fourth is the next pixel's and is not used), so the
// one pixel whose read would pass the end of the picture goes the scalar way.
struct VectorPixel {
    __attribute__((target("sse4.1"))) static __m128i load4(const unsigned char* p)
    {
        int v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }

    template <int N>
    __attribute__((target("sse4.1"))) static void blend(const unsigned char* p, int dx, std::ptrdiff_t dy, int fx,
                                                       int fy, unsigned char* out, const unsigned char* end)
    {
        if (p + dy + dx + 4 > end) {
            ScalarPixel::blend<N>(p, dx, dy, fx, fy, out, end);
            return;
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i wx = _mm_set1_epi32((fx << 16) | (256 - fx));
        const __m128i top =
            _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(load4(p), load4(p + dx)), zero), wx);
        const __m128i bottom =
            _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(load4(p + dy), load4(p + dy + dx)), zero), wx);
        __m128i v = _mm_add_epi32(_mm_mullo_epi32(top, _mm_set1_epi32(256 - fy)),
                                  _mm_mullo_epi32(bottom, _mm_set1_epi32(fy)));
        v = _mm_srli_epi32(_mm_add_epi32(v, _mm_set1_epi32(32768)), 16);
        v = _mm_packus_epi16(_mm_packus_epi32(v, zero), zero);
        const int bytes = _mm_cvtsi128_si32(v);
        std::memcpy(out, &bytes, 3);
    }
};

template <int N, class Pixel>
inline void warpRows(const IplImage* src, IplImage* dst, const Inverse& inv)
{
    const int sw = src->width, sh = src->height, dw = dst->width;
    const std::int64_t limitX = static_cast<std::int64_t>(sw) << 8;
    const std::int64_t limitY = static_cast<std::int64_t>(sh) << 8;
    std::vector<std::int64_t> colX(static_cast<size_t>(dw)), colY(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        colX[static_cast<size_t>(x)] = std::llround(inv.m[0] * x * 65536.0);
        colY[static_cast<size_t>(x)] = std::llround(inv.m[3] * x * 65536.0);
    }
    const unsigned char* base = reinterpret_cast<const unsigned char*>(src->imageData);
    const std::ptrdiff_t step = src->widthStep;
    const unsigned char* end = base + (sh - 1) * step + sw * N;
    for (int y = 0; y < dst->height; ++y) {
        const std::int64_t rowX = std::llround((inv.m[1] * y + inv.m[2]) * 65536.0) + 128;
        const std::int64_t rowY = std::llround((inv.m[4] * y + inv.m[5]) * 65536.0) + 128;
        auto inside = [&](int x) {
            const std::int64_t X = (rowX + colX[static_cast<size_t>(x)]) >> 8;
            const std::int64_t Y = (rowY + colY[static_cast<size_t>(x)]) >> 8;
            return X >= 0 && Y >= 0 && X < limitX && Y < limitY;
        };
        int first = 0, last = dw - 1;
        while (first < dw && !inside(first)) {
            ++first;
        }
        while (last >= first && !inside(last)) {
            --last;
        }
        unsigned char* out =
            reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<std::ptrdiff_t>(y) * dst->widthStep;
        for (int x = first; x <= last; ++x) {
            const int X = static_cast<int>((rowX + colX[static_cast<size_t>(x)]) >> 8);
            const int Y = static_cast<int>((rowY + colY[static_cast<size_t>(x)]) >> 8);
            const int sx = X >> 8, sy = Y >> 8;
            Pixel::template blend<N>(base + sy * step + sx * N, sx + 1 < sw ? N : 0, sy + 1 < sh ? step : 0,
                                     X & 255, Y & 255, out + x * N, end);
        }
    }
}

__attribute__((target("sse4.1"))) void warpColourVector(const IplImage* src, IplImage* dst, const Inverse& inv)
{
    warpRows<3, VectorPixel>(src, dst, inv);
}

void warpColour(const IplImage* src, IplImage* dst, const Inverse& inv)
{
    if (QnVectorSse41()) {
        warpColourVector(src, dst, inv);
    } else {
        warpRows<3, ScalarPixel>(src, dst, inv);
    }
}

void warpGrey(const IplImage* src, IplImage* dst, const Inverse& inv)
{
    warpRows<1, ScalarPixel>(src, dst, inv);
}

void run(IplImage* src, IplImage* dst, const Inverse& inv)
{
    // A map that throws points more than 2^40 pixels away can never land in
    // an image; refusing it keeps the fixed-point positions inside 64 bits.
    const double far = 1099511627776.0;
    const double w = dst->width, h = dst->height;
    const double reach[4] = {std::fabs(inv.m[0]) * w, std::fabs(inv.m[3]) * w,
                             std::fabs(inv.m[1]) * h + std::fabs(inv.m[2]),
                             std::fabs(inv.m[4]) * h + std::fabs(inv.m[5])};
    for (double r : reach) {
        if (!(r <= far)) {
            setStatus(IPL_StsBadArg);
            return;
        }
    }
    if (src->nChannels == 3) {
        warpColour(src, dst, inv);
    } else {
        warpGrey(src, dst, inv);
    }
    setStatus(IPL_StsOk);
}

} // namespace

extern "C" void iplGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift)
{
    qnipl::noteCall("iplGetRotateShift", nullptr, nullptr, {xCenter, yCenter, angle});
    if (!xShift || !yShift) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const double a = angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    *xShift = xCenter - (xCenter * c + yCenter * s);
    *yShift = yCenter - (-xCenter * s + yCenter * c);
    setStatus(IPL_StsOk);
}

extern "C" void iplRotate(IplImage* src, IplImage* dst, double angle, double xShift, double yShift, int interpolate)
{
    qnipl::noteCall("iplRotate", src, dst, {angle, xShift, yShift, double(interpolate)});
    if (!geometryArgs(src, dst, interpolate) || !std::isfinite(angle)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const double a = angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // x = c (x' - xShift) - s (y' - yShift), y = s (x' - xShift) + c (y' - yShift)
    run(src, dst, Inverse{{c, -s, -c * xShift + s * yShift, s, c, -s * xShift - c * yShift}});
}

extern "C" void iplShear(IplImage* src, IplImage* dst, double xShear, double yShear, double xShift, double yShift,
                         int interpolate)
{
    qnipl::noteCall("iplShear", src, dst, {xShear, yShear, xShift, yShift, double(interpolate)});
    const double det = 1.0 - xShear * yShear;
    if (!geometryArgs(src, dst, interpolate) || !std::isfinite(det) || std::fabs(det) < 1e-12) {
        setStatus(IPL_StsBadArg);
        return;
    }
    // x = (u - xShear v) / det, y = (v - yShear u) / det with u = x' - xShift, v = y' - yShift
    const double a = 1.0 / det;
    run(src, dst,
        Inverse{{a, -xShear * a, (-xShift + xShear * yShift) * a, -yShear * a, a, (-yShift + yShear * xShift) * a}});
}

extern "C" void iplZoom(IplImage* src, IplImage* dst, int xDst, int xSrc, int yDst, int ySrc, int interpolate)
{
    qnipl::noteCall("iplZoom", src, dst,
                    {double(xDst), double(xSrc), double(yDst), double(ySrc), double(interpolate)});
    if (!geometryArgs(src, dst, interpolate) || xDst <= 0 || xSrc <= 0 || yDst <= 0 || ySrc <= 0) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const double fx = static_cast<double>(xSrc) / xDst, fy = static_cast<double>(ySrc) / yDst;
    run(src, dst, Inverse{{fx, 0, 0, 0, fy, 0}});
}
