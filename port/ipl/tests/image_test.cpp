/*
 * Checks image headers, pixel memory, single-pixel access and the per-thread error status. Header
 * creation must pad rows to the requested alignment and allocate no pixels. It must also refuse
 * the listed channel counts, alpha, depths, orders, origins, alignments, sizes and a region of
 * interest. Put and get pixel must move exactly the channel bytes at their offset and refuse bad
 * coordinates, null pointers, or a header altered after earlier good calls. Refused calls must set
 * IPL_StsBadArg and leave pixel bytes and caller buffers as they were.
 */
#include "test_image.h"

#include <cstring>
#include <thread>

namespace {

// Each case gives the channels, the row alignment in bytes, the width, and the expected row length
// in bytes.
struct HeaderCase {
    const char* name;
    int channels;
    int align;
    int width;
    int expectedStep;
};

TEST(ImageHeader, RowsArePaddedToTheAlignment)
{
    // A row of width x channels bytes rounds up to the alignment. Colour 5 wide is 15 bytes,
    // padded to 16, and grey 5 wide is 5 bytes, padded to 8 with 4-byte alignment.
    const HeaderCase cases[] = {
        {"colour 5 wide, 8-byte rows", 3, 8, 5, 16},
        {"colour 3 wide, 4-byte rows", 3, 4, 3, 12},
        {"colour 8 wide, exact fit", 3, 8, 8, 24},
        {"grey 5 wide, 4-byte rows", 1, 4, 5, 8},
        {"grey 1 wide, 8-byte rows", 1, 8, 1, 8},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        IplImage* image = iplCreateImageHeader(c.channels, 0, IPL_DEPTH_8U, "RGB", c.channels == 3 ? "BGR" : "G",
                                               IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL, c.align, c.width, 3, nullptr,
                                               nullptr, nullptr, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(image->widthStep, c.expectedStep);
        // imageSize is the padded row length times the height of 3.
        EXPECT_EQ(image->imageSize, c.expectedStep * 3);
        // Creating a header allocates no pixel data.
        EXPECT_EQ(image->imageData, nullptr);
        EXPECT_EQ(image->nSize, static_cast<int>(sizeof(IplImage)));
        iplDeallocate(image, IPL_IMAGE_ALL);
    }
}

TEST(ImageHeader, RefusesWhatTheLayerDoesNotOffer)
{
    IplROI roi{0, 0, 0, 1, 1};
    struct Case {
        const char* name;
        int channels, alpha, depth;
        const char* seq;
        int order, origin, align, width, height;
        IplROI* roi;
    } cases[] = {
        {"two channels", 2, 0, IPL_DEPTH_8U, "G", 0, 0, 8, 4, 4, nullptr},
        {"four channels", 4, 0, IPL_DEPTH_8U, "BGRA", 0, 0, 8, 4, 4, nullptr},
        {"alpha channel", 3, 1, IPL_DEPTH_8U, "BGR", 0, 0, 8, 4, 4, nullptr},
        {"16-bit depth", 3, 0, 16, "BGR", 0, 0, 8, 4, 4, nullptr},
        {"plane order", 3, 0, IPL_DEPTH_8U, "BGR", 1, 0, 8, 4, 4, nullptr},
        {"bottom-left origin", 3, 0, IPL_DEPTH_8U, "BGR", 0, 1, 8, 4, 4, nullptr},
        {"2-byte alignment", 3, 0, IPL_DEPTH_8U, "BGR", 0, 0, 2, 4, 4, nullptr},
        {"zero width", 3, 0, IPL_DEPTH_8U, "BGR", 0, 0, 8, 0, 4, nullptr},
        {"negative height", 3, 0, IPL_DEPTH_8U, "BGR", 0, 0, 8, 4, -4, nullptr},
        {"unknown channel sequence", 3, 0, IPL_DEPTH_8U, "XYZ", 0, 0, 8, 4, 4, nullptr},
        {"size past 2 GB", 3, 0, IPL_DEPTH_8U, "BGR", 0, 0, 8, 100000, 100000, nullptr},
        {"region of interest", 3, 0, IPL_DEPTH_8U, "BGR", 0, 0, 8, 4, 4, &roi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the status first means any BadArg seen afterwards came from this call rather
        // than being left over from the previous case.
        iplSetErrStatus(IPL_StsOk);
        EXPECT_EQ(iplCreateImageHeader(c.channels, c.alpha, c.depth, "RGB", c.seq, c.order, c.origin, c.align,
                                       c.width, c.height, c.roi, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    }
}

TEST(ImageMemory, FillSaturatesToAByte)
{
    const struct {
        int doFill, value, expected;
    } cases[] = {{1, 255, 255}, {1, 300, 255}, {1, -4, 0}, {1, 17, 17}, {0, 99, 0}};
    // With doFill 0 the 99 is not used and the channel reads 0. Otherwise the value is clamped to
    // 0..255, so 300 gives 255 and -4 gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ImagePtr image = makeImage(3, 2, 3);
        iplAllocateImage(image.get(), c.doFill, c.value);
        EXPECT_EQ(pixels(image.get(), 2), std::vector<int>(6, c.expected));
        iplSet(image.get(), c.value + 1);
        // iplSet clamps the same way, and the expected value is worked out inline, so 300 + 1
        // gives 255.
        EXPECT_EQ(at(image.get(), 2, 1, 1), c.value + 1 > 255 ? 255 : (c.value + 1 < 0 ? 0 : c.value + 1));
    }
}

TEST(ImageMemory, CloneCopiesPixelsAndDeallocateReleasesTheNamedParts)
{
    ImagePtr image = greyImage(2, 2, {1, 2, 3, 4});
    ImagePtr copy(iplCloneImage(image.get()));
    ASSERT_NE(copy, nullptr);
    // The clone owns a separate buffer, so the later write to the original leaves the copy at 1,
    // 2, 3, 4.
    EXPECT_NE(copy->imageData, image->imageData);
    put(image.get(), 0, 0, 0, 9);
    EXPECT_EQ(pixels(copy.get()), (std::vector<int>{1, 2, 3, 4}));

    iplDeallocate(copy.get(), IPL_IMAGE_DATA);
    // Releasing only the data keeps the header, so width is still 2, and iplSet on an image
    // without data is refused.
    EXPECT_EQ(copy->imageData, nullptr);
    EXPECT_EQ(copy->width, 2);
    iplSet(copy.get(), 1);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    // Deallocating null is accepted and reports IPL_StsOk.
    iplDeallocate(nullptr, IPL_IMAGE_ALL);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
}

TEST(ImagePixels, PutAndGetMoveTheChannelBytesAtTheirOffset)
{
    ImagePtr image = makeImage(3, 2, 3);
    unsigned char bgr[3] = {10, 20, 30};
    iplPutPixel(image.get(), 2, 1, bgr);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    // Row 1 starts widthStep bytes in, and x = 2 in a three-channel row adds 6 more. The bytes are
    // stored in the order given.
    const unsigned char* p = reinterpret_cast<unsigned char*>(image->imageData) + image->widthStep + 6;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);

    unsigned char out[3] = {0, 0, 0};
    iplGetPixel(image.get(), 2, 1, out);
    EXPECT_EQ(std::memcmp(out, bgr, 3), 0);

    // Each point lies one step past an edge of the 3 x 2 image.
    const int outside[][2] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}};
    for (const auto& xy : outside) {
        unsigned char untouched[3] = {7, 7, 7};
        iplGetPixel(image.get(), xy[0], xy[1], untouched);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        // A refused get leaves the caller's buffer alone.
        EXPECT_EQ(untouched[0], 7);
        iplPutPixel(image.get(), xy[0], xy[1], bgr);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    }
}

TEST(ImagePixels, GreyPixelsMoveOneByteAndLeaveTheirNeighbours)
{
    ImagePtr image = makeImage(3, 2, 1, 9);
    unsigned char in[3] = {40, 41, 42};
    iplPutPixel(image.get(), 1, 1, in);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    // For a grey image only the first byte of the buffer is used, so row 1, column 1 becomes 40
    // and its neighbours stay at 9.
    EXPECT_EQ(pixels(image.get()), (std::vector<int>{9, 9, 9, 9, 40, 9}));
    unsigned char out[3] = {7, 7, 7};
    iplGetPixel(image.get(), 1, 1, out);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(out[0], 40);
    // out[1] keeps its 7, which shows a grey get writes a single byte.
    EXPECT_EQ(out[1], 7);
}

// Each case spoils the header of an image that has just been written and
// read in the same function, so a check kept from the earlier calls would
// let the spoilt header through.
struct SpoiltHeader {
    const char* name;
    void (*spoil)(IplImage* image);
};

TEST(ImagePixels, AHeaderThatNoLongerDescribesUsablePixelsIsRefusedAtOnce)
{
    // 3 x 0x7FFFFFFF does not fit in an int. A width or height of 1 puts the point (2, 1) outside
    // the image.
    const SpoiltHeader cases[] = {
        {"no pixels", [](IplImage* image) { image->imageData = nullptr; }},
        {"16-bit depth", [](IplImage* image) { image->depth = 16; }},
        {"2 channels", [](IplImage* image) { image->nChannels = 2; }},
        {"4 channels", [](IplImage* image) { image->nChannels = 4; }},
        {"0 channels", [](IplImage* image) { image->nChannels = 0; }},
        {"rows shorter than the width", [](IplImage* image) { image->widthStep = 3 * image->width - 1; }},
        {"width whose row length overflows int", [](IplImage* image) { image->width = 0x7FFFFFFF; }},
        {"narrower than the point", [](IplImage* image) { image->width = 1; }},
        {"lower than the point", [](IplImage* image) { image->height = 1; }},
        {"negative height", [](IplImage* image) { image->height = -5; }},
        {"negative width", [](IplImage* image) { image->width = -5; }},
    };
    for (const SpoiltHeader& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = makeImage(4, 3, 3, 5);
        unsigned char in[3] = {1, 2, 3};
        unsigned char out[3] = {};
        for (int x = 0; x < 4; ++x) {
            iplPutPixel(image.get(), x, 1, in);
            iplGetPixel(image.get(), x, 1, out);
        }
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        // This snapshot of the pixel bytes is compared after the header is restored, to show that
        // the refused put wrote nothing.
        const std::vector<char> before(image->imageData, image->imageData + image->imageSize);

        // The whole header is saved so it can be restored before the bytes are read back, because
        // some spoilt headers no longer describe the buffer.
        IplImage saved = *image;
        c.spoil(image.get());
        unsigned char other[3] = {200, 201, 202};
        unsigned char untouched[3] = {7, 7, 7};
        iplPutPixel(image.get(), 2, 1, other);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        iplGetPixel(image.get(), 2, 1, untouched);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        EXPECT_EQ(untouched[0], 7);
        *image = saved;
        EXPECT_EQ(std::vector<char>(image->imageData, image->imageData + image->imageSize), before);
    }
}

TEST(ImagePixels, NullImageOrBufferIsRefused)
{
    ImagePtr image = makeImage(2, 2, 3, 5);
    unsigned char buffer[3] = {7, 7, 7};
    const std::vector<int> before = pixels(image.get());
    iplPutPixel(nullptr, 0, 0, buffer);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplGetPixel(nullptr, 0, 0, buffer);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(buffer[0], 7);
    iplPutPixel(image.get(), 1, 1, nullptr);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplGetPixel(image.get(), 1, 1, nullptr);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    EXPECT_EQ(pixels(image.get()), before);
}

TEST(ErrorStatus, IsKeptPerThreadAndResetByTheNextGoodCall)
{
    ImagePtr image = makeImage(2, 2, 1);
    unsigned char v[3] = {};
    // (5, 5) lies outside the 2 x 2 image, so this call sets BadArg on this thread.
    iplGetPixel(image.get(), 5, 5, v);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsBadArg);

    IPLStatus seenElsewhere = IPL_StsError;
    // A new thread reads its own status, which is expected to be Ok, while this thread still sees
    // BadArg.
    std::thread other([&] { seenElsewhere = iplGetErrStatus(); });
    other.join();
    EXPECT_EQ(seenElsewhere, IPL_StsOk);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);

    // A good call resets this thread's status to Ok.
    iplGetPixel(image.get(), 1, 1, v);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
}

} // namespace
