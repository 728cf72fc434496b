// WarpAddon loaded by path as the SIp manager loads it: the record, the
// shared slider, the rotations' centres and uncovered colours, the
// equalisation against a naive per-channel one, and the placeholders.
#include "QnIpDllManager.h"
#include "SIpFunction.h"
#include "SliderController.h"
#include "qnbase.h"
#include "qnipl.h"
#include "support/random_frames.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One library handle is shared by every test in the suite; it is opened once in SetUpTestSuite,
// before any test runs.
class WarpAddon : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        handle = dlopen(QN_WARP_ADDON, RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        // QnCore links the library, so it stays loaded for the whole
        // process: only the process's first InitRotate shows the first-call
        // angle, and it is taken here, before any test (in any order, or a
        // repeated run) can call it.
        if (firstAngle < 0) {
            // This first call is the only one that sees g_firstInit still set, so the slider's
            // value right after it is the first-call angle of 180.
            auto init = Get<int (*)()>("InitRotate");
            auto slider = Get<CSliderController* (*)()>("WarpAddonSlider");
            ASSERT_TRUE(init && slider);
            ASSERT_EQ(init(), 1);
            firstAngle = slider()->Value().load();
            // Closes the window this call opened, so the angle is taken without leaving the slider
            // shown; later tests call InitRotate again when they need it.
            slider()->DestroyWindow();
        }
    }
    // Returns null when the symbol is missing, which is why every test asserts all its lookups
    // before using any of them.
    template <class F> static F Get(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    static void* handle;
    static inline int firstAngle = -1;
};
void* WarpAddon::handle = nullptr;

// Pixels are read in CDibImage's own index order; the comparisons with Reference assume this is y
// * w + x, the order Reference fills in.
std::vector<DWORD> PixelsOf(CDib* f)
{
    CDibImage image(f);
    std::vector<DWORD> v(image.GetPixelCount());
    for (int i = 0; i < image.GetPixelCount(); ++i)
        v[i] = image.GetPixel(i);
    return v;
}

// The rotation about (xc, yc) by the library layer, uncovered = fill.
std::vector<DWORD> Reference(CDib* f, int xc, int yc, double angle, int fill)
{
    CDibImage image(f);
    const int w = image.Width(), h = image.Height();
    IplImage* src = iplTranslateDIB(f->m_lpbi, nullptr);
    IplImage* dst = iplCloneImage(src);
    // Fill is the colour of pixels the turned picture does not cover: 255 to match Rotate, which
    // sets its destination to 255, and 0 to match RotateWithAngle, which clears its clone.
    iplSet(dst, fill);
    double xs, ys;
    // The shift keeps (xc, yc) fixed, as RotateAboutRoi does with the ROI's centre.
    iplGetRotateShift(xc, yc, angle, &xs, &ys);
    iplRotate(src, dst, angle, xs, ys, IPL_INTER_LINEAR);
    std::vector<DWORD> v(w * h);
    BYTE p[3] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            iplGetPixel(dst, x, y, p);
            // The first channel byte goes to the top of the DWORD, the same packing CopyBack's
            // pixel-by-pixel path passes to SetPixel.
            v[y * w + x] = DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | p[2];
        }
    iplDeallocate(src, IPL_IMAGE_ALL);
    iplDeallocate(dst, IPL_IMAGE_ALL);
    return v;
}

TEST_F(WarpAddon, RecordSliderAndPlaceholders)
{
    auto info = Get<int (*)(SIpFunction*)>("GetSIpFunctionsInfo");
    auto init = Get<int (*)()>("InitRotate");
    auto slider = Get<CSliderController* (*)()>("WarpAddonSlider");
    auto copyright = Get<void (*)(CString*)>("GetCopyRightInfo");
    auto shear = Get<int (*)()>("Shear");
    auto initShear = Get<int (*)()>("InitShear");
    ASSERT_TRUE(info && init && slider && copyright && shear && initShear);

    // A null buffer still reports one function.
    EXPECT_EQ(info(nullptr), 1);
    SIpFunction record;
    EXPECT_EQ(info(&record), 1);
    // Set was given "Rotate" and "Geometry", and the group ends up in m_szDllName.
    EXPECT_STREQ(record.m_szDllName, "Geometry");
    EXPECT_STREQ(record.m_szFunctionName, "Rotate");
    EXPECT_EQ(reinterpret_cast<void*>(record.m_pRun), dlsym(handle, "Rotate"));
    EXPECT_EQ(reinterpret_cast<void*>(record.m_pInit), dlsym(handle, "InitRotate"));

    // First InitRotate: 180; a moved slider keeps its value on the next.
    EXPECT_EQ(firstAngle, 180);
    // g_firstInit is already cleared, so this call and the next do not reset the value: 30
    // survives the second call.
    EXPECT_EQ(init(), 1);
    EXPECT_TRUE(slider()->IsWindowVisible());
    slider()->SetValue(30);
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(slider()->Value().load(), 30);

    CString text("left as passed");
    // GetCopyRightInfo writes nothing, so the text comes back as passed.
    copyright(&text);
    EXPECT_STREQ((LPCTSTR)text, "left as passed");
    EXPECT_EQ(initShear(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(shear(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dummy function\n");
    slider()->DestroyWindow();
}

TEST_F(WarpAddon, RotationsAboutTheRegionOfInterest)
{
    auto init = Get<int (*)()>("InitRotate");
    auto slider = Get<CSliderController* (*)()>("WarpAddonSlider");
    auto rotate = Get<int (*)(CDibImage*, CStdioEdit*)>("Rotate");
    auto withAngle = Get<int (*)(CDibImage*, double)>("RotateWithAngle");
    ASSERT_TRUE(init && slider && rotate && withAngle);
    init();
    struct Case {
        const char* name;
        CRect roi;
        int xc, yc;
        int angle;
        bool slider;
    } cases[] = {
        {"slider at 0, whole 100 x 80", CRect(0, 0, 0, 0), 50, 40, 0, true},
        {"slider at 40, whole image", CRect(0, 0, 0, 0), 50, 40, 40, true},
        {"slider at 40, roi (10, 10, 21, 31)", CRect(10, 10, 21, 31), 15, 20, 40, true},
        {"angle 25, roi (10, 10, 21, 31)", CRect(10, 10, 21, 31), 15, 20, 25, false},
        {"angle 90, whole image", CRect(0, 0, 0, 0), 50, 40, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDib> frame(RandomFrame(100, 80, 3));
        frame->m_roi = c.roi;
        // The slider cases expect the white fill of Rotate, and the angle cases expect the black
        // fill of RotateWithAngle.
        const std::vector<DWORD> expected = Reference(frame.get(), c.xc, c.yc, c.angle, c.slider ? 255 : 0);
        CDibImage image(frame.get());
        if (c.slider) {
            slider()->SetValue(c.angle);
            EXPECT_EQ(rotate(&image, nullptr), 1);
        } else {
            EXPECT_EQ(withAngle(&image, c.angle), 1);
        }
        EXPECT_EQ(PixelsOf(frame.get()), expected);
        // At 90 degrees about (50, 40), the turned 100 x 80 picture spans x = 10..90, so (0, 0) is
        // left uncovered. At 40 degrees the corner also falls outside.
        if (c.angle == 40 || c.angle == 90) {
            // A corner the turned picture leaves: white or black.
            EXPECT_EQ(image.GetPixel(0, 0), c.slider ? 0xFFFFFFu : 0u);
        }
    }
}

// The rotated picture is written back row by row: every layout and width
// the qnbase image accepts gets the library image's pixels, nothing else.
TEST_F(WarpAddon, RotationIsWrittenBackIntoEveryFrameLayout)
{
    auto withAngle = Get<int (*)(CDibImage*, double)>("RotateWithAngle");
    ASSERT_TRUE(withAngle);
    struct Shape {
        int w, h, bits;
        bool topDown;
    } shapes[] = {{101, 79, 24, false}, {13, 6, 24, true}, {9, 7, 32, false}, {6, 5, 32, true}, {1, 5, 24, false}, {7, 1, 24, false}};
    for (const Shape& shape : shapes)
        for (double angle : {0.0, 33.0}) {
            SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h) + "/" + std::to_string(shape.bits) +
                         (shape.topDown ? " top-down " : " ") + std::to_string(angle));
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = shape.w;
            info.bmiHeader.biHeight = shape.topDown ? -shape.h : shape.h;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = static_cast<WORD>(shape.bits);
            info.bmiHeader.biCompression = BI_RGB;
            // Each row is rounded up to a multiple of 4 bytes: 13 pixels x 3 = 39 bytes becomes
            // 40.
            std::vector<BYTE> bits(static_cast<size_t>((shape.w * shape.bits / 8 + 3) & ~3) * shape.h);
            // A seed derived from the shape makes every run produce the same bytes.
            std::mt19937 random(shape.w * 7 + shape.h);
            for (BYTE& b : bits)
                b = static_cast<BYTE>(random());
            CDib frame;
            frame.Create(info, bits.data());
            const std::vector<DWORD> expected = Reference(&frame, shape.w / 2, shape.h / 2, angle, 0);
            // The fourth bytes are taken before the rotation; CopyBack copies only three bytes per
            // pixel, so afterwards they must be unchanged.
            std::vector<BYTE> fourth;
            if (shape.bits == 32)
                for (size_t i = 3; i < bits.size(); i += 4)
                    fourth.push_back(reinterpret_cast<BYTE*>(frame.GetBits())[i]);
            CDibImage image(&frame);
            EXPECT_EQ(withAngle(&image, angle), 1);
            EXPECT_EQ(PixelsOf(&frame), expected);
            for (size_t i = 0; i < fourth.size(); ++i)
                ASSERT_EQ(reinterpret_cast<BYTE*>(frame.GetBits())[4 * i + 3], fourth[i]) << "fourth byte " << i;
        }
}

TEST_F(WarpAddon, HistogramCorrectionEqualisesEachChannel)
{
    auto correct = Get<int (*)(CDibImage*)>("HistogramCorrection");
    ASSERT_TRUE(correct);
    std::unique_ptr<CDib> frame(new CDib);
    frame->Create24Bits(37, 23);
    CDibImage image(frame.get());
    std::mt19937 random(8);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.SetPixel(i, DWORD(40 + random() % 60) | DWORD(random() % 256) << 8 | DWORD(100) << 16);
    const std::vector<DWORD> before = PixelsOf(frame.get());
    // Naive: the lowest occupied level maps to 0, level v to
    // round(255 (cdf(v) - count(lowest)) / (total - count(lowest))); a
    // channel with one level is kept.
    std::vector<DWORD> expected(before.size(), 0);
    for (int c = 0; c < 3; ++c) {
        std::vector<long> count(256, 0);
        for (DWORD p : before)
            ++count[(p >> (8 * c)) & 0xFF];
        int lowest = 0;
        // This loop always stops, because the frame has at least one pixel and every pixel falls
        // into some level.
        while (count[lowest] == 0)
            ++lowest;
        const long total = long(before.size()), base = count[lowest];
        std::vector<int> map(256);
        long cdf = 0;
        for (int v = 0; v < 256; ++v) {
            cdf += count[v];
            // Example: with total 10, base 2 and cdf 6, the value is floor(255 x 4 / 8 + 0.5) =
            // 128. The lowest level gives 0 and the highest gives 255.
            map[v] = total == base ? v : int(std::floor(255.0 * (cdf - base) / (total - base) + 0.5));
        }
        for (std::size_t i = 0; i < before.size(); ++i)
            expected[i] |= DWORD(map[(before[i] >> (8 * c)) & 0xFF]) << (8 * c);
    }
    EXPECT_EQ(correct(&image), 1);
    EXPECT_EQ(PixelsOf(frame.get()), expected);
}

TEST_F(WarpAddon, LoadedByTheSIpManager)
{
    CQnIpDllManager manager;
    // The manager takes non-const char pointers, so the path is held in a string and passed
    // through data(), and the name below is a char array.
    std::string path = QN_WARP_ADDON;
    ASSERT_TRUE(manager.LoadDll(path.data()));
    char name[] = "Rotate";
    SIpFunction* found = manager.GetIpFunction(name);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->m_szDllName, "Geometry");
    // Run through the manager: a rotation by the slider's angle in place.
    std::unique_ptr<CDib> frame(RandomFrame(40, 30, 4));
    CDibImage image(frame.get());
    // Only the return value is checked here; the pixels themselves are covered by the rotation
    // tests.
    EXPECT_EQ(manager.RunIpFunction(name, &image, nullptr), 1);
}

} // namespace
