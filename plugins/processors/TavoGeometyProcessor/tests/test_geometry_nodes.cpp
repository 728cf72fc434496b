// TavoGeometyProcessor: zoom, resize, crop, flips, mirrors, rotate, align
// and stereo matching on frames made here or by ImageMagick, their records,
// and every key in a graph.
#include "GeometryNodes.h"
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "QnCommonDlgIds.h"
#include "QnGeometryProcessors.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "support/node_test_support.h"
#include "support/plugin_graph.h"
#include "support/random_frames.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// A picture ImageMagick makes from source (a fixed text of the test, such
// as "rose:" or "-seed 3 -size 96x24 plasma:"), as a 24-bit frame; NULL
// without ImageMagick.
CDib* MagickFrame(const std::string& source)
{
    if (access("/usr/bin/convert", X_OK) != 0)
        return nullptr;
    char path[] = "/tmp/qngeomXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    close(fd);
    const std::string command = "/usr/bin/convert " + source + " -type TrueColor BMP3:" + path + " 2>/dev/null";
    CDib* frame = nullptr;
    if (std::system(command.c_str()) == 0) {
        frame = new CDib;
        if (!frame->Load(path) || frame->m_lpbi->biBitCount != 24) {
            delete frame;
            frame = nullptr;
        }
    }
    std::remove(path);
    return frame;
}

// Bytes written as hex text; spaces only separate groups.
Bytes HexBytes(const char* text)
{
    Bytes b;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        b.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return b;
}

CDib* Copy(CDib* f)
{
    CDib* c = new CDib;
    c->Copy(*f);
    return c;
}

cv::Mat Pixels(CDib* frame)
{
    CDibImage image(frame);
    cv::Mat m(image.Height(), image.Width(), CV_32S);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<int>(y, x) = int(image.GetPixel(x, y));
    return m;
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

template <class Node> CDib* Cycle(Node& node, CDib* a, CDib* b = nullptr)
{
    node.Feed(0, a);
    if (b != nullptr)
        node.Feed(1, b);
    EXPECT_TRUE(node.ProcessCode());
    return node.Take(0);
}

// The zoom's rule written out plainly.
cv::Mat NaiveZoom(const cv::Mat& in, int cx, int cy, double f)
{
    const int w = in.cols, h = in.rows;
    if (cx < 0)
        cx = w / 2;
    if (cy < 0)
        cy = h / 2;
    if (!(f > 0))
        f = 1;
    cv::Mat out(h, w, CV_32S, cv::Scalar(0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double sx = x / f + (cx - w / (2 * f)), sy = y / f + (cy - h / (2 * f));
            if (sx > 0 && sx < w - 1 && sy > 0 && sy < h - 1)
                out.at<int>(y, x) = in.at<int>(int(sy + 0.5), int(sx + 0.5));
        }
    return out;
}

TEST(GeometryZoom, CasesAndReference)
{
    {
        CNodeCycle<CQnCadZoomProcessor> zoom;
        std::unique_ptr<CDib> in(RandomFrame(320, 240, 1));
        const cv::Mat p = Pixels(in.get());
        std::unique_ptr<CDib> out(Cycle(zoom, Copy(in.get())));
        const cv::Mat o = Pixels(out.get());
        // Row 150 reads source row 25; columns up to 140 have sx <= 0.
        for (int x = 0; x <= 140; ++x)
            EXPECT_EQ(o.at<int>(150, x), 0) << x;
        EXPECT_EQ(o.at<int>(150, 141), p.at<int>(25, 1));
        EXPECT_TRUE(Same(o, NaiveZoom(p, 10, 10, 2.0)));
    }
    {
        CNodeCycle<CQnCadZoomProcessor> zoom;
        zoom.m_nCenterX = zoom.m_nCenterY = -1;
        zoom.m_dFactor = 1;
        std::unique_ptr<CDib> in(RandomFrame(100, 100, 2));
        const cv::Mat p = Pixels(in.get());
        std::unique_ptr<CDib> out(Cycle(zoom, Copy(in.get())));
        const cv::Mat o = Pixels(out.get());
        EXPECT_TRUE(Same(o(cv::Rect(1, 1, 98, 98)), p(cv::Rect(1, 1, 98, 98))));
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(o.at<int>(0, i) == 0 && o.at<int>(i, 0) == 0 && o.at<int>(99, i) == 0 && o.at<int>(i, 99) == 0);
    }
    std::mt19937 random(3);
    for (double f : {0.0, -2.0, 0.5, 1.7, 3.0}) {
        CNodeCycle<CQnCadZoomProcessor> zoom;
        zoom.m_dFactor = f;
        zoom.m_nCenterX = int(random() % 90) - 10;
        zoom.m_nCenterY = int(random() % 70) - 10;
        std::unique_ptr<CDib> in(RandomFrame(80, 60, unsigned(random())));
        std::unique_ptr<CDib> out(Cycle(zoom, Copy(in.get())));
        EXPECT_TRUE(Same(Pixels(out.get()), NaiveZoom(Pixels(in.get()), zoom.m_nCenterX, zoom.m_nCenterY, f))) << f;
        EXPECT_EQ(zoom.m_dFactor, f);
    }
}

TEST(GeometryCrop, CorrectionsNormalisingAndContent)
{
    struct Case {
        CRect stored, corrected;
        bool output;
    } cases[] = {
        {{-5, 20, 400, 50}, {0, 20, 320, 50}, true},
        {{300, 0, 100, 10}, {100, 0, 300, 10}, true},
        {{10, 10, 10, 40}, {10, 10, 10, 40}, false},
    };
    for (const Case& c : cases) {
        CNodeCycle<CQnCadCropProcessor> crop;
        crop.m_rect = c.stored;
        std::unique_ptr<CDib> in(RandomFrame(320, 240, 4));
        std::unique_ptr<CDib> out(Cycle(crop, Copy(in.get())));
        EXPECT_EQ(crop.m_rect, c.corrected);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->IsValid() != 0, c.output);
        if (c.output) {
            const CRect r = c.corrected;
            EXPECT_TRUE(Same(Pixels(out.get()), Pixels(in.get())(cv::Rect(r.left, r.top, r.Width(), r.Height()))));
        }
    }
}

TEST(GeometryResize, ExactSizeWithQnbaseDrawing)
{
    CNodeCycle<CQnCadResizeProcessor> resize;
    for (auto [w, h] : {std::pair{320, 240}, std::pair{50, 300}}) {
        std::unique_ptr<CDib> in(RandomFrame(w, h, 5));
        std::unique_ptr<CDib> out(Cycle(resize, Copy(in.get())));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Width(), 160);
        EXPECT_EQ(out->Height(), 120);
        CDib expected;
        expected.Create24Bits(160, 120);
        {
            CDibDC dc(NULL, &expected);
            CRect all(0, 0, 160, 120);
            in->Draw(&dc, all);
        }
        EXPECT_TRUE(Same(Pixels(out.get()), Pixels(&expected)));
    }
}

TEST(GeometryFlipsAndMirrors, FlipsAndMendedFolds)
{
    std::unique_ptr<CDib> in(RandomFrame(10, 7, 6));
    const cv::Mat p = Pixels(in.get());
    {
        CNodeCycle<CQnCadHorizontalFlipProcessor> node;
        std::unique_ptr<CDib> out(Cycle(node, Copy(in.get())));
        cv::Mat e;
        cv::flip(p, e, 1);
        EXPECT_TRUE(Same(Pixels(out.get()), e));
    }
    {
        CNodeCycle<CQnCadVerticalFlipProcessor> node;
        std::unique_ptr<CDib> out(Cycle(node, Copy(in.get())));
        cv::Mat e;
        cv::flip(p, e, 0);
        EXPECT_TRUE(Same(Pixels(out.get()), e));
    }
    // Rows: 4 rows -> rows 0-1 take 3-2; 3 rows -> row 0 takes row 2.
    for (int rows : {4, 3, 1}) {
        CNodeCycle<CQnCadVerticalMirrorProcessor> node;
        std::unique_ptr<CDib> f(RandomFrame(5, rows, 7));
        cv::Mat e = Pixels(f.get());
        for (int y = 0; y < rows / 2; ++y)
            e.row(rows - 1 - y).copyTo(e.row(y));
        std::unique_ptr<CDib> out(Cycle(node, f.release()));
        EXPECT_TRUE(Same(Pixels(out.get()), e)) << rows;
    }
    // 10 columns: 0-4 take 9-5.
    {
        CNodeCycle<CQnCadHorizontalMirrorProcessor> node;
        cv::Mat e = p.clone();
        for (int x = 0; x < 5; ++x)
            e.col(9 - x).copyTo(e.col(x));
        std::unique_ptr<CDib> out(Cycle(node, Copy(in.get())));
        EXPECT_TRUE(Same(Pixels(out.get()), e));
    }
}

// The nodes fold exactly as QnCore's built-in mirrors do.
TEST(GeometryFlipsAndMirrors, SameAsBuiltInMirrors)
{
    std::unique_ptr<CDib> rose(MagickFrame("rose:"));
    if (!rose)
        GTEST_SKIP() << "ImageMagick is missing";
    std::vector<std::unique_ptr<CDib>> frames;
    frames.emplace_back(Copy(rose.get()));
    for (auto [w, h] : {std::pair{10, 4}, std::pair{9, 3}, std::pair{1, 1}})
        frames.emplace_back(RandomFrame(w, h, unsigned(w * h)));
    for (auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f->Width() << "x" << f->Height());
        {
            CNodeCycle<CQnCadVerticalMirrorProcessor> node;
            CQnVerticalMirrorProcessor builtIn;
            std::unique_ptr<CDib> expected(Copy(f.get()));
            builtIn.ProcessImage(expected.get());
            std::unique_ptr<CDib> out(Cycle(node, Copy(f.get())));
            EXPECT_TRUE(Same(Pixels(out.get()), Pixels(expected.get())));
        }
        {
            CNodeCycle<CQnCadHorizontalMirrorProcessor> node;
            CQnHorizontalMirrorProcessor builtIn;
            std::unique_ptr<CDib> expected(Copy(f.get()));
            builtIn.ProcessImage(expected.get());
            std::unique_ptr<CDib> out(Cycle(node, Copy(f.get())));
            EXPECT_TRUE(Same(Pixels(out.get()), Pixels(expected.get())));
        }
    }
}

TEST(GeometryRotate, SliderRecordAndOutput)
{
    CNodeCycle<CQnCadRotateProcessor> node;
    CSliderController& slider = node.GetProcessor().Dialog();
    ASSERT_NE(slider.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(slider.IsWindowVisible());
    EXPECT_EQ(slider.Value().load(), 0);
    slider.SetValue(30);
    const Bytes record = SavedRecord(node);
    const Bytes sliderRecord = ArchiveBytes([&](CArchive& ar) { slider.SaveConfig(ar); });
    ASSERT_GT(record.size(), sliderRecord.size());
    EXPECT_TRUE(std::equal(sliderRecord.begin(), sliderRecord.end(), record.end() - sliderRecord.size()));

    CQnIplRotate reference;
    reference.Init();
    reference.Dialog().SetValue(30);
    std::unique_ptr<CDib> in(RandomFrame(64, 48, 8));
    std::unique_ptr<CDib> expected(Copy(in.get()));
    reference.ProcessImage(expected.get());
    std::unique_ptr<CDib> out(Cycle(node, Copy(in.get())));
    EXPECT_TRUE(Same(Pixels(out.get()), Pixels(expected.get())));
}

TEST(GeometryRecords, ZoomAndCropTails)
{
    CNodeCycle<CQnCadZoomProcessor> zoom;
    const Bytes z = SavedRecord(zoom);
    Bytes tail;
    PutInts(tail, {10, 10});
    const double two = 2.0;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(&two);
    tail.insert(tail.end(), d, d + 8);
    ASSERT_GE(z.size(), 16u);
    EXPECT_EQ(Bytes(z.end() - 16, z.end()), tail);
    EXPECT_EQ(z.size(), SavedRecord(*std::make_unique<CNodeCycle<CQnCadHorizontalFlipProcessor>>()).size() -
                            std::strlen("HorizontalFlip") + std::strlen("Zoom") + 16);

    CNodeCycle<CQnCadCropProcessor> crop;
    crop.m_rect = CRect(1, 2, 300, 400);
    const Bytes c = SavedRecord(crop);
    Bytes ctail;
    PutInts(ctail, {1, 2, 300, 400});
    EXPECT_EQ(Bytes(c.end() - 16, c.end()), ctail);
    CNodeCycle<CQnCadCropProcessor> back;
    LoadBytes(c, [&](CArchive& ar) { back.LoadSelf(ar); });
    EXPECT_EQ(back.m_rect, CRect(1, 2, 300, 400));

    // Whole records as a document holds them, written out by hand: name,
    // priority, flag, id, pin counts, view, resize handle, pin squares, tail.
    const char* common = "00000000 00000000 ffffffff 01000000 01000000"
                         "00000000 00000000 2a000000 18000000 00000000 00000000 00000000 00000000"
                         "00000000 08000000 08000000 10000000 22000000 08000000 2a000000 10000000";
    EXPECT_EQ(z, HexBytes(("04 5a6f6f6d" + std::string(common) + "0a000000 0a000000 0000000000000040").c_str()));
    EXPECT_EQ(c, HexBytes(("04 43726f70" + std::string(common) + "01000000 02000000 2c010000 90010000").c_str()));
}

// B is A shifted and brightened, so the written part of the difference
// image shows the shift chosen.
TEST(GeometryAlign, SearchDifferenceAndMends)
{
    auto shifted = [](CDib* a, int sx, int sy, int add) {
        CDib* b = Copy(a);
        CDibImage ia(a), ib(b);
        const int w = ia.Width(), h = ia.Height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const DWORD p = ia.GetPixel(((x + sx) % w + w) % w, ((y + sy) % h + h) % h);
                DWORD r = 0;
                for (int c = 0; c < 24; c += 8)
                    r |= DWORD(std::min(255, int((p >> c) & 0xFF) + add)) << c;
                ib.SetPixel(x, y, r);
            }
        return b;
    };
    // Random channels up to 245, so adding 10 never saturates.
    auto smooth = [](int w, int h) {
        std::mt19937 random(unsigned(w * h));
        CDib* f = new CDib;
        f->Create24Bits(w, h);
        CDibImage im(f);
        for (int i = 0; i < w * h; ++i)
            im.SetPixel(i, DWORD(random() % 246) | DWORD(random() % 246) << 8 | DWORD(random() % 246) << 16);
        return f;
    };
    {
        CNodeCycle<CQnCadAlignImagesProcessor> align;
        std::unique_ptr<CDib> a(smooth(40, 30));
        // B(x, y) = A(x + 1, y - 2) + 10: the best shift is (1, -2).
        CDib* b = shifted(a.get(), 1, -2, 10);
        std::unique_ptr<CDib> out(Cycle(align, Copy(a.get()), b));
        const cv::Mat o = Pixels(out.get());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool partner = x + 1 < 40 && y - 2 >= 0;
                EXPECT_EQ(o.at<int>(y, x), partner ? 0x0A0A0A : 0) << x << "," << y;
            }
    }
    {
        // Identical uniform pictures: every mean is 0, (-2, -2) is kept and
        // the first two rows and columns stay unwritten.
        CNodeCycle<CQnCadAlignImagesProcessor> align;
        std::unique_ptr<CDib> a(SolidFrame(20, 10, 0x101010));
        std::unique_ptr<CDib> out(Cycle(align, Copy(a.get()), SolidFrame(20, 10, 0x141414)));
        const cv::Mat o = Pixels(out.get());
        EXPECT_EQ(o.at<int>(1, 5), 0);
        EXPECT_EQ(o.at<int>(5, 1), 0);
        EXPECT_EQ(o.at<int>(2, 2), 0x040404);
    }
    {
        CNodeCycle<CQnCadAlignImagesProcessor> align;
        align.m_nStartX = 500;
        align.m_nRange = -1;
        std::unique_ptr<CDib> out(Cycle(align, SolidFrame(320, 20, 0x202020), SolidFrame(320, 20, 0x101010)));
        EXPECT_EQ(align.m_nStartX, 0);
        // N < 0 tries nothing: shift (0, 0); A brighter gives 0.
        EXPECT_EQ(cv::countNonZero(Pixels(out.get())), 0);
    }
    {
        // A range larger than the pictures: shifts without overlap are
        // skipped, so the choice stays among real overlaps.
        CNodeCycle<CQnCadAlignImagesProcessor> align;
        align.m_nRange = 5;
        std::unique_ptr<CDib> a(smooth(3, 2));
        std::unique_ptr<CDib> out(Cycle(align, Copy(a.get()), Copy(a.get())));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Width(), 3);
    }
}

// The matching written out plainly: each window summed position by
// position (no running sums), 16-bit wrap-around, the first smallest cost.
cv::Mat NaiveStereo(CDib* a, CDib* b, int half)
{
    CDibImage ia(a), ib(b);
    const int w = ia.Width(), h = ia.Height(), shifts = w / 2;
    half = std::max(half, 0);
    cv::Mat out(h, w, CV_32S, cv::Scalar(0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w && shifts > 0; ++x) {
            int best = 0;
            for (int d = 0; d < shifts; ++d) {
                int sum = 0;
                for (int p = std::max(x - half, 0) + 1; p <= std::min(x + half, w - 1); ++p)
                    sum += p < d ? 255 : std::abs(int(ia.GetGrayPixel(p, y)) - int(ib.GetGrayPixel(p - d, y)));
                const short cost = static_cast<short>(static_cast<std::uint16_t>(sum));
                if (d == 0 || cost < best)
                    best = cost;
            }
            const int grey = std::clamp(best, 0, 255);
            out.at<int>(y, x) = grey | grey << 8 | grey << 16;
        }
    return out;
}

// A random-dot pair: B is A moved `disparity` columns to the left, and
// the plasma pair ImageMagick rolls the same way.
TEST(GeometryStereo, EveryPixelAgainstPlainWindowSums)
{
    auto dots = [](int w, int h, unsigned seed) {
        std::mt19937 random(seed);
        CDib* f = new CDib;
        f->Create24Bits(w, h);
        CDibImage im(f);
        for (int i = 0; i < w * h; ++i)
            im.SetPixel(i, random() % 2 ? 0xFFFFFF : 0x000000);
        return f;
    };
    auto movedLeft = [](CDib* a, int by) {
        CDib* b = Copy(a);
        CDibImage ia(a), ib(b);
        for (int y = 0; y < ia.Height(); ++y)
            for (int x = 0; x < ia.Width(); ++x)
                ib.SetPixel(x, y, ia.GetPixel((x + by) % ia.Width(), y));
        return b;
    };
    std::unique_ptr<CDib> plasma(MagickFrame("-seed 7 -size 64x12 plasma:"));
    std::unique_ptr<CDib> plasmaRolled(MagickFrame("-seed 7 -size 64x12 plasma: -roll -3+0"));
    struct Case {
        const char* what;
        CDib* a;
        CDib* b;
        int width;
    };
    std::unique_ptr<CDib> a(dots(48, 6, 11)), b(movedLeft(a.get(), 4));
    // 160 columns of cost 255 at the far shifts overflow 16 bits.
    std::unique_ptr<CDib> wide(dots(160, 2, 12)), wideB(movedLeft(wide.get(), 30));
    std::vector<Case> cases = {
        {"dots, window 5", a.get(), b.get(), 5},
        {"dots, window 9", a.get(), b.get(), 9},
        {"dots, even window 4", a.get(), b.get(), 4},
        {"window wider than the row, wrapping", wide.get(), wideB.get(), 400},
        {"dots, window 3 on a wide row", wide.get(), wideB.get(), 3},
    };
    if (plasma && plasmaRolled)
        cases.push_back({"plasma rolled by 3", plasma.get(), plasmaRolled.get(), 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNodeCycle<CQnCadStereoDisparityProcessor> node;
        node.SetWindowWidth(c.width);
        std::unique_ptr<CDib> out(Cycle(node, Copy(c.a), Copy(c.b)));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(Same(Pixels(out.get()), NaiveStereo(c.a, c.b, c.width / 2)));
    }
    // The known shift matches exactly: away from the left end, where the
    // window holds only columns the shift can reach, the cost is 0.
    CNodeCycle<CQnCadStereoDisparityProcessor> node;
    std::unique_ptr<CDib> out(Cycle(node, Copy(a.get()), Copy(b.get())));
    const cv::Mat o = Pixels(out.get());
    for (int y = 0; y < 6; ++y)
        for (int x = 4 + 2; x < 48 - 4; ++x)
            EXPECT_EQ(o.at<int>(y, x), 0) << x << "," << y;
}

TEST(GeometryStereo, SizesWindowsAndSettings)
{
    {
        // Different sizes: A's size with the two green words, and the node
        // goes on with the next pair.
        CNodeCycle<CQnCadStereoDisparityProcessor> node;
        std::unique_ptr<CDib> out(Cycle(node, RandomFrame(320, 240, 20), RandomFrame(320, 200, 21)));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Width(), 320);
        EXPECT_EQ(out->Height(), 240);
        const cv::Mat o = Pixels(out.get());
        EXPECT_EQ(cv::countNonZero((o != 0) & (o != 0x00FF00)), 0);
        EXPECT_GT(cv::countNonZero(o(cv::Rect(0, 0, 60, 10)) == 0x00FF00), 0);
        EXPECT_GT(cv::countNonZero(o(cv::Rect(0, 10, 60, 12)) == 0x00FF00), 0);
        EXPECT_EQ(cv::countNonZero(o(cv::Rect(0, 30, 320, 210))), 0);
        std::unique_ptr<CDib> next(Cycle(node, SolidFrame(8, 2, 0x101010), SolidFrame(8, 2, 0x101010)));
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(node.Input(0), nullptr);
        EXPECT_EQ(node.Input(1), nullptr);
    }
    // Black: a window of 1 counts no position; a negative window counts
    // none either; a frame narrower than 2 has no shift to try.
    struct Case {
        int window, w, h;
    } black[] = {{1, 40, 5}, {-7, 40, 5}, {-2147483647, 9, 3}, {5, 1, 6}, {2147483647, 1, 1}};
    for (const Case& c : black) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " on " << c.w << "x" << c.h);
        CNodeCycle<CQnCadStereoDisparityProcessor> node;
        node.SetWindowWidth(c.window);
        std::unique_ptr<CDib> out(Cycle(node, RandomFrame(c.w, c.h, 22), RandomFrame(c.w, c.h, 23)));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(cv::countNonZero(Pixels(out.get())), 0);
    }
    {
        // The widest window there is counts the whole row, as one past it.
        CNodeCycle<CQnCadStereoDisparityProcessor> huge, whole;
        huge.SetWindowWidth(2147483647);
        whole.SetWindowWidth(2 * 12);
        std::unique_ptr<CDib> a(RandomFrame(12, 3, 24)), b(RandomFrame(12, 3, 25));
        std::unique_ptr<CDib> o1(Cycle(huge, Copy(a.get()), Copy(b.get())));
        std::unique_ptr<CDib> o2(Cycle(whole, Copy(a.get()), Copy(b.get())));
        EXPECT_TRUE(Same(Pixels(o1.get()), Pixels(o2.get())));
    }

    // A new node matches with the window its dialog shows: 5, h = 2.
    CQnMessageBoxScript boxes;
    CNodeCycle<CQnCadStereoDisparityProcessor> node;
    EXPECT_EQ(node.m_nWindowWidth, 5);
    EXPECT_EQ(node.HalfWidth(), 2);
    EXPECT_STREQ((LPCTSTR)node.GetDescription(),
                 "stereo takes two input images and calculates the left to right disparity of each point on a scan "
                 "line by scan line basis");
    EXPECT_TRUE(node.HasConfigDialog());
    EXPECT_EQ(node.NumberOfInputPin(), 2);
    std::unique_ptr<CDib> a(RandomFrame(30, 4, 26)), b(RandomFrame(30, 4, 27));
    std::unique_ptr<CDib> fresh(Cycle(node, Copy(a.get()), Copy(b.get())));
    EXPECT_TRUE(Same(Pixels(fresh.get()), NaiveStereo(a.get(), b.get(), 2)));

    // The dialog: the width typed and OK, or typed and cancelled (the
    // parameter dialog applies its text on either button and the node reads
    // it back), or no number at all (kept).
    struct Dialog {
        const char* typed;
        int button, width;
    } dialogs[] = {{"9", IDOK, 9}, {"11", IDCANCEL, 11}, {"abc", IDOK, 11}, {"-3", IDOK, -3}, {"7", IDOK, 7}};
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.typed);
        CString info;
        ASSERT_TRUE(AnswerDialog(
            "StereoDisparity Parameters",
            [&](CWnd* dlg) {
                EXPECT_EQ(DialogItemText(dlg, IDC_PARAM_EDIT), CString(std::to_string(node.m_nWindowWidth).c_str()));
                dlg->SetDlgItemText(IDC_PARAM_EDIT, d.typed);
                PressButton(dlg, d.button);
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); }));
        EXPECT_EQ(node.m_nWindowWidth, d.width);
        EXPECT_EQ(node.HalfWidth(), d.width / 2);
    }

    // Record: the base record and the window width, golden.
    const Bytes record = SavedRecord(node);
    EXPECT_EQ(record, NodeRecord("StereoDisparity", 2, 1,
                                 {0, 0, 42, 24, 0, 0, 0, 0, 0, 0, 8, 8, 0, 16, 8, 24, 34, 8, 42, 16}, {7}));
    CNodeCycle<CQnCadStereoDisparityProcessor> loaded;
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(loaded.m_nWindowWidth, 7);
    EXPECT_EQ(loaded.HalfWidth(), 3);
    EXPECT_EQ(boxes.Count(), 0u);
}

class GeometryGraph : public testing::TestWithParam<const char*> {};

TEST_P(GeometryGraph, RunsStopsSavesAndLoadsBack)
{
    CheckKeyRunsStopsSavesAndLoadsBack(QN_GEOMETRY_PLUGIN, "GeometryProcessor", GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryKey, GeometryGraph,
                         testing::Values("Zoom", "Resize", "Rotate", "HorizontalFlip", "VerticalFlip",
                                         "HorizontalMirror", "VerticalMirror", "Crop", "Align",
                                         "StereoDisparity"));

} // namespace
