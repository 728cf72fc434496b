/*
 * Checks the box filters (blur, median, minimum, maximum), 2D convolution, the fixed filters and
 * the morphology calls against exact expected bytes. The box filters and morphology are compared
 * with a brute-force reference: referenceBox gathers each window's values with edge pixels
 * replicated and reduces them per channel, boxCases supplies the sizes, and checkAgainstReference
 * runs each call both into a separate destination and in place on a clone. Convolution and fixed
 * filters use tiny hand-made images whose outputs can be traced by hand. Each refused call must
 * set IPL_StsBadArg and leave the destination's sentinel bytes unchanged.
 */
#include "test_image.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class Box { Mean, Median, Min, Max };

// Straight from the definition: the box's values with edges replicated.
ImagePtr referenceBox(const IplImage* src, int nCols, int nRows, int ax, int ay, Box kind)
{
    // The output has the source's size and channel count, and every pixel is recomputed channel by
    // channel from nCols x nRows source values that start ax columns to the left of it and ay rows
    // above it.
    ImagePtr out = makeImage(src->width, src->height, src->nChannels);
    for (int y = 0; y < src->height; ++y) {
        for (int x = 0; x < src->width; ++x) {
            for (int c = 0; c < src->nChannels; ++c) {
                std::vector<int> v;
                for (int j = 0; j < nRows; ++j) {
                    for (int i = 0; i < nCols; ++i) {
                        // Clamping repeats the edge pixel. For x = 0, ax = 1 and i = 0 the read is
                        // column 0 rather than -1, so a 3-wide window at the left edge holds
                        // column 0 twice.
                        const int sx = std::clamp(x - ax + i, 0, src->width - 1);
                        const int sy = std::clamp(y - ay + j, 0, src->height - 1);
                        v.push_back(at(src, sx, sy, c));
                    }
                }
                std::sort(v.begin(), v.end());
                int r = 0;
                const int n = static_cast<int>(v.size());
                switch (kind) {
                case Box::Mean: {
                    int sum = 0;
                    for (int e : v) {
                        sum += e;
                    }
                    // Adding n before dividing by 2n rounds to the nearest value with halves going
                    // up. A sum of 5 over n = 2 gives (10 + 2) / 4 = 3 for 2.5, and a sum of 4
                    // gives 10 / 4 = 2.
                    r = (2 * sum + n) / (2 * n);  // nearest, halves up
                    break;
                }
                // Index n / 2 is the exact middle for odd counts and the upper of the two middles
                // for even ones, so four sorted values give index 2.
                case Box::Median: r = v[static_cast<size_t>(n / 2)]; break;
                case Box::Min: r = v.front(); break;
                case Box::Max: r = v.back(); break;
                }
                put(out.get(), x, y, c, r);
            }
        }
    }
    return out;
}

struct BoxCase {
    int width, height, channels, nCols, nRows, ax, ay;
};

std::string describe(const BoxCase& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.channels) + " box " +
           std::to_string(c.nCols) + "x" + std::to_string(c.nRows) + " anchor " + std::to_string(c.ax) + "," +
           std::to_string(c.ay);
}

std::vector<BoxCase> boxCases()
{
    std::vector<BoxCase> cases;
    // Every size the processors pass (v by v, anchor v / 2) on an odd-sized
    // colour image smaller than the larger boxes, and on a single pixel.
    for (int v = 1; v <= 10; ++v) {
        // The 7 x 5 image is smaller than boxes of 8 and more, so those windows reach past both
        // edges at once. On the 1 x 1 image every read is a replicated edge.
        cases.push_back({7, 5, 3, v, v, v / 2, v / 2});
        cases.push_back({1, 1, 3, v, v, v / 2, v / 2});
    }
    // Uneven boxes and anchors at the box's edges, grey and colour.
    cases.push_back({9, 6, 1, 4, 2, 3, 0});
    cases.push_back({9, 6, 1, 1, 5, 0, 4});
    cases.push_back({6, 9, 3, 3, 3, 0, 2});
    cases.push_back({6, 9, 3, 6, 3, 5, 1});
    cases.push_back({8, 7, 3, 3, 5, 2, 1});
    // Areas past 181 take the 32-bit sums of the box mean.
    cases.push_back({9, 6, 1, 15, 13, 7, 6});
    cases.push_back({5, 4, 3, 14, 14, 13, 0});
    return cases;
}

using BoxCall = void (*)(IplImage*, IplImage*, int, int, int, int);

void checkAgainstReference(BoxCall call, Box kind)
{
    for (const BoxCase& c : boxCases()) {
        SCOPED_TRACE(describe(c));
        ImagePtr src = makeImage(c.width, c.height, c.channels);
        // The seed depends only on the box size, so each case gets a fixed, reproducible input.
        // For example, v = 3 gives seed 96.
        scramble(src.get(), static_cast<unsigned>(c.nCols * 31 + c.nRows));
        ImagePtr dst = makeImage(c.width, c.height, c.channels, 1);
        call(src.get(), dst.get(), c.nCols, c.nRows, c.ax, c.ay);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        // The reference is computed from src, which neither call changes, because the in-place run
        // below works on a clone.
        ImagePtr expected = referenceBox(src.get(), c.nCols, c.nRows, c.ax, c.ay, kind);
        // In place: the destination is the source.
        ImagePtr both(iplCloneImage(src.get()));
        call(both.get(), both.get(), c.nCols, c.nRows, c.ax, c.ay);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        for (int ch = 0; ch < c.channels; ++ch) {
            EXPECT_EQ(pixels(dst.get(), ch), pixels(expected.get(), ch)) << "channel " << ch;
            EXPECT_EQ(pixels(both.get(), ch), pixels(expected.get(), ch)) << "channel " << ch << " in place";
        }
    }
}

TEST(BoxFilters, BlurAveragesTheBoxRoundingHalvesUp)
{
    checkAgainstReference(iplBlur, Box::Mean);
}

TEST(BoxFilters, MedianTakesTheUpperMiddleValueForEvenCounts)
{
    checkAgainstReference(iplMedianFilter, Box::Median);
}

TEST(BoxFilters, MinAndMaxTakeTheBoxExtremes)
{
    checkAgainstReference(iplMinFilter, Box::Min);
    checkAgainstReference(iplMaxFilter, Box::Max);
}

TEST(BoxFilters, EvenMedianByHand)
{
    // A 2 x 1 box anchored at its right element: pixel x sees x - 1 and x.
    ImagePtr src = greyImage(4, 1, {1, 9, 3, 7});
    ImagePtr dst = makeImage(4, 1, 1);
    // With edges clamped, x = 0 sees {1, 1}, x = 1 sees {1, 9}, x = 2 sees {3, 9} and x = 3 sees
    // {3, 7}. The upper middle of each gives 1, 9, 9, 7.
    iplMedianFilter(src.get(), dst.get(), 2, 1, 1, 0);
    EXPECT_EQ(pixels(dst.get()), (std::vector<int>{1, 9, 9, 7}));
    // 2 x 2 anchored at (1, 1) on a 2 x 2 image: each window holds four
    // values; the one at index 2 of the sorted four is taken.
    ImagePtr square = greyImage(2, 2, {10, 40, 20, 30});
    ImagePtr out = makeImage(2, 2, 1);
    iplMedianFilter(square.get(), out.get(), 2, 2, 1, 1);
    // (0,0): {10,10,10,10}; (1,0): {10,40,10,40}; (0,1): {10,10,20,20}; (1,1): all four
    EXPECT_EQ(pixels(out.get()), (std::vector<int>{10, 40, 20, 30}));
}

TEST(BoxFilters, WorkInPlace)
{
    ImagePtr image = greyImage(4, 1, {1, 9, 3, 7});
    // The window at x = 3 is {3, 7, 7}, so it must give 7. If the 9 already written at x = 2 were
    // read back, the result would be 9 instead.
    iplMaxFilter(image.get(), image.get(), 3, 1, 1, 0);
    EXPECT_EQ(pixels(image.get()), (std::vector<int>{9, 9, 9, 7}));
}

TEST(BoxFilters, RefuseAnchorsOutsideTheBoxAndLeaveTheDestination)
{
    // Each bad entry breaks one rule: a zero-width box, ax equal to nCols, a negative ay, and ay
    // equal to nRows in a one-row box.
    const struct {
        int nCols, nRows, ax, ay;
    } bad[] = {{0, 3, 0, 0}, {3, 3, 3, 1}, {3, 3, 1, -1}, {2, 1, 1, 1}};
    const BoxCall calls[] = {iplBlur, iplMedianFilter, iplMinFilter, iplMaxFilter};
    ImagePtr src = greyImage(3, 1, {1, 2, 3});
    for (BoxCall call : calls) {
        for (const auto& b : bad) {
            // The 42 fill is the sentinel, so a refused call must leave all three destination
            // bytes at 42.
            ImagePtr dst = makeImage(3, 1, 1, 42);
            call(src.get(), dst.get(), b.nCols, b.nRows, b.ax, b.ay);
            EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
            EXPECT_EQ(pixels(dst.get()), std::vector<int>(3, 42));
        }
    }
}

TEST(Convolution, AnchorShiftsThePictureAndTheSumIsShiftedThenSaturated)
{
    ImagePtr src = greyImage(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    ImagePtr dst = makeImage(4, 2, 1);
    // Only the element right of the anchor: each pixel takes its right
    // neighbour; the last column repeats the edge.
    int right[9] = {0, 0, 0, 0, 0, 1, 0, 0, 0};
    // The only nonzero value of this 3 x 3 kernel anchored at (1, 1) is at index 5, which is row
    // 1, column 2. Each output therefore takes its right neighbour, and 4 and 8 repeat at the
    // right edge.
    IplConvKernel k{3, 3, 1, 1, right, 0};
    IplConvKernel* list[1] = {&k};
    iplConvolve2D(src.get(), dst.get(), list, 1, IPL_SUM);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(pixels(dst.get()), (std::vector<int>{2, 3, 4, 4, 6, 7, 8, 8}));

    const struct {
        const char* name;
        int value, shift;
        std::vector<int> in, expected;
    } cases[] = {
        {"100 x >> 1 saturates above 255", 100, 1, {3, 5, 6, 0}, {150, 250, 255, 0}},
        {"3 x >> 1 truncates", 3, 1, {5, 1, 2, 255}, {7, 1, 3, 255}},
        {"negative sums give 0", -1, 0, {5, 0, 200, 1}, {0, 0, 0, 0}},
    };
    // With a 1 x 1 kernel, 100 x 6 = 600 >> 1 = 300 clamps to 255, 3 x 5 = 15 >> 1 = 7 truncates,
    // 3 x 255 >> 1 = 382 clamps to 255, and -1 x v is never above 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr in = greyImage(2, 2, {c.in[0], c.in[1], c.in[2], c.in[3]});
        ImagePtr out = makeImage(2, 2, 1, 42);
        int v = c.value;
        IplConvKernel one{1, 1, 0, 0, &v, c.shift};
        IplConvKernel* l[1] = {&one};
        iplConvolve2D(in.get(), out.get(), l, 1, IPL_SUM);
        EXPECT_EQ(pixels(out.get()), c.expected);
    }
}

TEST(Convolution, ColourChannelsAreFilteredApart)
{
    ImagePtr src = makeImage(2, 1, 3);
    put(src.get(), 0, 0, 0, 10);
    put(src.get(), 1, 0, 2, 20);
    ImagePtr dst = makeImage(2, 1, 3);
    int sum[2] = {1, 1};
    // A 2 x 1 kernel of ones anchored at column 0 sums a pixel and its right neighbour, and the
    // last pixel pairs with itself. Channel 2 gives 0 + 20 = 20 and 20 + 20 = 40, while channel 0
    // gives 10 + 0 and 0 + 0.
    IplConvKernel k{2, 1, 0, 0, sum, 0};
    IplConvKernel* l[1] = {&k};
    iplConvolve2D(src.get(), dst.get(), l, 1, IPL_SUM);
    EXPECT_EQ(pixels(dst.get(), 0), (std::vector<int>{10, 0}));
    EXPECT_EQ(pixels(dst.get(), 1), (std::vector<int>{0, 0}));
    EXPECT_EQ(pixels(dst.get(), 2), (std::vector<int>{20, 40}));
}

TEST(Convolution, KernelsAreCopiedAndCheckedWhenCreatedAndWhenUsed)
{
    int values[2] = {1, 2};
    IplConvKernel* k = iplCreateConvKernel(2, 1, 1, 0, values, 1);
    ASSERT_NE(k, nullptr);
    // Changing the caller's array after creation must not reach the kernel, which holds its own
    // copy of the values.
    values[0] = 99;
    EXPECT_EQ(k->values[0], 1);
    iplDeleteConvKernel(k);

    // Anchor x = 2 lies outside a two-column kernel, so creation returns null with BadArg. A shift
    // of 32 is refused as well.
    EXPECT_EQ(iplCreateConvKernel(2, 1, 2, 0, values, 1), nullptr);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(iplCreateConvKernel(2, 1, 0, 0, values, 32), nullptr);

    // The kernel dialog anchors every kernel at (1, 1), so a one-column
    // kernel arrives with its anchor outside: refused, destination kept.
    ImagePtr src = greyImage(2, 2, {1, 2, 3, 4});
    ImagePtr dst = makeImage(2, 2, 1, 42);
    IplConvKernel column{1, 2, 1, 1, values, 0};
    IplConvKernel* l[1] = {&column};
    iplConvolve2D(src.get(), dst.get(), l, 1, IPL_SUM);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplConvolve2D(src.get(), dst.get(), nullptr, 1, IPL_SUM);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(dst.get()), std::vector<int>(4, 42));
}

// An impulse of 16 at the centre of a 5 x 5 grey image: the output shows
// each filter mirrored, scaled by 16 and divided (with rounding), negatives 0.
struct FixedCase {
    IplFilter filter;
    const char* name;
    std::vector<int> expected;
};

TEST(FixedFilters, ImpulseResponseShowsCoefficientsAndOrientation)
{
    // Each expected list is the 5 x 5 output read row by row, with index 12 as the centre.
    // Vertical filters respond down column 2, horizontal ones along row 3, and a 255 marks a
    // saturated result.
    const FixedCase cases[] = {
        {IPL_PREWITT_3x3_V, "Prewitt vertical",
         {0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IPL_PREWITT_3x3_H, "Prewitt horizontal",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 16, 16, 0, 0, 0, 0, 0, 0}},
        {IPL_SOBEL_3x3_V, "Sobel vertical",
         {0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 32, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IPL_SOBEL_3x3_H, "Sobel horizontal",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 32, 16, 0, 0, 0, 0, 0, 0}},
        {IPL_LAPLACIAN_3x3, "Laplacian 3x3",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IPL_LAPLACIAN_5x5, "Laplacian 5x5",
         {0, 0, 0, 0, 0, 0, 0, 96, 0, 0, 0, 96, 255, 96, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0}},
        {IPL_GAUSSIAN_3x3, "Gaussian 3x3",
         {0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 2, 4, 2, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0}},
        {IPL_GAUSSIAN_5x5, "Gaussian 5x5 (x / 256, halves up)",
         {0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 2, 2, 2, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0}},
        {IPL_HIPASS_3x3, "high pass 3x3",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IPL_HIPASS_5x5, "high pass 5x5",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IPL_SHARPEN_3x3, "sharpen (x / 8)",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr src = makeImage(5, 5, 1);
        put(src.get(), 2, 2, 0, 16);
        ImagePtr dst = makeImage(5, 5, 1, 42);
        iplFixedFilter(src.get(), dst.get(), c.filter);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(pixels(dst.get()), c.expected);
    }
    ImagePtr src = makeImage(5, 5, 1);
    ImagePtr dst = makeImage(5, 5, 1, 42);
    // A raw value of 11 cast to IplFilter must be refused without touching the 42s.
    iplFixedFilter(src.get(), dst.get(), static_cast<IplFilter>(11));
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(dst.get()), std::vector<int>(25, 42));
}

TEST(FixedFilters, SharpenKeepsFlatAreasAndEdgesReplicate)
{
    ImagePtr src = makeImage(3, 3, 3, 100);
    ImagePtr dst = makeImage(3, 3, 3);
    // A flat image of 100 must stay 100 under each listed filter, including the corners, where the
    // windows reach past the 3 x 3 image and are filled by replicated edges. Only channel 1 is
    // checked.
    for (IplFilter f : {IPL_SHARPEN_3x3, IPL_GAUSSIAN_3x3, IPL_GAUSSIAN_5x5}) {
        iplFixedFilter(src.get(), dst.get(), f);
        EXPECT_EQ(pixels(dst.get(), 1), std::vector<int>(9, 100)) << f;
    }
}

// 3 x 3 minimum or maximum applied n times, the window cut at the edges.
ImagePtr referenceMorph(const IplImage* src, int n, bool minimum)
{
    ImagePtr cur(iplCloneImage(src));
    for (int k = 0; k < n; ++k) {
        // referenceBox replicates edges, but a replicated pixel is already in the window, so the
        // min or max equals the result of cutting the window at the image edges.
        cur = referenceBox(cur.get(), 3, 3, 1, 1, minimum ? Box::Min : Box::Max);
    }
    return cur;
}

TEST(Morphology, IterationsRepeatTheThreeByThreeStep)
{
    for (int n = 0; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ImagePtr src = makeImage(9, 7, 3);
        scramble(src.get(), 77u + static_cast<unsigned>(n));
        ImagePtr eroded = referenceMorph(src.get(), n, true), dilated = referenceMorph(src.get(), n, false);
        const struct {
            const char* name;
            void (*call)(IplImage*, IplImage*, int);
            ImagePtr expected;
        } ops[] = {
            {"erode", iplErode, referenceMorph(src.get(), n, true)},
            {"dilate", iplDilate, referenceMorph(src.get(), n, false)},
            {"open", iplOpen, referenceMorph(eroded.get(), n, false)},
            {"close", iplClose, referenceMorph(dilated.get(), n, true)},
        };
        for (const auto& op : ops) {
            SCOPED_TRACE(op.name);
            ImagePtr dst = makeImage(9, 7, 3);
            op.call(src.get(), dst.get(), n);
            // In place: the destination is the source.
            ImagePtr both(iplCloneImage(src.get()));
            op.call(both.get(), both.get(), n);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(pixels(dst.get(), ch), pixels(op.expected.get(), ch)) << "channel " << ch;
                EXPECT_EQ(pixels(both.get(), ch), pixels(op.expected.get(), ch)) << "channel " << ch << " in place";
            }
        }
    }
}

TEST(Morphology, ByHand)
{
    // One dark pixel widens by two on each side after two erosions.
    ImagePtr row = greyImage(7, 1, {100, 100, 100, 0, 100, 100, 100});
    ImagePtr out = makeImage(7, 1, 1);
    // Each erosion takes the 3-wide minimum, so the 0 at column 3 covers columns 2 to 4 after one
    // pass and columns 1 to 5 after two.
    iplErode(row.get(), out.get(), 2);
    EXPECT_EQ(pixels(out.get()), (std::vector<int>{100, 0, 0, 0, 0, 0, 100}));
    // Opening removes a lone bright pixel; closing fills a lone dark one.
    ImagePtr spot = greyImage(3, 3, {0, 0, 0, 0, 200, 0, 0, 0, 0});
    ImagePtr res = makeImage(3, 3, 1, 42);
    // Erosion turns the lone 200 into 0 and dilation has nothing bright left to spread. Because
    // res starts at 42, all nine bytes are shown to be written.
    iplOpen(spot.get(), res.get(), 1);
    EXPECT_EQ(pixels(res.get()), std::vector<int>(9, 0));
    ImagePtr hole = greyImage(3, 3, {50, 50, 50, 50, 0, 50, 50, 50, 50});
    iplClose(hole.get(), res.get(), 1);
    EXPECT_EQ(pixels(res.get()), std::vector<int>(9, 50));
    iplErode(hole.get(), res.get(), -1);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
}

} // namespace
