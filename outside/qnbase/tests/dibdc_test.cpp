// The drawing half: CDib::Draw, CDibDC, CMemoryDC, CDibImagePainter.
#include "qnbase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <thread>

namespace {

void PaintQuadrants(CDib& dib)
{
    CDibImage img(&dib);
    img.SetPixel(0, RGB(255, 0, 0));
    img.SetPixel(1, RGB(0, 255, 0));
    img.SetPixel(2, RGB(0, 0, 255));
    img.SetPixel(3, RGB(255, 255, 255));
}

TEST(DibDC, ShowsTheImageAndWritesDrawingBack)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    PaintQuadrants(dib);
    {
        CDibDC dc(NULL, &dib);
        ASSERT_NE(dc.GetSafeHdc(), nullptr);
        EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 255, 0));
        EXPECT_EQ(dc.GetPixel(0, 1), RGB(0, 0, 255));
        dc.SetPixel(1, 1, RGB(1, 2, 3));
    }
    EXPECT_EQ(CDibImage(&dib).GetPixel(1, 1), RGB(1, 2, 3));
    EXPECT_EQ(CDibImage(&dib).GetPixel(0, 0), RGB(255, 0, 0));
}

TEST(DibDC, TableImageDrawnIntoATrueColourOne)
{
    RGBQUAD quads[256] = {};
    quads[7] = RGBQUAD{10, 20, 30, 0};
    std::vector<BYTE> bits(4 * 2, 7); // 3 wide, rows padded to 4
    CDib pal;
    ASSERT_TRUE(pal.Create8Bits(3, 2, quads, bits.data()));
    CDib rgb;
    ASSERT_TRUE(rgb.Create24Bits(3, 2, NULL));
    {
        CDibDC dc(NULL, &rgb);
        ASSERT_TRUE(pal.Draw(&dc));
    }
    CDibImage img(&rgb);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(img.GetPixel(i), RGB(30, 20, 10)) << i;
}

TEST(DibDC, StretchedDrawTakesTheNearestPixel)
{
    CDib src;
    ASSERT_TRUE(src.Create24Bits(2, 2, NULL));
    PaintQuadrants(src);
    CDib dst;
    ASSERT_TRUE(dst.Create24Bits(5, 5, NULL));
    {
        CDibDC dc(NULL, &dst);
        CRect r(0, 0, 4, 4);
        ASSERT_TRUE(src.Draw(&dc, r));
    }
    CDibImage s(&src), d(&dst);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.GetPixel(x, y), s.GetPixel(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(d.GetPixel(4, 4), 0u); // outside the rectangle: untouched
}

TEST(DibDC, OwnImageIsWhiteAndStretchesOntoAnotherDC)
{
    CDibDC own;
    ASSERT_TRUE(own.Create(NULL, 4, 2));
    ASSERT_NE(own.GetDib(), nullptr);
    EXPECT_EQ(own.GetDib()->m_lpbi->biBitCount, 24);
    own.SetPixel(0, 0, RGB(9, 8, 7));
    own.Flush();
    EXPECT_EQ(CDibImage(own.GetDib()).GetPixel(3, 1), 0xFFFFFFu);
    EXPECT_EQ(CDibImage(own.GetDib()).GetPixel(0, 0), RGB(9, 8, 7));

    CDib big;
    ASSERT_TRUE(big.Create24Bits(8, 4, NULL));
    {
        CDibDC dc(NULL, &big);
        ASSERT_TRUE(own.StretchBltTo(&dc, CRect(0, 0, 8, 4)));
    }
    CDibImage b(&big);
    EXPECT_EQ(b.GetPixel(1, 1), RGB(9, 8, 7));
    EXPECT_EQ(b.GetPixel(7, 3), 0xFFFFFFu);

    CDibDC none;
    EXPECT_FALSE(none.Create(NULL, 0, 3));
    EXPECT_FALSE(none.StretchBltTo(&own, CRect(0, 0, 1, 1)));
}

// What goes back into the image is what was drawn: the rest of the image
// keeps whatever it holds now (here written behind the DC's back), and a DC
// that drew nothing writes nothing.
TEST(DibDC, WritesBackOnlyTheRectangleDrawn)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(37, 23, NULL)); // odd width: rows are padded
    {
        CDibDC dc(NULL, &dib);
        CDibImage(&dib).SetPixel(5, 5, RGB(1, 2, 3));
    }
    EXPECT_EQ(CDibImage(&dib).GetPixel(5, 5), RGB(1, 2, 3)) << "a DC that drew nothing wrote its old copy back";

    CDibDC dc(NULL, &dib);
    dc.FillSolidRect(10, 4, 7, 3, RGB(200, 100, 50));
    CDibImage img(&dib);
    img.SetPixel(9, 5, RGB(7, 7, 7));   // left of the drawing, same rows
    img.SetPixel(12, 8, RGB(8, 8, 8));  // below it, same columns
    img.SetPixel(11, 5, RGB(9, 9, 9));  // under it: the drawing wins
    dc.Flush();
    EXPECT_EQ(img.GetPixel(9, 5), RGB(7, 7, 7));
    EXPECT_EQ(img.GetPixel(12, 8), RGB(8, 8, 8));
    EXPECT_EQ(img.GetPixel(11, 5), RGB(200, 100, 50));
    EXPECT_EQ(img.GetPixel(16, 6), RGB(200, 100, 50));
    EXPECT_EQ(img.GetPixel(17, 6), 0u);
    img.SetPixel(11, 5, RGB(9, 9, 9));
    dc.Flush();
    EXPECT_EQ(img.GetPixel(11, 5), RGB(9, 9, 9)) << "a second flush with nothing drawn since writes nothing";
}

// Every pixel the DC shows after drawing is the pixel the image holds, for
// drawings that reach the edges, with an origin moved, over full-width rows
// and over parts of rows.
TEST(DibDC, ImageHoldsWhatTheDcShows)
{
    for (int width : {31, 32, 320}) {
        CDib dib;
        ASSERT_TRUE(dib.Create24Bits(width, 17, NULL));
        CDibImage img(&dib);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < width; ++x)
                img.SetPixel(x, y, RGB(x * 7, y * 13, x ^ y));
        CDibDC dc(NULL, &dib);
        dc.Ellipse(-5, 2, width / 2, 20);
        dc.SetViewportOrg(3, -2);
        dc.MoveTo(0, 0);
        dc.LineTo(width, 19);
        dc.SetViewportOrg(0, 0);
        CRect whole(0, 0, width, 17);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText("42", 2, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.Flush();
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(img.GetPixel(x, y), dc.GetPixel(x, y)) << width << ": " << x << "," << y;
    }
}

TEST(MemoryDC, TargetChangesOnlyWhenItGoes)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(6, 6, NULL));
    CDibDC target(NULL, &dib);
    target.SetPixel(0, 0, RGB(5, 5, 5));
    {
        CRect r(1, 1, 5, 5);
        CMemoryDC mem(&target, &r);
        EXPECT_EQ(mem.GetPixel(1, 1), 0u); // starts as a copy of the target
        mem.SetPixel(2, 2, RGB(200, 100, 50));
        EXPECT_EQ(target.GetPixel(2, 2), 0u);
    }
    EXPECT_EQ(target.GetPixel(2, 2), RGB(200, 100, 50));
    EXPECT_EQ(target.GetPixel(0, 0), RGB(5, 5, 5));
}

TEST(DibImagePainter, TextInTheLineColourOnlyWhereTheTextIs)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(120, 40, NULL));
    CDibImagePainter painter(&dib);
    painter.SetLineColor(RGB(0, 255, 0));
    ASSERT_TRUE(painter.DrawTextA(0, 0, "Error"));
    ASSERT_TRUE(painter.DrawTextA("ImageSize", 0, 10));
    CDibImage img(&dib);
    int green = 0, other = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const DWORD c = img.GetPixel(x, y);
            if (c == 0)
                continue;
            // Anti-aliased edges blend green into the black background.
            if ((c & 0xFF00FF) == 0)
                ++green;
            else
                ++other;
        }
    EXPECT_GT(green, 20);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(img.GetPixel(119, 39), 0u);
}

TEST(ScreenCopy, NothingWithoutAnAreaOrAnApplication)
{
    EXPECT_EQ(CopyScreenToDIB(NULL), HDIB(0));
    RECT empty{10, 10, 10, 20};
    EXPECT_EQ(CopyScreenToDIB(&empty), HDIB(0));
    RECT area{0, 0, 16, 8};
    if (!QCoreApplication::instance()) {
        EXPECT_EQ(CopyScreenToDIB(&area), HDIB(0));
    }
}

// With a GUI application (headless here) the copy has the area's size, from
// the GUI thread and from a worker alike.
TEST(ScreenCopy, AreaOfTheScreenFromAnyThread)
{
    int argc = 1;
    char name[] = "qnbasegui_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    RECT area{2, 3, 18, 11};
    const auto check = [](HDIB h) {
        if (!h)
            return; // a platform without a screen image
        CDib dib;
        ASSERT_TRUE(dib.Create(h));
        EXPECT_EQ(dib.m_width, 16);
        EXPECT_EQ(dib.m_height, 8);
        EXPECT_EQ(dib.m_lpbi->biBitCount, 24);
    };
    check(CopyScreenToDIB(&area));

    std::atomic<bool> done{false};
    HDIB fromWorker = 0;
    std::thread worker([&] {
        fromWorker = CopyScreenToDIB(&area);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    check(fromWorker);
}

} // namespace
