// What each math node computes: the documented edge cases on flat frames,
// then every two-input node on random and ImageMagick pictures against
// OpenCV (or a naive per-channel reference where OpenCV has no twin).
#include "math_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <string>

namespace {

// Red is the low byte, so Rgb(1, 2, 3) is 0x030201, the same order GetPixel returns.
DWORD Rgb(int r, int g, int b) { return DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16; }

// Every pixel of frame equals colour.
testing::AssertionResult AllPixels(CDib* frame, DWORD colour)
{
    // A node that left no output fails the check with a message instead of dereferencing NULL.
    if (frame == nullptr)
        return testing::AssertionFailure() << "no output frame";
    CDibImage image(frame);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        if (image.GetPixel(i) != colour)
            return testing::AssertionFailure()
                   << "pixel " << i << " is 0x" << std::hex << image.GetPixel(i) << ", not 0x" << colour;
    return testing::AssertionSuccess();
}

// Each case runs on two solid 4x3 frames. Worked values: 16 x 16 = 256 saturates to 255; 200 / 3 =
// 66, 9 / 10 = 0, 255 / 2 = 127; 200 % 3 = 2, 9 % 10 = 9, 255 % 2 = 1.
TEST(MathOperations, FlatFrameEdgeCases)
{
    struct Case {
        const char* name;
        const char* key;
        DWORD a, b, expected;
    } cases[] = {
        {"add saturates", "Add", Rgb(200, 0, 0), Rgb(100, 0, 0), Rgb(255, 0, 0)},
        {"subtract stops at 0", "Subtract", Rgb(100, 0, 0), Rgb(200, 0, 0), Rgb(0, 0, 0)},
        {"absolute difference", "AbsoluteSubtract", Rgb(100, 7, 0), Rgb(200, 3, 0), Rgb(100, 4, 0)},
        {"multiply 200 x 200", "Multiply", Rgb(200, 0, 0), Rgb(200, 0, 0), Rgb(255, 0, 0)},
        {"multiply 10 x 20", "Multiply", Rgb(10, 0, 0), Rgb(20, 0, 0), Rgb(200, 0, 0)},
        {"multiply 16 x 16", "Multiply", Rgb(16, 0, 0), Rgb(16, 0, 0), Rgb(255, 0, 0)},
        {"divide by black keeps A", "Divide", Rgb(0x12, 0x34, 0x56), 0, Rgb(0x12, 0x34, 0x56)},
        {"divide truncates", "Divide", Rgb(200, 9, 255), Rgb(3, 10, 2), Rgb(66, 0, 127)},
        {"modulus by black is black", "Modulus", Rgb(0x12, 0x34, 0x56), 0, 0},
        {"modulus", "Modulus", Rgb(200, 9, 255), Rgb(3, 10, 2), Rgb(2, 9, 1)},
        {"greater per channel", "Greater", Rgb(48, 32, 16), Rgb(16, 16, 32), Rgb(255, 255, 0)},
        {"less per channel", "Less", Rgb(48, 32, 16), Rgb(16, 32, 32), Rgb(0, 0, 255)},
        {"equal per channel", "Equal", Rgb(48, 32, 16), Rgb(16, 32, 32), Rgb(0, 255, 0)},
        {"channels stay apart under add", "Add", Rgb(0x90, 0x40, 0), Rgb(0x20, 0x40, 0), Rgb(0xB0, 0x80, 0)},
        {"left shift by 1 drops the top bit", "LeftShift", Rgb(0x81, 0x81, 0x81), Rgb(1, 1, 1), Rgb(2, 2, 2)},
        {"left shift by 8, 31 and 7", "LeftShift", Rgb(0x81, 0xFF, 0x81), Rgb(8, 31, 7), Rgb(0, 0, 0x80)},
        {"left shift by 33 and 32", "LeftShift", Rgb(0x81, 0x81, 0), Rgb(33, 32, 0), Rgb(2, 0x81, 0)},
        {"right shift", "RightShift", Rgb(0x81, 0xFF, 0x81), Rgb(1, 31, 32), Rgb(0x40, 0, 0x81)},
        {"xor and or", "Xor", Rgb(0xF0, 0x0F, 0xFF), Rgb(0xFF, 0x0F, 0x00), Rgb(0x0F, 0, 0xFF)},
        {"and", "And", Rgb(0xF0, 0x0F, 0xFF), Rgb(0x3C, 0x0F, 0x00), Rgb(0x30, 0x0F, 0)},
        {"or", "Or", Rgb(0xF0, 0x01, 0x00), Rgb(0x0F, 0x02, 0x00), Rgb(0xFF, 0x03, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both frames are handed to the node, which owns them from here, so only the output is
        // deleted.
        SMathCycle r = RunMath(c.key, SolidFrame(4, 3, c.a), SolidFrame(4, 3, c.b));
        EXPECT_TRUE(r.result);
        EXPECT_TRUE(AllPixels(r.output, c.expected));
        delete r.output;
    }
}

TEST(MathOperations, ResultHasTheCommonSize)
{
    // The inputs are 320x240 and 160x120; the output takes the smaller width and the smaller
    // height.
    SMathCycle r = RunMath("Add", RandomFrame(320, 240, 1), RandomFrame(160, 120, 2));
    ASSERT_NE(r.output, nullptr);
    EXPECT_EQ(r.output->Width(), 160);
    EXPECT_EQ(r.output->Height(), 120);
    delete r.output;
}

TEST(MathOperations, NegationEqualsNotAndTwiceRestores)
{
    CDib* original = RandomFrame(33, 17, 5);
    const cv::Mat before = PixelsOf(original);
    // Each run gets its own copy because the node takes over and changes the frame it is fed.
    SMathCycle negated = RunMath("Negation", CopyOf(original));
    SMathCycle inverted = RunMath("Not", CopyOf(original));
    ASSERT_TRUE(negated.output && inverted.output);
    const cv::Mat n = PixelsOf(negated.output);
    EXPECT_EQ(cv::norm(n, PixelsOf(inverted.output), cv::NORM_INF), 0);
    cv::Mat expected;
    cv::bitwise_not(before, expected);
    EXPECT_EQ(cv::norm(n, expected, cv::NORM_INF), 0);
    for (const char* key : {"Negation", "Not"}) {
        SMathCycle once = RunMath(key, CopyOf(original));
        // once.output is handed over as the new input, so it is not deleted separately.
        SMathCycle twice = RunMath(key, once.output);
        EXPECT_EQ(cv::norm(PixelsOf(twice.output), before, cv::NORM_INF), 0) << key;
        delete twice.output;
    }
    delete negated.output;
    delete inverted.output;
    delete original;
}

// Scale divides each channel by that channel's maximum using integer division, so only pixels at
// the maximum become 1. For red, 200 / 200 = 1 but 199 / 200 = 0; blue is 9 / 9 = 1 everywhere.
TEST(MathOperations, ScaleMarksEachChannelsMaximum)
{
    // Red peaks at 200 on two pixels, green is black everywhere (its maximum
    // is 0: it stays black instead of dividing by zero), blue is flat.
    CDib* frame = SolidFrame(5, 4, Rgb(100, 0, 9));
    {
        CDibImage image(frame);
        image.SetPixel(1, 1, Rgb(200, 0, 9));
        image.SetPixel(4, 3, Rgb(200, 0, 9));
        image.SetPixel(2, 2, Rgb(199, 0, 9));
    }
    SMathCycle r = RunMath("Scale", frame);
    EXPECT_TRUE(r.result);
    // Scale works in place: the output is the very frame it was fed.
    ASSERT_EQ(r.output, frame);
    CDibImage image(frame);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool peak = (x == 1 && y == 1) || (x == 4 && y == 3);
            EXPECT_EQ(image.GetPixel(x, y), Rgb(peak ? 1 : 0, 0, 1)) << x << "," << y;
        }
    delete frame;

    // An all-black frame has every channel maximum at 0 and must stay black.
    SMathCycle black = RunMath("Scale", SolidFrame(3, 3, 0));
    EXPECT_TRUE(black.result);
    EXPECT_TRUE(AllPixels(black.output, 0));
    delete black.output;
}

// References over CV_8UC3 matrices of the same size.
using Reference = std::function<cv::Mat(const cv::Mat&, const cv::Mat&)>;

// Applies rule to each channel separately. The cast to uchar keeps the low byte, so rules must
// already return 0 to 255.
cv::Mat Naive(const cv::Mat& a, const cv::Mat& b, int (*rule)(int, int))
{
    cv::Mat r(a.size(), CV_8UC3);
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = rule(a.at<cv::Vec3b>(y, x)[c], b.at<cv::Vec3b>(y, x)[c]);
                r.at<cv::Vec3b>(y, x)[c] = static_cast<uchar>(v);
            }
    return r;
}

// cv::compare sets 255 where the condition holds and 0 elsewhere, per channel; that is the form
// the nodes' Greater, Less and Equal produce.
cv::Mat Compare(const cv::Mat& a, const cv::Mat& b, int op)
{
    cv::Mat r;
    cv::compare(a, b, r, op);
    return r;
}

const std::map<std::string, Reference>& References()
{
    // OpenCV's 8-bit add, subtract and multiply saturate at 0 and 255, as the nodes do. The four
    // entries with no OpenCV twin use Naive rules.
    static const std::map<std::string, Reference> refs = {
        {"Add", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::add(a, b, r); return r; }},
        {"Subtract", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::subtract(a, b, r); return r; }},
        {"AbsoluteSubtract", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::absdiff(a, b, r); return r; }},
        {"Multiply", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::multiply(a, b, r); return r; }},
        {"Xor", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::bitwise_xor(a, b, r); return r; }},
        {"And", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::bitwise_and(a, b, r); return r; }},
        {"Or", [](const cv::Mat& a, const cv::Mat& b) { cv::Mat r; cv::bitwise_or(a, b, r); return r; }},
        {"Greater", [](const cv::Mat& a, const cv::Mat& b) { return Compare(a, b, cv::CMP_GT); }},
        {"Less", [](const cv::Mat& a, const cv::Mat& b) { return Compare(a, b, cv::CMP_LT); }},
        {"Equal", [](const cv::Mat& a, const cv::Mat& b) { return Compare(a, b, cv::CMP_EQ); }},
        {"Divide", [](const cv::Mat& a, const cv::Mat& b) {
             // Dividing by 0 gives x back unchanged.
             return Naive(a, b, [](int x, int y) { return y ? x / y : x; });
         }},
        {"Modulus", [](const cv::Mat& a, const cv::Mat& b) {
             // Taking the modulus by 0 gives 0.
             return Naive(a, b, [](int x, int y) { return y ? x % y : 0; });
         }},
        {"LeftShift", [](const cv::Mat& a, const cv::Mat& b) {
             // The count wraps modulo 32 and the shift is done in 64 bits, so it is defined for
             // every byte value; only the low byte is kept.
             return Naive(a, b, [](int x, int y) { return int((std::uint64_t(x) << (y % 32)) & 0xFF); });
         }},
        {"RightShift", [](const cv::Mat& a, const cv::Mat& b) {
             return Naive(a, b, [](int x, int y) { return int(std::uint64_t(x) >> (y % 32)); });
         }},
    };
    return refs;
}

// An 8-bit frame with a random colour table and random indices.
CDib* PaletteFrame(int width, int height, unsigned seed)
{
    // A linear congruential step drives both the colour table and the indices, so a given seed
    // always gives the same frame.
    CDib* frame = new CDib;
    std::vector<RGBQUAD> table(256);
    // Each row of an 8-bit image is padded to a multiple of 4 bytes: a width of 45 takes 48.
    std::vector<BYTE> bits(((width + 3) & ~3) * height);
    unsigned s = seed;
    auto next = [&] { s = s * 1103515245u + 12345u; return BYTE(s >> 16); };
    for (RGBQUAD& q : table)
        q = {next(), next(), next(), 0};
    for (BYTE& b : bits)
        b = next();
    frame->Create8Bits(width, height, table.data(), bits.data());
    return frame;
}

class MathAgainstReference : public testing::TestWithParam<std::string> {};

TEST_P(MathAgainstReference, EveryPixelOfTheCommonArea)
{
    const std::string key = GetParam();
    const Reference& reference = References().at(key);
    struct Pair {
        const char* name;
        std::function<CDib*()> a, b;
    } pairs[] = {
        {"random, different sizes", [] { return RandomFrame(64, 48, 11); }, [] { return RandomFrame(80, 40, 12); }},
        {"random, same size", [] { return RandomFrame(37, 29, 13); }, [] { return RandomFrame(37, 29, 14); }},
        // A frame against itself hits every equal case.
        {"random against itself", [] { return RandomFrame(31, 7, 15); }, [] { return RandomFrame(31, 7, 15); }},
        {"palette against random", [] { return PaletteFrame(45, 21, 16); }, [] { return RandomFrame(50, 20, 17); }},
        {"rose against plasma", [] { return MagickFrame("rose:"); },
         [] { return MagickFrame("-seed 7 -size 160x120 plasma:"); }},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        CDib* a = p.a();
        CDib* b = p.b();
        // MagickFrame gives NULL when ImageMagick is missing. The frame that was made is freed,
        // and the rest of the test is skipped.
        if (a == nullptr || b == nullptr) {
            delete a;
            delete b;
            GTEST_SKIP() << "ImageMagick is missing";
        }
        const cv::Mat ma = PixelsOf(a), mb = PixelsOf(b);
        // Only the top-left area both frames share is compared: 64x48 against 80x40 gives 64x40.
        const cv::Rect common(0, 0, std::min(ma.cols, mb.cols), std::min(ma.rows, mb.rows));
        const cv::Mat expected = reference(ma(common), mb(common));
        // Both inputs are handed to the node and must not be deleted here.
        SMathCycle r = RunMath(key.c_str(), a, b);
        ASSERT_NE(r.output, nullptr);
        const cv::Mat got = PixelsOf(r.output);
        ASSERT_EQ(got.size(), common.size());
        cv::Mat diff;
        cv::absdiff(got, expected, diff);
        // reshape(1) turns the three channels into one, which countNonZero requires.
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
        delete r.output;
    }
}

// The one-input keys are absent because References has no entry for them, and at() would throw.
INSTANTIATE_TEST_SUITE_P(TwoInputNodes, MathAgainstReference,
                         testing::Values("Add", "Subtract", "AbsoluteSubtract", "Multiply", "Xor", "And", "Or",
                                         "Greater", "Less", "Equal", "Divide", "Modulus", "LeftShift",
                                         "RightShift"));

} // namespace
