// SpectrumAddon: forward and inverse spectra of an image's grey levels,
// computed in double precision with OpenCV core's discrete Fourier
// transform (any size).
#include "FourierAddon.h"

#include "qnbase.h"
#include "qnbase/stdioedit.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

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

cv::Mat GreyPlane(CDibImage& image)
{
    const int w = image.Width(), h = image.Height();
    cv::Mat plane(h, w, CV_64F);
    for (int y = 0; y < h; ++y) {
        double* row = plane.ptr<double>(y);
        for (int x = 0; x < w; ++x)
            row[x] = image.GetGrayPixel(x, y);
    }
    return plane;
}

// Writes `values` (one per pixel, index (0, 0) = zero frequency) centred:
// pixel (x, y) shows index ((x - w / 2) mod w, (y - h / 2) mod h). The
// largest value becomes 255; all zero stays black.
void WriteCentred(CDibImage& image, const cv::Mat& values)
{
    const int w = image.Width(), h = image.Height();
    double largest = 0;
    cv::minMaxLoc(values, NULL, &largest);
    const double scale = largest > 0 ? 255.0 / largest : 0.0;
    for (int y = 0; y < h; ++y) {
        const double* row = values.ptr<double>((y + h - h / 2) % h);
        for (int x = 0; x < w; ++x) {
            const double v = row[(x + w - w / 2) % w] * scale;
            image.SetGrayPixel(x, y, static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)));
        }
    }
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
    cv::Mat spectrum;
    cv::dft(GreyPlane(*image), spectrum, cv::DFT_COMPLEX_OUTPUT);
    cv::Mat magnitude = Magnitude(spectrum);
    // log(1 + m): the zero frequency dwarfs the rest by orders of magnitude.
    magnitude += 1.0;
    cv::log(magnitude, magnitude);
    WriteCentred(*image, magnitude);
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
    WriteCentred(*image, Magnitude(result));
    return 1;
}
