// QnIntelIPL: the Ip exports, the frame round trip through the pair of
// library images, what each processor passes to its operation (seen by the
// image library's test recorder, and by running the same operation directly
// on the same pixels), and the mended failure paths.
#include "QnImageProcessorDll.h"
#include "QnIplProcessors.h"
#include "qnipl/recorder.h"
#include "support/random_frames.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The frame as CV_8UC3 in the library's byte order (blue, green, red).
cv::Mat Bgr(CDib* frame)
{
    CDibImage image(frame);
    cv::Mat m(image.Height(), image.Width(), CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            const DWORD p = image.GetPixel(x, y);
            m.at<cv::Vec3b>(y, x) = cv::Vec3b((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    return m;
}

struct ImageDeleter {
    void operator()(IplImage* i) const { iplDeallocate(i, IPL_IMAGE_ALL); }
};
using Image = std::unique_ptr<IplImage, ImageDeleter>;

Image MakeImage(const cv::Mat& bgr)
{
    Image image(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                     IPL_ALIGN_QWORD, bgr.cols, bgr.rows, NULL, NULL, NULL, NULL));
    iplAllocateImage(image.get(), 0, 0);
    for (int y = 0; y < bgr.rows; ++y)
        std::memcpy(image->imageData + y * image->widthStep, bgr.ptr(y), 3 * bgr.cols);
    return image;
}

cv::Mat View(IplImage* image)
{
    return cv::Mat(image->height, image->width, CV_8UC3, image->imageData, image->widthStep).clone();
}

// What the operation gives on the frame's pixels when called directly: dst
// prepared as the processors prepare it (black, or white for the rotation).
cv::Mat Direct(CDib* frame, int fill, const std::function<void(IplImage*, IplImage*)>& op)
{
    Image src = MakeImage(Bgr(frame));
    Image dst(iplCloneImage(src.get()));
    iplSet(dst.get(), fill);
    op(src.get(), dst.get());
    return View(dst.get());
}

// A slider processor shown and set to value.
CQnIplProcessor* Slider(CQnIplSliderProcessor* p, int value)
{
    p->Init();
    p->Dialog().SetValue(value);
    return p;
}

double Differences(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size())
        return -1;
    cv::Mat d;
    cv::absdiff(a, b, d);
    return cv::countNonZero(d.reshape(1));
}

TEST(IplExports, NamesInOrderAndExactMatches)
{
    void* handle = dlopen(QN_IPL_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getName = reinterpret_cast<QnIpGetDllNameFn>(dlsym(handle, "GQnIpGetDllName"));
    auto getAll = reinterpret_cast<QnIpGetAllClassNameFn>(dlsym(handle, "GQnIpGetAllClassName"));
    auto newClass = reinterpret_cast<QnIpNewClassFn>(dlsym(handle, "GQnIpNewClass"));
    ASSERT_TRUE(getName && getAll && newClass);
    EXPECT_STREQ(getName(), "IntelIPL");
    // This program links the library, so it stays loaded between repeated
    // runs of the test and keeps the names a first run listed: only the
    // process's first run sees the library as loaded.
    static bool listedBefore = false;
    if (!listedBefore)
        EXPECT_EQ(newClass("IplRotate"), nullptr) << "no match before the first listing";
    listedBefore = true;
    const char* expected[] = {"IplRotate", "IplShear", "IplZoom", "IplBlur", "IplFixedFilters",
                              "IplMedianFilter", "IplMaxFilter", "IplMinFilter", "IplErode", "IplDilate",
                              "IplOpen", "IplClose", "IplConvolution", "IplRealForwardFft2D",
                              "IplRealInverseFft2D", "IplForwardDCT2D", "IplInverseDCT2D",
                              "IplGrayScaleToColor", "IplColorTwist"};
    CStringArray names;
    names.Add("old");
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(getAll(&names), 19);
        ASSERT_EQ(names.GetSize(), 19);
        for (int i = 0; i < 19; ++i)
            EXPECT_STREQ((LPCTSTR)names[i], expected[i]);
    }
    for (const char* bad : {"IplMorphological", "iplrotate", "IplRotate ", ""})
        EXPECT_EQ(newClass(bad), nullptr) << bad;
    for (const char* name : expected) {
        std::unique_ptr<CQnImageProcessor> p(newClass(name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_STREQ((LPCTSTR)p->Name(), name);
        EXPECT_FALSE(p->HasConfigDlg());
    }
    std::unique_ptr<CQnImageProcessor> grey(newClass("IplGrayScaleToColor"));
    EXPECT_NE(dynamic_cast<CQnIplGrayScale2Color*>(grey.get()), nullptr);
    dlclose(handle);
}

// The pair (and the grey image of the grey-to-colour processor) is made
// when the size changes and kept while it stays, as the image library's
// recorder counts them; the pixels of an image of the pair are made only
// when a frame needs them: a 24-bit frame is read in place (no source), and
// written in place by an operation that works in place (no destination).
// Two 1080p images zeroed and cloned for nothing made the first frame of
// such a node cost hundreds of its later ones.
TEST(IplProcessor, PairIsKeptWhileTheSizeStaysAndMadeOnlyWhereNeeded)
{
    struct Case {
        const char* name;
        std::function<CQnIplProcessor*()> make;
        int bits;            // of the frames
        int perSize;         // pixel blocks one size needs
        const char* function; // the operation, whose destination is seen
    } cases[] = {
        {"blur, frame read in place", [] { return new CQnIplBlur; }, 24, 1, "iplBlur"},
        {"blur, 32-bit frame copied in", [] { return new CQnIplBlur; }, 32, 2, "iplBlur"},
        {"erode, frame read and written in place", [] { return new CQnIplErode; }, 24, 0, "iplErode"},
        {"erode, 32-bit frame copied in and out", [] { return new CQnIplErode; }, 32, 1, "iplErode"},
        {"grey to colour in place (its grey image)", [] { return new CQnIplGrayScale2Color; }, 24, 1, "iplGrayToColor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CQnIplProcessor> p(c.make());
        std::unique_ptr<CDib> a(RandomLayoutFrame(c.bits, false, 320, 240, 1)),
            b(RandomLayoutFrame(c.bits, false, 320, 240, 2)), small(RandomLayoutFrame(c.bits, false, 160, 120, 3));
        const struct {
            CDib* frame;
            bool resized;
        } steps[] = {{a.get(), true}, {b.get(), false}, {small.get(), true}, {small.get(), false}};
        const IplImage* previousDestination = nullptr;
        for (const auto& step : steps) {
            CQnIplRecorder recorder;
            EXPECT_TRUE(p->ProcessImage(step.frame));
            EXPECT_EQ(recorder.PixelAllocations(), step.resized ? c.perSize : 0);
            const std::vector<QnIplCall> ops = recorder.CallsTo(c.function);
            ASSERT_EQ(ops.size(), 1u);
            if (!step.resized)
                EXPECT_EQ(ops[0].dst, previousDestination) << "a frame of the same size uses the same images";
            previousDestination = ops[0].dst;
        }
    }
}

// The shear text as Apply leaves it: through the record.
void AcceptShearText(CQnIplShear& shear, const char* text)
{
    shear.Dialog().BufferValue() = text;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        shear.Dialog().SaveConfig(ar);
    }
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        shear.Dialog().LoadConfig(ar);
    }
}

// Every processor, given a second frame of the size of the first (with
// other settings where it has them), gives what a new processor gives on
// it: whatever the first frame's operation left in the destination it keeps
// would show where the second's leaves pixels unwritten (or where one said
// to write them all does not), and so would a frame turned over in place
// and not turned back.
TEST(IplProcessor, SecondFrameGivesWhatANewProcessorGives)
{
    struct Case {
        const char* name;
        int first, second; // slider values
    } cases[] = {
        {"IplRotate", 45, 30}, {"IplShear", 0, 0}, {"IplZoom", 3, 2}, {"IplBlur", 5, 4}, {"IplFixedFilters", 0, 0},
        {"IplMedianFilter", 2, 3}, {"IplMaxFilter", 3, 4}, {"IplMinFilter", 4, 5}, {"IplErode", 1, 2},
        {"IplDilate", 2, 1}, {"IplOpen", 1, 2}, {"IplClose", 2, 1}, {"IplConvolution", 0, 0},
        {"IplRealForwardFft2D", 0, 0}, {"IplRealInverseFft2D", 0, 0}, {"IplForwardDCT2D", 0, 0},
        {"IplInverseDCT2D", 0, 0}, {"IplGrayScaleToColor", 0, 0}, {"IplColorTwist", 0, 0},
    };
    void* handle = dlopen(QN_IPL_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getAll = reinterpret_cast<QnIpGetAllClassNameFn>(dlsym(handle, "GQnIpGetAllClassName"));
    auto newClass = reinterpret_cast<QnIpNewClassFn>(dlsym(handle, "GQnIpNewClass"));
    ASSERT_TRUE(getAll && newClass);
    CStringArray names;
    ASSERT_EQ(getAll(&names), 19);
    auto make = [&](const char* name) {
        std::unique_ptr<CQnIplProcessor> p(dynamic_cast<CQnIplProcessor*>(newClass(name)));
        if (p)
            p->Init();
        return p;
    };
    auto set = [](CQnIplProcessor* p, int value, bool first) {
        if (auto* slider = dynamic_cast<CQnIplSliderProcessor*>(p))
            slider->Dialog().SetValue(value);
        if (auto* shear = dynamic_cast<CQnIplShear*>(p))
            AcceptShearText(*shear, first ? "0.3 0.2 5 -4" : "0.2 0.1 0 0");
    };
    for (const Case& c : cases)
        for (int bits : {24, 32})
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits" + (topDown ? ", top-down" : ""));
                // 64 x 32 suits the transforms.
                std::unique_ptr<CDib> first(RandomLayoutFrame(bits, topDown, 64, 32, 1));
                std::unique_ptr<CDib> second(RandomLayoutFrame(bits, topDown, 64, 32, 2));
                std::unique_ptr<CDib> alone(RandomLayoutFrame(bits, topDown, 64, 32, 2));
                std::unique_ptr<CQnIplProcessor> p = make(c.name), fresh = make(c.name);
                ASSERT_TRUE(p && fresh);
                set(p.get(), c.first, true);
                ASSERT_TRUE(p->ProcessImage(first.get()));
                set(p.get(), c.second, false);
                set(fresh.get(), c.second, false);
                ASSERT_TRUE(p->ProcessImage(second.get()));
                ASSERT_TRUE(fresh->ProcessImage(alone.get()));
                EXPECT_EQ(std::memcmp(second->m_lpbi, alone->m_lpbi, GlobalSize(second->m_hDib)), 0);
            }
    dlclose(handle);
}

// A processor that keeps what reaches its operation, and writes its source
// into the destination: the next frame's destination is black again.
TEST(IplProcessor, CopyInKeepsTheByteOrderAndTheBlackDestinationComesBack)
{
    class CSeeingIpl : public CQnIplProcessor {
    public:
        cv::Mat source, destination;
        bool ProcessIplImage(IplImage* src, IplImage* dst) override
        {
            source = View(src);
            destination = View(dst);
            for (int y = 0; y < src->height; ++y)
                std::memcpy(dst->imageData + y * dst->widthStep, src->imageData + y * src->widthStep, 3 * src->width);
            return true;
        }
    } p;
    for (unsigned seed : {3u, 4u}) {
        SCOPED_TRACE(seed);
        std::unique_ptr<CDib> frame(RandomFrame(40, 30, seed));
        const cv::Mat before = Bgr(frame.get());
        EXPECT_TRUE(p.ProcessImage(frame.get()));
        EXPECT_EQ(Differences(p.source, before), 0);
        EXPECT_EQ(cv::countNonZero(p.destination.reshape(1)), 0);
        EXPECT_EQ(Differences(Bgr(frame.get()), before), 0);
    }

    // A frame without pixels cannot make a pair: false, the operation not run.
    CDib empty;
    p.source = cv::Mat();
    EXPECT_FALSE(p.ProcessImage(&empty));
    EXPECT_TRUE(p.source.empty());
}

// The frame's pixels move between the DIB and the pair a row at a time where
// the DIB holds plain bytes; every layout must give the bytes the former
// pixel-by-pixel move gave (accessor reads into the source, accessor writes
// from the destination): row order for both orientations, widths whose rows
// are padded (the padding keeps its bytes), the unused byte of 32-bit
// pixels, and the layouts only the accessors can decode.
TEST(IplProcessor, RowCopyGivesThePerPixelBytesInEveryLayout)
{
    // Mirrors each row with the channels turned, and leaves the last row as
    // cleared: a wrong row, column or channel anywhere shows.
    class CMirror : public CQnIplProcessor {
    public:
        cv::Mat source;
        bool ProcessIplImage(IplImage* src, IplImage* dst) override
        {
            source = View(src);
            Mirror(src, dst);
            return true;
        }
        static void Mirror(IplImage* src, IplImage* dst)
        {
            for (int y = 0; y + 1 < src->height; ++y)
                for (int x = 0; x < src->width; ++x)
                    for (int c = 0; c < 3; ++c)
                        dst->imageData[y * dst->widthStep + 3 * x + c] =
                            src->imageData[y * src->widthStep + 3 * (src->width - 1 - x) + (c + 1) % 3];
        }
    };
    // The move as it was: GetPixel and iplPutPixel, iplGetPixel and
    // SetPixel, one pixel at a time.
    auto perPixel = [](CDib* dib, cv::Mat& seen) {
        CDibImage image(dib);
        const int w = image.Width(), h = image.Height();
        Image src(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                       IPL_ALIGN_QWORD, w, h, NULL, NULL, NULL, NULL));
        iplAllocateImage(src.get(), 0, 0);
        for (int i = 0; i < w * h; ++i) {
            const DWORD v = image.GetPixel(i % w, i / w);
            BYTE px[3] = {BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
            iplPutPixel(src.get(), i % w, i / w, px);
        }
        Image dst(iplCloneImage(src.get()));
        iplSet(dst.get(), 0);
        CMirror::Mirror(src.get(), dst.get());
        seen = View(src.get());
        for (int i = 0; i < w * h; ++i) {
            BYTE px[3] = {0, 0, 0};
            iplGetPixel(dst.get(), i % w, i / w, px);
            image.SetPixel(i % w, i / w, DWORD(px[0]) << 16 | DWORD(px[1]) << 8 | DWORD(px[2]));
        }
    };
    struct Layout {
        const char* name;
        int bits;
        DWORD compression;
        int tableEntries; // RGBQUADs, or DWORD masks for bit fields
        bool topDown;
    } layouts[] = {
        {"24-bit bottom-up", 24, BI_RGB, 0, false},
        {"24-bit top-down", 24, BI_RGB, 0, true},
        {"24-bit with a colour table", 24, BI_RGB, 4, false},
        {"32-bit bottom-up", 32, BI_RGB, 0, false},
        {"32-bit top-down", 32, BI_RGB, 0, true},
        // Plain bytes as qnbase reads them (no masks follow the header).
        {"32-bit bit fields", 32, BI_BITFIELDS, 0, false},
        {"32-bit bit fields, top-down", 32, BI_BITFIELDS, 0, true},
        {"16-bit 5-5-5", 16, BI_RGB, 0, false},
        {"16-bit 5-6-5 fields, top-down", 16, BI_BITFIELDS, 3, true},
        {"8-bit palette", 8, BI_RGB, 256, false},
        {"8-bit palette, top-down", 8, BI_RGB, 256, true},
        {"4-bit palette", 4, BI_RGB, 16, false},
        {"1-bit palette", 1, BI_RGB, 2, false},
    };
    // Rows of 3 to 120 bytes: every tail around the 16- and 32-byte steps
    // of the row swap that turns a bottom-up frame over.
    for (const Layout& l : layouts)
        for (int w : {1, 5, 10, 11, 16, 21, 22, 32, 37, 38, 39, 40}) {
            SCOPED_TRACE(std::string(l.name) + ", width " + std::to_string(w));
            const int h = 5;
            std::mt19937 random(unsigned(w * 100 + l.bits));
            BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, l.topDown ? -h : h, 1, WORD(l.bits),
                                    l.compression, 0, 0, 0, DWORD(l.compression == BI_RGB ? l.tableEntries : 0), 0};
            std::vector<BYTE> info(sizeof header + 4 * std::size_t(l.tableEntries));
            std::memcpy(info.data(), &header, sizeof header);
            if (l.compression == BI_BITFIELDS && l.tableEntries == 3) {
                const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
                std::memcpy(info.data() + sizeof header, masks, sizeof masks);
            } else {
                for (std::size_t i = sizeof header; i < info.size(); ++i)
                    info[i] = BYTE(random());
            }
            // Random bytes everywhere, row padding included.
            std::vector<BYTE> bits(std::size_t((w * l.bits + 31) / 32 * 4) * h);
            for (BYTE& b : bits)
                b = BYTE(random());
            CDib ours, theirs;
            for (CDib* dib : {&ours, &theirs}) {
                if (l.bits == 32 && l.compression == BI_BITFIELDS) {
                    // Create would turn the header into BI_RGB: the block as it is.
                    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, info.size() + bits.size());
                    BYTE* at = static_cast<BYTE*>(GlobalLock(block));
                    std::memcpy(at, info.data(), info.size());
                    std::memcpy(at + info.size(), bits.data(), bits.size());
                    GlobalUnlock(block);
                    ASSERT_TRUE(dib->Create(block));
                    ASSERT_EQ(dib->m_lpbi->biCompression, DWORD(BI_BITFIELDS));
                } else {
                    ASSERT_TRUE(dib->Create(*reinterpret_cast<const BITMAPINFO*>(info.data()), bits.data()));
                }
            }
            ASSERT_EQ(GlobalSize(ours.m_hDib), GlobalSize(theirs.m_hDib));
            cv::Mat seen;
            perPixel(&theirs, seen);
            CMirror p;
            ASSERT_TRUE(p.ProcessImage(&ours));
            EXPECT_EQ(Differences(p.source, seen), 0);
            EXPECT_EQ(std::memcmp(ours.m_lpbi, theirs.m_lpbi, GlobalSize(ours.m_hDib)), 0);
        }
}

// Operations that read a 24-bit frame's rows in place (every one on a
// top-down frame; on a bottom-up frame, stored upside down, only those whose
// result turns over with the frame) give the result they give on a copy of
// the frame; a 32-bit frame of the same pixels always takes the copy, and
// a 24-bit frame's row padding stays as it was.
TEST(IplProcessor, FrameReadInPlaceGivesTheResultOfTheCopy)
{
    struct Case {
        const char* name;
        std::function<CQnIplProcessor*()> make;
    } cases[] = {
        {"erode 2", [] { return Slider(new CQnIplErode, 2); }},
        {"dilate 1", [] { return Slider(new CQnIplDilate, 1); }},
        {"open 2", [] { return Slider(new CQnIplOpen, 2); }},
        {"close 3", [] { return Slider(new CQnIplClose, 3); }},
        {"grey to colour", [] {
             auto* p = new CQnIplGrayScale2Color;
             p->Init();
             p->Dialog().SetRgb(200, 90, 255);
             return static_cast<CQnIplProcessor*>(p);
         }},
        {"colour twist", [] {
             auto* p = new CQnIplColorTwist;
             p->Init();
             return static_cast<CQnIplProcessor*>(p);
         }},
        // Odd boxes are anchored at their centre.
        {"blur 5", [] { return Slider(new CQnIplBlur, 5); }},
        {"median 3", [] { return Slider(new CQnIplMedianFilter, 3); }},
        {"min 5", [] { return Slider(new CQnIplMinFilter, 5); }},
        {"max 3", [] { return Slider(new CQnIplMaxFilter, 3); }},
        // Not the same upside down: read in place only when top-down.
        {"rotate 30", [] { return Slider(new CQnIplRotate, 30); }},
        {"blur 4", [] { return Slider(new CQnIplBlur, 4); }},
        {"median 2", [] { return Slider(new CQnIplMedianFilter, 2); }},
    };
    // The same pixels in another layout; row padding random.
    auto relayout = [](CDib* from, int bits, bool topDown) {
        CDibImage in(from);
        const int w = in.Width(), h = in.Height();
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
        std::mt19937 random(unsigned(bits + topDown));
        std::vector<BYTE> bytes(std::size_t((w * bits + 31) / 32 * 4) * h);
        for (BYTE& b : bytes)
            b = BYTE(random());
        auto out = std::make_unique<CDib>();
        out->Create(info, bytes.data());
        CDibImage image(out.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.SetPixel(x, y, in.GetPixel(x, y));
        return out;
    };
    for (const Case& c : cases)
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            std::unique_ptr<CDib> random(RandomFrame(37, 23, 5));
            std::unique_ptr<CDib> frame = relayout(random.get(), 24, topDown);
            std::unique_ptr<CDib> copied = relayout(random.get(), 32, topDown);
            const std::vector<BYTE> before(reinterpret_cast<BYTE*>(frame->m_lpbi),
                                           reinterpret_cast<BYTE*>(frame->m_lpbi) + GlobalSize(frame->m_hDib));
            std::unique_ptr<CQnIplProcessor> p(c.make());
            ASSERT_TRUE(p->ProcessImage(frame.get()));
            ASSERT_TRUE(p->ProcessImage(copied.get()));
            EXPECT_EQ(Differences(Bgr(frame.get()), Bgr(copied.get())), 0);
            EXPECT_GT(Differences(Bgr(frame.get()), Bgr(random.get())), 0) << "the operation did something";
            const BYTE* after = reinterpret_cast<BYTE*>(frame->GetBits());
            const BYTE* was = before.data() + (reinterpret_cast<BYTE*>(frame->GetBits()) - reinterpret_cast<BYTE*>(frame->m_lpbi));
            for (int row = 0; row < 23; ++row)
                EXPECT_EQ(after[row * 112 + 111], was[row * 112 + 111]) << "padding of stored row " << row;
        }
}

// Each slider processor: the arguments it passes, as the image library's
// recorder sees them (with the fill its destination gets just before), and
// its result against the operation called directly with those arguments.
TEST(IplProcessor, SliderProcessorsPassTheirArguments)
{
    double xs = 0, ys = 0;
    iplGetRotateShift(160, 120, 30, &xs, &ys);
    const double linear = IPL_INTER_LINEAR;
    struct Case {
        const char* name;
        std::function<CQnIplSliderProcessor*()> make;
        int value;
        int fill;
        const char* function;
        std::vector<double> args;
        std::function<void(IplImage*, IplImage*)> op;
    } cases[] = {
        {"blur 4 anchored at (2, 2)", [] { return new CQnIplBlur; }, 4, 0, "iplBlur", {4, 4, 2, 2},
         [](IplImage* s, IplImage* d) { iplBlur(s, d, 4, 4, 2, 2); }},
        {"blur 1 anchored at (0, 0)", [] { return new CQnIplBlur; }, 1, 0, "iplBlur", {1, 1, 0, 0},
         [](IplImage* s, IplImage* d) { iplBlur(s, d, 1, 1, 0, 0); }},
        {"median 4", [] { return new CQnIplMedianFilter; }, 4, 0, "iplMedianFilter", {4, 4, 2, 2},
         [](IplImage* s, IplImage* d) { iplMedianFilter(s, d, 4, 4, 2, 2); }},
        {"min 3", [] { return new CQnIplMinFilter; }, 3, 0, "iplMinFilter", {3, 3, 1, 1},
         [](IplImage* s, IplImage* d) { iplMinFilter(s, d, 3, 3, 1, 1); }},
        {"max 5", [] { return new CQnIplMaxFilter; }, 5, 0, "iplMaxFilter", {5, 5, 2, 2},
         [](IplImage* s, IplImage* d) { iplMaxFilter(s, d, 5, 5, 2, 2); }},
        {"zoom 3/1", [] { return new CQnIplZoom; }, 3, 0, "iplZoom", {3, 1, 3, 1, linear},
         [](IplImage* s, IplImage* d) { iplZoom(s, d, 3, 1, 3, 1, IPL_INTER_LINEAR); }},
        {"rotate 30 about (160, 120), white outside", [] { return new CQnIplRotate; }, 30, 255, "iplRotate",
         {30, xs, ys, linear}, [&](IplImage* s, IplImage* d) { iplRotate(s, d, 30, xs, ys, IPL_INTER_LINEAR); }},
        {"erode 2", [] { return new CQnIplErode; }, 2, 0, "iplErode", {2},
         [](IplImage* s, IplImage* d) { iplErode(s, d, 2); }},
        {"dilate 3", [] { return new CQnIplDilate; }, 3, 0, "iplDilate", {3},
         [](IplImage* s, IplImage* d) { iplDilate(s, d, 3); }},
        {"open 2", [] { return new CQnIplOpen; }, 2, 0, "iplOpen", {2},
         [](IplImage* s, IplImage* d) { iplOpen(s, d, 2); }},
        {"close 2", [] { return new CQnIplClose; }, 2, 0, "iplClose", {2},
         [](IplImage* s, IplImage* d) { iplClose(s, d, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CQnIplSliderProcessor> p(c.make());
        ASSERT_TRUE(p->Init());
        p->Dialog().SetValue(c.value);
        // 321 x 241 has the same centre as 320 x 240: halves are rounded down.
        for (auto [w, h] : {std::pair{320, 240}, std::pair{321, 241}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            std::unique_ptr<CDib> frame(RandomFrame(w, h, w));
            const cv::Mat expected = Direct(frame.get(), c.fill, c.op);
            CQnIplRecorder recorder;
            ASSERT_TRUE(p->ProcessImage(frame.get()));
            const std::vector<QnIplCall>& calls = recorder.Calls();
            auto op = std::find_if(calls.begin(), calls.end(), [&](const QnIplCall& k) { return k.function == c.function; });
            ASSERT_NE(op, calls.end());
            EXPECT_EQ(op->args, c.args);
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [&](const QnIplCall& k) { return k.function == c.function; }), 1);
            if (c.fill != 0) {
                // The processor's own fill of the destination, just before
                // the operation (black comes from the processor's base).
                auto fill = std::find_if(std::make_reverse_iterator(op), calls.rend(),
                                         [&](const QnIplCall& k) { return k.function == "iplSet" && k.src == op->dst; });
                ASSERT_NE(fill, calls.rend());
                EXPECT_EQ(fill->args, std::vector<double>{double(c.fill)});
            }
            if (std::string(c.function) == "iplRotate") {
                ASSERT_EQ(recorder.CallsTo("iplGetRotateShift").size(), 1u);
                EXPECT_EQ(recorder.CallsTo("iplGetRotateShift")[0].args, (std::vector<double>{160, 120, 30}));
            }
            EXPECT_EQ(Differences(Bgr(frame.get()), expected), 0);
        }
    }
}

// The median processor against the rule written out plainly: the box of
// v x v starting v / 2 columns and rows before the pixel, edges replicated,
// value n / 2 of the n sorted values (the upper middle one for even n).
TEST(IplProcessor, MedianAgainstPlainSortingEvenSizesToo)
{
    for (int v : {2, 3, 4, 6}) {
        SCOPED_TRACE(v);
        CQnIplMedianFilter median;
        ASSERT_TRUE(median.Init());
        median.Dialog().SetValue(v);
        std::unique_ptr<CDib> frame(RandomFrame(23, 17, unsigned(v)));
        const cv::Mat in = Bgr(frame.get());
        cv::Mat expected(in.size(), in.type());
        std::vector<unsigned char> box;
        for (int y = 0; y < in.rows; ++y)
            for (int x = 0; x < in.cols; ++x)
                for (int c = 0; c < 3; ++c) {
                    box.clear();
                    for (int j = 0; j < v; ++j)
                        for (int i = 0; i < v; ++i) {
                            const int sx = std::clamp(x - v / 2 + i, 0, in.cols - 1);
                            const int sy = std::clamp(y - v / 2 + j, 0, in.rows - 1);
                            box.push_back(in.at<cv::Vec3b>(sy, sx)[c]);
                        }
                    std::sort(box.begin(), box.end());
                    expected.at<cv::Vec3b>(y, x)[c] = box[box.size() / 2];
                }
        ASSERT_TRUE(median.ProcessImage(frame.get()));
        EXPECT_EQ(Differences(Bgr(frame.get()), expected), 0);
    }
}

TEST(IplProcessor, RotationLeavesUncoveredWhiteAndInitResetsTheAngle)
{
    CQnIplRotate rotate;
    ASSERT_TRUE(rotate.Init());
    EXPECT_EQ(rotate.Dialog().Value().load(), 0);
    rotate.Dialog().SetValue(45);
    std::unique_ptr<CDib> frame(RandomFrame(64, 48, 9));
    ASSERT_TRUE(rotate.ProcessImage(frame.get()));
    CDibImage image(frame.get());
    EXPECT_EQ(image.GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(image.GetPixel(63, 47), 0xFFFFFFu);

    ASSERT_TRUE(rotate.Init());
    EXPECT_EQ(rotate.Dialog().Value().load(), 0);
    std::unique_ptr<CDib> again(RandomFrame(64, 48, 10));
    const cv::Mat before = Bgr(again.get());
    ASSERT_TRUE(rotate.ProcessImage(again.get()));
    EXPECT_EQ(Differences(Bgr(again.get()), before), 0);
}

TEST(IplProcessor, ShearReadsItsTextMissingNumbersAsZero)
{
    struct Case {
        const char* text;
        double xShear, yShear, xShift, yShift;
    } cases[] = {{"0.2 0.1 0.0 0.0", 0.2, 0.1, 0, 0}, {"0.5", 0.5, 0, 0, 0}, {"0.1 0 3 -2", 0.1, 0, 3, -2},
                 {"words", 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CQnIplShear shear;
        ASSERT_TRUE(shear.Init());
        AcceptShearText(shear, c.text);
        std::unique_ptr<CDib> frame(RandomFrame(40, 30, 4));
        const cv::Mat expected = Direct(frame.get(), 0, [&](IplImage* s, IplImage* d) {
            iplShear(s, d, float(c.xShear), float(c.yShear), float(c.xShift), float(c.yShift), IPL_INTER_LINEAR);
        });
        ASSERT_TRUE(shear.ProcessImage(frame.get()));
        EXPECT_EQ(Differences(Bgr(frame.get()), expected), 0);
    }
}

TEST(IplProcessor, RefusedArgumentsAndNoKernelLeaveTheFrame)
{
    struct Case {
        const char* name;
        std::function<CQnIplProcessor*()> make;
        int w, h;
    } cases[] = {
        {"FFT of 320 x 240", [] { return new CQnIplRealForwardFft2D; }, 320, 240},
        {"DCT of an odd size", [] { return new CQnIplForwardDCT2D; }, 31, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CQnIplProcessor> p(c.make());
        ASSERT_TRUE(p->Init());
        std::unique_ptr<CDib> frame(RandomFrame(c.w, c.h, 5));
        const cv::Mat before = Bgr(frame.get());
        EXPECT_TRUE(p->ProcessImage(frame.get()));
        EXPECT_EQ(Differences(Bgr(frame.get()), before), 0);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    }
    // Before its dialog is first shown the convolution has no kernel.
    {
        CQnIplConvolution conv;
        ASSERT_FALSE(conv.Dialog().GetKernel());
        std::unique_ptr<CDib> frame(RandomFrame(40, 30, 5));
        const cv::Mat before = Bgr(frame.get());
        EXPECT_TRUE(conv.ProcessImage(frame.get()));
        EXPECT_EQ(Differences(Bgr(frame.get()), before), 0);
    }
    // A legal size is transformed.
    CQnIplRealForwardFft2D fft;
    std::unique_ptr<CDib> square(RandomFrame(64, 32, 6));
    const cv::Mat before = Bgr(square.get());
    EXPECT_TRUE(fft.ProcessImage(square.get()));
    EXPECT_GT(Differences(Bgr(square.get()), before), 0);
}

TEST(IplProcessor, GreyToColourAndColourTwist)
{
    CQnIplGrayScale2Color grey;
    ASSERT_TRUE(grey.Init());
    grey.Dialog().SetRgb(255, 0, 0);
    std::unique_ptr<CDib> frame(RandomFrame(33, 21, 7));
    {
        CQnIplRecorder recorder;
        std::unique_ptr<CDib> seen(RandomFrame(33, 21, 7));
        ASSERT_TRUE(grey.ProcessImage(seen.get()));
        ASSERT_EQ(recorder.CallsTo("iplGrayToColor").size(), 1u);
        EXPECT_EQ(recorder.CallsTo("iplGrayToColor")[0].args, (std::vector<double>{1, 0, 0}));
    }
    const cv::Mat expected = Direct(frame.get(), 0, [](IplImage* s, IplImage* d) {
        Image g(iplCreateImageHeader(1, 0, IPL_DEPTH_8U, "Gray", "G", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                     IPL_ALIGN_QWORD, s->width, s->height, NULL, NULL, NULL, NULL));
        iplAllocateImage(g.get(), 0, 0);
        iplColorToGray(s, g.get());
        iplGrayToColor(g.get(), d, 1.0f, 0.0f, 0.0f);
    });
    ASSERT_TRUE(grey.ProcessImage(frame.get()));
    EXPECT_EQ(Differences(Bgr(frame.get()), expected), 0);
    // Only red carries the grey picture.
    CDibImage image(frame.get());
    EXPECT_EQ(image.GetPixel(5, 5) & 0xFFFF00u, 0u);

    CQnIplColorTwist twist;
    ASSERT_TRUE(twist.Init());
    std::unique_ptr<CDib> other(RandomFrame(30, 20, 8));
    IplColorTwist t = twist.Dialog().GetColorTwist();
    const int offset = twist.Dialog().Offset();
    const cv::Mat twisted = Direct(other.get(), 0, [&](IplImage* s, IplImage* d) { iplApplyColorTwist(s, d, &t, offset); });
    ASSERT_TRUE(twist.ProcessImage(other.get()));
    EXPECT_EQ(Differences(Bgr(other.get()), twisted), 0);
}

} // namespace

namespace {

// Results against OpenCV with the layer's border rule (edge pixels
// replicated).
TEST(IplProcessor, ResultsAgainstOpenCv)
{
    auto box = [](int v) { return cv::Mat::ones(v, v, CV_8U); };
    const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
    struct Case {
        const char* name;
        std::function<CQnIplSliderProcessor*()> make;
        int value;
        std::function<cv::Mat(const cv::Mat&)> reference;
    } cases[] = {
        {"blur 3", [] { return new CQnIplBlur; }, 3,
         [](const cv::Mat& s) { cv::Mat d; cv::blur(s, d, {3, 3}, {1, 1}, cv::BORDER_REPLICATE); return d; }},
        {"blur 5", [] { return new CQnIplBlur; }, 5,
         [](const cv::Mat& s) { cv::Mat d; cv::blur(s, d, {5, 5}, {2, 2}, cv::BORDER_REPLICATE); return d; }},
        {"min 4", [] { return new CQnIplMinFilter; }, 4,
         [&](const cv::Mat& s) { cv::Mat d; cv::erode(s, d, box(4), {2, 2}, 1, cv::BORDER_REPLICATE); return d; }},
        {"max 4", [] { return new CQnIplMaxFilter; }, 4,
         [&](const cv::Mat& s) { cv::Mat d; cv::dilate(s, d, box(4), {2, 2}, 1, cv::BORDER_REPLICATE); return d; }},
        {"erode 2", [] { return new CQnIplErode; }, 2,
         [&](const cv::Mat& s) { cv::Mat d; cv::morphologyEx(s, d, cv::MORPH_ERODE, square, {-1, -1}, 2, cv::BORDER_REPLICATE); return d; }},
        {"dilate 3", [] { return new CQnIplDilate; }, 3,
         [&](const cv::Mat& s) { cv::Mat d; cv::morphologyEx(s, d, cv::MORPH_DILATE, square, {-1, -1}, 3, cv::BORDER_REPLICATE); return d; }},
        {"open 2", [] { return new CQnIplOpen; }, 2,
         [&](const cv::Mat& s) { cv::Mat d; cv::morphologyEx(s, d, cv::MORPH_OPEN, square, {-1, -1}, 2, cv::BORDER_REPLICATE); return d; }},
        {"close 2", [] { return new CQnIplClose; }, 2,
         [&](const cv::Mat& s) { cv::Mat d; cv::morphologyEx(s, d, cv::MORPH_CLOSE, square, {-1, -1}, 2, cv::BORDER_REPLICATE); return d; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CQnIplSliderProcessor> p(c.make());
        ASSERT_TRUE(p->Init());
        p->Dialog().SetValue(c.value);
        std::unique_ptr<CDib> frame(RandomFrame(67, 45, 21));
        const cv::Mat expected = c.reference(Bgr(frame.get()));
        ASSERT_TRUE(p->ProcessImage(frame.get()));
        EXPECT_EQ(Differences(Bgr(frame.get()), expected), 0);
    }
}

// A 5 x 5 kernel applied in the dialog convolves about its centre: the
// picture does not move (against a naive correlation with replicated edges).
TEST(IplProcessor, KernelOfFiveConvolvesAboutItsCentre)
{
    CQnIplConvolution conv;
    ASSERT_TRUE(conv.Init());
    // width 5, height 5, shift 1, a single 2 in the middle: the identity.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (int v : {40, 50, 300, 150, 5, 5, 1})
            ar << v;
        ar << CString("0,0,0,0,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0");
    }
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        conv.Dialog().LoadConfig(ar);
    }
    const auto kernel = conv.Dialog().GetKernel();
    ASSERT_TRUE(kernel);
    ASSERT_EQ(kernel->nCols, 5);
    ASSERT_EQ(kernel->nRows, 5);
    EXPECT_EQ(kernel->anchorX, 2);
    EXPECT_EQ(kernel->anchorY, 2);
    EXPECT_EQ(kernel->values[12], 2);
    std::unique_ptr<CDib> frame(RandomFrame(40, 30, 22));
    const cv::Mat before = Bgr(frame.get());
    ASSERT_TRUE(conv.ProcessImage(frame.get()));
    EXPECT_EQ(Differences(Bgr(frame.get()), before), 0);
}

} // namespace
