// TavoGeometyProcessor: zoom, resize, crop, flips, mirrors, rotate, align
// and stereo matching on frames made here or by ImageMagick, their records,
// and every key in a graph.
#include "GeometryNodes.h"
#include "QnRowPaths.h"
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

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The whole packed DIB: header, table, rows and their padding.
Bytes DibBlock(CDib* f)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(f->m_lpbi);
    return Bytes(p, p + GlobalSize(f->m_hDib));
}

// The same picture stored top-down (negative height).
CDib* TopDown(CDib* f)
{
    CDibImage in(f);
    const int w = in.Width(), h = in.Height(), stride = (3 * w + 3) & ~3;
    BITMAPINFO info{};
    info.bmiHeader = *f->m_lpbi;
    info.bmiHeader.biHeight = -h;
    Bytes bits(std::size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DWORD c = in.GetPixel(x, y);
            unsigned char* p = &bits[std::size_t(y) * stride + 3 * x];
            p[0] = (c >> 16) & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = c & 0xFF;
        }
    CDib* t = new CDib;
    EXPECT_TRUE(t->Create(info, bits.data()));
    return t;
}

// An 8-bit frame over the grey table, random indices.
CDib* Grey8Frame(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    const int stride = (w + 3) & ~3;
    Bytes bits(std::size_t(stride) * h);
    for (auto& b : bits)
        b = static_cast<unsigned char>(random());
    CDib* f = new CDib;
    EXPECT_TRUE(f->Create8Bits(w, h, nullptr, bits.data()));
    return f;
}

// The frame layouts the row paths take (bottom-up and top-down 24-bit) and
// one they leave to the per-pixel path (8-bit), at odd sizes.
std::vector<std::pair<std::string, std::unique_ptr<CDib>>> Layouts(int w, int h, unsigned seed)
{
    std::vector<std::pair<std::string, std::unique_ptr<CDib>>> frames;
    frames.emplace_back("bottom-up", RandomFrame(w, h, seed));
    frames.emplace_back("top-down", TopDown(frames[0].second.get()));
    frames.emplace_back("8-bit", Grey8Frame(w, h, seed + 1));
    return frames;
}

// Runs body with the vector row loops and with the plain ones (the nodes'
// own, and the kernels they share with QnCore's built-in processors).
template <class Body> void BothRowForms(Body body)
{
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector rows" : "plain rows");
        QnGeometryUseVectorRows(vector);
        QnSetRowVectorsForTest(vector);
        body();
    }
    QnGeometryUseVectorRows(true);
    QnSetRowVectorsForTest(true);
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

// The crop as first written: pixel by pixel between two drawing contexts.
CDib* CropByDrawing(CDib* in, const CRect& r)
{
    std::unique_ptr<CDib> source(Copy(in));
    CDib* out = new CDib;
    EXPECT_TRUE(out->Create24Bits(r.Width(), r.Height()));
    CDibDC from(NULL, source.get()), to(NULL, out);
    for (int i = 0; i < r.Height(); ++i)
        for (int j = 0; j < r.Width(); ++j)
            to.SetPixel(j, i, from.GetPixel(r.left + j, r.top + i));
    return out;
}

// Every layout and odd rectangles (to the frame's last row and column
// included): the same block, byte for byte, as the drawing contexts make.
TEST(GeometryCrop, SameBytesAsDrawingContexts)
{
    for (auto& [layout, frame] : Layouts(37, 23, 30))
        for (CRect r : {CRect(3, 5, 36, 22), CRect(0, 0, 37, 23), CRect(36, 22, 37, 23), CRect(1, 0, 2, 23)}) {
            SCOPED_TRACE(testing::Message() << layout << " " << r.left << "," << r.top << "," << r.right << ","
                                            << r.bottom);
            CNodeCycle<CQnCadCropProcessor> crop;
            crop.m_rect = r;
            std::unique_ptr<CDib> out(Cycle(crop, Copy(frame.get())));
            ASSERT_TRUE(out && out->IsValid());
            std::unique_ptr<CDib> expected(CropByDrawing(frame.get(), r));
            EXPECT_EQ(DibBlock(out.get()), DibBlock(expected.get()));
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

// Odd sizes both ways (shrinking, growing, one row or column) and every
// layout: the block, byte for byte, is the one qnbase's stretched drawing
// gives.
TEST(GeometryResize, SameBytesAsDrawingAtOddSizes)
{
    for (auto [w, h] : {std::pair{37, 23}, std::pair{5, 3}, std::pair{1, 9}})
        for (auto& [layout, frame] : Layouts(w, h, unsigned(w + h)))
            for (auto [tw, th] : {std::pair{13, 7}, std::pair{161, 97}, std::pair{37, 1}, std::pair{1, 50}}) {
                SCOPED_TRACE(testing::Message() << layout << " " << w << "x" << h << " to " << tw << "x" << th);
                CNodeCycle<CQnCadResizeProcessor> resize;
                resize.m_nWidth = tw;
                resize.m_nHeight = th;
                std::unique_ptr<CDib> out(Cycle(resize, Copy(frame.get())));
                ASSERT_TRUE(out && out->IsValid());
                CDib expected;
                expected.Create24Bits(tw, th);
                {
                    CDibDC dc(NULL, &expected);
                    CRect all(0, 0, tw, th);
                    frame->Draw(&dc, all);
                }
                EXPECT_EQ(DibBlock(out.get()), DibBlock(&expected));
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

// Every layout at an odd size, both row forms: flips as the library flips
// (whole blocks, row padding included), mirrors as QnCore's built-in ones,
// zoom as its rule written out.
TEST(GeometryFlipsAndMirrors, EveryLayoutAndBothRowForms)
{
    BothRowForms([] {
        for (auto& [layout, frame] : Layouts(37, 23, 40)) {
            SCOPED_TRACE(layout);
            auto library = [&](auto flip) {
                std::unique_ptr<CDib> e(Copy(frame.get()));
                CDibImage image(e.get());
                (image.*flip)();
                return DibBlock(e.get());
            };
            CNodeCycle<CQnCadHorizontalFlipProcessor> h;
            std::unique_ptr<CDib> ho(Cycle(h, Copy(frame.get())));
            EXPECT_EQ(DibBlock(ho.get()), library(&CDibImage::HorizontalFlip));
            CNodeCycle<CQnCadVerticalFlipProcessor> v;
            std::unique_ptr<CDib> vo(Cycle(v, Copy(frame.get())));
            EXPECT_EQ(DibBlock(vo.get()), library(&CDibImage::VerticalFlip));

            CNodeCycle<CQnCadVerticalMirrorProcessor> vm;
            CQnVerticalMirrorProcessor vmBuiltIn;
            std::unique_ptr<CDib> vmExpected(Copy(frame.get()));
            vmBuiltIn.ProcessImage(vmExpected.get());
            std::unique_ptr<CDib> vmOut(Cycle(vm, Copy(frame.get())));
            EXPECT_EQ(DibBlock(vmOut.get()), DibBlock(vmExpected.get()));
            CNodeCycle<CQnCadHorizontalMirrorProcessor> hm;
            CQnHorizontalMirrorProcessor hmBuiltIn;
            std::unique_ptr<CDib> hmExpected(Copy(frame.get()));
            hmBuiltIn.ProcessImage(hmExpected.get());
            std::unique_ptr<CDib> hmOut(Cycle(hm, Copy(frame.get())));
            EXPECT_EQ(DibBlock(hmOut.get()), DibBlock(hmExpected.get()));

            CNodeCycle<CQnCadZoomProcessor> zoom;
            zoom.m_dFactor = 1.7;
            zoom.m_nCenterX = 20;
            zoom.m_nCenterY = 9;
            std::unique_ptr<CDib> zo(Cycle(zoom, Copy(frame.get())));
            EXPECT_TRUE(Same(Pixels(zo.get()), NaiveZoom(Pixels(frame.get()), 20, 9, 1.7)));
        }
    });
}

// The flip's and the fold's vector steps (five pixels from each end, or
// into the left half) at every width around them: none, one, a step with
// and without a pixel left over, and wide rows; both row forms.
TEST(GeometryFlipsAndMirrors, EveryWidthAroundTheVectorSteps)
{
    std::vector<int> widths;
    for (int w = 1; w <= 45; ++w)
        widths.push_back(w);
    for (int w : {63, 64, 65, 66, 100, 101})
        widths.push_back(w);
    BothRowForms([&] {
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << "width " << w);
            std::unique_ptr<CDib> frame(RandomFrame(w, 2, unsigned(w)));
            std::unique_ptr<CDib> flipped(Copy(frame.get()));
            CDibImage(flipped.get()).HorizontalFlip();
            CNodeCycle<CQnCadHorizontalFlipProcessor> flip;
            std::unique_ptr<CDib> flipOut(Cycle(flip, Copy(frame.get())));
            EXPECT_EQ(DibBlock(flipOut.get()), DibBlock(flipped.get()));

            cv::Mat folded = Pixels(frame.get());
            for (int x = 0; x < w / 2; ++x)
                folded.col(w - 1 - x).copyTo(folded.col(x));
            CNodeCycle<CQnCadHorizontalMirrorProcessor> fold;
            std::unique_ptr<CDib> foldOut(Cycle(fold, Copy(frame.get())));
            EXPECT_TRUE(Same(Pixels(foldOut.get()), folded));
        }
    });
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
        align.SetSettings({500, 0, -1});
        std::unique_ptr<CDib> out(Cycle(align, SolidFrame(320, 20, 0x202020), SolidFrame(320, 20, 0x101010)));
        EXPECT_EQ(align.Settings().startX, 0);
        // N < 0 tries nothing: shift (0, 0); A brighter gives 0.
        EXPECT_EQ(cv::countNonZero(Pixels(out.get())), 0);
    }
    {
        // A range larger than the pictures: shifts without overlap are
        // skipped, so the choice stays among real overlaps.
        CNodeCycle<CQnCadAlignImagesProcessor> align;
        align.SetSettings({0, 0, 5});
        std::unique_ptr<CDib> a(smooth(3, 2));
        std::unique_ptr<CDib> out(Cycle(align, Copy(a.get()), Copy(a.get())));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Width(), 3);
    }
}

// The alignment as first written: grey and colour pixel by pixel through
// the library's accessors, over every shift of the range.
CDib* NaiveAlign(CDib* a, CDib* b, int X, int Y, int N)
{
    CDibImage ia(a), ib(b);
    const int w = std::min(ia.Width(), ib.Width()), h = std::min(ia.Height(), ib.Height());
    CDib* out = new CDib;
    out->Create24Bits(w, h);
    CDibImage io(out);
    double best = FLT_MAX;
    int bx = 0, by = 0;
    for (int dy = Y - N; dy <= Y + N; ++dy)
        for (int dx = X - N; dx <= X + N; ++dx) {
            const int x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
            const int y0 = std::max(0, -dy), y1 = std::min(h, h - dy);
            if (x0 >= x1 || y0 >= y1)
                continue;
            double sum = 0.0;
            long long count = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    sum += std::abs(int(ib.GetGrayPixel(x, y)) - int(ia.GetGrayPixel(x + dx, y + dy)));
                    ++count;
                }
            if (sum / count < best) {
                best = sum / count;
                bx = dx;
                by = dy;
            }
        }
    for (int y = std::max(0, -by); y < std::min(h, h - by); ++y)
        for (int x = std::max(0, -bx); x < std::min(w, w - bx); ++x) {
            const DWORD pb = ib.GetPixel(x, y), pa = ia.GetPixel(x + bx, y + by);
            DWORD r = 0;
            for (int c = 0; c < 24; c += 8)
                r |= DWORD(std::max(0, int((pb >> c) & 0xFF) - int((pa >> c) & 0xFF))) << c;
            io.SetPixel(x, y, r);
        }
    return out;
}

// Odd sizes (rows not a multiple of the vector width), every layout, the
// two pictures of different sizes, a start off the middle, ranges past the
// frame: the same block as the plain search, in both row forms.
TEST(GeometryAlign, SameBytesAsPlainSearch)
{
    struct Case {
        int w, h, X, Y, N;
    } cases[] = {{37, 23, 0, 0, 2}, {37, 23, 3, 1, 4}, {19, 5, 0, 0, 30}, {61, 2, 2, 1, 1}};
    BothRowForms([&] {
        for (const Case& c : cases)
            for (auto& [layout, frame] : Layouts(c.w, c.h, unsigned(c.w * c.h))) {
                SCOPED_TRACE(testing::Message() << layout << " " << c.w << "x" << c.h << " N " << c.N);
                // B: A moved by (1, 2), with its own noise, one column and
                // row larger.
                std::unique_ptr<CDib> b(RandomFrame(c.w + 1, c.h + 1, 99));
                {
                    CDibImage ia(frame.get()), ib(b.get());
                    for (int y = 0; y + 2 < c.h; ++y)
                        for (int x = 0; x + 1 < c.w; ++x)
                            if ((x * 7 + y * 3) % 5 != 0)
                                ib.SetPixel(x, y, ia.GetPixel(x + 1, y + 2));
                }
                CNodeCycle<CQnCadAlignImagesProcessor> align;
                align.SetSettings({c.X, c.Y, c.N});
                std::unique_ptr<CDib> out(Cycle(align, Copy(frame.get()), Copy(b.get())));
                ASSERT_TRUE(out && out->IsValid());
                std::unique_ptr<CDib> expected(NaiveAlign(frame.get(), b.get(), c.X, c.Y, c.N));
                EXPECT_EQ(DibBlock(out.get()), DibBlock(expected.get()));
            }
    });
}

// The range from a document or the dialog is kept within -1 .. kMaxRange;
// a range set past that still searches only the frame's own shifts (the
// walk once overflowed and never ended); a stop asked for ends the search
// and drops the frame.
TEST(GeometryAlign, RangeBoundsAndStop)
{
    using Align = CQnCadAlignImagesProcessor;
    for (auto [stored, loaded] : {std::pair{INT_MAX, Align::kMaxRange}, std::pair{INT_MIN, -1},
                                  std::pair{-5, -1}, std::pair{7, 7}, std::pair{Align::kMaxRange + 1, Align::kMaxRange}}) {
        CNodeCycle<Align> node;
        node.SetSettings({0, 0, stored});
        const Bytes record = SavedRecord(node);
        CNodeCycle<Align> back;
        LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(back.LoadSelf(ar)); });
        EXPECT_EQ(back.Settings().range, loaded) << stored;
    }
    {
        CQnMessageBoxScript boxes;
        CNodeCycle<Align> node;
        ASSERT_TRUE(AnswerDialog(
            "Alignment Parameters",
            [&](CWnd* dlg) {
                dlg->SetDlgItemText(IDC_PARAM_EDIT, "1 2 2147483647");
                PressButton(dlg, IDOK);
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); }));
        const Align::SSettings s = node.Settings();
        EXPECT_EQ(s.startX, 1);
        EXPECT_EQ(s.startY, 2);
        EXPECT_EQ(s.range, Align::kMaxRange);
    }
    {
        // INT_MAX about (5, 3) on 9 x 6: every shift of the frame, once.
        std::unique_ptr<CDib> a(RandomFrame(9, 6, 50)), b(RandomFrame(9, 6, 51));
        CNodeCycle<Align> node;
        node.SetSettings({5, 3, INT_MAX});
        std::unique_ptr<CDib> out(Cycle(node, Copy(a.get()), Copy(b.get())));
        ASSERT_NE(out, nullptr);
        std::unique_ptr<CDib> expected(NaiveAlign(a.get(), b.get(), 0, 0, 8));
        EXPECT_EQ(DibBlock(out.get()), DibBlock(expected.get()));
    }
    {
        int stop = 1;
        CNodeCycle<Align> node;
        node.SetStopFlag(&stop);
        node.SetSettings({0, 0, Align::kMaxRange});
        node.Feed(0, RandomFrame(640, 480, 52));
        node.Feed(1, RandomFrame(640, 480, 53));
        EXPECT_TRUE(node.ProcessCode());
        EXPECT_EQ(node.Take(0), nullptr);
        EXPECT_EQ(node.Input(0), nullptr);
        EXPECT_EQ(node.Input(1), nullptr);
        // Without the stop the next pair is aligned.
        stop = 0;
        std::unique_ptr<CDib> out(Cycle(node, SolidFrame(8, 4, 0x101010), SolidFrame(8, 4, 0x202020)));
        ASSERT_NE(out, nullptr);
        node.SetStopFlag(nullptr);
    }
}

// The dialog answered on the GUI thread while the node aligns frames on a
// thread of its own: every frame is aligned with one whole answer (or the
// settings before them, or an answer whose start the node corrected), and
// the last answer stays. ThreadSanitizer watches the settings meanwhile.
TEST(GeometryAlign, DialogWhileRunning)
{
    using Align = CQnCadAlignImagesProcessor;
    const int w = 24, h = 16;
    std::unique_ptr<CDib> a(RandomFrame(w, h, 70)), b(RandomFrame(w, h, 71));
    {
        // B takes most of A moved by (2, 1), so the shifts differ in cost.
        CDibImage ia(a.get()), ib(b.get());
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 2 < w; ++x)
                if ((x + 2 * y) % 7 != 0)
                    ib.SetPixel(x, y, ia.GetPixel(x + 2, y + 1));
    }
    struct Answer {
        const char* typed;
        Align::SSettings kept;
    } answers[] = {{"0 0 1", {0, 0, 1}},  {"3 2 2", {3, 2, 2}},   {"500 1 1", {0, 1, 1}},
                   {"1 1 0", {1, 1, 0}},  {"2 0 3", {2, 0, 3}},   {"0 -4 -1", {0, 0, -1}},
                   {"5 3 4", {5, 3, 4}}};
    // Every output the node may give, the settings of a new node first.
    std::vector<Bytes> allowed;
    auto allow = [&](const Align::SSettings& s) {
        std::unique_ptr<CDib> e(NaiveAlign(a.get(), b.get(), s.startX, s.startY, s.range));
        allowed.push_back(DibBlock(e.get()));
    };
    allow(Align::SSettings{});
    for (const Answer& answer : answers)
        allow(answer.kept);

    CQnMessageBoxScript boxes;
    CNodeCycle<Align> node;
    std::atomic<bool> answered{false};
    std::atomic<int> frames{0}, strange{0};
    std::thread running([&] {
        // A few frames after the last answer, so it is seen running too.
        for (int after = 0; after < 3;) {
            std::unique_ptr<CDib> out(Cycle(node, Copy(a.get()), Copy(b.get())));
            if (!out || std::find(allowed.begin(), allowed.end(), DibBlock(out.get())) == allowed.end())
                strange.fetch_add(1);
            frames.fetch_add(1);
            if (answered.load())
                ++after;
        }
    });
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.typed);
        const int before = frames.load();
        EXPECT_TRUE(AnswerDialog(
            "Alignment Parameters",
            [&](CWnd* dlg) {
                dlg->SetDlgItemText(IDC_PARAM_EDIT, answer.typed);
                PressButton(dlg, IDOK);
            },
            [&] { EXPECT_TRUE(node.ConfigSelf()); }));
        // Some frames under each answer.
        while (frames.load() < before + 2)
            std::this_thread::yield();
    }
    answered.store(true);
    running.join();
    EXPECT_EQ(strange.load(), 0) << "of " << frames.load() << " frames";
    const Align::SSettings last = node.Settings();
    EXPECT_EQ(last.startX, 5);
    EXPECT_EQ(last.startY, 3);
    EXPECT_EQ(last.range, 4);
    EXPECT_EQ(boxes.Count(), 0u);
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
    std::unique_ptr<CDib> odd(RandomFrame(37, 3, 13)), oddB(TopDown(odd.get()));
    std::unique_ptr<CDib> grey(Grey8Frame(29, 3, 14)), greyB(Grey8Frame(29, 3, 15));
    cases.push_back({"odd width, B top-down", odd.get(), oddB.get(), 5});
    cases.push_back({"8-bit pair", grey.get(), greyB.get(), 3});
    BothRowForms([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            CNodeCycle<CQnCadStereoDisparityProcessor> node;
            node.SetWindowWidth(c.width);
            std::unique_ptr<CDib> out(Cycle(node, Copy(c.a), Copy(c.b)));
            ASSERT_NE(out, nullptr);
            EXPECT_TRUE(Same(Pixels(out.get()), NaiveStereo(c.a, c.b, c.width / 2)));
        }
    });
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

// A stop asked for before the frame or while it is matched (a 1080p pair
// takes about a second) drops the frame: no output, both inputs freed; the
// next pair without the stop is matched.
TEST(GeometryStereo, StopDropsTheFrame)
{
    for (bool whileRunning : {false, true}) {
        SCOPED_TRACE(whileRunning ? "stop while matching" : "stop before the frame");
        int stop = whileRunning ? 0 : 1;
        CNodeCycle<CQnCadStereoDisparityProcessor> node;
        node.SetStopFlag(&stop);
        std::atomic<int> deleted{0};
        node.Feed(0, new CTrackedDib(deleted, 1920, 1080));
        node.Feed(1, new CTrackedDib(deleted, 1920, 1080));
        std::thread matching([&] { EXPECT_TRUE(node.ProcessCode()); });
        if (whileRunning)
            std::atomic_ref<int>(stop).store(1, std::memory_order_relaxed);
        matching.join();
        std::unique_ptr<CDib> dropped(node.Take(0));
        EXPECT_EQ(dropped, nullptr);
        EXPECT_EQ(deleted.load(), 2);
        EXPECT_EQ(node.Input(0), nullptr);
        EXPECT_EQ(node.Input(1), nullptr);
        stop = 0;
        std::unique_ptr<CDib> a(RandomFrame(30, 4, 80)), b(RandomFrame(30, 4, 81));
        std::unique_ptr<CDib> out(Cycle(node, Copy(a.get()), Copy(b.get())));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(Same(Pixels(out.get()), NaiveStereo(a.get(), b.get(), 2)));
        node.SetStopFlag(nullptr);
    }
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
