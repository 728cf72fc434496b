// SpectrumAddon: forward and inverse spectra of an image's grey levels,
// computed in double precision with OpenCV core's discrete Fourier
// transform (any size).
#include "FourierAddon.h"

#include "qnbase.h"
#include "qnbase/stdioedit.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool HasPixels(CDibImage* image)
{
    return image != NULL && image->GetDib() != NULL && image->GetDib()->m_lpbi != NULL && image->Width() > 0 &&
           image->Height() > 0;
}

int Refuse(CStdioEdit* console, const char* function)
{
    if (console != NULL) {
        char line[96];
        snprintf(line, sizeof line, "%s: the image has no pixels\n", function);
        console->Puts(line);
    }
    return 0;
}

// The forward transform's frame-sized buffers, kept by each thread for its
// next frame: made afresh, every page of them faulted in again on every
// frame (about a sixth of the time at 1920x1080). Each thread has its own,
// so threads still transform different images at once.
struct SForwardBuffers {
    cv::Mat plane;    // grey levels, then the log magnitudes
    cv::Mat spectrum; // complex
    std::vector<double> parts;
};

SForwardBuffers& ForwardBuffers()
{
    thread_local SForwardBuffers buffers;
    return buffers;
}

// Into `plane`, made (or kept) h x w doubles.
void GreyPlane(CDibImage& image, cv::Mat& plane)
{
    const int w = image.Width(), h = image.Height();
    plane.create(h, w, CV_64F);
    CDibImage::SRows rows;
    if (image.GetRows(rows)) {
        // GetGrayPixel's grey, read straight from the rows.
        const int bpp = rows.bytesPerPixel;
        for (int y = 0; y < h; ++y) {
            const BYTE* p = rows.Row(y);
            double* row = plane.ptr<double>(y);
            for (int x = 0; x < w; ++x, p += bpp)
                row[x] = (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100;
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        double* row = plane.ptr<double>(y);
        for (int x = 0; x < w; ++x)
            row[x] = image.GetGrayPixel(x, y);
    }
}

// std::clamp(std::lround(v), 0, 255) without the library call: for
// 0 <= v < 256 the truncation t is the floor and v - t is exact, so
// rounding half away from zero is t + (v - t >= 0.5).
inline BYTE RoundToByte(double v)
{
    if (v >= 0 && v < 256) {
        const int t = static_cast<int>(v);
        return static_cast<BYTE>(std::min(t + (v - t >= 0.5 ? 1 : 0), 255));
    }
    return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
}

// Writes `values` (one per pixel, index (0, 0) = zero frequency) centred:
// pixel (x, y) shows index ((x - w / 2) mod w, (y - h / 2) mod h).
// `largest`, the largest value, becomes 255; all zero stays black.
void WriteCentred(CDibImage& image, const cv::Mat& values, double largest)
{
    const int w = image.Width(), h = image.Height();
    const double scale = largest > 0 ? 255.0 / largest : 0.0;
    // Pixels 0 .. w / 2 - 1 of a row show indices w - w / 2 .. w - 1, the
    // rest 0 .. w - w / 2 - 1.
    const int half = w / 2, rest = w - w / 2;
    CDibImage::SRows rows;
    if (image.GetRows(rows)) {
        const int bpp = rows.bytesPerPixel;
        std::vector<BYTE> levels(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            const double* row = values.ptr<double>((y + h - h / 2) % h);
            for (int x = 0; x < half; ++x)
                levels[x] = RoundToByte(row[x + rest] * scale);
            for (int x = half; x < w; ++x)
                levels[x] = RoundToByte(row[x - half] * scale);
            BYTE* p = rows.Row(y);
            for (int x = 0; x < w; ++x, p += bpp)
                p[0] = p[1] = p[2] = levels[x];
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        const double* row = values.ptr<double>((y + h - h / 2) % h);
        for (int x = 0; x < w; ++x)
            image.SetGrayPixel(x, y, RoundToByte(row[(x + w - w / 2) % w] * scale));
    }
}

// log(1 + |c|) of each complex value, a block at a time: the two planes
// and the magnitudes of a block stay in cache, where whole-frame planes
// would take three more frame-sized buffers. Every block but the last is a
// multiple of each vector width OpenCV's kernels step by, counted from the
// first value, and the last runs to the end and is at least one block
// long, so each value takes the same vector or scalar step it takes in one
// call over all of them: the results are those calls' to the bit. The
// largest result comes back in `largest`. `out` is made (or kept) the
// size of `complex`; `planes` holds a block's two planes.
void LogMagnitude(const cv::Mat& complex, cv::Mat& out, std::vector<double>& planes, double& largest)
{
    CV_Assert(complex.isContinuous() && complex.type() == CV_64FC2);
    out.create(complex.size(), CV_64F);
    CV_Assert(out.isContinuous() && out.data != complex.data);
    const size_t n = complex.total();
    constexpr size_t kBlock = 8192;
    planes.resize(2 * std::min(n, 2 * kBlock));
    double* re = planes.data();
    double* im = re + planes.size() / 2;
    const double* c = complex.ptr<double>();
    double* o = out.ptr<double>();
    double most[4] = {0, 0, 0, 0};
    for (size_t start = 0; start < n;) {
        const size_t end = n - start < 2 * kBlock ? n : start + kBlock;
        const int length = static_cast<int>(end - start);
        for (int i = 0; i < length; ++i) {
            re[i] = c[2 * (start + i)];
            im[i] = c[2 * (start + i) + 1];
        }
        cv::Mat magnitude(1, length, CV_64F, o + start);
        cv::magnitude(cv::Mat(1, length, CV_64F, re), cv::Mat(1, length, CV_64F, im), magnitude);
        for (int i = 0; i < length; ++i)
            o[start + i] += 1.0;
        cv::log(magnitude, magnitude);
        // The largest while the block is in cache, in four running maxima:
        // logs of finite magnitudes are never NaN, so the order of
        // comparing is free.
        const double* block = o + start;
        int i = 0;
        for (; i + 4 <= length; i += 4)
            for (int j = 0; j < 4; ++j)
                most[j] = block[i + j] > most[j] ? block[i + j] : most[j];
        for (; i < length; ++i)
            most[0] = block[i] > most[0] ? block[i] : most[0];
        start = end;
    }
    largest = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
}

cv::Mat Magnitude(const cv::Mat& complex)
{
    cv::Mat parts[2];
    cv::split(complex, parts);
    cv::Mat magnitude;
    cv::magnitude(parts[0], parts[1], magnitude);
    return magnitude;
}

} // namespace

QN_SPECTRUM_EXPORT int ForwardFFT(CDibImage* image, CStdioEdit* console)
{
    if (!HasPixels(image))
        return Refuse(console, "ForwardFFT");
    SForwardBuffers& buffers = ForwardBuffers();
    GreyPlane(*image, buffers.plane);
    cv::dft(buffers.plane, buffers.spectrum, cv::DFT_COMPLEX_OUTPUT);
    // log(1 + m): the zero frequency dwarfs the rest by orders of magnitude.
    // The grey plane, read by now, takes the logs.
    double largest = 0;
    LogMagnitude(buffers.spectrum, buffers.plane, buffers.parts, largest);
    WriteCentred(*image, buffers.plane, largest);
    return 1;
}

QN_SPECTRUM_EXPORT int InverseFFT(CDibImage* image, CStdioEdit* console)
{
    if (!HasPixels(image))
        return Refuse(console, "InverseFFT");
    const int w = image->Width(), h = image->Height();
    // Undo the centring: index (u, v) is pixel ((u + w / 2) mod w, ...).
    cv::Mat spectrum(h, w, CV_64FC2);
    for (int v = 0; v < h; ++v) {
        cv::Vec2d* row = spectrum.ptr<cv::Vec2d>(v);
        const int y = (v + h / 2) % h;
        for (int u = 0; u < w; ++u)
            row[u] = cv::Vec2d(image->GetGrayPixel((u + w / 2) % w, y), 0.0);
    }
    cv::Mat result;
    cv::dft(spectrum, result, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_COMPLEX_OUTPUT);
    const cv::Mat magnitude = Magnitude(result);
    double largest = 0;
    cv::minMaxLoc(magnitude, NULL, &largest);
    WriteCentred(*image, magnitude, largest);
    return 1;
}
