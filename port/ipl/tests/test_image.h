// Small owned images for the tests, filled from literal pixel tables.
#pragma once

#include "qnipl.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// Frees the header and the pixel data together (IPL_IMAGE_ALL), so an ImagePtr cleans up on every
// way out of a test, including a failed ASSERT.
struct ImageDeleter {
    void operator()(IplImage* image) const { iplDeallocate(image, IPL_IMAGE_ALL); }
};
using ImagePtr = std::unique_ptr<IplImage, ImageDeleter>;

// Makes 8-bit, pixel-interleaved images with a top-left origin and QWORD-aligned rows, so
// widthStep can exceed width * channels. Three channels are laid out as BGR; any other count is
// called grey. Every byte starts at fill, and EXPECT_NE only records a null header without
// stopping.
inline ImagePtr makeImage(int width, int height, int channels, int fill = 0)
{
    IplImage* image = iplCreateImageHeader(channels, 0, IPL_DEPTH_8U, channels == 3 ? "RGB" : "GRAY",
                                           channels == 3 ? "BGR" : "G", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                           IPL_ALIGN_QWORD, width, height, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(image, nullptr);
    iplAllocateImage(image, 1, fill);
    return ImagePtr(image);
}

// A grey image from row-major values.
inline ImagePtr greyImage(int width, int height, std::initializer_list<int> values)
{
    ImagePtr image = makeImage(width, height, 1);
    auto it = values.begin();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Valid for one channel only; values must hold at least width * height entries,
            // because the iterator is never checked.
            image->imageData[y * image->widthStep + x] = static_cast<char>(*it++);
        }
    }
    return image;
}

inline int at(const IplImage* image, int x, int y, int c = 0)
{
    // Reads through unsigned char, so a stored 200 comes back as 200 and not -56.
    return static_cast<unsigned char>(image->imageData[y * image->widthStep + x * image->nChannels + c]);
}

inline void put(IplImage* image, int x, int y, int c, int v)
{
    image->imageData[y * image->widthStep + x * image->nChannels + c] = static_cast<char>(v);
}

// Row-major values of channel c.
inline std::vector<int> pixels(const IplImage* image, int c = 0)
{
    std::vector<int> out;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            out.push_back(at(image, x, y, c));
        }
    }
    return out;
}

// Deterministic pseudo-random contents (a small linear congruential walk).
inline void scramble(IplImage* image, unsigned seed)
{
    for (int y = 0; y < image->height; ++y) {
        // Only the used bytes of each row are touched; row padding keeps its value.
        for (int x = 0; x < image->width * image->nChannels; ++x) {
            seed = seed * 1103515245u + 12345u;
            image->imageData[y * image->widthStep + x] = static_cast<char>(seed >> 16);
        }
    }
}
