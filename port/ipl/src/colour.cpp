#include "internal.h"
#include "qnipl/operations.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

using qnipl::setStatus;

namespace {
bool rgbOrder(const IplImage* image)
{
    return std::strncmp(image->channelSeq, "RGB", 4) == 0;
}
} // namespace

extern "C" void iplColorToGray(IplImage* src, IplImage* dst)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || src->nChannels != 3 || dst->nChannels != 1 ||
        src->width != dst->width || src->height != dst->height) {
        setStatus(IPL_StsBadArg);
        return;
    }
    qnipl::guarded([&] {
        cv::Mat out = qnipl::view(dst);
        // OpenCV's 8-bit grey conversion is exactly the documented 14-bit
        // fixed-point formula, so it is used as is.
        cv::cvtColor(qnipl::view(src), out, rgbOrder(src) ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
        CV_Assert(out.data == reinterpret_cast<uchar*>(dst->imageData));
        setStatus(IPL_StsOk);
    });
}

extern "C" void iplGrayToColor(IplImage* src, IplImage* dst, float FractR, float FractG, float FractB)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || src->nChannels != 1 || dst->nChannels != 3 ||
        src->width != dst->width || src->height != dst->height || !std::isfinite(FractR) ||
        !std::isfinite(FractG) || !std::isfinite(FractB)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const bool swap = rgbOrder(dst);
    const float fract[3] = {swap ? FractR : FractB, FractG, swap ? FractB : FractR};
    unsigned char lut[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            double scaled = std::nearbyint(static_cast<double>(v) * fract[c]);
            lut[c][v] = scaled <= 0 ? 0 : (scaled >= 255 ? 255 : static_cast<unsigned char>(scaled));
        }
    }
    for (int y = 0; y < src->height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
        auto* out = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        for (int x = 0; x < src->width; ++x, out += 3) {
            const unsigned char g = in[x];
            out[0] = lut[0][g];
            out[1] = lut[1][g];
            out[2] = lut[2][g];
        }
    }
    setStatus(IPL_StsOk);
}

extern "C" void iplApplyColorTwist(IplImage* src, IplImage* dst, IplColorTwist* cTwist, int offset)
{
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || !cTwist ||
        cTwist->scalingValue < 0 || cTwist->scalingValue > 30) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const int n = src->nChannels;
    const int shift = cTwist->scalingValue;
    // Products of every coefficient with every level, so a pixel costs
    // table reads and additions; 64 bits because coefficients are any int.
    std::int64_t table[3][3][256];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::int64_t k = cTwist->data[4 * i + j];
            for (int v = 0; v < 256; ++v) {
                table[i][j][v] = k * v;
            }
        }
    }
    auto finish = [&](std::int64_t sum) {
        std::int64_t v = (sum >> shift) + offset;
        return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    for (int y = 0; y < src->height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
        auto* out = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        if (n == 1) {
            for (int x = 0; x < src->width; ++x) {
                out[x] = finish(table[0][0][in[x]]);
            }
            continue;
        }
        for (int x = 0; x < src->width; ++x, in += 3, out += 3) {
            const unsigned char c0 = in[0], c1 = in[1], c2 = in[2];
            const std::int64_t s0 = table[0][0][c0] + table[0][1][c1] + table[0][2][c2];
            const std::int64_t s1 = table[1][0][c0] + table[1][1][c1] + table[1][2][c2];
            const std::int64_t s2 = table[2][0][c0] + table[2][1][c1] + table[2][2][c2];
            out[0] = finish(s0);
            out[1] = finish(s1);
            out[2] = finish(s2);
        }
    }
    setStatus(IPL_StsOk);
}
