// The row kernels against the per-pixel forms they replace: each rule's
// byte form on every pair of bytes, and every node on frames of odd sizes in
// each layout a node takes (24- and 32-bit stored either way up, 8-bit
// table, 16-bit), byte for byte against the per-pixel loop the node used to
// run. The test program runs again with QN_NO_AVX2 set for the plain forms.
#include "MathRows.h"
#include "math_test_support.h"
#include "support/random_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using qnmath::Combine;
using qnmath::Limit;

template <class Rule> void ExpectByteFormOnEveryPair(const char* name)
{
    SCOPED_TRACE(name);
    // Every pair, in one run long enough for whole vector steps and a tail.
    const int n = 256 * 256 + 13;
    std::vector<std::uint8_t> a(n), b(n), out(n);
    for (int i = 0; i < n; ++i) {
        a[std::size_t(i)] = std::uint8_t(i);
        b[std::size_t(i)] = std::uint8_t(i >> 8);
    }
    qnmath::CombineBytes<Rule>(a.data(), b.data(), out.data(), n);
    for (int i = 0; i < n; ++i) {
        const int x = a[std::size_t(i)], y = b[std::size_t(i)];
        ASSERT_EQ(Rule::Byte(std::uint8_t(x), std::uint8_t(y)), Limit(Rule::Apply(x, y))) << x << ", " << y;
        ASSERT_EQ(out[std::size_t(i)], Limit(Rule::Apply(x, y))) << x << ", " << y;
    }
}

TEST(MathRows, ByteFormsAreTheLimitedRulesOnEveryPair)
{
    ExpectByteFormOnEveryPair<qnmath::SXor>("Xor");
    ExpectByteFormOnEveryPair<qnmath::SAnd>("And");
    ExpectByteFormOnEveryPair<qnmath::SOr>("Or");
    ExpectByteFormOnEveryPair<qnmath::SAdd>("Add");
    ExpectByteFormOnEveryPair<qnmath::SSubtract>("Subtract");
    ExpectByteFormOnEveryPair<qnmath::SAbsSubtract>("AbsoluteSubtract");
    ExpectByteFormOnEveryPair<qnmath::SMultiply>("Multiply");
    ExpectByteFormOnEveryPair<qnmath::SDivide>("Divide");
    ExpectByteFormOnEveryPair<qnmath::SModulus>("Modulus");
    ExpectByteFormOnEveryPair<qnmath::SGreater>("Greater");
    ExpectByteFormOnEveryPair<qnmath::SLess>("Less");
    ExpectByteFormOnEveryPair<qnmath::SEqual>("Equal");
    ExpectByteFormOnEveryPair<qnmath::SLeftShift>("LeftShift");
    ExpectByteFormOnEveryPair<qnmath::SRightShift>("RightShift");
}

struct Layout {
    int bits;
    bool topDown;
};

std::string Name(const Layout& l)
{
    return std::to_string(l.bits) + (l.topDown ? "-bit top-down" : "-bit bottom-up");
}

CDib* LayoutFrame(const Layout& l, int w, int h, unsigned seed)
{
    return RandomLayoutFrame(l.bits, l.topDown, w, h, seed);
}

// The per-pixel loops the nodes ran before they had rows.
void NegationByPixels(CDib* frame)
{
    CDibImage image(frame);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.SetPixel(i, 0xFFFFFFu - image.GetPixel(i));
}

void NotByPixels(CDib* frame)
{
    CDibImage image(frame);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.SetPixel(i, ~image.GetPixel(i) & 0xFFFFFFu);
}

void ScaleByPixels(CDib* frame)
{
    CDibImage image(frame);
    const int count = image.GetPixelCount();
    DWORD maximum[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            maximum[c] = std::max(maximum[c], (image.GetPixel(i) >> (8 * c)) & 0xFF);
    for (int i = 0; i < count; ++i) {
        const DWORD p = image.GetPixel(i);
        DWORD r = 0;
        for (int c = 0; c < 3; ++c)
            if (maximum[c] != 0)
                r |= (((p >> (8 * c)) & 0xFF) / maximum[c]) << (8 * c);
        image.SetPixel(i, r);
    }
}

template <class Rule> CDib* CombineByPixels(CDib* a, CDib* b)
{
    const int w = std::min(a->Width(), b->Width()), h = std::min(a->Height(), b->Height());
    CDib* result = new CDib;
    EXPECT_TRUE(result->Create24Bits(w, h, NULL));
    CDibImage ia(a), ib(b), ir(result);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ir.SetPixel(x, y, Combine<Rule>(ia.GetPixel(x, y), ib.GetPixel(x, y)));
    return result;
}

struct OneInput {
    const char* key;
    void (*byPixels)(CDib*);
};
const OneInput kOneInput[] = {{"Negation", NegationByPixels}, {"Not", NotByPixels}, {"Scale", ScaleByPixels}};

struct TwoInput {
    const char* key;
    CDib* (*byPixels)(CDib*, CDib*);
};
const TwoInput kTwoInput[] = {
    {"Xor", CombineByPixels<qnmath::SXor>},
    {"And", CombineByPixels<qnmath::SAnd>},
    {"Or", CombineByPixels<qnmath::SOr>},
    {"Add", CombineByPixels<qnmath::SAdd>},
    {"Subtract", CombineByPixels<qnmath::SSubtract>},
    {"AbsoluteSubtract", CombineByPixels<qnmath::SAbsSubtract>},
    {"Multiply", CombineByPixels<qnmath::SMultiply>},
    {"Divide", CombineByPixels<qnmath::SDivide>},
    {"Modulus", CombineByPixels<qnmath::SModulus>},
    {"Greater", CombineByPixels<qnmath::SGreater>},
    {"Less", CombineByPixels<qnmath::SLess>},
    {"Equal", CombineByPixels<qnmath::SEqual>},
    {"LeftShift", CombineByPixels<qnmath::SLeftShift>},
    {"RightShift", CombineByPixels<qnmath::SRightShift>},
};

const Layout kLayouts[] = {{24, false}, {24, true}, {32, false}, {32, true}, {8, false}, {16, false}};
// Padded rows, a single pixel, a row of whole vector steps plus a tail, and
// rows without padding (one run when the frames have one shape).
const std::pair<int, int> kSizes[] = {{37, 29}, {1, 1}, {101, 3}, {20, 7}};

TEST(MathRows, OneInputNodesGiveThePerPixelBytes)
{
    unsigned seed = 1;
    for (const OneInput& node : kOneInput)
        for (const Layout& l : kLayouts)
            for (auto [w, h] : kSizes) {
                SCOPED_TRACE(std::string(node.key) + ", " + Name(l) + ", " + std::to_string(w) + "x" +
                             std::to_string(h));
                CDib* frame = LayoutFrame(l, w, h, ++seed);
                CDib* expected = CopyOf(frame);
                node.byPixels(expected);
                SMathCycle r = RunMath(node.key, frame);
                ASSERT_EQ(r.output, frame);
                EXPECT_EQ(PackedBytesOf(frame), PackedBytesOf(expected));
                delete frame;
                delete expected;
            }
}

// Scale on frames whose channels peak apart, each peak at one pixel: the
// first, inside a vector step, the last of a row's whole steps, a row's
// tail, the frame's last. Random frames peak at 255 in every channel, so
// only here would a kernel that mixes up channels or misses part of a run
// give other bytes.
TEST(MathRows, ScaleFindsEachChannelsOwnMaximum)
{
    const int w = 101, h = 3;
    const int places[] = {0, 17, 95, 98, 130, 300};
    for (const Layout& l : {kLayouts[0], kLayouts[1], kLayouts[2], kLayouts[3]})
        for (int at : places) {
            SCOPED_TRACE(Name(l) + ", peaks from pixel " + std::to_string(at));
            CDib* frame = LayoutFrame(l, w, h, unsigned(at) + 3);
            {
                CDibImage image(frame);
                const int count = image.GetPixelCount();
                for (int i = 0; i < count; ++i) {
                    const DWORD p = image.GetPixel(i);
                    image.SetPixel(i, (p & 0xFF) % 100 | ((p >> 8) & 0xFF) % 100 << 8 | ((p >> 16) & 0xFF) % 100 << 16);
                }
                image.SetPixel(at, 200);
                image.SetPixel((at + 1) % count, 150 << 8);
                image.SetPixel((at + 2) % count, 120 << 16);
            }
            CDib* expected = CopyOf(frame);
            ScaleByPixels(expected);
            SMathCycle r = RunMath("Scale", frame);
            ASSERT_EQ(r.output, frame);
            EXPECT_EQ(PackedBytesOf(frame), PackedBytesOf(expected));
            delete frame;
            delete expected;
        }
}

TEST(MathRows, TwoInputNodesGiveThePerPixelBytes)
{
    unsigned seed = 100;
    for (const TwoInput& node : kTwoInput)
        for (const Layout& la : kLayouts) {
            // Each layout against a 24-bit frame and against another layout.
            const Layout lb = kLayouts[(&la - kLayouts + 3) % std::size(kLayouts)];
            for (const Layout& other : {Layout{24, false}, lb})
                for (auto [w, h] : kSizes) {
                    SCOPED_TRACE(std::string(node.key) + ", " + Name(la) + " with " + Name(other) + ", " +
                                 std::to_string(w) + "x" + std::to_string(h));
                    // Sizes that differ in both directions, and one shape.
                    const bool oneShape = w == 20;
                    CDib* a = LayoutFrame(la, w, oneShape ? h : h + 2, ++seed);
                    CDib* b = LayoutFrame(other, oneShape ? w : w + 3, h, ++seed);
                    CDib* expected = node.byPixels(a, b);
                    SMathCycle r = RunMath(node.key, a, b);
                    ASSERT_NE(r.output, nullptr);
                    EXPECT_EQ(PackedBytesOf(r.output), PackedBytesOf(expected));
                    delete r.output;
                    delete expected;
                }
        }
}

} // namespace
