// Built-in image processors: each rule against a reference written here from
// the rule's formula with per-pixel CDibImage calls, over several kinds of
// frame; the rules' edge cases; the records; a slider moved while frames are
// processed.
#include "QnGeometryProcessors.h"
#include "QnGradientMagnitude.h"
#include "QnImage.h"
#include "QnImageProcessorRoster.h"
#include "QnNeighbourhoodProcessors.h"
#include "QnPipelineProcessor.h"
#include "QnPointProcessors.h"
#include "QnRowPaths.h"
#include "QnToneProcessors.h"
#include "ip_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The helpers unpack pixel values with red in the low byte, green in bits 8 to 15 and blue in bits
// 16 to 23. Rgb packs them the same way, so Rgb(1, 2, 3) is 0x030201.
int R(DWORD v) { return v & 0xFF; }
int G(DWORD v) { return (v >> 8) & 0xFF; }
int B(DWORD v) { return (v >> 16) & 0xFF; }
DWORD Rgb(int r, int g, int b) { return static_cast<DWORD>(b * 65536 + g * 256 + r); }
// Limits a channel result to the byte range, so -20 becomes 0 and 300 becomes 255.
int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A frame of pseudo-random pixels of the given kind.
struct FrameKind {
    const char* name;
    int width;
    int height;
    int bits;  // 24, 32 or 8
    // A top-down kind gets a negative biHeight. The 8-bit branch of MakeFrame ignores this flag,
    // because Create8Bits takes only width and height.
    bool topDown;
    bool bitFields = false;  // 32-bit marked BI_BITFIELDS (no masks), which qnbase reads as plain bytes
};

// Builds a blank frame of the kind and then fills every pixel from a linear congruential sequence
// started at `seed`. Two calls with the same kind and seed therefore give byte-identical frames.
// The tests rely on this to process one frame and build the expected result on its twin.
std::unique_ptr<CDib> MakeFrame(const FrameKind& kind, unsigned seed)
{
    auto dib = std::make_unique<CDib>();
    if (kind.bits == 8) {
        // RGBQUAD fields run blue, green, red, reserved. Entry i holds blue i, green 255 - i, and
        // red i * 7 cut to a byte; for i = 40 the red is 280 - 256 = 24.
        RGBQUAD quads[256];
        for (int i = 0; i < 256; ++i)
            quads[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
        dib->Create8Bits(kind.width, kind.height, quads, nullptr);
    } else {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kind.width;
        info.bmiHeader.biHeight = kind.topDown ? -kind.height : kind.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(kind.bits);
        info.bmiHeader.biCompression = BI_RGB;
        // Rows are padded to a multiple of four bytes. A 7-pixel 24-bit row needs 21 bytes and
        // gets 24; a 13-pixel row needs 39 and gets 40. A 32-bit row never needs padding.
        const int stride = (kind.width * kind.bits / 8 + 3) & ~3;
        std::vector<BYTE> bits(static_cast<size_t>(stride) * kind.height);
        dib->Create(info, bits.data());
    }
    // The compression field is changed after Create, directly in the header, so the frame is
    // marked BI_BITFIELDS while carrying no mask words.
    if (kind.bitFields)
        dib->m_lpbi->biCompression = BI_BITFIELDS;
    CDibImage image(dib.get());
    unsigned x = seed;
    for (int i = 0; i < image.GetPixelCount(); ++i) {
        x = x * 1103515245u + 12345u;
        // Each value is 24 bits taken from bits 4 to 27 of the generator state, and it is written
        // in index order over GetPixelCount.
        image.SetPixel(i, (x >> 4) & 0xFFFFFF);
    }
    return dib;
}

// Copies the whole pixel area, including row padding and the fourth byte of 32-bit pixels.
// Comparing two results with it therefore catches a write to any byte, not just to the colour
// channels. The palette of an 8-bit frame is not included.
std::vector<BYTE> PixelBytes(CDib& dib)
{
    CDibImage image(&dib);
    std::vector<BYTE> out;
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib.GetBits());
    const int bitCount = image.BitCount();
    // The same stride rule as MakeFrame, taken from the frame's own width and bit count. A 5-pixel
    // 8-bit row gives 5 bytes, padded to 8.
    const int stride = (dib.Width() * bitCount / 8 + 3) & ~3;
    out.assign(bits, bits + static_cast<size_t>(stride) * image.Height());
    return out;
}

// The kinds cover frames smaller than a 3x3 window (1x1, 2x2), one with a single inner pixel
// (3x3), a long two-row frame, and an odd width whose rows need padding. They also cover both row
// orders, 32-bit pixels and a palette frame.
const FrameKind kKinds[] = {
    {"24 bottom-up", 7, 5, 24, false}, {"24 top-down", 6, 4, 24, true}, {"32", 5, 5, 32, false},
    {"8 palette", 5, 4, 8, false},     {"1x1", 1, 1, 24, false},        {"2x2", 2, 2, 24, false},
    {"3x3", 3, 3, 24, false},          {"100x2", 100, 2, 24, false},    {"odd width", 13, 3, 24, false},
};

// Applies `reference` pixel by pixel (the rule as written) to a copy.
void PerPixel(CDib& dib, const std::function<DWORD(DWORD)>& rule)
{
    // Reads and rewrites each pixel in place. This suits only rules that look at one pixel,
    // because the order of visits then cannot change the result.
    CDibImage image(&dib);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.SetPixel(i, rule(image.GetPixel(i)));
}

// `make` returns a new processor that the caller owns; the loop below wraps it in a unique_ptr.
// `reference` rewrites a twin frame in place into the expected result.
struct PointCase {
    const char* name;
    std::function<CQnImageProcessor*()> make;
    std::function<void(CDib&)> reference;
};

TEST(IpProcessors, PointRulesEqualTheirReferenceOnEveryKindOfFrame)
{
    // Builds a reference that sets each channel on its own: 0 below t and 255 at or above it. With
    // t = 100, Rgb(99, 100, 250) becomes Rgb(0, 255, 255).
    auto threshold = [](int t) {
        return [t](CDib& d) {
            PerPixel(d, [t](DWORD v) { return Rgb(R(v) < t ? 0 : 255, G(v) < t ? 0 : 255, B(v) < t ? 0 : 255); });
        };
    };
    // Negation as 0xFFFFFF - v flips each channel without any borrow between bytes, so Rgb(10, 20,
    // 30) becomes Rgb(245, 235, 225). Identity's reference leaves the twin untouched.
    const std::vector<PointCase> cases = {
        {"Negation", [] { return new CQnNegationProcessor; }, [](CDib& d) { PerPixel(d, [](DWORD v) { return 0xFFFFFF - v; }); }},
        {"Identity", [] { return new CQnIdentityProcessor; }, [](CDib&) {}},
        {"Threshold 100",
         [] {
             auto* p = new CQnThresholdProcessor;
             p->Slider().SetValue(100);
             return p;
         },
         threshold(100)},
        {"Darken 50",
         [] {
             auto* p = new CQnDarkenProcessor;
             p->Slider().SetValue(50);
             return p;
         },
         [](CDib& d) {
             // Each channel drops by 50 and stops at 0, so Rgb(70, 30, 200) becomes Rgb(20, 0,
             // 150). A pixel of 0 is returned as it came, which is the same as the clamped result.
             PerPixel(d, [](DWORD v) { return v == 0 ? v : Rgb(Clamp(R(v) - 50), Clamp(G(v) - 50), Clamp(B(v) - 50)); });
         }},
        {"RedFilter 40",
         [] {
             auto* p = new CQnRedFilter;
             p->Slider().SetValue(40);
             return p;
         },
         [](CDib& d) {
             // A pixel is kept only when red is at least 40 and not below green or blue, so ties
             // are kept; every other pixel turns white. Rgb(40, 40, 10) stays as it is, and
             // Rgb(39, 0, 0) turns white.
             PerPixel(d, [](DWORD v) { return R(v) >= 40 && R(v) >= G(v) && R(v) >= B(v) ? v : 0xFFFFFF; });
         }},
        {"RGBLevel",
         [] {
             auto* p = new CQnRgbLevel;
             // The three offsets are added to their channels and clamped. An offset of 255 drives
             // blue to 255 whatever it was, which the reference writes as a constant.
             p->Dialog().Red() = -30;
             p->Dialog().Green() = 20;
             p->Dialog().Blue() = 255;
             return p;
         },
         [](CDib& d) { PerPixel(d, [](DWORD v) { return Rgb(Clamp(R(v) - 30), Clamp(G(v) + 20), 255); }); }},
        {"ColorStretch", [] { return new CQnColorStretch; },
         [](CDib& d) {
             // Two passes over the twin frame. The first finds each channel's lowest and highest
             // value over the whole frame. The second maps c to (c - lo) * 255 / (hi - lo) with
             // integer division. A channel that never changes uses divisor 1 and so maps to 0.
             CDibImage image(&d);
             int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
             for (int i = 0; i < image.GetPixelCount(); ++i) {
                 const DWORD v = image.GetPixel(i);
                 const int c[3] = {R(v), G(v), B(v)};
                 for (int k = 0; k < 3; ++k) {
                     lo[k] = std::min(lo[k], c[k]);
                     hi[k] = std::max(hi[k], c[k]);
                 }
             }
             PerPixel(d, [&](DWORD v) {
                 const int c[3] = {R(v), G(v), B(v)};
                 int o[3];
                 for (int k = 0; k < 3; ++k)
                     o[k] = (c[k] - lo[k]) * 255 / (hi[k] == lo[k] ? 1 : hi[k] - lo[k]);
                 return Rgb(o[0], o[1], o[2]);
             });
         }},
    };
    for (const PointCase& c : cases) {
        for (const FrameKind& kind : kKinds) {
            // A new processor for every kind, so no state a processor keeps between frames carries
            // from one kind to the next.
            std::unique_ptr<CQnImageProcessor> p(c.make());
            auto frame = MakeFrame(kind, 7);
            auto expected = MakeFrame(kind, 7);
            c.reference(*expected);
            EXPECT_TRUE(p->ProcessImage(frame.get()));
            EXPECT_EQ(PixelBytes(*frame), PixelBytes(*expected)) << c.name << " on " << kind.name;
        }
    }
}

// One pixel through a processor.
DWORD Through(CQnImageProcessor& p, DWORD v)
{
    // Runs one pixel of a 1x1 24-bit frame through p and ignores the return value of ProcessImage.
    // A single pixel is all border, so this suits only rules that read one pixel at a time.
    CDib frame;
    frame.Create24Bits(1, 1);
    CDibImage(&frame).SetPixel(0, v);
    p.ProcessImage(&frame);
    return CDibImage(&frame).GetPixel(0);
}

TEST(IpProcessors, BrightnessLimitsAtBothEndsAndKeepsPureRed)
{
    CQnBrightnessProcessor p;
    p.BrightnessSlider().SetValue(10);
    p.ContrastSlider().SetValue(5);
    // The expected values fit channel + brightness + TableEntry(green), limited to 0..255. Here
    // that is 100 + 10 - 3 = 107 for every channel.
    EXPECT_EQ(Through(p, Rgb(100, 100, 100)), Rgb(107, 107, 107));
    struct Entry {
        int green;
        int offset;
    } entries[] = {{64, -4}, {100, -3}, {128, 0}, {192, 4}};
    for (const Entry& e : entries)
        EXPECT_EQ(p.TableEntry(e.green), e.offset) << e.green;
    EXPECT_EQ(Through(p, Rgb(255, 0, 0)), Rgb(255, 0, 0));
    // By the same reading, 64 + 10 - 4 = 70 for green, while 250 + 10 - 4 = 256 is limited to 255
    // for red and blue.
    EXPECT_EQ(Through(p, Rgb(250, 64, 250)), Rgb(255, 70, 255));
    p.BrightnessSlider().SetValue(0);
    p.ContrastSlider().SetValue(100);
    // With brightness 0 and contrast 100, the offset for green 64 must push every channel of this
    // pixel below 0, so all three are clamped to 0.
    EXPECT_EQ(Through(p, Rgb(20, 64, 20)), Rgb(0, 0, 0));
}

TEST(IpProcessors, GammaAndEqualizeEdgeValues)
{
    CQnGammaCorrection gamma;
    gamma.Slider().SetValue(10);
    struct Pair {
        int in, out;
    } pairs[] = {{64, 73}, {128, 137}, {200, 204}, {0, 0}, {255, 255}};
    for (const Pair& pr : pairs)
        EXPECT_EQ(Through(gamma, Rgb(pr.in, pr.in, pr.in)), Rgb(pr.out, pr.out, pr.out)) << pr.in;
    gamma.Slider().SetValue(100);
    // At slider 100 every channel becomes 255, including the one that was 0.
    EXPECT_EQ(Through(gamma, Rgb(3, 90, 0)), 0xFFFFFFu);

    CQnHistogramEqualize equalize;
    equalize.Slider().SetValue(5);
    CDib frame;
    // Twelve identical pixels of 100. Pixel index 5 is one of them, and equalizing at slider 5
    // moves them all to 178.
    frame.Create24Bits(4, 3);
    PerPixel(frame, [](DWORD) { return Rgb(100, 100, 100); });
    equalize.ProcessImage(&frame);
    EXPECT_EQ(CDibImage(&frame).GetPixel(5), Rgb(178, 178, 178));
}

TEST(IpProcessors, ColorStretchReachesBothEnds)
{
    CQnColorStretch p;
    CDib frame;
    frame.Create24Bits(3, 1);
    CDibImage image(&frame);
    image.SetPixel(0, Rgb(50, 9, 0));
    image.SetPixel(1, Rgb(100, 9, 0));
    image.SetPixel(2, Rgb(150, 9, 0));
    p.ProcessImage(&frame);
    EXPECT_EQ(image.GetPixel(0), Rgb(0, 0, 0));
    // Red spans 50..150, so 100 maps to (100 - 50) * 255 / 100 = 127.5, truncated to 127. Green is
    // constant at 9 and blue at 0; each has zero range, so both map to 0.
    EXPECT_EQ(image.GetPixel(1), Rgb(127, 0, 0));
    EXPECT_EQ(image.GetPixel(2), Rgb(255, 0, 0));
}

// The AVX2 quotient (c - low) * 255 / range by a multiply and one step up,
// against the per-pixel rule and the plain tables, on narrow ranges as well
// as wide ones: each channel takes every value of its own range, on rows of
// whole vector steps and a tail.
TEST(IpProcessors, ColorStretchGivesThePerPixelBytesForEveryRange)
{
    // Range 0 means a constant channel, 1 to 3 are the narrowest real ranges, and 254 and 255
    // nearly or fully span a byte. Each range is placed at the bottom, at the top and in the
    // middle of 0..255.
    const int ranges[] = {0, 1, 2, 3, 17, 254, 255};
    for (int range : ranges)
        for (int low : {0, 255 - range, (255 - range) / 2}) {
            SCOPED_TRACE("range " + std::to_string(range) + " from " + std::to_string(low));
            const FrameKind kind = {"24 wide", 75, 9, 24, false};
            // Three identical frames: index 0 for the per-pixel path, 1 for the row path with
            // vectors, and 2 for the row path in plain loops.
            std::unique_ptr<CDib> frames[3];
            for (auto& f : frames) {
                f = MakeFrame(kind, 5);
                CDibImage image(f.get());
                // Red climbs through the range, green falls, blue strides;
                // each channel has its own low end.
                const int lows[3] = {low, std::max(0, low - 1), std::min(low + 1, 255 - range)};
                for (int i = 0; i < image.GetPixelCount(); ++i) {
                    const int span = range + 1;
                    // With 675 pixels, each channel takes every value of its range. Red counts up,
                    // green counts down from the top of its range, and blue steps by 7 modulo the
                    // span. For span 4 that is 0, 3, 2, 1, which also visits every value.
                    image.SetPixel(i, Rgb(lows[0] + i % span, lows[1] + range - i % span, lows[2] + (i * 7) % span));
                }
            }
            CQnColorStretch p;
            // Turning the row paths off sends this frame through the per-pixel path, which serves
            // as the reference for both row variants.
            QnSetRowPathsForTest(false);
            p.ProcessImage(frames[0].get());
            QnSetRowPathsForTest(true);
            for (int plain = 0; plain < 2; ++plain) {
                QnSetRowVectorsForTest(plain == 0);
                p.ProcessImage(frames[1 + plain].get());
                EXPECT_EQ(PixelBytes(*frames[1 + plain]), PixelBytes(*frames[0])) << (plain ? "plain loops" : "vectors");
            }
            // Leaves both switches on, so the tests that follow run with row paths and vectors
            // enabled.
            QnSetRowVectorsForTest(true);
        }
}

TEST(IpProcessors, AddNoisesWritesItsPixelsInTheGeneratorsOrder)
{
    // At slider 10 on a 100x50 frame the processor paints 50 pixels. Each pixel takes three draws,
    // colour then y then x, and every second pixel gets the complement of its colour.
    CQnAddNoiseProcessor p;
    p.Slider().SetValue(10);
    CDib frame, expected;
    frame.Create24Bits(100, 50);
    expected.Create24Bits(100, 50);
    QnSrand(77);
    p.ProcessImage(&frame);
    QnSrand(77);
    CDibImage e(&expected);
    for (int k = 0; k < 50; ++k) {
        // The colour is taken modulo 0xFFFFFF, so it lies in 0..0xFFFFFE; the complement 0xFFFFFF
        // - colour is therefore never 0.
        DWORD colour = static_cast<DWORD>(QnRand()) % 0xFFFFFF;
        if (k % 2 == 1)
            colour = 0xFFFFFF - colour;
        const int y = QnRand() % 50;
        const int x = QnRand() % 100;
        e.SetPixel(x, y, colour);
    }
    EXPECT_EQ(PixelBytes(frame), PixelBytes(expected));
    // The draw after processing must equal the 151st draw from seed 77, which proves the processor
    // made exactly 150 draws.
    const int next = QnRand();
    QnSrand(77);
    for (int k = 0; k < 150; ++k)
        QnRand();
    EXPECT_EQ(QnRand(), next) << "exactly 150 draws";

    // At slider 1 on a 50x50 frame no pixel is painted, so the next draw after processing must
    // still be the first draw from seed 5.
    p.Slider().SetValue(1);
    CDib small;
    small.Create24Bits(50, 50);
    QnSrand(5);
    const int first = QnRand();
    QnSrand(5);
    p.ProcessImage(&small);
    EXPECT_EQ(QnRand(), first) << "nothing drawn";
}

// Reference 3x3 rule over the frame as it came; border black.
void Reference3x3(CDib& dib, const std::function<int(const int*)>& rule)
{
    // Copies every pixel first, so each window reads the frame as it came, never values this pass
    // has already written. Border pixels become 0. On a frame 2 pixels wide or tall, every pixel
    // is border and the result is all black.
    CDibImage image(&dib);
    const int w = image.Width(), h = image.Height();
    std::vector<DWORD> src(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src[y * w + x] = image.GetPixel(x, y);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                image.SetPixel(x, y, 0);
                continue;
            }
            int out[3];
            for (int c = 0; c < 3; ++c) {
                // The window is filled row by row, so w[4] is the centre, w[1] the pixel above,
                // w[3] the left, w[5] the right and w[7] the pixel below, in CDibImage's row
                // numbering. The shift by 8 * c picks red for c = 0.
                int window[9], k = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        window[k++] = (src[(y + dy) * w + x + dx] >> (8 * c)) & 0xFF;
                out[c] = rule(window);
            }
            image.SetPixel(x, y, Rgb(out[0], out[1], out[2]));
        }
    }
}

TEST(IpProcessors, NeighbourhoodRulesEqualTheirReference)
{
    struct Case {
        const char* name;
        std::function<CQnImageProcessor*()> make;
        std::function<int(const int*)> rule;
    } cases[] = {
        {"Mean", [] { return new CQnMeanProcessor; },
         [](const int* w) {
             int s = 0;
             for (int k = 0; k < 9; ++k)
                 s += w[k];
             // Integer division truncates, so a window summing to 917 gives 101.
             return s / 9;
         }},
        {"Median", [] { return new CQnMedianProcessor; },
         [](const int* w) {
             std::vector<int> v(w, w + 9);
             std::sort(v.begin(), v.end());
             return v[4];
         }},
        {"Min", [] { return new CQnMinProcessor; }, [](const int* w) { return *std::min_element(w, w + 9); }},
        {"Max", [] { return new CQnMaxProcessor; }, [](const int* w) { return *std::max_element(w, w + 9); }},
        {"Convolution laplace",
         [] {
             auto* p = new CQnConvolutionProcessor;
             int mask[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
             p->SetMask(mask, 1);
             return p;
         },
         [](const int* w) { return Clamp(w[4] + (4 * w[4] - w[1] - w[3] - w[5] - w[7] - w[4]) * 5 / 10); }},
    };
    for (const Case& c : cases) {
        for (const FrameKind& kind : kKinds) {
            // Palette frames are left out of this comparison.
            if (kind.bits == 8)
                continue;
            std::unique_ptr<CQnImageProcessor> p(c.make());
            auto frame = MakeFrame(kind, 3);
            auto expected = MakeFrame(kind, 3);
            Reference3x3(*expected, c.rule);
            p->ProcessImage(frame.get());
            EXPECT_EQ(PixelBytes(*frame), PixelBytes(*expected)) << c.name << " on " << kind.name;
        }
    }
}

TEST(IpProcessors, ConvolutionEdgeCases)
{
    CQnConvolutionProcessor p;
    CDib frame;
    frame.Create24Bits(5, 5);
    PerPixel(frame, [](DWORD) { return Rgb(20, 20, 20); });
    // Strength 5 until the editor is read after an Apply: 20 + (180 - 20) / 2.
    p.ProcessImage(&frame);
    EXPECT_EQ(CDibImage(&frame).GetPixel(2, 2), Rgb(100, 100, 100));
    // The frame is 5x5, so (0, 0) is border and must be black.
    EXPECT_EQ(CDibImage(&frame).GetPixel(0, 0), 0u) << "border from the fresh plane";
    // Sums that need more than 32 bits are still limited correctly.
    int big[9] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0};
    // Each of the three top cells multiplies 200, so the sum is 600 * 0x7FFFFFFF, far beyond 32
    // bits. Divided by 0x7FFFFFFF it is exactly 600, and 200 + (600 - 200) * 5 / 10 = 400 is
    // limited to 255.
    p.SetMask(big, 0x7FFFFFFF);
    PerPixel(frame, [](DWORD) { return Rgb(200, 200, 200); });
    p.ProcessImage(&frame);
    EXPECT_EQ(CDibImage(&frame).GetPixel(2, 2), Rgb(255, 255, 255));
}

TEST(IpProcessors, GradientSchemesAndTheirLimit)
{
    CDib frame;
    frame.Create24Bits(6, 4);
    CDibImage image(&frame);
    // Columns 0 to 2 are black and columns 3 to 5 white, a single vertical edge between x = 2 and
    // x = 3.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image.SetPixel(x, y, x < 3 ? 0 : 0xFFFFFF);
    CQnGradientMagnitude p;
    p.DoDefault(&frame);  // before a translate the matrix is empty: nothing
    p.ProcessImage(&frame);  // selection 0: Default
    // Default takes differences to the left and upper neighbours. At x = 3 each channel differs by
    // 255 from the left and by 0 from above, so the sum is 3 * 255^2 = 195075, its root truncates
    // to 441, and that is limited to 255.
    EXPECT_EQ(image.GetPixel(3, 1), 0xFFFFFFu) << "441 limited to 255";
    EXPECT_EQ(image.GetPixel(1, 1), 0u);
    EXPECT_EQ(image.GetPixel(3, 0), 0xFFFFFFu) << "row 0 keeps its colour";

    // Sobel over the same matrix (the frame as ProcessImage found it).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image.SetPixel(x, y, x < 3 ? 0 : 0xFFFFFF);
    p.DoSobel(&frame);
    // Using the Sobel formula of GradientSchemesEqualTheirFormulas, x = 3 has black on its left
    // and white on its right. That gives gx = 0.125 * 510 + 0.25 * 255 = 127.5 and gy = 0, so the
    // root of 3 * 127.5^2 truncates to 220. At x = 2 the neighbours are the same black and white,
    // so it gets the same value.
    EXPECT_EQ(image.GetPixel(3, 1), Rgb(220, 220, 220));
    EXPECT_EQ(image.GetPixel(2, 1), Rgb(220, 220, 220));
    EXPECT_EQ(image.GetPixel(1, 1), 0u);
    EXPECT_EQ(image.GetPixel(3, 3), 0xFFFFFFu) << "the outer ring keeps its colour";
}

TEST(IpProcessors, TypedMatrixAndTranslators)
{
    CQnImage<int> m;
    // A 3x2 matrix made without source data holds 6 cells and covers the rectangle from (0, 0) to
    // (3, 2).
    ASSERT_TRUE(m.Create(3, 2, nullptr));
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.Rect(), CRect(0, 0, 3, 2));
    int source[4] = {1, 2, 3, 4};
    ASSERT_TRUE(m.Create(2, 2, source));
    // The source fills cells in row order, so the cell at (1, 1) of a 2x2 matrix is the fourth
    // value.
    EXPECT_EQ(m.At(1, 1), 4);
    // A negative size and one too large to allocate both fail. The test then checks that the
    // matrix from the last good Create is kept.
    EXPECT_FALSE(m.Create(-1, 2, nullptr));
    EXPECT_FALSE(m.Create(100000, 100000, nullptr));
    EXPECT_EQ(m.Width(), 2) << "unchanged";
    // Calling Empty twice in a row must be allowed and must leave the matrix with no cells.
    m.Empty();
    m.Empty();
    EXPECT_EQ(m.Size(), 0);

    CDib frame;
    frame.Create24Bits(2, 2);
    CDibImage image(&frame);
    const DWORD pixels[4] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)};
    for (int i = 0; i < 4; ++i)
        image.SetPixel(i, pixels[i]);
    CQnRgbDibTranslator rgb;
    CQnImage<SQnRGB> colours;
    // Translate fails until a source frame is set.
    EXPECT_FALSE(rgb.Translate(colours));
    rgb.SetSource(&frame);
    ASSERT_TRUE(rgb.Translate(colours));
    // SQnRGB values keep the pixel layout, red in the low byte, so pure red reads 0x0000FF.
    EXPECT_EQ(colours[0].value, 0x0000FFu);
    EXPECT_EQ(colours[1].value, 0x00FF00u);
    EXPECT_EQ(colours[2].value, 0xFF0000u);
    EXPECT_EQ(colours[3].value, 0xFFFFFFu);
    CQnGrayScaleDibTranslator grey;
    CQnImage<unsigned char> greys;
    grey.SetSource(&frame);
    ASSERT_TRUE(grey.Translate(greys));
    EXPECT_EQ(greys[3], 255);
    CQnShortDibTranslator shorts;
    CQnImage<short> wide;
    shorts.SetSource(&frame);
    ASSERT_TRUE(shorts.Translate(wide));
    // The short translator gives each cell the grey value of its pixel, as computed by
    // CDibImage::GrayScale.
    EXPECT_EQ(wide[0], CDibImage::GrayScale(pixels[0]));
}

TEST(IpProcessors, EveryBuiltInOfThisFamilyIsMadeByItsName)
{
    CQnImageProcessorRoster roster;
    for (const char* name : {"Identity", "Negation", "Threshold", "AddNoises", "Brightness", "GrayScale", "Convolution",
                             "Mean", "Median", "Min", "Max", "HistogramEqualize", "Darken", "RGBLevel", "RGBThreshold",
                             "RedFilter", "GreenFilter", "BlueFilter", "GammaCorrection", "ColorStretch",
                             "GradientMagnitude"}) {
        // Every listed name must be found in the "BuildInIpClass" family, report that same name,
        // and have no configuration dialog.
        CQnImageProcessor* p = roster.GetNewIpClass(name, "BuildInIpClass");
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->Name(), name);
        EXPECT_FALSE(p->HasConfigDlg());
    }
}

TEST(IpProcessors, ClassesWithoutADialogWriteNothingAndSlidersWriteTheirRecord)
{
    CQnMeanProcessor mean;
    // A processor without a dialog writes an empty record.
    EXPECT_TRUE(ArchiveBytes([&](CArchive& ar) { mean.SaveConfig(ar); }).empty());
    CQnThresholdProcessor threshold;
    threshold.Slider().SetValue(42);
    // Without a window the record opens with 16 zero bytes for the rectangle, followed by three
    // ints: the value 42, then 0 and 100.
    Bytes expected(16, 0);
    for (int v : {42, 0, 100})
        PutInt(expected, v);
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { threshold.SaveConfig(ar); }), expected);
    CQnBrightnessProcessor brightness;
    Bytes two = ArchiveBytes([&](CArchive& ar) { brightness.SaveConfig(ar); });
    // Each slider record is 16 rectangle bytes plus three 4-byte ints, so 28 bytes, and two of
    // them make 56.
    EXPECT_EQ(two.size(), 56u) << "two slider records";
}

TEST(IpProcessors, SliderMovedWhileFramesAreProcessed)
{
    CQnThresholdProcessor p;
    std::atomic<bool> done{false};
    // One thread processes 200 frames while this thread keeps moving the slider through 0..99. The
    // test asserts nothing, so it fails only by a crash or by a tool that reports the concurrent
    // access.
    std::thread worker([&] {
        CDib frame;
        frame.Create24Bits(16, 16);
        for (int i = 0; i < 200; ++i)
            p.ProcessImage(&frame);
        done = true;
    });
    // The atomic flag ends the loop once the worker has finished, and join then waits for the
    // thread itself.
    for (int v = 0; !done; v = (v + 1) % 100)
        p.Slider().SetValue(v);
    worker.join();
}

} // namespace

namespace {

// Rows (or columns) of a frame whose pixel values are their row (column)
// number, after a mirror fold.
std::vector<int> Folded(CQnImageProcessor& p, int width, int height, bool rows)
{
    CDib frame;
    frame.Create24Bits(width, height);
    CDibImage image(&frame);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, static_cast<DWORD>(rows ? y : x));
    p.ProcessImage(&frame);
    std::vector<int> out;
    for (int i = 0; i < (rows ? height : width); ++i)
        out.push_back(static_cast<int>(rows ? image.GetPixel(0, i) : image.GetPixel(i, 0)));
    return out;
}

TEST(IpProcessors, MirrorsFoldHalfTheRowsOrColumns)
{
    CQnVerticalMirrorProcessor vertical;
    CQnHorizontalMirrorProcessor horizontal;
    struct Case {
        bool rows;
        int size;
        std::vector<int> expected;
    } cases[] = {
        {true, 6, {5, 4, 3, 3, 4, 5}}, {true, 4, {3, 2, 2, 3}}, {true, 3, {2, 1, 2}},
        {true, 2, {1, 1}},             {true, 1, {0}},          {false, 5, {4, 3, 2, 3, 4}},
        {false, 4, {3, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        // The cast gives both branches of the conditional the base type, so either mirror can be
        // bound to one reference.
        CQnImageProcessor& p = c.rows ? static_cast<CQnImageProcessor&>(vertical) : horizontal;
        EXPECT_EQ(Folded(p, c.rows ? 3 : c.size, c.rows ? c.size : 3, c.rows), c.expected)
            << (c.rows ? "rows " : "columns ") << c.size;
    }
}

} // namespace

namespace {

// Sets the range before the value, so values outside the slider's usual limits can be set, such as
// -40, 300 or 1 << 29.
CQnImageProcessor* WithSlider(CQnImageProcessor* p, CSliderController& slider, int low, int high, int value)
{
    slider.SetRange(low, high);
    slider.SetValue(value);
    return p;
}

// The row paths of 24- and 32-bit frames against the per-pixel path on the
// same frame: every byte equal, the fourth byte of 32-bit pixels kept.
TEST(IpProcessors, RowPathsGiveTheBytesOfThePerPixelPath)
{
    // The gradient's list selects Default until it has a window; its other
    // schemes are run on the matrix ProcessImage made.
    auto gradient = [](void (CQnGradientMagnitude::*scheme)(CDib*)) {
        // ProcessImage always runs Default and builds the matrix. A scheme called afterwards
        // writes over the Default result from that matrix. Both paths make the same two calls, so
        // their bytes stay comparable.
        return [scheme](CQnImageProcessor* p, CDib* frame) {
            auto* g = static_cast<CQnGradientMagnitude*>(p);
            g->ProcessImage(frame);
            if (scheme != nullptr)
                (g->*scheme)(frame);
        };
    };
    struct Case {
        const char* name;
        std::function<CQnImageProcessor*()> make;
        // When `run` is left empty, the loop below simply calls ProcessImage.
        std::function<void(CQnImageProcessor*, CDib*)> run = {};
    } cases[] = {
        {"Negation", [] { return new CQnNegationProcessor; }},
        {"GrayScale", [] { return new CQnGrayScaleProcessor; }},
        {"Darken 60", [] { auto* p = new CQnDarkenProcessor; return WithSlider(p, p->Slider(), 0, 255, 60); }},
        {"Darken -40 (a record may hold it)",
         [] { auto* p = new CQnDarkenProcessor; return WithSlider(p, p->Slider(), -255, 255, -40); }},
        {"RedFilter 90", [] { auto* p = new CQnRedFilter; return WithSlider(p, p->Slider(), 0, 255, 90); }},
        {"GreenFilter 0", [] { auto* p = new CQnGreenFilter; return WithSlider(p, p->Slider(), 0, 255, 0); }},
        {"BlueFilter 200", [] { auto* p = new CQnBlueFilter; return WithSlider(p, p->Slider(), 0, 255, 200); }},
        {"RedFilter 256 (keeps nothing)", [] { auto* p = new CQnRedFilter; return WithSlider(p, p->Slider(), 0, 300, 256); }},
        {"GreenFilter -3", [] { auto* p = new CQnGreenFilter; return WithSlider(p, p->Slider(), -10, 255, -3); }},
        {"RGBLevel -70/0/130",
         [] {
             auto* p = new CQnRgbLevel;
             p->Dialog().Red() = -70;
             p->Dialog().Blue() = 130;
             return p;
         }},
        {"RGBLevel 300/-255/1 (limits beyond the range)",
         [] {
             auto* p = new CQnRgbLevel;
             p->Dialog().Red() = 300;
             p->Dialog().Green() = -255;
             p->Dialog().Blue() = 1;
             return p;
         }},
        {"RGBThreshold 80/160/10",
         [] {
             auto* p = new CQnRgbThreshold;
             p->Dialog().SetRgb(80, 160, 10);
             return p;
         }},
        {"RGBThreshold -5/256/0",
         [] {
             auto* p = new CQnRgbThreshold;
             p->Dialog().SetRgb(-5, 256, 0);
             return p;
         }},
        {"Darken 300", [] { auto* p = new CQnDarkenProcessor; return WithSlider(p, p->Slider(), 0, 1000, 300); }},
        {"AddNoises 100", [] { auto* p = new CQnAddNoiseProcessor; return WithSlider(p, p->Slider(), 0, 100, 100); }},
        {"AddNoises 30", [] { auto* p = new CQnAddNoiseProcessor; return WithSlider(p, p->Slider(), 0, 100, 30); }},
        {"GradientMagnitude Default", [] { return new CQnGradientMagnitude; }, gradient(nullptr)},
        {"GradientMagnitude Roberts", [] { return new CQnGradientMagnitude; }, gradient(&CQnGradientMagnitude::DoRoberts)},
        {"GradientMagnitude Sobel", [] { return new CQnGradientMagnitude; }, gradient(&CQnGradientMagnitude::DoSobel)},
        {"GradientMagnitude Cubic", [] { return new CQnGradientMagnitude; }, gradient(&CQnGradientMagnitude::DoCubic)},
        {"Threshold 77", [] { auto* p = new CQnThresholdProcessor; return WithSlider(p, p->Slider(), 0, 255, 77); }},
        {"Threshold 0", [] { auto* p = new CQnThresholdProcessor; return WithSlider(p, p->Slider(), 0, 255, 0); }},
        {"Threshold 255", [] { auto* p = new CQnThresholdProcessor; return WithSlider(p, p->Slider(), 0, 255, 255); }},
        {"Brightness 40/60",
         [] {
             auto* p = new CQnBrightnessProcessor;
             WithSlider(p, p->ContrastSlider(), 0, 100, 60);
             return WithSlider(p, p->BrightnessSlider(), -255, 255, 40);
         }},
        {"Brightness -90/0", [] { auto* p = new CQnBrightnessProcessor; return WithSlider(p, p->BrightnessSlider(), -255, 255, -90); }},
        {"Gamma 35", [] { auto* p = new CQnGammaCorrection; return WithSlider(p, p->Slider(), 0, 100, 35); }},
        {"Equalize 7", [] { auto* p = new CQnHistogramEqualize; return WithSlider(p, p->Slider(), 0, 10, 7); }},
        {"ColorStretch", [] { return new CQnColorStretch; }},
        {"Mean", [] { return new CQnMeanProcessor; }},
        {"Median", [] { return new CQnMedianProcessor; }},
        {"Min", [] { return new CQnMinProcessor; }},
        {"Max", [] { return new CQnMaxProcessor; }},
        {"Convolution sharpen",
         [] {
             auto* p = new CQnConvolutionProcessor;
             int mask[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
             p->SetMask(mask, 1);
             return p;
         }},
        {"Convolution / 7",
         [] {
             auto* p = new CQnConvolutionProcessor;
             int mask[9] = {1, 2, 1, 2, 4, 2, 1, 2, -9};
             p->SetMask(mask, 7);
             return p;
         }},
        {"Convolution beyond 32 bits",
         [] {
             auto* p = new CQnConvolutionProcessor;
             int mask[9] = {1 << 24, -(1 << 24), 3, 0, 1 << 23, 0, -5, 0, 1 << 22};
             p->SetMask(mask, 1 << 20);
             return p;
         }},
        {"Brightness beyond 32 bits",
         [] {
             auto* p = new CQnBrightnessProcessor;
             WithSlider(p, p->ContrastSlider(), 0, 1 << 30, 1 << 29);
             return WithSlider(p, p->BrightnessSlider(), -(1 << 30), 1 << 30, -(1 << 29) - 3);
         }},
        {"VerticalMirror", [] { return new CQnVerticalMirrorProcessor; }},
        {"HorizontalMirror", [] { return new CQnHorizontalMirrorProcessor; }},
        {"HorizontalFlip", [] { return new CQnHorizontalFlipProcessor; }},
        {"Convolution lopsided / -3",
         [] {
             auto* p = new CQnConvolutionProcessor;
             int mask[9] = {3, 0, -7, 2, 1, 0, 0, 9, -4};
             p->SetMask(mask, -3);
             return p;
         }},
    };
    // The kinds include single-row and single-column frames in both bit depths, and rows of 67 and
    // 75 pixels. The bit-field kinds must give the same bytes as plain 32-bit ones.
    const FrameKind kinds[] = {
        {"24 bottom-up", 17, 11, 24, false}, {"24 top-down", 6, 4, 24, true}, {"32 bottom-up", 9, 7, 32, false},
        {"32 top-down", 5, 5, 32, true},     {"1x1", 1, 1, 24, false},        {"2x2", 2, 2, 32, false},
        {"3x3", 3, 3, 24, false},            {"100x2", 100, 2, 24, false},    {"odd width", 13, 3, 24, false},
        {"32 odd width", 11, 6, 32, false},  {"one row", 9, 1, 24, false},    {"one column", 1, 7, 32, true},
        {"one row 32", 6, 1, 32, false},     {"one column 24", 1, 5, 24, false},  {"32 wide", 29, 3, 32, true},
        // Rows long enough for the vector steps of the kernels and their tails.
        {"24 wide", 75, 6, 24, false},       {"32 wider", 67, 5, 32, true},
        // Plain bytes by qnbase's rule, once left to the per-pixel path.
        {"32 bit fields", 9, 7, 32, false, true}, {"32 bit fields wide", 67, 5, 32, true, true},
    };
    for (const Case& c : cases)
        for (const FrameKind& kind : kinds) {
            // Per pixel, by rows, by rows in plain loops only.
            std::unique_ptr<CDib> frames[3];
            for (auto& f : frames) {
                f = MakeFrame(kind, 99);
                // Pixel 0 is set to pure red on all three copies, so the Brightness cases also
                // cover a pixel that brightness keeps unchanged.
                CDibImage(f.get()).SetPixel(0, 0x0000FF);  // Brightness keeps pure red
                if (kind.bits == 32) {
                    BYTE* bits = reinterpret_cast<BYTE*>(f->GetBits());
                    // The fourth byte of each 32-bit pixel gets a value that varies with the pixel
                    // (i * 37 + 11, cut to a byte). A path that rewrote that byte would then
                    // differ from the per-pixel result. Indexing as 4 * i relies on 32-bit rows
                    // having no padding.
                    for (int i = 0; i < kind.width * kind.height; ++i)
                        bits[4 * i + 3] = static_cast<BYTE>(i * 37 + 11);
                }
            }
            std::unique_ptr<CQnImageProcessor> p(c.make());
            auto run = [&](CDib* frame) {
                // Reseeding before every run gives AddNoises the same draws on every path.
                QnSrand(4321);  // AddNoises draws the same sequence on both paths
                if (c.run)
                    c.run(p.get(), frame);
                else
                    p->ProcessImage(frame);
            };
            QnSetRowPathsForTest(false);
            run(frames[0].get());
            // The draw that follows the per-pixel run marks where the generator stopped. Each row
            // path must stop at the same point, which means it made the same number of draws.
            const int afterPerPixel = QnRand();
            QnSetRowPathsForTest(true);
            for (int plain = 0; plain < 2; ++plain) {
                QnSetRowVectorsForTest(plain == 0);
                run(frames[1 + plain].get());
                EXPECT_EQ(QnRand(), afterPerPixel) << c.name << " on " << kind.name << ": the draws differ";
                EXPECT_EQ(PixelBytes(*frames[1 + plain]), PixelBytes(*frames[0]))
                    << c.name << " on " << kind.name << (plain ? ", plain loops" : "");
            }
            // Both switches end on, for whatever runs next.
            QnSetRowVectorsForTest(true);
        }
}

} // namespace

namespace {

// Bytes written as hex pairs, blanks ignored.
Bytes Hex(const char* text)
{
    // Drops the blanks and reads pairs of hex digits into bytes; an odd trailing digit is ignored.
    Bytes out;
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (*p != ' ')
            digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Window rectangle 40, 30, 420 x 360, little-endian, as every record here
// starts once the dialog has a window.
const char kRect[] = "28000000 1E000000 A4010000 68010000 ";
// Sixteen zero bytes, the rectangle a dialog writes before it has a window.
const char kNoWindow[] = "00000000 00000000 00000000 00000000 ";

// Each dialog class's record as another program writes it: read into a
// dialog with a window, the settings take effect; written back, the same
// bytes. Without a window the rectangle is zeros.
TEST(IpProcessors, DialogRecordsAreTheirHandWrittenBytes)
{
    CQnRgbLevel level;
    level.Dialog().Red() = -30;
    level.Dialog().Green() = 20;
    level.Dialog().Blue() = 255;
    // Before Init the dialog has no window, so its record starts with a zero rectangle. The
    // offsets set above follow, then the range fields.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { level.SaveConfig(ar); }),
              Hex((std::string(kNoWindow) + "E2FFFFFF 14000000 FF000000 00000000 FF000000").c_str()))
        << "RGBLevel before Init: offsets, then the range 0..255";
    // Init gives the dialog a window, so the loaded rectangle is kept and written back.
    ASSERT_TRUE(level.Init());
    const Bytes levelRecord = Hex((std::string(kRect) + "9CFFFFFF 00000000 40000000 01FFFFFF FF000000").c_str());
    LoadBytes(levelRecord, [&](CArchive& ar) { level.LoadConfig(ar); });
    // The loaded offsets change the next frame. Saving again must then give back the loaded bytes,
    // range fields included.
    EXPECT_EQ(Through(level, Rgb(200, 7, 100)), Rgb(100, 7, 164));
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { level.SaveConfig(ar); }), levelRecord) << "RGBLevel";
    level.Dialog().DestroyWindow();

    CQnRgbThreshold rgb;
    // A fresh RGBThreshold with no window writes a zero rectangle and three zero values.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { rgb.SaveConfig(ar); }),
              Hex((std::string(kNoWindow) + "00000000 00000000 00000000").c_str()));
    ASSERT_TRUE(rgb.Init());
    const Bytes rgbRecord = Hex((std::string(kRect) + "50000000 A0000000 0A000000").c_str());
    LoadBytes(rgbRecord, [&](CArchive& ar) { rgb.LoadConfig(ar); });
    // Each channel lies either exactly at its loaded threshold or one below it. The channel at its
    // limit becomes 255 and the ones below become 0.
    EXPECT_EQ(Through(rgb, Rgb(80, 159, 9)), Rgb(255, 0, 0));
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { rgb.SaveConfig(ar); }), rgbRecord) << "RGBThreshold";
    rgb.Dialog().DestroyWindow();

    // Mask editor: strength, two masks by name, nine values and divisor
    // each, then the name shown ("edge").
    CQnConvolutionProcessor convolution;
    // With no window, the mask editor writes only the zero rectangle, zero strength, an empty mask
    // list and an empty name.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { convolution.SaveConfig(ar); }),
              Hex((std::string(kNoWindow) + "00000000 00000000 00").c_str()))
        << "no window: no strength edit, empty stock, no name";
    ASSERT_TRUE(convolution.Init());
    const Bytes maskRecord = Hex((std::string(kRect) +
                                    "07000000 02000000 "
                                    "04 626C7572 01000000 01000000 01000000 01000000 01000000 01000000 01000000 01000000 "
                                    "01000000 09000000 "
                                    "04 65646765 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF 08000000 FFFFFFFF FFFFFFFF FFFFFFFF "
                                    "FFFFFFFF 01000000 "
                                    "04 65646765")
                                       .c_str());
    // Loading selects the named mask and the stored strength. The 3x3 frame's only inner pixel
    // then shows the effect, and saving must reproduce the record byte for byte.
    LoadBytes(maskRecord, [&](CArchive& ar) { convolution.LoadConfig(ar); });
    CDib frame;
    frame.Create24Bits(3, 3);
    PerPixel(frame, [](DWORD) { return Rgb(20, 20, 20); });
    convolution.ProcessImage(&frame);
    EXPECT_EQ(CDibImage(&frame).GetPixel(1, 1), Rgb(6, 6, 6)) << "edge mask at strength 7: 20 + (0 - 20) * 7 / 10";
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { convolution.SaveConfig(ar); }), maskRecord) << "Convolution";
    convolution.MaskEditor().DestroyWindow();

    CQnGradientMagnitude gradient;
    // The gradient's record is only the rectangle, both without a window and after a load.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { gradient.SaveConfig(ar); }), Hex(kNoWindow));
    ASSERT_TRUE(gradient.Init());
    LoadBytes(Hex(kRect), [&](CArchive& ar) { gradient.LoadConfig(ar); });
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { gradient.SaveConfig(ar); }), Hex(kRect)) << "GradientMagnitude";
    gradient.Chooser().DestroyWindow();
}

// Init puts the initial value into the slider: a record read before Init
// is replaced, one read after it (as a chain does) stays.
TEST(IpProcessors, ThresholdRecordLoadedBeforeInitIsReplacedAfterItStays)
{
    const Bytes record = Hex((std::string(kRect) + "2A000000 00000000 FF000000").c_str());
    CQnThresholdProcessor before;
    LoadBytes(record, [&](CArchive& ar) { before.LoadConfig(ar); });
    // Loading before Init stores the value in the slider.
    EXPECT_EQ(before.Slider().Value().load(), 42);
    ASSERT_TRUE(before.Init());
    // Init then replaces it with the initial value of 100.
    EXPECT_EQ(before.Slider().Value().load(), 100);
    // At threshold 100, red 99 and blue 42 fall below and become 0, while green 100 reaches it and
    // becomes 255.
    EXPECT_EQ(Through(before, Rgb(99, 100, 42)), Rgb(0, 255, 0));
    before.Slider().DestroyWindow();

    CQnThresholdProcessor after;
    ASSERT_TRUE(after.Init());
    LoadBytes(record, [&](CArchive& ar) { after.LoadConfig(ar); });
    EXPECT_EQ(after.Slider().Value().load(), 42);
    // Loaded after Init, the threshold stays at 42, so all three channels reach it and the pixel
    // turns white.
    EXPECT_EQ(Through(after, Rgb(99, 100, 42)), Rgb(255, 255, 255));
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { after.SaveConfig(ar); }), record);
    CString title;
    after.Slider().GetWindowText(title);
    // The slider's window title pairs the processor name with the current value.
    EXPECT_EQ(std::string(title), "Threshold::42");
    after.Slider().DestroyWindow();
}

} // namespace

namespace {

// Each scheme against its formula over the frame as it came, on frames
// whose edges reach every level: the result pixels and the untouched ones.
TEST(IpProcessors, GradientSchemesEqualTheirFormulas)
{
    enum Scheme { Default, Roberts, Sobel, Cubic };
    const struct {
        Scheme scheme;
        void (CQnGradientMagnitude::*run)(CDib*);
    } schemes[] = {{Default, nullptr},
                   {Roberts, &CQnGradientMagnitude::DoRoberts},
                   {Sobel, &CQnGradientMagnitude::DoSobel},
                   {Cubic, &CQnGradientMagnitude::DoCubic}};
    // The 2x2 kind has one inner pixel for Default and Roberts and none for Sobel and Cubic.
    const FrameKind kinds[] = {{"24 bottom-up", 23, 9, 24, false}, {"32 top-down", 8, 7, 32, true}, {"2x2", 2, 2, 24, false}};
    for (const auto& s : schemes)
        for (const FrameKind& kind : kinds) {
            auto source = MakeFrame(kind, 5);
            auto frame = MakeFrame(kind, 5);
            CDibImage in(source.get());
            const int w = in.Width(), h = in.Height();
            auto c = [&](int x, int y, int k) { return static_cast<int>((in.GetPixel(x, y) >> (8 * k)) & 0xFF); };
            CQnGradientMagnitude p;
            // ProcessImage always applies Default and builds the matrix. For the other schemes the
            // frame is remade from the same seed, so only that scheme's writes are checked.
            p.ProcessImage(frame.get());  // Default, and the matrix for the others
            if (s.run != nullptr) {
                frame = MakeFrame(kind, 5);
                (p.*s.run)(frame.get());
            }
            CDibImage out(frame.get());
            // Default and Roberts look only left and upward, so they reach the last row and
            // column. Sobel and Cubic need a neighbour on both sides, so the outer ring is left
            // unchanged.
            const bool integer = s.scheme == Default || s.scheme == Roberts;
            // The weights are 0.125 for the corners and 0.25 for the sides for Sobel, and 0.083
            // and 0.333 for Cubic.
            const double k = s.scheme == Sobel ? 0.125 : 0.083, e = s.scheme == Sobel ? 0.25 : 0.333;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Pixels outside the computed area must keep exactly the value they had in the
                    // source frame.
                    const bool inner = y >= 1 && x >= 1 && y < (integer ? h : h - 1) && x < (integer ? w : w - 1);
                    if (!inner) {
                        EXPECT_EQ(out.GetPixel(x, y), in.GetPixel(x, y)) << kind.name << " " << x << "," << y;
                        continue;
                    }
                    double sum = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        if (s.scheme == Default) {
                            // The differences are taken per channel and their squares summed over
                            // all three channels before one square root.
                            const int d1 = c(x, y, ch) - c(x - 1, y, ch), d2 = c(x, y, ch) - c(x, y - 1, ch);
                            sum += d1 * d1 + d2 * d2;
                        } else if (s.scheme == Roberts) {
                            const int d1 = c(x, y, ch) - c(x - 1, y - 1, ch), d2 = c(x, y - 1, ch) - c(x - 1, y, ch);
                            sum += d1 * d1 + d2 * d2;
                        } else {
                            const double gx = k * (c(x + 1, y - 1, ch) + c(x + 1, y + 1, ch) - c(x - 1, y - 1, ch) -
                                                   c(x - 1, y + 1, ch)) +
                                              e * (c(x + 1, y, ch) - c(x - 1, y, ch));
                            const double gy = k * (c(x - 1, y + 1, ch) + c(x + 1, y + 1, ch) - c(x - 1, y - 1, ch) -
                                                   c(x + 1, y - 1, ch)) +
                                              e * (c(x, y + 1, ch) - c(x, y - 1, ch));
                            sum += gx * gx + gy * gy;
                        }
                    }
                    // The root is truncated and limited to 255. The same grey is then written to
                    // all three channels, which multiplying by 0x010101 expresses.
                    const int m = std::min(255, static_cast<int>(std::sqrt(sum)));
                    EXPECT_EQ(out.GetPixel(x, y), static_cast<DWORD>(m) * 0x010101u)
                        << s.scheme << " on " << kind.name << " at " << x << "," << y;
                }
        }
}

} // namespace
