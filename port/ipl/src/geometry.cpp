#include "internal.h"
#include "qnipl/operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
template <int N>
void warp(const IplImage* src, IplImage* dst, const Inverse& inv)
{
    const int sw = src->width, sh = src->height, dw = dst->width;
    const std::int64_t limitX = static_cast<std::int64_t>(sw) << 8;
    const std::int64_t limitY = static_cast<std::int64_t>(sh) << 8;
    // Positions are summed in 1/65536 pixel from per-column and per-row
    // parts, then rounded to 1/256: the same point for every caller.
    std::vector<std::int64_t> colX(static_cast<size_t>(dw)), colY(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        colX[static_cast<size_t>(x)] = std::llround(inv.m[0] * x * 65536.0);
        colY[static_cast<size_t>(x)] = std::llround(inv.m[3] * x * 65536.0);
    }
    const auto* base = reinterpret_cast<const unsigned char*>(src->imageData);
    const size_t step = static_cast<size_t>(src->widthStep);
    for (int y = 0; y < dst->height; ++y) {
        const std::int64_t rowX = std::llround((inv.m[1] * y + inv.m[2]) * 65536.0) + 128;
        const std::int64_t rowY = std::llround((inv.m[4] * y + inv.m[5]) * 65536.0) + 128;
        auto* out = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        for (int x = 0; x < dw; ++x) {
            const std::int64_t X = (rowX + colX[static_cast<size_t>(x)]) >> 8;
            const std::int64_t Y = (rowY + colY[static_cast<size_t>(x)]) >> 8;
            if (X < 0 || Y < 0 || X >= limitX || Y >= limitY) {
                continue;
            }
            const int sx = static_cast<int>(X >> 8), sy = static_cast<int>(Y >> 8);
            const int fx = static_cast<int>(X & 255), fy = static_cast<int>(Y & 255);
            const int dx = sx + 1 < sw ? N : 0;
            const size_t dy = sy + 1 < sh ? step : 0;
            const unsigned char* p = base + sy * step + static_cast<size_t>(sx) * N;
            unsigned char* o = out + static_cast<size_t>(x) * N;
            for (int c = 0; c < N; ++c) {
                const int top = p[c] * (256 - fx) + p[c + dx] * fx;
                const int bottom = p[c + dy] * (256 - fx) + p[c + dy + dx] * fx;
                o[c] = static_cast<unsigned char>((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
        }
    }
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
        warp<3>(src, dst, inv);
    } else {
        warp<1>(src, dst, inv);
    }
    setStatus(IPL_StsOk);
}

} // namespace

extern "C" void iplGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift)
{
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
    if (!geometryArgs(src, dst, interpolate) || xDst <= 0 || xSrc <= 0 || yDst <= 0 || ySrc <= 0) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const double fx = static_cast<double>(xSrc) / xDst, fy = static_cast<double>(ySrc) / yDst;
    run(src, dst, Inverse{{fx, 0, 0, 0, fy, 0}});
}
