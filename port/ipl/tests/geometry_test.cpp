/*
 * Checks rotation, zoom and shear with linear interpolation against hand-traced bytes. The tests
 * cover where pixels land, how fractional positions blend neighbouring pixels, and that
 * destination pixels whose source position falls outside the picture keep their earlier sentinel
 * value. iplGetRotateShift supplies the shift that turns the picture about a chosen centre. The
 * colour test compares each channel of a three-channel result with the same channel filtered alone
 * as grey.
 */
#include "test_image.h"

#include <cmath>

namespace {

TEST(Rotate, ABrightPixelTurnsAnticlockwiseAboutTheIntegerCentre)
{
    ImagePtr src = makeImage(5, 5, 3);
    put(src.get(), 4, 2, 0, 255);
    put(src.get(), 4, 2, 1, 128);
    put(src.get(), 4, 2, 2, 1);
    ImagePtr dst = makeImage(5, 5, 3);
    double xs = 0, ys = 0;
    // The shift returned here keeps (2, 2) fixed under the 90-degree turn, so the pixel at (4, 2)
    // lands at (2, 0).
    iplGetRotateShift(2, 2, 90, &xs, &ys);
    iplRotate(src.get(), dst.get(), 90, xs, ys, IPL_INTER_LINEAR);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    // Right of the centre goes above it on the screen (y grows downwards).
    std::vector<int> expected(25, 0);
    expected[0 * 5 + 2] = 255;
    EXPECT_EQ(pixels(dst.get(), 0), expected);
    expected[2] = 128;
    EXPECT_EQ(pixels(dst.get(), 1), expected);
    expected[2] = 1;
    EXPECT_EQ(pixels(dst.get(), 2), expected);
}

TEST(Rotate, PixelsWhoseSourceLiesOutsideAreLeftAlone)
{
    double xs = 0, ys = 0;
    iplGetRotateShift(2, 2, 90, &xs, &ys);
    // For centre (2, 2) and 90 degrees the shift is (0, 4), which gives the source mapping traced
    // below.
    EXPECT_NEAR(xs, 0.0, 1e-12);
    EXPECT_NEAR(ys, 4.0, 1e-12);

    // 4 x 4 about (2, 2): destination (x', y') reads source (4 - y', x'),
    // so the top row would read column 4, which does not exist.
    ImagePtr src = makeImage(4, 4, 1);
    scramble(src.get(), 5);
    // The fill of 7 marks the top row, whose sources lie outside the image and so must not be
    // written.
    ImagePtr dst = makeImage(4, 4, 1, 7);
    iplRotate(src.get(), dst.get(), 90, xs, ys, IPL_INTER_LINEAR);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(at(dst.get(), x, y), y == 0 ? 7 : at(src.get(), 4 - y, x)) << x << "," << y;
        }
    }
}

TEST(Rotate, ShiftsInterpolateLinearlyBetweenNeighbours)
{
    ImagePtr src = greyImage(4, 1, {0, 100, 200, 50});
    const struct {
        double shift;
        std::vector<int> expected;
    } cases[] = {
        // x = x' - 0.5: the first pixel reads x = -0.5, outside.
        {0.5, {7, 50, 150, 125}},
        // x = x' + 0.5: the last reads 3.5, inside the last pixel, whose
        // right neighbour is itself.
        {-0.5, {50, 150, 125, 50}},
        {0.0, {0, 100, 200, 50}},
    };
    // With a shift of 0.5, x' = 1 reads position 0.5 and blends 0 and 100 into 50, and x' = 3
    // reads 2.5 and gives (200 + 50) / 2 = 125. A shift of 0 must copy the row exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        ImagePtr dst = makeImage(4, 1, 1, 7);
        iplRotate(src.get(), dst.get(), 0, c.shift, 0, IPL_INTER_LINEAR);
        EXPECT_EQ(pixels(dst.get()), c.expected);
    }
}

TEST(Zoom, TopLeftCornersStayTogether)
{
    const struct {
        const char* name;
        int xDst, xSrc, dstWidth;
        std::vector<int> expected;
    } cases[] = {
        {"three times", 3, 1, 10, {0, 30, 60, 90, 120, 150, 180, 180, 180, 7}},
        {"once", 1, 1, 4, {0, 90, 180, 7}},
        {"half", 1, 2, 3, {0, 180, 7}},
    };
    // At three times, x = 1 reads 1/3 and gives 30, and x = 7 and 8 read beyond 2, where the last
    // pixel pairs with itself to give 180. x = 9 reads 3, which is outside, so 7 stays. At half, x
    // = 2 reads 4, which is also outside.
    ImagePtr src = greyImage(3, 1, {0, 90, 180});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr dst = makeImage(c.dstWidth, 1, 1, 7);
        iplZoom(src.get(), dst.get(), c.xDst, c.xSrc, 1, 1, IPL_INTER_LINEAR);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(pixels(dst.get()), c.expected);
    }
}

TEST(Zoom, BothDirectionsInterpolateInThirds)
{
    ImagePtr src = greyImage(3, 2, {0, 90, 180, 30, 120, 210});
    ImagePtr dst = makeImage(3, 3, 1, 7);
    iplZoom(src.get(), dst.get(), 3, 1, 3, 1, IPL_INTER_LINEAR);
    // Thirds are taken as 85/256 and 171/256 of a pixel.
    EXPECT_EQ(pixels(dst.get()), (std::vector<int>{0, 30, 60, 10, 40, 70, 20, 50, 80}));
}

TEST(Shear, RowsSlideByTheirShareOfY)
{
    ImagePtr src = greyImage(4, 2, {0, 100, 200, 50, 10, 20, 30, 40});
    ImagePtr dst = makeImage(4, 2, 1, 7);
    // x' = x + 0.5 y: row 1 moves half a pixel right.
    iplShear(src.get(), dst.get(), 0.5, 0, 0, 0, IPL_INTER_LINEAR);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    // Row 1 reads x = x' - 0.5, so x' = 0 reads -0.5, which is outside and keeps 7, and x' = 1
    // blends 10 and 20 into 15. Row 0 is copied unchanged.
    EXPECT_EQ(pixels(dst.get()), (std::vector<int>{0, 100, 200, 50, 7, 15, 25, 35}));

    ImagePtr untouched = makeImage(4, 2, 1, 7);
    // Nonzero values for both of the first two factors are refused, and the destination keeps its
    // 7s.
    iplShear(src.get(), untouched.get(), 2, 0.5, 0, 0, IPL_INTER_LINEAR);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(untouched.get()), std::vector<int>(8, 7));
}

TEST(Geometry, ColourChannelsMatchTheGreyResultChannelByChannel)
{
    // Colour pixels take a vector path, grey ones a scalar path: both must
    // give the same bytes, including the last pixel of the picture.
    ImagePtr colour = makeImage(13, 9, 3);
    scramble(colour.get(), 99);
    ImagePtr rotated = makeImage(13, 9, 3, 7);
    double xs = 0, ys = 0;
    iplGetRotateShift(6, 4, 33, &xs, &ys);
    iplRotate(colour.get(), rotated.get(), 33, xs, ys, IPL_INTER_LINEAR);
    ImagePtr zoomed = makeImage(13, 9, 3, 7);
    iplZoom(colour.get(), zoomed.get(), 5, 3, 4, 3, IPL_INTER_LINEAR);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        ImagePtr grey = makeImage(13, 9, 1);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 13; ++x) {
                put(grey.get(), x, y, 0, at(colour.get(), x, y, c));
            }
        }
        ImagePtr out = makeImage(13, 9, 1, 7);
        iplRotate(grey.get(), out.get(), 33, xs, ys, IPL_INTER_LINEAR);
        EXPECT_EQ(pixels(rotated.get(), c), pixels(out.get()));
        // Resetting to 7 means pixels that zoom leaves unwritten match the colour image's
        // untouched 7s.
        iplSet(out.get(), 7);
        iplZoom(grey.get(), out.get(), 5, 3, 4, 3, IPL_INTER_LINEAR);
        EXPECT_EQ(pixels(zoomed.get(), c), pixels(out.get()));
    }
    // One to one reads every pixel, the very last one included.
    ImagePtr same = makeImage(13, 9, 3, 7);
    iplZoom(colour.get(), same.get(), 1, 1, 1, 1, IPL_INTER_LINEAR);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(pixels(same.get(), c), pixels(colour.get(), c));
    }
}

TEST(Geometry, RefusesWhatItCannotDo)
{
    ImagePtr src = greyImage(2, 2, {1, 2, 3, 4});
    ImagePtr colour = makeImage(2, 2, 3);
    // Each call must be refused: same image as source and destination, interpolation 0, a
    // three-channel destination for a grey source, a NaN angle, a 1e300 shift, and a zoom factor
    // of 0. None of them may write dst.
    iplRotate(src.get(), src.get(), 10, 0, 0, IPL_INTER_LINEAR);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    ImagePtr dst = makeImage(2, 2, 1, 7);
    iplRotate(src.get(), dst.get(), 10, 0, 0, 0);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplRotate(src.get(), colour.get(), 10, 0, 0, IPL_INTER_LINEAR);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplRotate(src.get(), dst.get(), NAN, 0, 0, IPL_INTER_LINEAR);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplRotate(src.get(), dst.get(), 0, 1e300, 0, IPL_INTER_LINEAR);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplZoom(src.get(), dst.get(), 0, 1, 1, 1, IPL_INTER_LINEAR);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(dst.get()), std::vector<int>(4, 7));
}

} // namespace
