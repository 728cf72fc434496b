// TavoGeometyProcessor: zoom, resize, crop, flips, mirrors, rotate and
// align on frames made here, their records, and every key in a graph.
#include "GeometryNodes.h"
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

CDib* RandomFrame(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    CDib* frame = new CDib;
    frame->Create24Bits(w, h);
    CDibImage image(frame);
    for (int i = 0; i < w * h; ++i)
        image.SetPixel(i, random() & 0xFFFFFF);
    return frame;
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

TEST(GeometryRotate, SliderRecordAndOutput)
{
    CNodeCycle<CQnCadRotateProcessor> node;
    CSliderController& slider = node.GetProcessor().Dialog();
    ASSERT_NE(slider.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(slider.IsWindowVisible());
    EXPECT_EQ(slider.Value().load(), 0);
    slider.SetValue(30);
    const Bytes record = SavedRecord(node);
    const Bytes sliderRecord = CadArchiveBytes([&](CArchive& ar) { slider.SaveConfig(ar); });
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
    CadLoadBytes(c, [&](CArchive& ar) { back.LoadSelf(ar); });
    EXPECT_EQ(back.m_rect, CRect(1, 2, 300, 400));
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

class GeometryGraph : public testing::TestWithParam<const char*> {};

TEST_P(GeometryGraph, RunsStopsSavesAndLoadsBack)
{
    CQnMessageBoxScript boxes;
    CCadStopWindow canvas;
    ASSERT_TRUE(canvas.Open());
    CQnCadProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(QN_GEOMETRY_PLUGIN, false));
    CQnCadPipeline pipeline;
    canvas.pipeline = &pipeline;
    pipeline.SetRoster(&roster);
    CQnCadProcessor* node = pipeline.NewProcessor(GetParam(), "GeometryProcessor", false);
    ASSERT_NE(node, nullptr);
    for (int pin = 0; pin < node->NumberOfInputPin(); ++pin) {
        CQnCadProcessor* source = pipeline.NewProcessor("FrameGenerator", "BuildInIpClass", false);
        SQnCadLinkInfo out{source, 0, eOutputPin}, in{node, pin, eInputPin};
        ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
    }
    CQnCadProcessor* trash = pipeline.NewProcessor("Trash", "BuildInIpClass", false);
    SQnCadLinkInfo out{node, 0, eOutputPin}, in{trash, 0, eInputPin};
    ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
    ASSERT_TRUE(pipeline.Run(&canvas));
    EXPECT_TRUE(PumpUntil([&] { return node->FrameCount() >= 3; }));
    pipeline.Stop();
    EXPECT_FALSE(node->IsRunning());
    const Bytes saved = CadArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    CadLoadBytes(saved, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    CQnCadProcessor* back = loaded.FindProcessor(node->IdNumber());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SavedRecord(*back), SavedRecord(*node));
    loaded.RemoveAll();
    pipeline.RemoveAll();
    canvas.DestroyWindow();
    EXPECT_EQ(boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, GeometryGraph,
                         testing::Values("Zoom", "Resize", "Rotate", "HorizontalFlip", "VerticalFlip",
                                         "HorizontalMirror", "VerticalMirror", "Crop", "Align"));

} // namespace
