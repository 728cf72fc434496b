#include "test_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

ImagePtr colourRow(std::initializer_list<std::array<int, 3>> bgr, const char* seq = "BGR")
{
    const int width = static_cast<int>(bgr.size());
    ImagePtr image(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", seq, IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                        IPL_ALIGN_QWORD, width, 1, nullptr, nullptr, nullptr, nullptr));
    iplAllocateImage(image.get(), 0, 0);
    int x = 0;
    for (const auto& p : bgr) {
        for (int c = 0; c < 3; ++c) {
            put(image.get(), x, 0, c, p[static_cast<size_t>(c)]);
        }
        ++x;
    }
    return image;
}

TEST(ColourToGrey, UsesTheFourteenBitWeights)
{
    ImagePtr src = colourRow({{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {100, 150, 200}});
    ImagePtr dst = makeImage(4, 1, 1, 9);
    iplColorToGray(src.get(), dst.get());
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    // (1868 B + 9617 G + 4899 R + 8192) >> 14
    EXPECT_EQ(pixels(dst.get()), (std::vector<int>{76, 150, 29, 159}));

    // The same bytes in an "RGB" image mean red and blue swapped.
    ImagePtr rgb = colourRow({{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {200, 150, 100}}, "RGB");
    iplColorToGray(rgb.get(), dst.get());
    EXPECT_EQ(pixels(dst.get()), (std::vector<int>{29, 150, 76, 159}));

    ImagePtr wrong = makeImage(3, 1, 1, 9);
    iplColorToGray(src.get(), wrong.get());
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(wrong.get()), std::vector<int>(3, 9));
}

TEST(GreyToColour, ScalesEachChannelRoundsAndSaturates)
{
    ImagePtr grey = greyImage(3, 1, {0, 100, 255});
    ImagePtr dst = makeImage(3, 1, 3, 9);
    iplGrayToColor(grey.get(), dst.get(), 2.0f, 0.4f, 0.25f);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(pixels(dst.get(), 0), (std::vector<int>{0, 25, 64}));   // blue 0.25
    EXPECT_EQ(pixels(dst.get(), 1), (std::vector<int>{0, 40, 102}));  // green 0.4
    EXPECT_EQ(pixels(dst.get(), 2), (std::vector<int>{0, 200, 255}));  // red 2.0

    ImagePtr untouched = makeImage(3, 1, 3, 9);
    iplGrayToColor(grey.get(), untouched.get(), std::numeric_limits<float>::quiet_NaN(), 1, 1);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(untouched.get(), 2), std::vector<int>(3, 9));
}

// Each pixel takes its three bytes from the scaled grey; the padding at a
// row's end (and so the next row) is never written, whatever the width: wide
// rows take 64 pixels a step (512-bit form), then eight (256-bit form),
// narrow ones and every row's end one; the widths sit around each step.
TEST(GreyToColour, EveryWidthWritesItsPixelsAndNoPadding)
{
    for (int width : {1, 2, 3, 5, 9, 17, 26, 43, 63, 64, 65, 66, 73, 74, 75, 127, 128, 129, 138}) {
        SCOPED_TRACE(width);
        ImagePtr grey = makeImage(width, 3, 1);
        scramble(grey.get(), static_cast<unsigned>(width));
        // Rows made for eight more pixels, so every width (a whole number
        // of steps too) has padding to watch.
        ImagePtr dst = makeImage(width + 8, 3, 3, 77);
        dst->width = width;
        ASSERT_GT(dst->widthStep, 3 * width) << "the case needs padding to watch";
        iplGrayToColor(grey.get(), dst.get(), 0.5f, 1.0f, 3.0f);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                const int g = at(grey.get(), x, y);
                ASSERT_EQ(at(dst.get(), x, y, 0), std::min(3 * g, 255)) << x << "," << y;
                ASSERT_EQ(at(dst.get(), x, y, 1), g) << x << "," << y;
                ASSERT_EQ(at(dst.get(), x, y, 2), static_cast<int>(std::nearbyint(g * 0.5))) << x << "," << y;
            }
            for (int k = 3 * width; k < dst->widthStep; ++k)
                ASSERT_EQ(static_cast<unsigned char>(dst->imageData[y * dst->widthStep + k]), 77) << k << "," << y;
        }
    }
}

TEST(ColourTwist, FixedPointMatrixFloorsThenAddsTheOffset)
{
    // Rows in stored order (blue, green, red), scaled by 2^1. The same
    // matrix with 2^k more fraction bits must give the same bytes: small,
    // 16-bit, 32-bit and 64-bit sums take different paths.
    const int base[16] = {2, 0, 0, 0, /**/ 1, 1, 0, 0, /**/ 0, 0, -1, 0, /**/ 0, 0, 0, 0};
    IplColorTwist twist{};
    ImagePtr src = colourRow({{10, 21, 3}, {200, 255, 0}, {250, 1, 7}});
    ImagePtr dst = makeImage(3, 1, 3);
    for (int k : {0, 8, 16, 22}) {
        SCOPED_TRACE(k);
        for (int i = 0; i < 16; ++i) {
            twist.data[i] = base[i] * (1 << k);
        }
        twist.scalingValue = 1 + k;
        iplSet(dst.get(), 42);
        iplApplyColorTwist(src.get(), dst.get(), &twist, 10);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(pixels(dst.get(), 0), (std::vector<int>{20, 210, 255}));  // 260 saturates
        EXPECT_EQ(pixels(dst.get(), 1), (std::vector<int>{25, 237, 135}));
        EXPECT_EQ(pixels(dst.get(), 2), (std::vector<int>{8, 10, 6}));      // -3 >> 1 = -2
    }

    // A grey image uses the first coefficient only.
    ImagePtr grey = greyImage(3, 1, {3, 100, 200});
    ImagePtr greyOut = makeImage(3, 1, 1);
    twist = IplColorTwist{{3, 7, 7, 7}, 1};
    iplApplyColorTwist(grey.get(), greyOut.get(), &twist, -1);
    EXPECT_EQ(pixels(greyOut.get()), (std::vector<int>{3, 149, 255}));

    for (int bad : {-1, 31}) {
        twist.scalingValue = bad;
        iplApplyColorTwist(src.get(), dst.get(), &twist, 0);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    }
    EXPECT_EQ(pixels(dst.get(), 1), (std::vector<int>{25, 237, 135}));
}

// Wide rows go through the vector paths (several lanes and a tail), which
// must give exactly the bytes of the plain fixed-point rule, in place too.
TEST(ColourTwist, WideRowsMatchThePlainRuleOnEveryPath)
{
    struct Case {
        const char* name;
        int m[9];
        int shift;
        int offset;
    };
    const Case cases[] = {
        {"16-bit sums", {1, 1, 0, 0, 2, 0, 1, 0, 1}, 1, 3},
        {"16-bit sums, negative factors, a shift past 15", {-30, 60, -10, 40, -20, 50, 0, 127, -1}, 20, 9},
        {"16-bit sums, negative offset", {-30, 60, -10, 40, -20, 50, 0, 127, -1}, 3, -40},
        {"32-bit sums, 16-bit factors", {200, 30, 26, 10, 230, 16, 40, 0, 216}, 8, 0},
        {"negative factors and offset", {-300, 700, -5, 32767, -32768, 1, 0, -1, 9000}, 12, -20},
        {"wide factors", {70000, -1, 2, 3, 90000, 0, -80000, 5, 1}, 16, 7},
    };
    // 85: 32-pixel steps, a 16-pixel step and a tail; 32: one step, no tail.
    constexpr int kHeight = 3;
    for (const int kWidth : {85, 32})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(kWidth));
        IplColorTwist twist{};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                twist.data[4 * r + k] = c.m[3 * r + k];
        twist.scalingValue = c.shift;
        ImagePtr src = makeImage(kWidth, kHeight, 3);
        ImagePtr inPlace = makeImage(kWidth, kHeight, 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    put(src.get(), x, y, ch, (x * 37 + y * 101 + ch * 59) % 256);
                    put(inPlace.get(), x, y, ch, (x * 37 + y * 101 + ch * 59) % 256);
                }
        ImagePtr dst = makeImage(kWidth, kHeight, 3);
        iplApplyColorTwist(src.get(), dst.get(), &twist, c.offset);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        iplApplyColorTwist(inPlace.get(), inPlace.get(), &twist, c.offset);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        int mismatches = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int r = 0; r < 3; ++r) {
                    std::int64_t sum = 0;
                    for (int k = 0; k < 3; ++k)
                        sum += std::int64_t(c.m[3 * r + k]) * at(src.get(), x, y, k);
                    const std::int64_t v = (sum >> c.shift) + c.offset;
                    const int want = int(v < 0 ? 0 : (v > 255 ? 255 : v));
                    if ((at(dst.get(), x, y, r) != want || at(inPlace.get(), x, y, r) != want) && mismatches++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << r << ": want " << want << " got "
                                      << at(dst.get(), x, y, r) << " / in place " << at(inPlace.get(), x, y, r);
                }
        EXPECT_EQ(mismatches, 0);
    }
}

// One lookup table per channel, released the way callers are told to.
struct Tables {
    explicit Tables(int num, int channels)
    {
        for (int c = 0; c < channels; ++c) {
            lut[c] = IplLUT{num, nullptr, nullptr, nullptr, IPL_LUT_LOOKUP};
            pointers[c] = &lut[c];
        }
    }
    ~Tables()
    {
        for (IplLUT& t : lut) {
            std::free(t.key);
            std::free(t.value);
        }
    }
    IplLUT lut[3]{};
    IplLUT* pointers[3]{};
};

struct EqualiseCase {
    const char* name;
    std::vector<int> in;
    std::vector<int> expected;
};

// Wide rows take the unrolled counting loop and the unrolled or 64-level
// vector mapping loop, a one-pixel-wide column only their tails: the same
// levels must give the same histogram and the same equalised pixels either
// way, grey and colour, in place or not.
TEST(HistogramEqualisation, WideRowsAndOneColumnAgree)
{
    constexpr int kHeight = 3;
    // 45: several unrolled steps and a tail; 150: two 64-pixel steps too.
    for (auto [width, channels] : {std::pair{45, 1}, std::pair{45, 3}, std::pair{150, 1}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << channels);
        ImagePtr wide = makeImage(width, kHeight, channels);
        ImagePtr column = makeImage(1, width * kHeight, channels);
        for (int i = 0; i < width * kHeight; ++i)
            for (int c = 0; c < channels; ++c) {
                const int level = (i * i * 7 + c * 31) % 97 + 40;  // uneven counts, levels 40..136
                put(wide.get(), i % width, i / width, c, level);
                put(column.get(), 0, i, c, level);
            }
        Tables wideTables(257, channels), columnTables(257, channels);
        iplComputeHisto(wide.get(), wideTables.pointers);
        iplComputeHisto(column.get(), columnTables.pointers);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(wideTables.lut[c].value[k], columnTables.lut[c].value[k]) << "channel " << c << " bin " << k;
        ImagePtr out = makeImage(width, kHeight, channels);
        iplHistoEqualize(wide.get(), out.get(), wideTables.pointers);
        iplHistoEqualize(column.get(), column.get(), columnTables.pointers);
        iplHistoEqualize(wide.get(), wide.get(), wideTables.pointers);
        for (int i = 0; i < width * kHeight; ++i)
            for (int c = 0; c < channels; ++c) {
                ASSERT_EQ(at(out.get(), i % width, i / width, c), at(column.get(), 0, i, c)) << i;
                ASSERT_EQ(at(wide.get(), i % width, i / width, c), at(column.get(), 0, i, c)) << i;
            }
        EXPECT_EQ(at(column.get(), 0, 0, 0), 0);  // the lowest level used goes to 0
    }
}

TEST(HistogramEqualisation, SpreadsOccupiedLevelsOverTheFullRange)
{
    const EqualiseCase cases[] = {
        {"two levels go to the ends", {50, 50, 200, 200, 200, 50, 200, 200}, {0, 0, 255, 255, 255, 0, 255, 255}},
        {"middle level by its share, half rounds up", {10, 10, 20, 30, 30, 30, 30, 30}, {0, 0, 43, 255, 255, 255, 255, 255}},
        {"even shares", {10, 10, 20, 20, 30, 30, 30, 30}, {0, 0, 85, 85, 255, 255, 255, 255}},
        {"one level is copied", {77, 77, 77, 77, 77, 77, 77, 77}, {77, 77, 77, 77, 77, 77, 77, 77}},
    };
    for (const EqualiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr src = makeImage(4, 2, 1);
        for (int i = 0; i < 8; ++i) {
            put(src.get(), i % 4, i / 4, 0, c.in[static_cast<size_t>(i)]);
        }
        Tables tables(257, 1);
        iplComputeHisto(src.get(), tables.pointers);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        ImagePtr dst = makeImage(4, 2, 1);
        iplHistoEqualize(src.get(), dst.get(), tables.pointers);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(pixels(dst.get()), c.expected);
    }
}

TEST(Histogram, CountsPerChannelIntoEvenBins)
{
    ImagePtr src = colourRow({{0, 255, 63}, {64, 255, 64}, {255, 128, 64}});
    Tables tables(5, 3);  // keys 0, 64, 128, 192, 256
    iplComputeHisto(src.get(), tables.pointers);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(std::vector<int>(tables.lut[0].key, tables.lut[0].key + 5), (std::vector<int>{0, 64, 128, 192, 256}));
    EXPECT_EQ(std::vector<int>(tables.lut[0].value, tables.lut[0].value + 4), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(std::vector<int>(tables.lut[1].value, tables.lut[1].value + 4), (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(std::vector<int>(tables.lut[2].value, tables.lut[2].value + 4), (std::vector<int>{1, 2, 0, 0}));

    Tables tooMany(258, 3);
    iplComputeHisto(src.get(), tooMany.pointers);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
}

} // namespace
