// The decoder's pixel kernels: every vector form against the portable form,
// which is the reference, on blocks that reach both ends of the pixel
// range (clipping, and the rounding of each half-sample mode).
#include "MpegPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct BlockForm {
    const char* name;
    void (*put)(const int16_t*, uint8_t*, int);
    void (*add)(const int16_t*, uint8_t*, int);
    void (*predict)(int, bool, const uint8_t*, int, uint8_t*, int, int, int);
};

void PrintTo(const BlockForm& f, std::ostream* os) { *os << f.name; }

void PredictThroughTable(int mode, bool average, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h)
{
    mpeg::PredictKernel(mode, average, w)(s, ss, d, ds, w, h);
}

const BlockForm kForms[] = {
#if defined(__SSE2__)
    {"Sse2", mpeg::PutPixelsSse2, mpeg::AddPixelsSse2, mpeg::PredictPixelsSse2},
#endif
    {"Chosen", mpeg::PutPixels, mpeg::AddPixels, mpeg::PredictPixels},
    {"KernelTable", mpeg::PutPixels, mpeg::AddPixels, PredictThroughTable},
};

// Pixel patterns: random, the extremes alternating, all 255 and all 0, so
// sums of four 255s and averages of 0 and 255 (the rounding cases) occur.
std::vector<uint8_t> Pixels(int kind, size_t n, std::mt19937& rng)
{
    std::vector<uint8_t> p(n);
    std::uniform_int_distribution<int> any(0, 255);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0: p[i] = static_cast<uint8_t>(any(rng)); break;
        case 1: p[i] = (i * 7 + i / 5) % 2 ? 255 : 0; break;
        case 2: p[i] = 255; break;
        default: p[i] = static_cast<uint8_t>(any(rng) & 1 ? 254 + (any(rng) & 1) : any(rng) & 1); break;
        }
    }
    return p;
}

class PixelForms : public ::testing::TestWithParam<BlockForm> {};

TEST_P(PixelForms, PutAndAddClipLikeThePortableForm)
{
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> residual(-256, 255);
    for (int trial = 0; trial < 200; ++trial) {
        alignas(16) int16_t block[64];
        for (int i = 0; i < 64; ++i) {
            // Every fourth block saturates throughout: -256 and 255 only.
            block[i] = static_cast<int16_t>(trial % 4 == 3 ? ((i + trial) & 1 ? 255 : -256) : residual(rng));
        }
        const int step = 24 + trial % 3 * 8;  // frame and field row steps
        const std::vector<uint8_t> picture = Pixels(trial % 4, static_cast<size_t>(step) * 8, rng);
        std::vector<uint8_t> expected = picture, actual = picture;
        mpeg::PutPixelsPortable(block, expected.data(), step);
        GetParam().put(block, actual.data(), step);
        ASSERT_EQ(actual, expected) << "put, block " << trial;
        expected = actual = picture;
        mpeg::AddPixelsPortable(block, expected.data(), step);
        GetParam().add(block, actual.data(), step);
        ASSERT_EQ(actual, expected) << "add, block " << trial;
    }
}

TEST_P(PixelForms, PredictionsMatchThePortableFormInEveryMode)
{
    std::mt19937 rng(16);
    constexpr int kStride = 40;
    // Widths of luma (16), 4:2:0 chroma (8) and an odd one the vector form
    // leaves to the portable code; heights of frame, field and 16x8 blocks.
    for (int w : {16, 8, 5})
        for (int h : {16, 8, 4})
            for (int mode = 0; mode < 4; ++mode)
                for (bool average : {false, true})
                    for (int kind = 0; kind < 4; ++kind) {
                        const std::vector<uint8_t> src = Pixels(kind, kStride * 18, rng);
                        const std::vector<uint8_t> dst = Pixels((kind + 1) % 4, kStride * 17, rng);
                        std::vector<uint8_t> expected = dst, actual = dst;
                        mpeg::PredictPixelsPortable(mode, average, src.data() + 1, kStride, expected.data() + 3,
                                                    kStride, w, h);
                        GetParam().predict(mode, average, src.data() + 1, kStride, actual.data() + 3, kStride, w, h);
                        ASSERT_EQ(actual, expected) << w << "x" << h << " mode " << mode << " average " << average
                                                    << " pattern " << kind;
                    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PixelForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<BlockForm>& info) { return std::string(info.param.name); });

// The one-pass bidirectional kernels (the table's and the portable ones)
// against the two passes of the portable form (a prediction from the first reference, then an averaged
// one from the second), for every pair of half-sample modes.
TEST(PixelForms2, BidirectionalKernelsMatchTwoPortablePasses)
{
    std::mt19937 rng(24);
    constexpr int kStride = 40;
    for (int w : {16, 8})
        for (int h : {16, 8, 4})
            for (int ma = 0; ma < 4; ++ma)
                for (int mb = 0; mb < 4; ++mb)
                    for (int kind = 0; kind < 4; ++kind) {
                        const std::vector<uint8_t> a = Pixels(kind, kStride * 18, rng);
                        const std::vector<uint8_t> b = Pixels((kind + 2) % 4, kStride * 18, rng);
                        const std::vector<uint8_t> dst = Pixels((kind + 1) % 4, kStride * 17, rng);
                        std::vector<uint8_t> expected = dst, actual = dst;
                        mpeg::PredictPixelsPortable(ma, false, a.data() + 1, kStride, expected.data() + 3, kStride, w,
                                                    h);
                        mpeg::PredictPixelsPortable(mb, true, b.data() + 2, kStride, expected.data() + 3, kStride, w,
                                                    h);
                        mpeg::PredictKernel2(ma, mb, w)(a.data() + 1, b.data() + 2, kStride, actual.data() + 3,
                                                        kStride, h);
                        ASSERT_EQ(actual, expected) << w << "x" << h << " modes " << ma << "/" << mb << " pattern "
                                                    << kind;
                        actual = dst;
                        mpeg::PredictPixels2Portable(ma, mb, a.data() + 1, b.data() + 2, kStride, actual.data() + 3,
                                                     kStride, w, h);
                        ASSERT_EQ(actual, expected) << "portable " << w << "x" << h << " modes " << ma << "/" << mb
                                                    << " pattern " << kind;
                    }
}

// The portable form itself against the standard's formulas, on one row.
TEST(PixelFormulas, HalfSampleRoundingAndAverage)
{
    const uint8_t src[2][3] = {{255, 0, 255}, {0, 0, 1}};
    struct Case {
        int mode;
        bool average;
        uint8_t before, after;
    } const cases[] = {
        {mpeg::kHalfNone, false, 9, 255},   {mpeg::kHalfRight, false, 9, 128},
        {mpeg::kHalfDown, false, 9, 128},   {mpeg::kHalfBoth, false, 9, 64},
        {mpeg::kHalfBoth, true, 0, 32},     {mpeg::kHalfRight, true, 255, 192},
    };
    for (const Case& c : cases) {
        uint8_t d[2] = {c.before, c.before};
        mpeg::PredictPixelsPortable(c.mode, c.average, &src[0][0], 3, d, 1, 1, 1);
        EXPECT_EQ(d[0], c.after) << "mode " << c.mode << " average " << c.average;
        EXPECT_EQ(d[1], c.before) << "written past the block";
    }
}

}  // namespace
