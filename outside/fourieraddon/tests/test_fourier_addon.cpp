// SpectrumAddon against a direct discrete Fourier transform written here
// (sums of cosines and sines, small frames), and the pictures whose answer
// is known without one.
#include "FourierAddon.h"
#include "qnbase.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A 24-bit frame whose pixels are set through SetGrayPixel from grey(x, y); dib is declared first,
// so it already exists when SetDib hands its address to image.
struct Frame {
    CDib dib;
    CDibImage image;
    Frame(int w, int h, const std::function<int(int, int)>& grey) : image(nullptr)
    {
        dib.Create24Bits(w, h);
        image.SetDib(&dib);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.SetGrayPixel(x, y, static_cast<BYTE>(grey(x, y)));
    }
    // Reads the grey levels back top row first, so index y * w + x matches the row-major planes
    // that Dft and Centred take.
    std::vector<int> Grey()
    {
        std::vector<int> out;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                out.push_back(image.GetGrayPixel(x, y));
        return out;
    }
};

typedef std::complex<double> Complex;

// Direct transform of an h x w plane (sign -1 forward, +1 inverse unscaled).
std::vector<Complex> Dft(const std::vector<Complex>& in, int w, int h, int sign)
{
    // Each output is a full double sum over the plane, w*h*w*h terms in all, which is why only
    // small frames go through it.
    std::vector<Complex> out(in.size());
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            Complex sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Example: forward (sign -1), u = 1, x = 2, w = 8, v = 0 gives a = -pi/2, so
                    // the factor is (0, -1).
                    const double a = sign * 2 * M_PI * (double(u) * x / w + double(v) * y / h);
                    sum += in[y * w + x] * Complex(std::cos(a), std::sin(a));
                }
            out[v * w + u] = sum;
        }
    return out;
}

// Pixel (x, y) shows index ((x - w / 2) mod w, (y - h / 2) mod h), the
// largest value scaled to 255.
std::vector<int> Centred(const std::vector<double>& values, int w, int h)
{
    // The same mapping WriteCentred uses: for w = 7, w / 2 = 3, so pixel 3 shows index 0 and pixel
    // 0 shows index 4; the values here are never negative, so v * 255 / largest stays within
    // 0..255 and needs no clamp.
    const double largest = *std::max_element(values.begin(), values.end());
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = values[((y + h - h / 2) % h) * w + (x + w - w / 2) % w];
            out.push_back(largest > 0 ? static_cast<int>(std::lround(v * 255.0 / largest)) : 0);
        }
    return out;
}

// A fixed, non-constant picture; x and y are never negative, so % 256 keeps each value within a
// byte.
int Pattern(int x, int y) { return (x * 37 + y * 91 + x * y * 13) % 256; }

TEST(SpectrumAddon, ForwardEqualsTheDirectTransformOnOddAndEvenSizes)
{
    // Odd and even sizes, a single pixel and a two-row frame; the tolerance of 1 allows for
    // rounding differences between the direct sums and OpenCV's transform.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{1, 1}, std::pair{13, 2}}) {
        Frame frame(w, h, Pattern);
        std::vector<Complex> plane;
        for (int g : frame.Grey())
            plane.push_back(g);
        std::vector<double> logs;
        for (const Complex& c : Dft(plane, w, h, -1))
            logs.push_back(std::log(1 + std::abs(c)));
        EXPECT_EQ(ForwardFFT(&frame.image, nullptr), 1);
        const std::vector<int> got = frame.Grey(), want = Centred(logs, w, h);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1) << w << "x" << h << " pixel " << i;
    }
}

TEST(SpectrumAddon, InverseEqualsTheDirectTransformOfTheCentredMagnitudes)
{
    for (auto [w, h] : {std::pair{7, 5}, std::pair{6, 4}}) {
        Frame frame(w, h, Pattern);
        const std::vector<int> grey = frame.Grey();
        std::vector<Complex> spectrum(grey.size());
        // Puts pixel (x, y) at the index InverseFFT reads it from: for w = 7, pixel 3 becomes
        // index 0, the inverse of (u + w / 2) mod w.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                spectrum[((y + h - h / 2) % h) * w + (x + w - w / 2) % w] = grey[y * w + x];
        std::vector<double> magnitudes;
        // The +1 sum is unscaled, so dividing by w * h matches DFT_SCALE.
        for (const Complex& c : Dft(spectrum, w, h, +1))
            magnitudes.push_back(std::abs(c) / (w * h));
        EXPECT_EQ(InverseFFT(&frame.image, nullptr), 1);
        const std::vector<int> got = frame.Grey(), want = Centred(magnitudes, w, h);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1) << w << "x" << h << " pixel " << i;
    }
}

TEST(SpectrumAddon, ConstantImageIsOneBrightCentreAndBackAgainFlat)
{
    for (auto [w, h] : {std::pair{16, 12}, std::pair{15, 9}}) {
        // Constant 90: every non-zero frequency has magnitude 0 and log 1 = 0, so only the zero
        // frequency, drawn at (w / 2, h / 2), scales to 255 and shows white (0xFFFFFF).
        Frame frame(w, h, [](int, int) { return 90; });
        ForwardFFT(&frame.image, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(frame.image.GetPixel(x, y), (x == w / 2 && y == h / 2) ? 0xFFFFFFu : 0u)
                    << w << "x" << h << " at " << x << "," << y;
        // One zero-frequency magnitude is a flat picture.
        InverseFFT(&frame.image, nullptr);
        // Undoing the centring leaves 255 alone at index 0; its inverse is 255 / (w * h)
        // everywhere, which scales to 255 everywhere.
        for (int g : frame.Grey())
            ASSERT_EQ(g, 255);
    }
}

TEST(SpectrumAddon, CosineStripesGiveTwoPeaksBesideTheCentre)
{
    const int w = 32, h = 8;
    // Four cycles across 32 columns, the same on every row: only u = 0 and u = +-4 on row v = 0
    // are large; centring puts u = 0 at column 16, u = 4 at 20 and u = -4 (index 28) at 12, all on
    // row h / 2 = 4.
    Frame frame(w, h, [](int x, int) { return static_cast<int>(std::lround(127.5 + 127.5 * std::cos(2 * M_PI * 4 * x / w))); });
    ForwardFFT(&frame.image, nullptr);
    std::vector<std::pair<int, int>> brightest;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (frame.image.GetGrayPixel(x, y) > 200)
                brightest.push_back({x, y});
    EXPECT_EQ(brightest, (std::vector<std::pair<int, int>>{{12, 4}, {16, 4}, {20, 4}}));
}

// The forward picture as whole-frame OpenCV calls give it, pixel by pixel.
std::vector<int> ForwardByWholeFrameCalls(const std::vector<int>& grey, int w, int h)
{
    cv::Mat plane(h, w, CV_64F);
    for (int i = 0; i < w * h; ++i)
        plane.ptr<double>()[i] = grey[i];
    cv::Mat spectrum, parts[2], magnitude;
    cv::dft(plane, spectrum, cv::DFT_COMPLEX_OUTPUT);
    cv::split(spectrum, parts);
    cv::magnitude(parts[0], parts[1], magnitude);
    // The +1 and the log over the whole frame at once, the reference for LogMagnitude's blocks.
    magnitude += 1.0;
    cv::log(magnitude, magnitude);
    double largest = 0;
    cv::minMaxLoc(magnitude, nullptr, &largest);
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = magnitude.at<double>((y + h - h / 2) % h, (x + w - w / 2) % w) * (255.0 / largest);
            // clamp(lround(v)), which RoundToByte reproduces, so the test below can ask for equal
            // bytes.
            out.push_back(static_cast<int>(std::clamp(std::lround(v), 0L, 255L)));
        }
    return out;
}

// The spectrum is taken in blocks of values, and rows are read and written
// directly on 24- and 32-bit frames: on frames of one, two and more blocks
// with a short end, each layout gives the whole-frame calls' bytes exactly,
// and a palette frame (per pixel) the same levels.
TEST(SpectrumAddon, ForwardGivesTheWholeFrameCallsBytesOnEveryLayout)
{
    // With LogMagnitude's 8192-value blocks: 97x85 (8245 values) is one block, 128x128 (16384) two
    // blocks of 8192, 181x181 (32761) blocks of 8192, 8192 and 16377, and 3x1 a single tiny block.
    for (auto [w, h] : {std::pair{97, 85}, std::pair{128, 128}, std::pair{181, 181}, std::pair{3, 1}}) {
        std::vector<int> grey(static_cast<size_t>(w) * h);
        // Grey levels from a fixed seed, the same on every run, so a failure repeats.
        unsigned x = 7;
        for (int& g : grey) {
            x = x * 1103515245u + 12345u;
            g = (x >> 9) % 256;
        }
        const std::vector<int> want = ForwardByWholeFrameCalls(grey, w, h);
        // 24 and 32 bits both bottom-up and top-down (negative biHeight); the palette frame is
        // made bottom-up only.
        for (int bits : {24, 32, 8})
            for (bool topDown : {false, true}) {
                if (bits == 8 && topDown)
                    continue;
                CDib dib;
                if (bits == 8) {
                    RGBQUAD quads[256];
                    // A grey palette, entry i holding level i in each channel.
                    for (int i = 0; i < 256; ++i)
                        quads[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
                    dib.Create8Bits(w, h, quads, nullptr);
                } else {
                    BITMAPINFO info = {};
                    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                    info.bmiHeader.biWidth = w;
                    info.bmiHeader.biHeight = topDown ? -h : h;
                    info.bmiHeader.biPlanes = 1;
                    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
                    info.bmiHeader.biCompression = BI_RGB;
                    // Rows padded to 4 bytes: 97 pixels at 24 bits take 291 bytes, stored as 292.
                    std::vector<BYTE> zero(static_cast<size_t>((w * bits / 8 + 3) & ~3) * h);
                    dib.Create(info, zero.data());
                }
                CDibImage image(&dib);
                for (int i = 0; i < w * h; ++i)
                    image.SetGrayPixel(i % w, i / w, static_cast<BYTE>(grey[i]));
                ASSERT_EQ(ForwardFFT(&image, nullptr), 1);
                for (int i = 0; i < w * h; ++i)
                    ASSERT_EQ(image.GetGrayPixel(i % w, i / w), want[i])
                        << w << "x" << h << ", " << bits << " bits" << (topDown ? " top-down" : "") << ", pixel " << i;
            }
    }
}

TEST(SpectrumAddon, BlackStaysBlackAndAnImageWithoutPixelsIsRefused)
{
    // All magnitudes are 0, so the largest is 0; WriteCentred's scale is then 0 and every pixel
    // stays 0.
    Frame black(9, 7, [](int, int) { return 0; });
    EXPECT_EQ(InverseFFT(&black.image, nullptr), 1);
    for (int g : black.Grey())
        ASSERT_EQ(g, 0);
    // An empty CDib and a null image fail HasPixels, so both functions return 0 and write nothing,
    // the console being null.
    CDib empty;
    CDibImage none(&empty);
    EXPECT_EQ(ForwardFFT(&none, nullptr), 0);
    EXPECT_EQ(InverseFFT(&none, nullptr), 0);
    EXPECT_EQ(ForwardFFT(nullptr, nullptr), 0);
}

} // namespace
