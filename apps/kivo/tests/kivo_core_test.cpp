// Input vectors, recognition, file types, netpbm and GIF loading, training
// pairs and sample-file lines.
#include "KivoRecognizer.h"
#include "KivoSample.h"
#include "NetpbmReader.h"
#include "imagemagick.h"
#include "kivo_test_support.h"

#include "qntest/fifo.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

using namespace kivotest;

// The largest block the calling thread asks of operator new while it
// watches: a decoder must not allocate what its file cannot hold.
namespace {
// Set only around the call being measured. Being thread_local, it lets no other thread's
// allocations touch the record.
thread_local bool t_watchNew = false;
// Largest request seen while watching. It is reset to zero before each decode and compared with
// 4096 afterwards.
thread_local std::size_t t_largestNew = 0;
} // namespace

// Replaces the global allocator for the whole test binary so that a decode's allocations can be
// measured. A zero-byte request goes to malloc as one byte, because operator new must return a
// usable non-null pointer even then. A failed malloc throws bad_alloc, as the standard form does.
void* operator new(std::size_t bytes)
{
    if (t_watchNew && bytes > t_largestNew)
        t_largestNew = bytes;
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
// Blocks come from malloc above, so both the plain and the sized delete hand them back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Pixel callback for WriteImage: every pixel is black, whatever its coordinates.
COLORREF Black(int, int) { return RGB(0, 0, 0); }

// Input value expected for one pixel. It is written as the same expression in the same order as
// the cases below, so results can be compared bit for bit.
double Expected(int r, int g, int b)
{
    // Integer grey with weights 30, 59 and 11, truncated. For example, red 255 gives 7650 / 100 =
    // 76.
    const int grey = (30 * r + 59 * g + 11 * b) / 100;
    // Maps grey 0 to 0.9 and grey 255 to 0.8 - 0.8 + 0.1 = 0.1, falling linearly in between.
    return 0.8 - grey * (0.8 / 255) + 0.1;
}

} // namespace

TEST(KivoVector, PixelValuesFollowTheGreyRule)
{
    struct Case {
        COLORREF colour;
        double value;
    } cases[] = {
        {RGB(0, 0, 0), 0.9},
        {RGB(255, 255, 255), 0.8 - 255 * (0.8 / 255) + 0.1},
        {RGB(255, 0, 0), 0.8 - 76 * (0.8 / 255) + 0.1},
        {RGB(0, 255, 0), Expected(0, 255, 0)},
        {RGB(0, 0, 255), Expected(0, 0, 255)},
        {RGB(13, 200, 77), Expected(13, 200, 77)},
    };
    // Each case rewrites px.bmp and builds a fresh recogniser, so no state carries from one colour
    // to the next.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteImage("px.bmp", 3, 2, [&](int, int) { return c.colour; }));
        CDib dib;
        ASSERT_TRUE(dib.Load("px.bmp"));
        CKivoRecognizer rec;
        // A 3 by 2 input size gives the 6 values checked below, one per pixel of the 3 by 2
        // picture.
        ASSERT_TRUE(rec.Create(3, 2, 2, 2));
        C1dArray<double> v;
        ASSERT_TRUE(rec.GenVector(&dib, v));
        ASSERT_EQ(v.GetSize(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v[i], c.value) << std::hex << c.colour; // bit-exact: same expression, same order
    }
    // White reaches 0.1 only up to double rounding, hence the tolerant comparison here.
    EXPECT_DOUBLE_EQ(0.1, Expected(255, 255, 255));
}

TEST(KivoVector, BlackTenByEighteenGives180ValuesOfPointNine)
{
    // The 7 by 5 picture is fitted to the 10 by 18 input size. As every source pixel is black,
    // each of the 180 values is 0.9 whichever pixels the fitting picks.
    ASSERT_TRUE(WriteImage("black.bmp", 7, 5, Black));
    CDib dib;
    ASSERT_TRUE(dib.Load("black.bmp"));
    CKivoRecognizer rec;
    ASSERT_TRUE(rec.Create(10, 18, 3, 2));
    // Inputs are width times height: 10 * 18 = 180.
    EXPECT_EQ(rec.m_nInputs, 180);
    C1dArray<double> v;
    ASSERT_TRUE(rec.GenVector(&dib, v));
    ASSERT_EQ(v.GetSize(), 180);
    for (int i = 0; i < 180; ++i)
        ASSERT_EQ(v[i], 0.9);
}

// Rows run from the top, and fitting takes source pixel floor((2d+1)S/2D).
TEST(KivoVector, OrderAndFittingFollowTheEmbedRule)
{
    // 3 x 2 source: top row black, white, red; bottom row white everywhere.
    ASSERT_TRUE(WriteImage("src.bmp", 3, 2, [](int x, int y) {
        // Row 1 is the bottom row of the picture and is white throughout.
        if (y == 1)
            return RGB(255, 255, 255);
        return x == 0 ? RGB(0, 0, 0) : x == 1 ? RGB(255, 255, 255) : RGB(255, 0, 0);
    }));
    CDib dib;
    ASSERT_TRUE(dib.Load("src.bmp"));
    C1dArray<double> v;
    // The 6 by 2 size stretches the width. Rows map by floor((2d+1)*2/4), giving 0 and 1, so the
    // height is kept as it is.
    ASSERT_TRUE(KivoImageVector(&dib, 6, 2, v));
    // Target column d of 6 takes source column floor((2d+1)*3/12): 0,0,1,1,2,2.
    const double top[] = {0.9, 0.9, 0.1, 0.1, Expected(255, 0, 0), Expected(255, 0, 0)};
    // Values run row by row from the top: indices 0 to 5 are the top row and 6 to 11 the bottom
    // row.
    for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(v[d], top[d]) << d;
        EXPECT_EQ(v[6 + d], Expected(255, 255, 255)) << d;
    }
    // Shrinking 3 -> 2 takes columns floor(3/4)=0 and floor(9/4)=2; a single
    // row takes source row floor(2/2)=1, the bottom one.
    ASSERT_TRUE(KivoImageVector(&dib, 2, 2, v));
    ASSERT_EQ(v.GetSize(), 4);
    // With width 2, the top row is indices 0 and 1 (black, then red), and the bottom row starts at
    // index 2.
    EXPECT_EQ(v[0], 0.9);
    EXPECT_EQ(v[1], Expected(255, 0, 0));
    EXPECT_EQ(v[2], Expected(255, 255, 255));
    ASSERT_TRUE(KivoImageVector(&dib, 2, 1, v));
    EXPECT_EQ(v[0], Expected(255, 255, 255));
}

namespace {

// A recogniser whose network answers with fixed outputs.
class CFixedRecognizer : public CKivoRecognizer {
public:
    // What RunSync reports. The output array is resized to this length, so an empty vector gives
    // an empty output.
    std::vector<double> outputs;
    // Ignores the input vector, so the result of Recognise depends only on these fixed outputs.
    bool RunSync(const C1dArray<double>&, C1dArray<double>& output) override
    {
        output.Resize(static_cast<int>(outputs.size()));
        for (std::size_t i = 0; i < outputs.size(); ++i)
            output[static_cast<int>(i)] = outputs[i];
        return true;
    }
};

} // namespace

TEST(KivoRecognise, LargestOutputFirstOfEqualMaxima)
{
    ASSERT_TRUE(WriteImage("r.bmp", 4, 4, Black));
    CDib dib;
    ASSERT_TRUE(dib.Load("r.bmp"));
    struct Case {
        std::vector<double> outputs;
        // Index Recognise must return. The first of equal maxima wins: {0.2, 0.7, 0.7} gives 1,
        // not 2. No outputs at all give 0.
        int expected;
    } cases[] = {
        {{0.2, 0.7, 0.7}, 1},
        {{0.9, 0.1, 0.1}, 0},
        {{0.1, 0.2, 0.3}, 2},
        {{-1e9, -1e9}, 0}, // nothing beats the starting maximum: index 0
        {{}, 0},
    };
    for (const Case& c : cases) {
        CFixedRecognizer rec;
        // The last argument follows the number of fixed outputs. It is kept at 1 or more so that
        // the empty case still creates.
        ASSERT_TRUE(rec.Create(2, 2, 2, std::max<int>(1, static_cast<int>(c.outputs.size()))));
        rec.outputs = c.outputs;
        EXPECT_EQ(rec.Recognise(&dib), c.expected);
    }
}

TEST(KivoRecognise, NoVectorGivesMinusOneAndSaysWhy)
{
    ASSERT_TRUE(WriteImage("r.bmp", 4, 4, Black));
    CDib dib;
    ASSERT_TRUE(dib.Load("r.bmp"));
    // Not yet created, so its image size is zero and GenVector refuses before looking at the
    // picture.
    CKivoRecognizer rec;
    {
        // Each capture is scoped to one Recognise call, so its text is exactly that call's
        // message.
        StdoutCapture out;
        EXPECT_EQ(rec.Recognise(&dib), -1);
        EXPECT_EQ(out.Text(), "m_imgWidth <= 0 || m_imgHeight <= 0 in CKivoRecognizer::GenVector\n");
    }
    // A default CDib holds no picture. GenVector reports this as invalid once the size is set.
    CDib empty;
    ASSERT_TRUE(rec.Create(2, 2, 2, 2));
    StdoutCapture out;
    EXPECT_EQ(rec.Recognise(&empty), -1);
    EXPECT_EQ(out.Text(), "DIB is invalid in CKivoRecognizer::GenVector\n");
}

TEST(KivoSample, CheckImageTypeTable)
{
    // The extension is matched without regard to case. The reported type is a dot plus the last
    // three characters, even where the name has no dot ("peg") or a longer extension ("x.xpeg").
    // Names shorter than three characters are refused with no message.
    struct Case {
        const char* path;
        bool accepted;
        const char* message;
    } cases[] = {
        {"picture.JPEG", true, nullptr},
        {"x.pbm", true, nullptr},
        {"y.Gif", true, nullptr},
        {"a.bmp", true, nullptr},
        {"a.PGM", true, nullptr},
        {"a.jpg", true, nullptr},
        {"a.jpeg", true, nullptr},
        {"z.png", false, "file type .png is unknown"},
        {"peg", false, "file type .peg is unknown"},
        {"x.xpeg", false, "file type .peg is unknown"},
        {"ab", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so its records hold only the messages raised for this one path.
        CQnMessageBoxScript boxes;
        EXPECT_EQ(CKivoSample::CheckImageType(c.path) != 0, c.accepted) << c.path;
        const auto records = boxes.Records();
        if (c.message) {
            ASSERT_EQ(records.size(), 1u) << c.path;
            EXPECT_EQ(records[0].text, c.message);
        } else {
            EXPECT_TRUE(records.empty()) << c.path;
        }
    }
}

TEST(KivoSample, AddRemoveAndLimits)
{
    CQnMessageBoxScript boxes;
    CKivoSample s("one");
    EXPECT_TRUE(s.AddImage("a.bmp"));
    // Each refusal here raises one message box; three are counted at the end.
    EXPECT_FALSE(s.AddImage("a.png"));
    // A newline inside the path is refused.
    EXPECT_FALSE(s.AddImage("bad\nname.bmp"));
    EXPECT_FALSE(s.AddImage((std::string(kKivoMaxText - 3, 'p') + ".bmp").c_str())); // one byte over
    EXPECT_TRUE(s.AddImage((std::string(kKivoMaxText - 4, 'p') + ".bmp").c_str()));   // exactly the limit
    EXPECT_EQ(s.GetImageCount(), 2);
    // Indices outside 0 to count-1 are ignored and leave both images in place.
    s.RemoveImage(-1);
    s.RemoveImage(2);
    EXPECT_EQ(s.GetImageCount(), 2);
    s.RemoveImage(0);
    ASSERT_EQ(s.GetImageCount(), 1);
    // Index 0 is gone, so the survivor is the path of exactly kKivoMaxText characters.
    EXPECT_EQ(s.GetImage(0)->m_path.GetLength(), kKivoMaxText);
    EXPECT_EQ(s.GetImage(1), nullptr);
    // Three refusals: the .png type, the newline and the over-long path.
    EXPECT_EQ(boxes.Count(), 3u);
}

TEST(KivoPairs, ClassesWithTwoNoneAndOneImage)
{
    ASSERT_TRUE(WriteImage("p1.bmp", 4, 4, Black));
    ASSERT_TRUE(WriteImage("p2.bmp", 4, 4, [](int, int) { return RGB(255, 255, 255); }));
    CKivoDoc doc;
    ASSERT_TRUE(doc.AddClass("a"));
    ASSERT_TRUE(doc.AddClass("b"));
    ASSERT_TRUE(doc.AddClass("c"));
    // Class b is left empty, so it is reported on stdout and gives no pair.
    doc.GetClass(0)->AddImage("p1.bmp");
    doc.GetClass(0)->AddImage("p2.bmp");
    doc.GetClass(2)->AddImage("p2.bmp");
    StdoutCapture out;
    // Width 2 and height 3 give the 6-element inputs. Three outputs give 3-element targets, one
    // per class.
    ASSERT_TRUE(doc.GenerateTrainingPairs(2, 3, 3, doc.m_pairs));
    EXPECT_EQ(out.Text(), "raw sample size = 3\nno image in this sample --> b\nidxCnt = 3\n");
    ASSERT_EQ(doc.m_pairs.GetSize(), 3);
    // A successful generation clears the stale flag.
    EXPECT_EQ(doc.m_pairsStale, 0);
    // A pair's target is 0.9 at its class index and 0.1 elsewhere. Class a at index 0 gives two
    // pairs; class c at index 2 gives one.
    const double targets[3][3] = {{0.9, 0.1, 0.1}, {0.9, 0.1, 0.1}, {0.1, 0.1, 0.9}};
    // First input of each pair: p1.bmp is black (0.9) and p2.bmp is white.
    const double inputs[3] = {0.9, Expected(255, 255, 255), Expected(255, 255, 255)};
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(doc.m_pairs[p].m_input.GetSize(), 6);
        EXPECT_EQ(doc.m_pairs[p].m_input[0], inputs[p]);
        ASSERT_EQ(doc.m_pairs[p].m_target.GetSize(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(doc.m_pairs[p].m_target[k], targets[p][k]) << p << " " << k;
    }
}

TEST(KivoPairs, NoClassIsRefused)
{
    CQnMessageBoxScript boxes;
    CKivoDoc doc;
    // With no class there is nothing to generate, so the call returns false and shows one message.
    EXPECT_FALSE(doc.GenerateTrainingPairs(2, 2, 2, doc.m_pairs));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "No sample to generate");
}

// A missing image is skipped, in the pairs and in the sample file alike: the
// class's other images still give their pairs and lines.
TEST(KivoPairs, MissingImageSkippedInPairsAndLines)
{
    // missing.bmp is never written, so it cannot load.
    for (const char* name : {"m0.bmp", "m2.bmp", "m3.bmp"})
        ASSERT_TRUE(WriteImage(name, 2, 1, Black));
    CKivoSample s("four");
    for (const char* name : {"m0.bmp", "missing.bmp", "m2.bmp", "m3.bmp"})
        ASSERT_TRUE(s.AddImage(name));
    C1dArray<SPair> pairs;
    {
        StdoutCapture out;
        // Width 2, height 1 and one output. The bad image is reported on stdout and the loop goes
        // on to the next image.
        s.GenerateClassPairs(pairs, 2, 1, 1);
        EXPECT_EQ(out.Text(), "Invalid image 1, filename missing.bmp,  ----> in class four\n");
    }
    // Four images less the missing one.
    EXPECT_EQ(pairs.GetSize(), 3);
    FILE* f = std::fopen("lines.txt", "w");
    ASSERT_NE(f, nullptr);
    KivoSampleLinesResult r;
    {
        StdoutCapture out;
        // Same skip rule as GenerateClassPairs: written counts the lines, and skipped counts the
        // images that failed to load.
        r = s.WriteSampleLines(f, 2, 1, 1);
        EXPECT_EQ(out.Text(), "Invalid image 1, filename missing.bmp,  ----> in class four\n");
    }
    std::fclose(f);
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.skipped, 1);
    // A skipped image leaves ok true.
    EXPECT_TRUE(r.ok);
    // Inputs are printed with two decimals and targets with one, each followed by a blank, then
    // the path and the class name.
    EXPECT_EQ(ReadFile("lines.txt"), "{ ( 0.90 0.90 ) ( 0.9  ) } m0.bmp --> four\n"
                                     "{ ( 0.90 0.90 ) ( 0.9  ) } m2.bmp --> four\n"
                                     "{ ( 0.90 0.90 ) ( 0.9  ) } m3.bmp --> four\n");
}

TEST(KivoPairs, SampleLineOfTheBlackWhiteImage)
{
    ASSERT_TRUE(WriteImage("a.bmp", 2, 1, [](int x, int) { return x == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255); }));
    CKivoSample s("one");
    // Index 0 puts the 0.9 target first of the two outputs.
    s.m_index = 0;
    ASSERT_TRUE(s.AddImage("a.bmp"));
    FILE* f = std::fopen("line.txt", "w");
    ASSERT_NE(f, nullptr);
    s.WriteSampleLines(f, 2, 1, 2);
    std::fclose(f);
    // Black gives 0.90 and white 0.10. With two outputs and index 0, the target reads 0.9 0.1.
    EXPECT_EQ(ReadFile("line.txt"), "{ ( 0.90 0.10 ) ( 0.9 0.1  ) } a.bmp --> one\n");
}

TEST(KivoPairs, WriteFailureIsReported)
{
    ASSERT_TRUE(WriteImage("w.bmp", 2, 1, Black));
    CKivoSample s("w");
    ASSERT_TRUE(s.AddImage("w.bmp"));
    // Every write to /dev/full fails with ENOSPC.
    FILE* f = std::fopen("/dev/full", "w");
    if (!f)
        GTEST_SKIP() << "no /dev/full";
    // Unbuffered, so the failure surfaces during WriteSampleLines itself rather than only at
    // fclose after it has returned.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const KivoSampleLinesResult r = s.WriteSampleLines(f, 2, 1, 1);
    std::fclose(f);
    EXPECT_FALSE(r.ok);
}

TEST(KivoNetpbm, DecodesTheFourKinds)
{
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
        // Expected red channel of each pixel, listed row by row.
        std::vector<int> grey; // top row first
    } cases[] = {
        {"plain bitmap, digits run together", "P1\n# c\n3 2\n010\n1 1\n0", 3, 2, {255, 0, 255, 0, 0, 255}},
        {"plain grey, maxval 15", "P2 2 2 15\n0 15\n7 8\n", 2, 2, {0, 255, 119, 136}},
        {"raw bitmap, width 10", std::string("P4\n10 1\n") + char(0xA5) + char(0x40), 10, 1,
         {0, 255, 0, 255, 255, 0, 255, 0, 255, 0}},
        {"raw grey", std::string("P5 2 1 255\n") + char(0) + char(200), 2, 1, {0, 200}},
        {"raw grey, 16 bits", std::string("P5 1 2 65535\n") + char(0xFF) + char(0xFF) + char(0x80) + char(0x00), 1, 2,
         {255, 128}},
    };
    // Plain bitmap: 1 is black and 0 is white, with no blanks needed between digits. Grey is
    // scaled from maxval to 255: 7 of 15 gives 119 and 8 gives 136. Raw bitmap rows are padded to
    // whole bytes: 0xA5 0x40 gives the bits 1010010101. 16-bit samples take two bytes, high byte
    // first: 0xFFFF gives 255 and 0x8000 gives 128.
    for (const Case& c : cases) {
        CDib dib;
        ASSERT_TRUE(KivoDecodeNetpbm(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), dib))
            << c.name;
        ASSERT_EQ(dib.Width(), c.width) << c.name;
        ASSERT_EQ(dib.Height(), c.height) << c.name;
        // Grey pixels are checked through the red channel only.
        CDibImage image(&dib);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(GetRValue(image.GetPixel(x, y)), c.grey[y * c.width + x])
                    << c.name << " " << x << "," << y;
    }
}

TEST(KivoNetpbm, DamagedFilesFail)
{
    const std::string cases[] = {
        "P1 2 2 0 1 0",                         // one pixel short
        "P2 2 1 15 3 16",                       // above maxval
        "P2 2 1 0 0 0",                         // maxval 0
        "P5 0 3 255\n",                         // no width
        "P5 2 2 255\n\x01\x02\x03",             // cut
        "P4 9 1\n\xff",                         // cut (9 bits need 2 bytes)
        "P5 65535 65535 255\n",                 // too many pixels, refused before allocating
        "P5 99999999999 1 255\n",               // number overflow
        "P2 2 1",                               // no maxval
        "P3 1 1 255 0 0 0",                     // colour: not a kind Kivo reads
        "P",
        "",
    };
    for (const std::string& c : cases) {
        CDib dib;
        EXPECT_FALSE(KivoDecodeNetpbm(reinterpret_cast<const unsigned char*>(c.data()), c.size(), dib)) << c;
        // A refused file must leave the CDib without a picture.
        EXPECT_FALSE(dib.IsValid());
    }
}

// A 20-byte file whose header claims 8192 x 8192 pixels cannot hold them:
// it is refused before the 64 MiB image is allocated.
TEST(KivoNetpbm, SizesTheFileCannotHoldAreRefusedBeforeAllocating)
{
    // Each header asks for more pixel data than the bytes after it supply.
    const std::string cases[] = {
        "P1 8192 8192\n0101010",
        "P2 8192 8192 255\n0 1 2",
        "P4 8192 8192\n\x55\xAA\x55\xAA",
        "P5 8192 8192 255\n\x01\x02",
        "P5 2 2 65535\n\x01\x02\x03\x04\x05\x06\x07", // 16-bit samples: one byte short
        "P2 3 1 9\n1 2 ",                                    // plain: the last sample missing
    };
    for (const std::string& c : cases) {
        CDib dib;
        // Reset and watch only around the decode, so allocations made by the test itself are not
        // counted.
        t_largestNew = 0;
        t_watchNew = true;
        const BOOL decoded = KivoDecodeNetpbm(reinterpret_cast<const unsigned char*>(c.data()), c.size(), dib);
        t_watchNew = false;
        EXPECT_FALSE(decoded) << c;
        // 4096 bytes is far below the 64 MiB that an 8192 by 8192 image would need. A decoder that
        // allocated before checking the length would exceed it.
        EXPECT_LT(t_largestNew, std::size_t(4096)) << c;
    }
    // The fewest bytes each kind allows still decode.
    const std::string tight[] = {"P1 2 2\n0110", "P2 2 1 9\n1 2", "P4 9 1\n\x80\x80", "P5 1 1 65535\n\x01\x02"};
    for (const std::string& c : tight) {
        CDib dib;
        EXPECT_TRUE(KivoDecodeNetpbm(reinterpret_cast<const unsigned char*>(c.data()), c.size(), dib)) << c;
    }
}

// A named pipe would hold the GUI thread (images load when their class is
// drawn) until some program wrote to it; a device would never end.
TEST(KivoFormats, APipeOrDeviceAsAnImageIsRefusedAtOnce)
{
    // BlockingFifo makes a named pipe at this path for the test.
    qntest::BlockingFifo fifo("pipe.pgm");
    ASSERT_TRUE(fifo.Made());
    for (const char* path : {"pipe.pgm", "/dev/zero"}) {
        CSampleImage image;
        testing::internal::CaptureStderr();
        // The refusal is printed to stderr, which is captured so the message can be checked.
        image.SetFile(path, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(image.IsLoaded()) << path;
        // rfind at position 0 is a prefix test; the text after the opening parenthesis is not
        // checked.
        EXPECT_EQ(err.rfind(std::string("KivoLoadImage() -> ") + path + ": not a regular file (", 0), 0u) << err;
        // The netpbm loader, called directly, refuses the same paths.
        EXPECT_FALSE(KivoLoadNetpbm(path, image.m_image)) << path;
    }
    EXPECT_FALSE(fifo.Released());
}

// One picture saved by ImageMagick in every accepted format gives one
// vector (JPEG within its loss).
TEST(KivoFormats, EveryFormatGivesTheSameVector)
{
    // Without the convert tool the test is skipped rather than failed.
    if (qntest::ConvertTool().empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    // A black disc on white: exact in the 1-bit format too.
    ASSERT_TRUE(qntest::Convert({"-size", "24x20", "xc:white", "+antialias", "-fill", "black", "-draw",
                                 "circle 12,10 12,3", "-type", "truecolor", "-write", "BMP3:pic.bmp", "-write",
                                 "pic.jpg", "-write", "pic.pgm", "-write", "pic.pbm", "-write", "pic.gif", "-compress",
                                 "none", "-write", "plain.pgm", "plain.pbm"}));
    CSampleImage reference;
    reference.SetFile("pic.bmp", 1);
    ASSERT_TRUE(reference.IsLoaded());
    C1dArray<double> expected;
    // The 12 by 10 size halves the 24 by 20 picture. The BMP's vector is the reference for every
    // other format.
    ASSERT_TRUE(KivoImageVector(&reference.m_image, 12, 10, expected));
    for (const char* name : {"pic.pgm", "pic.pbm", "pic.gif", "plain.pgm", "plain.pbm", "pic.jpg"}) {
        CSampleImage image;
        image.SetFile(name, 1);
        ASSERT_TRUE(image.IsLoaded()) << name;
        C1dArray<double> v;
        ASSERT_TRUE(KivoImageVector(&image.m_image, 12, 10, v)) << name;
        ASSERT_EQ(v.GetSize(), expected.GetSize());
        // Only JPEG is lossy, so its values may differ by up to 0.1. Every other format must match
        // exactly.
        const bool lossy = std::string(name) == "pic.jpg";
        for (int i = 0; i < v.GetSize(); ++i) {
            if (lossy)
                EXPECT_NEAR(v[i], expected[i], 0.1) << name << " " << i;
            else
                EXPECT_EQ(v[i], expected[i]) << name << " " << i;
        }
    }
}

TEST(KivoFormats, SaveWritesBmpOrJpegByName)
{
    ASSERT_TRUE(WriteImage("s.bmp", 5, 4, Black));
    CSampleImage image;
    image.SetFile("s.bmp", 1);
    // The format follows the extension; a JPEG file begins with FF D8 FF.
    ASSERT_TRUE(image.Save("copy.jpg"));
    EXPECT_EQ(ReadFile("copy.jpg").substr(0, 3), "\xFF\xD8\xFF");
    // A successful save moves m_path to the new name.
    EXPECT_EQ(image.m_path, CString("copy.jpg"));
    // The BMP extension is matched regardless of case, and the file begins with BM.
    ASSERT_TRUE(image.Save("copy.BMP"));
    EXPECT_EQ(ReadFile("copy.BMP").substr(0, 2), "BM");
    // Created only now, so its single record is the .gif refusal.
    CQnMessageBoxScript boxes;
    EXPECT_FALSE(image.Save("copy.gif"));
    EXPECT_EQ(boxes.Count(), 1u);
    // The refused save leaves m_path at the name of the last successful save.
    EXPECT_EQ(image.m_path, CString("copy.BMP"));
}
