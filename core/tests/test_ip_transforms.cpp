// Built-in processors that hand the frame to a linked library (rotation,
// spectra, thinning) and the viewing and measuring probes: what reaches the
// outside functions, what the probes measure and draw, that the probes leave
// the frame alone, and their records.
#include "QnGeometryProcessors.h"
#include "QnImageProcessorRoster.h"
#include "QnBuildInImageProcessorDll.h"
#include "QnRowPaths.h"
#include "QnViewingProcessors.h"
#include "ip_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Signatures of the linked functions: the plain run form, and rotation, which takes its angle as a
// double.
typedef int (*RunFn)(CDibImage*, CStdioEdit*);
typedef int (*RotateFn)(CDibImage*, double);

// The outside functions as QnCore sees them: the libraries it links are in
// the process already.
template <class Fn>
Fn Linked(const char* name)
{
    // dlsym with RTLD_DEFAULT searches every library already in the process, so a null result
    // means the named function is not linked in.
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// Builds a w by h 24-bit frame, fills each pixel with colour(x, y) through a CDibImage view, and
// hands over ownership of the frame.
std::unique_ptr<CDib> Frame(int w, int h, const std::function<DWORD(int, int)>& colour)
{
    auto dib = std::make_unique<CDib>();
    dib->Create24Bits(w, h);
    CDibImage image(dib.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, colour(x, y));
    return dib;
}

// Masking with 0xFFFFFF keeps each value within the 24 bits of one pixel.
DWORD Pattern(int x, int y) { return static_cast<DWORD>((x * 40503u + y * 2654435761u) & 0xFFFFFF); }

std::vector<BYTE> PixelBytes(CDib& dib)
{
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib.GetBits());
    // Rows are padded to a multiple of four bytes: width 31 gives 93 bytes, rounded up to 96.
    // Height is negative for a top-down frame, hence abs. Comparing raw bytes also covers the
    // padding.
    const size_t stride = (static_cast<size_t>(dib.Width()) * 3 + 3) & ~size_t(3);
    return std::vector<BYTE>(bits, bits + stride * std::abs(dib.Height()));
}

TEST(IpTransforms, EveryListedNameMakesItsClass)
{
    CQnBuildInImageProcessorDll library;
    // Load with a null path loads the built-in library. Each of its 33 names must create a
    // processor that reports the same name and has no configuration dialog.
    ASSERT_TRUE(library.Load(nullptr));
    CStringArray& names = library.GetAllIpName();
    ASSERT_EQ(names.GetSize(), 33);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const char* name = names[i];
        CQnImageProcessor* p = library.NewIpClass(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->Name(), name);
        EXPECT_FALSE(p->HasConfigDlg()) << name;
    }
}

TEST(IpTransforms, RotateHandsTheSliderOverAsDegrees)
{
    // The reference result comes from calling RotateWithAngle directly on a second frame with the
    // same pixels.
    RotateFn rotate = Linked<RotateFn>("RotateWithAngle");
    ASSERT_NE(rotate, nullptr) << "QnCore links WarpAddon";
    CQnRotateImageProcessor p;
    for (int angle : {0, 37, 180, 360}) {
        // The range is set before each value so that every angle from 0 to 360 lies within it.
        p.Slider().SetRange(0, 360);
        p.Slider().SetValue(angle);
        auto got = Frame(31, 20, Pattern);
        auto want = Frame(31, 20, Pattern);
        EXPECT_TRUE(p.ProcessImage(got.get()));
        CDibImage image(want.get());
        // Identical bytes show that the processor passes the slider value to the function
        // unchanged as degrees.
        rotate(&image, static_cast<double>(angle));
        EXPECT_EQ(PixelBytes(*got), PixelBytes(*want)) << angle;
    }
    // 37 degrees really turns the picture; 0 leaves it.
    auto turned = Frame(31, 20, Pattern), kept = Frame(31, 20, Pattern), original = Frame(31, 20, Pattern);
    p.Slider().SetValue(37);
    p.ProcessImage(turned.get());
    p.Slider().SetValue(0);
    p.ProcessImage(kept.get());
    EXPECT_NE(PixelBytes(*turned), PixelBytes(*original));
    EXPECT_EQ(PixelBytes(*kept), PixelBytes(*original));
}

TEST(IpTransforms, RotateInitAndRecord)
{
    CQnRotateImageProcessor p;
    // SetAngle only stores the angle, and the slider keeps its own value until Init.
    p.SetAngle(30);
    EXPECT_NE(p.Slider().Value().load(), 30) << "the slider takes the angle at Init";
    Bytes before = ArchiveBytes([&](CArchive& ar) { p.SaveConfig(ar); });
    // The record is 28 bytes: 16 that stay zero while no window exists, then three ints.
    ASSERT_EQ(before.size(), 28u);
    EXPECT_EQ(Bytes(before.begin(), before.begin() + 16), Bytes(16, 0)) << "no window yet";

    // LoadConfig takes the first of the three ints, 275, as the slider value, and SaveConfig
    // writes the same 28 bytes back.
    Bytes record(16, 0);
    for (int v : {275, 0, 360})
        PutInt(record, v);
    LoadBytes(record, [&](CArchive& ar) { p.LoadConfig(ar); });
    EXPECT_EQ(p.Slider().Value().load(), 275);
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { p.SaveConfig(ar); }), record);

    // Init applies the stored angle of 30 over the 275 read from the record.
    ASSERT_TRUE(p.Init());
    EXPECT_EQ(p.Slider().Value().load(), 30);
    CString title;
    p.Slider().GetWindowText(title);
    EXPECT_TRUE(std::string(title).starts_with("Rotation Angle:")) << title;  // the slider adds its value
    p.Slider().DestroyWindow();

    // Without SetAngle, Init starts the slider at 180.
    CQnRotateImageProcessor fresh;
    ASSERT_TRUE(fresh.Init());
    EXPECT_EQ(fresh.Slider().Value().load(), 180);
    fresh.Slider().DestroyWindow();
}

TEST(IpTransforms, OutsideFunctionProcessorsEqualTheirFunctionAndAlwaysSucceed)
{
    struct Case {
        const char* function;
        std::function<CQnImageProcessor*()> make;
    } cases[] = {
        {"ForwardFFT", [] { return new CQnForwardFFT; }},
        {"InverseFFT", [] { return new CQnInverseFFT; }},
        {"Skeleton", [] { return new CQnSkeletonImageProcessor; }},
    };
    // Each processor must give the same bytes as calling its linked function directly on an
    // identical frame.
    for (const Case& c : cases) {
        RunFn run = Linked<RunFn>(c.function);
        ASSERT_NE(run, nullptr) << c.function;
        std::unique_ptr<CQnImageProcessor> p(c.make());
        auto got = Frame(17, 12, Pattern), want = Frame(17, 12, Pattern);
        EXPECT_TRUE(p->ProcessImage(got.get())) << c.function;
        CDibImage image(want.get());
        run(&image, nullptr);
        EXPECT_EQ(PixelBytes(*got), PixelBytes(*want)) << c.function;
        // The function refuses a frame without pixels; the processor still
        // reports success and leaves it.
        CDib empty;
        EXPECT_TRUE(p->ProcessImage(&empty)) << c.function;
        EXPECT_TRUE(p->ProcessImage(nullptr)) << c.function;
    }
}

TEST(IpTransforms, ConstantFrameSpectrumIsOneBrightCentrePixel)
{
    // Worked example: on a 20x14 constant frame, only (10, 7), which is (w / 2, h / 2), is lit, at
    // full white.
    CQnForwardFFT fft;
    auto frame = Frame(20, 14, [](int, int) { return DWORD(0x336699); });
    fft.ProcessImage(frame.get());
    CDibImage image(frame.get());
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x)
            if (image.GetPixel(x, y) != 0)
                lit.insert({x, y});
    EXPECT_EQ(lit, (std::set<std::pair<int, int>>{{10, 7}}));
    EXPECT_EQ(image.GetPixel(10, 7), 0xFFFFFFu);
}

// Frame bytes before and after each probe, with its window open.
TEST(IpTransforms, ProbesLeaveTheFrameAlone)
{
    CQnHistogramProcessor histogram;
    CQnDrawImage drawImage;
    CQnVariance variance;
    CQnImageProcessor* probes[] = {&histogram, &drawImage, &variance};
    // Each probe's Init opens its window first, so its drawing runs during ProcessImage.
    for (CQnImageProcessor* p : probes) {
        ASSERT_TRUE(p->Init()) << p->Name();
        auto frame = Frame(23, 17, Pattern);
        const std::vector<BYTE> before = PixelBytes(*frame);
        EXPECT_TRUE(p->ProcessImage(frame.get()));
        EXPECT_EQ(PixelBytes(*frame), before) << p->Name();
    }
    histogram.View().DestroyWindow();
    drawImage.View().DestroyWindow();
    variance.Graph().DestroyWindow();
}

TEST(IpTransforms, VarianceMeasuresTheSpreadAndItsRangeOnlyGrows)
{
    // The graph starts with a range of 0 to 100.
    CQnVariance p;
    ASSERT_TRUE(p.Init());
    CString title;
    p.Graph().GetWindowText(title);
    EXPECT_STREQ(title, "Variance");
    EXPECT_EQ(p.Graph().m_trace.GetMin(), 0.0);
    EXPECT_EQ(p.Graph().m_trace.GetMax(), 100.0);

    // Expected values are the sample standard deviation, with n - 1 in the denominator. A single
    // pixel must give 0, not the NaN that dividing by n - 1 = 0 would produce.
    struct Case {
        const char* name;
        int w, h;
        std::function<DWORD(int, int)> colour;
        double value;
        double rangeAfter;
    } cases[] = {
        {"uniform", 10, 10, [](int, int) { return DWORD(0x808080); }, 0.0, 100.0},
        {"uniform odd grey", 7, 3, [](int, int) { return DWORD(0x010203); }, 0.0, 100.0},
        {"one pixel", 1, 1, [](int, int) { return DWORD(0xFFFFFF); }, 0.0, 100.0},
        {"half black half white", 8, 5, [](int x, int) { return x < 4 ? DWORD(0) : DWORD(0xFFFFFF); },
         127.5 * std::sqrt(40.0 / 39.0), 127.5 * std::sqrt(40.0 / 39.0) + 100.0},
        // A quarter white spreads less: the range stays where it grew to.
        {"quarter white", 8, 5, [](int x, int) { return x < 6 ? DWORD(0) : DWORD(0xFFFFFF); },
         std::sqrt((40.0 * 10 * 255 * 255 - 100.0 * 255 * 255) / (40.0 * 39)), 127.5 * std::sqrt(40.0 / 39.0) + 100.0},
    };
    // Worked example: half black and half white on 8x5 is 20 pixels at 0 and 20 at 255, mean
    // 127.5, so the value is 127.5 × sqrt(40 / 39), about 129.1. That exceeds 100, so the maximum
    // grows to value + 100, about 229.1. The quarter-white case, 10 of 40 pixels, spreads less and
    // leaves it there.
    for (const Case& c : cases) {
        auto frame = Frame(c.w, c.h, c.colour);
        p.ProcessImage(frame.get());
        EXPECT_NEAR(p.LastValue(), c.value, 1e-9) << c.name;
        EXPECT_FALSE(std::isnan(p.LastValue())) << c.name;
        EXPECT_NEAR(p.Graph().m_trace.GetMax(), c.rangeAfter, 1e-9) << c.name;
    }
    p.Graph().DestroyWindow();
}

// Variance and RCSum read 24- and 32-bit frames by rows: the same value,
// the same sums and the same drawn frame as through CDibImage. RCSum's
// vector form takes four rows and four pixels a step: the widths and
// heights sit around both.
TEST(IpTransforms, MeasuresGiveTheSameResultsOnBothPaths)
{
    // Each kind is width, height, bit depth and whether rows run top-down. The widths and heights
    // sit below, at and above multiples of four.
    struct Kind {
        int w, h, bits;
        bool topDown;
    } kinds[] = {{17, 9, 24, false}, {13, 6, 32, true}, {1, 7, 24, false}, {9, 1, 32, false}, {64, 48, 24, true},
                 {75, 5, 32, false}, {71, 4, 24, false}, {3, 8, 24, false}, {4, 5, 32, false},
                 {5, 4, 24, true},   {7, 8, 32, true},  {15, 9, 24, false}, {16, 12, 32, false}};
    for (const Kind& k : kinds) {
        auto make = [&] {
            auto frame = Frame(k.w, k.h, [](int x, int y) { return DWORD((x * 7919 + y * 104729) * 2654435761u) & 0xFFFFFF; });
            // Bottom-up 24-bit frames come straight from Frame. Every other kind is rebuilt
            // through BITMAPINFO with the same pixels.
            if (k.bits == 24 && !k.topDown)
                return frame;
            // Same pixels in the other layout.
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = k.w;
            info.bmiHeader.biHeight = k.topDown ? -k.h : k.h;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = static_cast<WORD>(k.bits);
            info.bmiHeader.biCompression = BI_RGB;
            // Each row is rounded up to four bytes, and the buffer starts filled with 0x5A.
            // Padding and the fourth byte of 32-bit pixels therefore hold nonzero bytes that every
            // reader must ignore.
            std::vector<BYTE> bits(static_cast<size_t>((k.w * k.bits / 8 + 3) & ~3) * k.h, 0x5A);
            auto other = std::make_unique<CDib>();
            other->Create(info, bits.data());
            CDibImage from(frame.get()), to(other.get());
            for (int i = 0; i < from.GetPixelCount(); ++i)
                to.SetPixel(i, from.GetPixel(i));
            return other;
        };
        const std::string name = std::to_string(k.w) + "x" + std::to_string(k.h) + "/" + std::to_string(k.bits);
        // Per pixel, by rows, by rows in plain loops only.
        double values[3];
        std::vector<double> sums[3];
        std::vector<DWORD> drawn[3];
        // Path 0 turns row reading off, path 1 reads rows with the vector form, and path 2 reads
        // rows in plain loops. Each path gets a fresh frame and fresh processors, so the drawing
        // RCSum leaves is compared as well.
        for (int path = 0; path < 3; ++path) {
            QnSetRowPathsForTest(path >= 1);
            QnSetRowVectorsForTest(path == 1);
            CQnVariance variance;
            auto frame = make();
            variance.ProcessImage(frame.get());
            values[path] = variance.LastValue();
            CQnRCSum rcsum;
            rcsum.ProcessImage(frame.get());
            for (int y = 0; y < rcsum.RowSums().GetSize(); ++y)
                sums[path].push_back(rcsum.RowSums()[y]);
            for (int x = 0; x < rcsum.ColumnSums().GetSize(); ++x)
                sums[path].push_back(rcsum.ColumnSums()[x]);
            CDibImage image(frame.get());
            for (int i = 0; i < image.GetPixelCount(); ++i)
                drawn[path].push_back(image.GetPixel(i));
        }
        // Both switches are set back on afterwards, so the tests that follow run with row reading
        // and vectors.
        QnSetRowPathsForTest(true);
        QnSetRowVectorsForTest(true);
        for (int path = 1; path < 3; ++path) {
            // Exact equality rather than a tolerance: the row paths must give the same doubles,
            // bit for bit, as reading pixel by pixel.
            EXPECT_EQ(values[path], values[0]) << name << " path " << path;
            EXPECT_EQ(sums[path], sums[0]) << name << " path " << path;
            EXPECT_EQ(drawn[path], drawn[0]) << name << " path " << path;
        }
    }
}

TEST(IpTransforms, DrawImageShowsTheFrameOnlyOnceItsWindowIsOpen)
{
    // Without Init there is no window, so ProcessImage draws nothing yet reports true.
    CQnDrawImage p;
    auto red = Frame(8, 6, [](int, int) { return DWORD(0x0000FF); });
    EXPECT_TRUE(p.ProcessImage(red.get())) << "no window: nothing drawn, still true";
    EXPECT_EQ(p.View().GetSafeHwnd(), nullptr);

    ASSERT_TRUE(p.Init());
    CString title;
    p.View().GetWindowText(title);
    EXPECT_STREQ(title, "DrawImage's View");
    p.ProcessImage(red.get());
    CRect client;
    p.View().GetClientRect(&client);
    ASSERT_GT(client.Width(), 4);
    ASSERT_GT(client.Height(), 4);
    // The pixel value 0x0000FF reads back from the window as RGB(255, 0, 0), so a pixel's low byte
    // is red. Both the centre and the bottom-right client pixel show it.
    CClientDC dc(&p.View());
    EXPECT_EQ(dc.GetPixel(client.Width() / 2, client.Height() / 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(client.Width() - 1, client.Height() - 1), RGB(255, 0, 0)) << "stretched to the client area";
    p.View().DestroyWindow();
}

TEST(IpTransforms, RCSumSumsRowsAndColumnsAndDrawsTwoProfiles)
{
    CQnRCSum p;
    // Intensity of (x, y) is 3 x + y: red x + 3 y, green 2 x, blue 6 x.
    auto ramp = Frame(6, 4, [](int x, int y) { return DWORD(6 * x) << 16 | DWORD(2 * x) << 8 | DWORD(x + 3 * y); });
    p.ProcessImage(ramp.get());
    // Worked example: row 2 sums 3x + 2 over x = 0..5, giving 45 + 12 = 57. Column 3 sums 9 + y
    // over y = 0..3, giving 36 + 6 = 42.
    ASSERT_EQ(p.RowSums().GetSize(), 4);
    ASSERT_EQ(p.ColumnSums().GetSize(), 6);
    for (int y = 0; y < 4; ++y)
        EXPECT_NEAR(p.RowSums()[y], 3 * 15 + 6 * y, 1e-9) << "row " << y;
    for (int x = 0; x < 6; ++x)
        EXPECT_NEAR(p.ColumnSums()[x], 4 * 3 * x + 6, 1e-9) << "column " << x;

    // On black both profiles are flat: one green row across the top
    // quarter, one red column down the left quarter.
    const int w = 40, h = 32;
    auto black = Frame(w, h, [](int, int) { return DWORD(0); });
    // RCSum draws its two profiles into the very frame it measures.
    p.ProcessImage(black.get());
    CDibImage image(black.get());
    std::set<int> greenRows, redColumns;
    int green = 0, red = 0, other = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DWORD v = image.GetPixel(x, y);
            if (v == 0x00FF00) {
                greenRows.insert(y);
                ++green;
            } else if (v == 0x0000FF) {
                redColumns.insert(x);
                ++red;
            } else if (v != 0) {
                ++other;
            }
        }
    // Exactly one row and one column carry the profiles, within the top and left quarters. Each
    // falls at most two pixels short of the full length, and no other colour appears.
    ASSERT_EQ(greenRows.size(), 1u);
    ASSERT_EQ(redColumns.size(), 1u);
    EXPECT_LE(*greenRows.begin(), h / 4);
    EXPECT_LE(*redColumns.begin(), w / 4);
    EXPECT_GE(green, w - 2);
    EXPECT_GE(red, h - 2);
    EXPECT_EQ(other, 0);
}

TEST(IpTransforms, ProbeRecordsAreTheirWindowRectangle)
{
    CQnHistogramProcessor histogram;
    CQnDrawImage drawImage;
    CQnVariance variance;
    struct Case {
        CQnImageProcessor* p;
        CWnd* window;
    } cases[] = {{&histogram, &histogram.View()}, {&drawImage, &drawImage.View()}, {&variance, &variance.Graph()}};
    for (const Case& c : cases) {
        // Without a window, the record is 16 zero bytes.
        EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { c.p->SaveConfig(ar); }), Bytes(16, 0))
            << c.p->Name() << " without a window";
        ASSERT_TRUE(c.p->Init()) << c.p->Name();
        Bytes record;
        // After Init, a rectangle of 40, 30, 260, 190 loaded into the window is saved back byte
        // for byte.
        for (int v : {40, 30, 260, 190})
            PutInt(record, v);
        LoadBytes(record, [&](CArchive& ar) { c.p->LoadConfig(ar); });
        EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { c.p->SaveConfig(ar); }), record) << c.p->Name();
        c.window->DestroyWindow();
    }
    CQnRCSum rcsum;
    // RCSum has no window and writes an empty record.
    EXPECT_TRUE(ArchiveBytes([&](CArchive& ar) { rcsum.SaveConfig(ar); }).empty());
}

} // namespace
