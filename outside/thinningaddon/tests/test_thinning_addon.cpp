// ThinningAddon against OpenCV's Zhang-Suen thinning (ximgproc) on the same
// grey pictures, and the threshold and colours of its result.
#include "ThinningAddon.h"
#include "qnbase.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/ximgproc.hpp>

#include <functional>

namespace {

// Each picture has a name, a size, and a grey value from 0 to 255 for each (x, y).
struct Shape {
    const char* name;
    int width;
    int height;
    std::function<int(int, int)> grey;
};

// The pictures include one touching the border, values spread across 0..255 so many fall on either
// side of 128, all white, and 1x1 and 2-row pictures that have no inner pixels to thin.
const Shape kShapes[] = {
    {"filled rectangle", 40, 30, [](int x, int y) { return x > 4 && x < 35 && y > 6 && y < 22 ? 255 : 0; }},
    {"disc", 33, 33, [](int x, int y) { return (x - 16) * (x - 16) + (y - 16) * (y - 16) < 150 ? 200 : 10; }},
    {"cross touching the edges", 21, 17, [](int x, int y) { return (x >= 8 && x <= 12) || (y >= 6 && y <= 9) ? 255 : 0; }},
    {"noise at the threshold", 37, 23, [](int x, int y) { return (x * 7919 + y * 104729 + x * y * 31) % 256; }},
    {"all white", 9, 6, [](int, int) { return 255; }},
    {"one pixel", 1, 1, [](int, int) { return 255; }},
    {"two rows", 12, 2, [](int x, int) { return x % 3 ? 255 : 0; }},
};

TEST(ThinningAddon, EqualsOpenCvZhangSuen)
{
    for (const Shape& s : kShapes) {
        CDib dib;
        dib.Create24Bits(s.width, s.height);
        CDibImage image(&dib);
        cv::Mat grey(s.height, s.width, CV_8UC1);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                image.SetGrayPixel(x, y, static_cast<BYTE>(s.grey(x, y)));
                // OpenCV gets the grey read back from the image rather than s.grey, so both sides
                // start from the same value.
                grey.at<uchar>(y, x) = image.GetGrayPixel(x, y);
            }
        // 128 and above become 255 in the mask, the same threshold Skeleton uses.
        cv::Mat binary = grey >= 128, thin;
        cv::ximgproc::thinning(binary, thin, cv::ximgproc::THINNING_ZHANGSUEN);

        EXPECT_EQ(Skeleton(&image, nullptr), 1);
        int differing = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Skeleton writes grey 255 for shape pixels, which reads back as white 0xFFFFFF.
                const DWORD want = thin.at<uchar>(y, x) ? 0xFFFFFF : 0;
                differing += image.GetPixel(x, y) != want;
            }
        EXPECT_EQ(differing, 0) << s.name;
    }
}

TEST(ThinningAddon, ThresholdIs128AndTheResultIsWhiteOnBlack)
{
    CDib dib;
    dib.Create24Bits(3, 1);
    CDibImage image(&dib);
    // 0x7F is 127, below the threshold, and 0x80 is 128, at it. A single row has no inner pixels,
    // so the result is the threshold alone.
    image.SetPixel(0, 0, 0x7F7F7F);
    image.SetPixel(1, 0, 0x808080);
    image.SetPixel(2, 0, 0x2040FF);  // grey (30 * 255 + 59 * 64 + 11 * 32) / 100 = 117
    Skeleton(&image, nullptr);
    EXPECT_EQ(image.GetPixel(0, 0), 0u);
    EXPECT_EQ(image.GetPixel(1, 0), 0xFFFFFFu);
    EXPECT_EQ(image.GetPixel(2, 0), 0u);
}

TEST(ThinningAddon, AnImageWithoutPixelsIsRefused)
{
    // A CDib never created has no pixels. The null console means the refusal prints nothing.
    CDib empty;
    CDibImage none(&empty);
    EXPECT_EQ(Skeleton(&none, nullptr), 0);
    EXPECT_EQ(Skeleton(nullptr, nullptr), 0);
}

} // namespace
