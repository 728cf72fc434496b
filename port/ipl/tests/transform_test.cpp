/*
 * Checks iplRealFft2D and iplDCT2D on 8-bit images. The forward transforms store each coefficient
 * as a byte offset by 128 and scaled down, and a constant input puts everything in the DC term.
 * The inverse must bring pictures back within a few levels. Sizes the transforms refuse must give
 * IPL_StsBadArg and leave the destination untouched. Destinations are prefilled with 7 so that an
 * unwritten byte shows.
 */
#include "test_image.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Fft, ConstantImageHasOnlyItsDcTerm)
{
    ImagePtr src = makeImage(8, 4, 3, 100);
    ImagePtr dst = makeImage(8, 4, 3, 7);
    iplRealFft2D(src.get(), dst.get(), IPL_FFT_Forw);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    // 128 + sum / (2 w h) = 128 + 100 / 2 at (0, 0); every other term 0 -> 128.
    std::vector<int> expected(32, 128);
    // 8 * 4 * 100 = 3200 per channel, and 3200 / 64 = 50 above 128.
    expected[0] = 178;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(pixels(dst.get(), c), expected);
    }
    ImagePtr back = makeImage(8, 4, 3, 7);
    iplRealFft2D(dst.get(), back.get(), IPL_FFT_Inv);
    // Channel 1 stands for all three; the inverse must restore the constant exactly.
    EXPECT_EQ(pixels(back.get(), 1), std::vector<int>(32, 100));

    // One pixel and one row are powers of two as well.
    for (int width : {1, 16}) {
        ImagePtr thin = makeImage(width, 1, 1, 100);
        ImagePtr out = makeImage(width, 1, 1, 7);
        iplRealFft2D(thin.get(), out.get(), IPL_FFT_Forw);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(at(out.get(), 0, 0), 178);
        // For width 1 the last column is the DC pixel itself (128 + 100 / 2 = 178); for width 16
        // it is a zero term, stored as 128.
        EXPECT_EQ(at(out.get(), width - 1, 0), width == 1 ? 178 : 128);
    }
}

TEST(Fft, ACosineIsStoredInPackedOrderAndComesBack)
{
    // 128 + 100 cos(2 pi x / 8): the first horizontal frequency holds
    // w h 100 / 2 = 1600 (real part), stored as 128 + 1600 / 64 = 153.
    ImagePtr src = makeImage(8, 2, 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            put(src.get(), x, y, 0, static_cast<int>(std::lround(128 + 100 * std::cos(2 * kPi * x / 8))));
        }
    }
    ImagePtr spectrum = makeImage(8, 2, 1);
    iplRealFft2D(src.get(), spectrum.get(), IPL_FFT_Forw);
    // Row 0: DC, Re(1), Im(1), Re(2), Im(2), Re(3), Im(3), Nyquist.
    EXPECT_EQ(at(spectrum.get(), 0, 0), 192);
    EXPECT_EQ(at(spectrum.get(), 1, 0), 153);
    EXPECT_EQ(at(spectrum.get(), 2, 0), 128);
    EXPECT_EQ(at(spectrum.get(), 3, 0), 128);
    ImagePtr back = makeImage(8, 2, 1);
    iplRealFft2D(spectrum.get(), back.get(), IPL_FFT_Inv);
    for (int x = 0; x < 8; ++x) {
        // Row 1 is compared pixel by pixel within 2 levels; the streamed x names the failing
        // column.
        EXPECT_NEAR(at(back.get(), x, 1), at(src.get(), x, 1), 2) << x;
    }
}

TEST(Fft, SizesOtherThanPowersOfTwoAreAnErrorNotAnEnd)
{
    // 640 x 480 fails on its width alone, since 640 is not a power of two; 3 x 4 and 4 x 3 test
    // each axis by itself.
    const int sizes[][2] = {{640, 480}, {3, 4}, {4, 3}};
    for (const auto& s : sizes) {
        ImagePtr src = makeImage(s[0], s[1], 3, 100);
        ImagePtr dst = makeImage(s[0], s[1], 3, 7);
        iplRealFft2D(src.get(), dst.get(), IPL_FFT_Forw);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        // A refused call must not write: the first pixel and the last byte of channel 2 still hold
        // the fill value 7.
        EXPECT_EQ(at(dst.get(), 0, 0), 7);
        EXPECT_EQ(at(dst.get(), s[0] - 1, s[1] - 1, 2), 7);
    }
    ImagePtr src = makeImage(4, 4, 1, 100);
    ImagePtr dst = makeImage(4, 4, 1, 7);
    // Both direction flags at once must be refused, even on a valid 4 x 4 image.
    iplRealFft2D(src.get(), dst.get(), IPL_FFT_Forw | IPL_FFT_Inv);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    ImagePtr odd = makeImage(5, 4, 1);
    ImagePtr oddOut = makeImage(5, 4, 1);
    // The DCT refuses width 5, while widths 6, 16 and 1 are accepted by the tests below.
    iplDCT2D(odd.get(), oddOut.get(), IPL_DCT_Forward);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
}

TEST(Dct, ConstantImageHasOnlyItsDcTerm)
{
    ImagePtr src = makeImage(6, 4, 1, 60);
    ImagePtr dst = makeImage(6, 4, 1, 7);
    iplDCT2D(src.get(), dst.get(), IPL_DCT_Forward);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    std::vector<int> expected(24, 128);
    expected[0] = 158;  // 128 + 60 / 2
    EXPECT_EQ(pixels(dst.get()), expected);
}

TEST(Dct, RoundTripOfASmoothPictureStaysClose)
{
    const int sizes[][2] = {{8, 8}, {16, 6}, {1, 8}, {1, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        ImagePtr src = makeImage(s[0], s[1], 3);
        for (int y = 0; y < s[1]; ++y) {
            for (int x = 0; x < s[0]; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // A ramp: the largest value, at 16 x 6 in channel 2, is 20 + 120 + 25 + 40 =
                    // 205, so nothing clips.
                    put(src.get(), x, y, c, 20 + 8 * x + 5 * y + 20 * c);
                }
            }
        }
        ImagePtr coeffs = makeImage(s[0], s[1], 3);
        ImagePtr back = makeImage(s[0], s[1], 3);
        iplDCT2D(src.get(), coeffs.get(), IPL_DCT_Forward);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        iplDCT2D(coeffs.get(), back.get(), IPL_DCT_Inverse);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        // Coefficients are kept in steps of 2 sqrt(w h); on small smooth
        // pictures that costs a few levels.
        for (int c = 0; c < 3; ++c) {
            const std::vector<int> a = pixels(src.get(), c), b = pixels(back.get(), c);
            double worst = 0, squares = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                worst = std::max(worst, std::fabs(a[i] - b[i] + 0.0));
                squares += (a[i] - b[i]) * (a[i] - b[i]);
            }
            // Each channel is bounded in its worst pixel (4 levels) and in its root-mean-square
            // error (2 levels).
            EXPECT_LE(worst, 4) << "channel " << c;
            EXPECT_LE(std::sqrt(squares / static_cast<double>(a.size())), 2.0) << "channel " << c;
        }
    }
}

} // namespace
