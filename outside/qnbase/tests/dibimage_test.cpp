// CDibImage, CRgbImage and EmbedDib: pixel rules on every depth.
#include "qnbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// An image of `bits` per pixel whose table (if any) holds `colours`.
bool MakeImage(CDib& dib, int w, int h, int bits, const std::vector<DWORD>& colours = {})
{
    std::vector<BYTE> info(40 + 4 * 256, 0);
    const BITMAPINFOHEADER header{40, w, h, 1, WORD(bits), BI_RGB, 0, 0, 0, DWORD(colours.size()), 0};
    std::memcpy(info.data(), &header, sizeof header);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RGBQUAD q{BYTE(colours[i] >> 16), BYTE(colours[i] >> 8), BYTE(colours[i]), 0};
        std::memcpy(&info[40 + 4 * i], &q, 4);
    }
    return dib.Create(*reinterpret_cast<const BITMAPINFO*>(info.data()), NULL);
}

const std::vector<DWORD> kEight = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                   0xFFFFFF, 0x808080, 0x00FFFF, 0xFF00FF};

struct Depth {
    int bits;
    std::vector<DWORD> table;
};

const Depth kDepths[] = {
    {1, {0x000000, 0xFFFFFF}}, {4, kEight}, {8, kEight}, {16, {}}, {24, {}}, {32, {}},
};

// The colour a depth can hold that stands for case k.
DWORD Representable(const Depth& d, int k)
{
    if (!d.table.empty())
        return d.table[std::size_t(k) % d.table.size()];
    // 5-bit channels hold these exactly: 0x00, 0x84, 0xFF.
    const DWORD levels[] = {0x00, 0x84, 0xFF};
    return levels[k % 3] | levels[(k / 3) % 3] << 8 | levels[(k / 9) % 3] << 16;
}

TEST(DibImage, FlipsOnEveryDepth)
{
    for (const Depth& d : kDepths) {
        SCOPED_TRACE(d.bits);
        const int w = 7, h = 3; // odd width crosses byte and padding boundaries
        CDib dib;
        ASSERT_TRUE(MakeImage(dib, w, h, d.bits, d.table));
        CDibImage img(&dib);
        for (int i = 0; i < w * h; ++i)
            img.SetPixel(i, Representable(d, i));
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(img.GetPixel(i), Representable(d, i)) << i;

        img.HorizontalFlip();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(img.GetPixel(x, y), Representable(d, y * w + (w - 1 - x))) << x << "," << y;
        img.HorizontalFlip();
        img.VerticalFlip();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(img.GetPixel(x, y), Representable(d, (h - 1 - y) * w + x)) << x << "," << y;
    }
}

TEST(DibImage, GreyWeightsAndGreyForms)
{
    EXPECT_EQ(CDibImage::GrayScale(RGB(255, 0, 0)), 76);
    EXPECT_EQ(CDibImage::GrayScale(RGB(0, 255, 0)), 150);
    EXPECT_EQ(CDibImage::GrayScale(RGB(0, 0, 255)), 28);
    EXPECT_EQ(CDibImage::GrayScale(RGB(255, 255, 255)), 255);
    EXPECT_EQ(CDibImage::GrayScale(RGB(10, 20, 30)), 18); // (300 + 1180 + 330) / 100

    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(3, 1, NULL));
    CDibImage img(&dib);
    img.SetPixel(0, RGB(255, 0, 0));
    img.SetGrayPixel(1, 0, 77);
    img.SetPixel(2, RGB(0, 0, 255));
    EXPECT_EQ(img.GetPixel(1), 0x4D4D4Du);
    EXPECT_EQ(img.GetGrayPixel(0, 0), 76);
    img.ConvertToGrayScale();
    EXPECT_EQ(img.GetPixel(0), 0x4C4C4Cu);
    EXPECT_EQ(img.GetPixel(2), 0x1C1C1Cu);

    // On a table image the table turns grey and the indices stay.
    CDib pal;
    ASSERT_TRUE(MakeImage(pal, 2, 1, 8, kEight));
    CDibImage p(&pal);
    p.SetPixel(0, 0x0000FF);
    p.SetPixel(1, 0x00FF00);
    p.ConvertToGrayScale();
    EXPECT_EQ(reinterpret_cast<BYTE*>(pal.GetBits())[0], 1);
    EXPECT_EQ(p.GetPixel(0), 0x4C4C4Cu);
    EXPECT_EQ(p.GetPixel(1), 0x969696u);
}

// The layouts that have rows, at widths that leave a padded row end, (at
// 101) whole vector steps plus a tail, and (at 36) rows without padding,
// which loops take as one run.
struct RowLayout {
    int bits;
    bool topDown;
    int w, h;
};
const RowLayout kRowLayouts[] = {
    {24, false, 1, 1}, {24, false, 37, 29}, {24, true, 101, 3}, {24, true, 7, 5}, {24, false, 36, 5}, {24, true, 36, 5},
    {32, false, 37, 29}, {32, true, 101, 3},
};

std::string Name(const RowLayout& l)
{
    return std::to_string(l.bits) + (l.topDown ? "-bit top-down " : "-bit bottom-up ") + std::to_string(l.w) + "x" +
           std::to_string(l.h);
}

// Random colours through SetPixel, and random fourth bytes on 32-bit images.
void FillRandom(CDib& dib, const RowLayout& l, unsigned seed)
{
    ASSERT_TRUE(MakeImage(dib, l.w, l.topDown ? -l.h : l.h, l.bits));
    std::mt19937 random(seed);
    CDibImage img(&dib);
    for (int i = 0; i < l.w * l.h; ++i)
        img.SetPixel(i, random() & 0xFFFFFF);
    // Also some extremes the grey sums reach.
    img.SetPixel(0, 0xFFFFFF);
    if (l.bits == 32) {
        BYTE* bits = reinterpret_cast<BYTE*>(dib.GetBits());
        for (int i = 0; i < l.w * l.h; ++i)
            bits[4 * i + 3] = BYTE(random());
    }
}

TEST(DibImage, RowsHoldWhatTheAccessorsReadAndWrite)
{
    for (const RowLayout& l : kRowLayouts) {
        SCOPED_TRACE(Name(l));
        CDib dib;
        FillRandom(dib, l, 3);
        CDibImage img(&dib);
        CDibImage::SRows rows;
        ASSERT_TRUE(img.GetRows(rows));
        EXPECT_EQ(rows.width, l.w);
        EXPECT_EQ(rows.height, l.h);
        EXPECT_EQ(rows.bytesPerPixel, l.bits / 8);
        for (int y = 0; y < l.h; ++y)
            for (int x = 0; x < l.w; ++x) {
                const BYTE* p = rows.Row(y) + x * rows.bytesPerPixel;
                ASSERT_EQ(DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16, img.GetPixel(x, y)) << x << "," << y;
            }
        // A write through the rows is what the accessor reads back.
        BYTE* last = rows.Row(l.h - 1) + (l.w - 1) * rows.bytesPerPixel;
        last[0] = 0x11, last[1] = 0x22, last[2] = 0x33;
        EXPECT_EQ(img.GetPixel(l.w - 1, l.h - 1), 0x112233u);
    }
}

TEST(DibImage, OnlyPlainTrueColourImagesHaveRows)
{
    for (const Depth& d : kDepths) {
        SCOPED_TRACE(d.bits);
        CDib dib;
        ASSERT_TRUE(MakeImage(dib, 5, 3, d.bits, d.table));
        CDibImage::SRows rows;
        rows.width = 99;
        EXPECT_EQ(CDibImage(&dib).GetRows(rows), d.bits >= 24);
        if (d.bits < 24) {
            EXPECT_EQ(rows.top, nullptr);
            EXPECT_EQ(rows.width, 0);
        }
    }
    CDib empty;
    CDibImage::SRows rows;
    EXPECT_FALSE(CDibImage(&empty).GetRows(rows));
    EXPECT_FALSE(CDibImage().GetRows(rows));
    // Re-created behind the same object: the rows are the new image's.
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(4, 4));
    CDibImage img(&dib);
    ASSERT_TRUE(img.GetRows(rows));
    ASSERT_TRUE(dib.Create24Bits(9, 2));
    ASSERT_TRUE(img.GetRows(rows));
    EXPECT_EQ(rows.width, 9);
    EXPECT_EQ(rows.height, 2);
    ASSERT_TRUE(MakeImage(dib, 9, 2, 8, kEight));
    EXPECT_FALSE(img.GetRows(rows));
}

// The row conversion against the per-pixel rule it replaces, on every
// layout with rows and at every width around the vector steps (16 pixels
// of 24 bits, 8 of 32), rows padded; the fourth byte of 32-bit pixels
// stays. Runs again with QN_NO_AVX2 set for the plain form.
TEST(DibImage, GreyByRowsIsThePerPixelRule)
{
    std::vector<RowLayout> layouts(std::begin(kRowLayouts), std::end(kRowLayouts));
    for (int w = 1; w <= 49; ++w)
        layouts.push_back({24, false, w, 2});
    for (int w = 1; w <= 25; ++w)
        layouts.push_back({32, true, w, 2});
    for (const RowLayout& l : layouts) {
        SCOPED_TRACE(Name(l));
        CDib dib;
        FillRandom(dib, l, 7);
        CDibImage img(&dib);
        std::vector<DWORD> before(std::size_t(l.w * l.h));
        for (int i = 0; i < l.w * l.h; ++i)
            before[std::size_t(i)] = img.GetPixel(i);
        const std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(dib.GetBits()),
                                      reinterpret_cast<BYTE*>(dib.GetBits()) + dib.m_lpbi->biSizeImage);
        img.ConvertToGrayScale();
        for (int i = 0; i < l.w * l.h; ++i)
            ASSERT_EQ(img.GetPixel(i), DWORD(CDibImage::GrayScale(before[std::size_t(i)])) * 0x010101u) << i;
        const BYTE* after = reinterpret_cast<BYTE*>(dib.GetBits());
        // Neither the fourth byte of 32-bit pixels nor the padding at a
        // row's end changes.
        const int rowBytes = (l.w * l.bits / 8 + 3) / 4 * 4;
        for (int y = 0; y < l.h; ++y)
            for (int k = 0; k < rowBytes; ++k)
                if (k >= l.w * l.bits / 8 || (l.bits == 32 && k % 4 == 3)) {
                    const std::size_t at = std::size_t(y * rowBytes + k);
                    ASSERT_EQ(after[at], bytes[at]) << y << "," << k;
                }
    }
    // 16-bit images keep the per-pixel path: the grey is scaled into 5 bits
    // as SetGrayPixel scales it.
    CDib dib, expected;
    ASSERT_TRUE(MakeImage(dib, 2, 1, 16));
    ASSERT_TRUE(MakeImage(expected, 2, 1, 16));
    CDibImage img(&dib), want(&expected);
    img.SetPixel(0, 0xFF0000);
    img.SetPixel(1, 0x84FF00);
    for (int i = 0; i < 2; ++i)
        want.SetGrayPixel(i, img.GetGrayPixel(i));
    img.ConvertToGrayScale();
    EXPECT_EQ(img.GetPixel(0), want.GetPixel(0));
    EXPECT_EQ(img.GetPixel(1), want.GetPixel(1));
}

// The grey kernel into a plane of one byte a pixel: every channel value at
// several positions of the 16-pixel step, the extremes, every count around
// the step and its multiples (the tails), from starts off the step; nothing
// written past the count. Runs again with QN_NO_AVX2 set for the plain form.
TEST(DibImage, GreyRowIntoAPlaneIsThePerPixelRule)
{
    std::mt19937 random(60);
    std::vector<BYTE> bgr;
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) {
            const BYTE pixel[3] = {BYTE(c == 0 ? v : random()), BYTE(c == 1 ? v : random()), BYTE(c == 2 ? v : random())};
            bgr.insert(bgr.end(), pixel, pixel + 3);
        }
    for (BYTE b : {0, 255})
        for (BYTE g : {0, 255})
            for (BYTE r : {0, 255})
                bgr.insert(bgr.end(), {b, g, r});
    const int n = int(bgr.size() / 3);
    for (int start : {0, 1, 5, 11}) {
        std::vector<int> counts = {n - start};
        for (int count = 0; count <= 50; ++count)
            counts.push_back(count);
        for (int count : counts) {
            std::vector<BYTE> grey(std::size_t(count) + 1, 0xAB);
            CDibImage::GrayScaleRow(&bgr[std::size_t(start) * 3], grey.data(), count);
            for (int x = 0; x < count; ++x) {
                const BYTE* p = &bgr[std::size_t(start + x) * 3];
                ASSERT_EQ(grey[std::size_t(x)], CDibImage::GrayScale(RGB(p[2], p[1], p[0])))
                    << "start " << start << " count " << count << " x " << x;
            }
            ASSERT_EQ(grey[std::size_t(count)], 0xAB) << "written past the row, start " << start << " count " << count;
        }
    }
}

// The counts by rows against counts of what the accessors read, on every
// layout with rows: padding and the fourth byte of 32-bit pixels are not
// counted, and odd pixel counts end in a single pixel.
TEST(DibImage, RgbHistogramByRowsCountsWhatTheAccessorsRead)
{
    for (const RowLayout& l : kRowLayouts) {
        SCOPED_TRACE(Name(l));
        CDib dib;
        FillRandom(dib, l, 11);
        CDibImage img(&dib);
        SRgbHistogram want = {};
        for (int i = 0; i < l.w * l.h; ++i) {
            // Few values, so counts go beyond one.
            const DWORD v = img.GetPixel(i) & 0x0F070F;
            img.SetPixel(i, v);
            ++want.red[v & 0xFF];
            ++want.green[(v >> 8) & 0xFF];
            ++want.blue[(v >> 16) & 0xFF];
        }
        if (l.bits == 32) {
            BYTE* bits = reinterpret_cast<BYTE*>(dib.GetBits());
            for (int i = 0; i < l.w * l.h; ++i)
                bits[4 * i + 3] = BYTE(i * 13 + 5);
        }
        const SRgbHistogram* got = img.GetRgbHistogramArray();
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(got->red[v], want.red[v]) << "red " << v;
            ASSERT_EQ(got->green[v], want.green[v]) << "green " << v;
            ASSERT_EQ(got->blue[v], want.blue[v]) << "blue " << v;
        }
    }
}

TEST(DibImage, TableImagesTakeTheNearestEntry)
{
    CDib dib;
    ASSERT_TRUE(MakeImage(dib, 4, 1, 8, kEight));
    CDibImage img(&dib);
    img.SetPixel(0, RGB(250, 10, 10));   // nearest red
    img.SetPixel(1, RGB(120, 140, 130)); // nearest grey 0x80
    img.SetPixel(2, RGB(128, 0, 128));   // grey 0x808080 is nearer than magenta
    const BYTE* bits = reinterpret_cast<BYTE*>(dib.GetBits());
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 5);
    EXPECT_EQ(bits[2], 5);

    // (128, 128, 0) is as far from red as from green: the lower index wins.
    CDib two;
    ASSERT_TRUE(MakeImage(two, 1, 1, 8, {0x00FF00, 0x0000FF}));
    CDibImage t(&two);
    t.SetPixel(0, RGB(128, 128, 0));
    EXPECT_EQ(reinterpret_cast<BYTE*>(two.GetBits())[0], 0);
    // An index past the table's 8 entries reads as black, not past the table.
    const_cast<BYTE*>(bits)[3] = 200;
    EXPECT_EQ(img.GetPixel(3, 0), 0u);
}

TEST(DibImage, OutsideTheImageReadsZeroAndIgnoresWrites)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(3, 2, NULL));
    CDibImage img(&dib);
    for (int i = 0; i < 6; ++i)
        img.SetPixel(i, 0xFFFFFF);
    const std::pair<int, int> outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {1000000, 1000000}};
    for (auto [x, y] : outside) {
        EXPECT_FALSE(img.InsideImageRect(x, y));
        EXPECT_EQ(img.GetPixel(x, y), 0u);
        img.SetPixel(x, y, 0x123456);
    }
    EXPECT_EQ(img.GetPixel(-1), 0u);
    EXPECT_EQ(img.GetPixel(6), 0u);
    img.SetPixel(6, 0x123456);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(img.GetPixel(i), 0xFFFFFFu);
    EXPECT_TRUE(img.InsideImageRect(2, 1));

    CDibImage none(nullptr);
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.GetPixel(0, 0), 0u);
    none.SetPixel(0, 0, 1);
}

TEST(DibImage, NoticesTheImageBeingRecreated)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    CDibImage img(&dib);
    EXPECT_EQ(img.GetPixel(0, 0), 0u);
    ASSERT_TRUE(dib.Create8Bits(40, 30, NULL, NULL));
    img.SetPixel(39, 29, 0xFFFFFF);
    EXPECT_EQ(img.Width(), 40);
    EXPECT_EQ(img.GetPixel(39, 29), 0xFFFFFFu);
    dib.Free();
    EXPECT_EQ(img.GetPixel(0, 0), 0u);

    // 24 bits again, read and written inline: a new size is noticed too.
    for (auto [w, h] : {std::pair{2, 2}, std::pair{5, 3}, std::pair{1, 4}}) {
        ASSERT_TRUE(dib.Create24Bits(w, h, NULL));
        img.SetPixel(w - 1, h - 1, 0x123456);
        img.SetPixel(w * h, 0xFFFFFF);
        EXPECT_EQ(img.GetPixel(w * h - 1), 0x123456u) << w << "x" << h;
        EXPECT_EQ(img.GetPixel(w, 0), 0u);
        EXPECT_EQ(dib.m_lpbi->biHeight, h);
        // Bottom-up storage: the displayed bottom row is stored first.
        const BYTE* bits = reinterpret_cast<const BYTE*>(dib.m_lpbi) + dib.m_lpbi->biSize;
        EXPECT_EQ(bits[3 * (w - 1)], 0x12);  // blue first
        EXPECT_EQ(bits[3 * (w - 1) + 2], 0x56);
    }
}

TEST(DibImage, Histograms)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    CDibImage img(&dib);
    img.SetPixel(0, RGB(10, 20, 30));
    img.SetPixel(1, RGB(10, 0, 0));
    img.SetPixel(2, RGB(255, 255, 255));
    img.SetPixel(3, RGB(255, 255, 255));
    const SRgbHistogram* h = img.GetRgbHistogramArray();
    EXPECT_EQ(h->red[10], 2);
    EXPECT_EQ(h->red[255], 2);
    EXPECT_EQ(h->green[20], 1);
    EXPECT_EQ(h->green[0], 1);
    EXPECT_EQ(h->blue[30], 1);
    EXPECT_EQ(h->blue[255], 2);
    const int* g = img.GetGrayHistogramArray();
    EXPECT_EQ(g[18], 1);
    EXPECT_EQ(g[3], 1);
    EXPECT_EQ(g[255], 2);
    int total = 0;
    for (int i = 0; i < 256; ++i)
        total += g[i];
    EXPECT_EQ(total, 4);
}

TEST(DibImage, RegionOfInterest)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(5, 3, NULL));
    CDibImage img(&dib);
    EXPECT_EQ(img.GetROI(), CRect(0, 0, 5, 3));
    dib.m_roi = CRect(2, 1, 10, 10);
    EXPECT_EQ(img.GetROI(), CRect(2, 1, 5, 3));
    dib.m_roi = CRect(4, 4, 4, 4);
    EXPECT_EQ(img.GetROI(), CRect(0, 0, 5, 3));
}

TEST(RgbImage, FreshPlaneIsBlackAndWritesBackTheOverlap)
{
    CRgbImage plane;
    ASSERT_TRUE(plane.Create(3, 2));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plane[i], 0u);
    plane.SetPixel(2, 1, 0xABCDEF);
    EXPECT_EQ(plane[5], 0xABCDEFu);
    EXPECT_FALSE(plane.Create(0, 2));
    EXPECT_EQ(plane.GetBuffer(), nullptr);

    ASSERT_TRUE(plane.Create(3, 2));
    plane.SetPixel(1, 1, 0x010203);
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(2, 3, NULL));
    CDibImage img(&dib);
    ASSERT_TRUE(plane.UpdateDib(&img));
    EXPECT_EQ(img.GetPixel(1, 1), 0x010203u);
    EXPECT_EQ(img.GetPixel(1, 2), 0u);
}

TEST(EmbedDib, NearestNeighbourRules)
{
    CDib from;
    ASSERT_TRUE(from.Create24Bits(2, 2, NULL));
    CDibImage f(&from);
    f.SetPixel(0, 0x0000FF);
    f.SetPixel(1, 0x00FF00);
    f.SetPixel(2, 0xFF0000);
    f.SetPixel(3, 0xFFFFFF);

    CDib into;
    ASSERT_TRUE(into.Create24Bits(4, 4, NULL));
    ASSERT_TRUE(EmbedDib(&into, &from, 1, 0));
    CDibImage t(&into);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(t.GetPixel(x, y), f.GetPixel(x / 2, y / 2)) << x << "," << y;

    // Proportions kept: a 4x2 source in 4x4 fills rows 1 and 2, centred.
    CDib wide;
    ASSERT_TRUE(wide.Create24Bits(4, 2, NULL));
    CDibImage wi(&wide);
    for (int i = 0; i < 8; ++i)
        wi.SetPixel(i, 0x111111u * DWORD(i + 1));
    CDib box;
    ASSERT_TRUE(box.Create24Bits(4, 4, NULL));
    CDibImage b(&box);
    for (int i = 0; i < 16; ++i)
        b.SetPixel(i, 0xABCDEF);
    ASSERT_TRUE(EmbedDib(box, wide, 1, 1));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(b.GetPixel(x, 0), 0xABCDEFu);
        EXPECT_EQ(b.GetPixel(x, 1), wi.GetPixel(x, 0));
        EXPECT_EQ(b.GetPixel(x, 2), wi.GetPixel(x, 1));
        EXPECT_EQ(b.GetPixel(x, 3), 0xABCDEFu);
    }

    // No fit: 1:1 at the top-left, clipped; the rest untouched.
    CDib small;
    ASSERT_TRUE(small.Create24Bits(1, 1, NULL));
    ASSERT_TRUE(EmbedDib(small, wide, 0, 0));
    EXPECT_EQ(CDibImage(&small).GetPixel(0, 0), wi.GetPixel(0, 0));

    // Into a table image: nearest entries.
    CDib grey;
    ASSERT_TRUE(grey.Create8Bits(2, 2, NULL, NULL));
    ASSERT_TRUE(EmbedDib(grey, from, 1, 0));
    EXPECT_EQ(CDibImage(&grey).GetPixel(1, 1), 0xFFFFFFu);

    CDib empty;
    EXPECT_FALSE(EmbedDib(&into, &empty, 1, 0));
}

} // namespace
