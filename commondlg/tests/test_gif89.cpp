// CGif89Reader against Debian's ImageMagick and giflib on GIFs that
// ImageMagick writes, and on hand-assembled files for the layouts and
// faults no encoder writes.
#include "Gif89Reader.h"
#include "qntest/fifo.h"
#include "support/gif_tools.h"

#include <gtest/gtest.h>

#include <memory>

using giftest::Bytes;
using giftest::GifBuilder;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

struct DibDeleter {
    void operator()(CDib* d) const { delete d; }
};
using DibPtr = std::unique_ptr<CDib, DibDeleter>;

// Codes with the widths a decoder reads them at: after the first code that
// follows a clear, every code adds a table entry, and the width grows when
// the next free code reaches 2^width, up to 12 bits.
std::vector<std::pair<int, int>> WithWidths(const std::vector<int>& codes, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    std::vector<std::pair<int, int>> out;
    int width = minCodeSize + 1, next = clear + 2;
    bool afterClear = true;
    for (int c : codes) {
        out.emplace_back(c, width);
        if (c == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            afterClear = false;
            continue;
        }
        if (next < 4096 && ++next == (1 << width) && width < 12)
            ++width;
    }
    return out;
}

// RGB of the screen pixel (x, y) of a 24-bit DIB, as 0x00BBGGRR.
COLORREF PixelAt(const CDib& dib, int x, int y)
{
    const Bytes rgb = giftest::DibRgb(dib);
    const std::size_t i = (static_cast<std::size_t>(y) * dib.Width() + x) * 3;
    return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
}

const Bytes kFourColours = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

class Gif89Test : public testing::Test {
protected:
    void SetUp() override
    {
        if (giftest::ConvertTool().empty())
            GTEST_SKIP() << "Debian's imagemagick-6.q16 is not installed";
    }
    std::filesystem::path Write(const std::string& name, const Bytes& bytes)
    {
        const auto path = dir / name;
        giftest::WriteFile(path, bytes);
        return path;
    }
    giftest::TempDir dir;
    CGif89Reader reader;
};

// --- ImageMagick conformance -------------------------------------------------

struct MagickCase {
    const char* name;
    std::vector<std::string> args; // convert arguments before the output file
    int frames;
    const char* format = ""; // "GIF87:" asks for the older signature
};

void PrintTo(const MagickCase& c, std::ostream* os) { *os << c.name; }

class Gif89MagickTest : public Gif89Test, public testing::WithParamInterface<MagickCase> {};

// Every frame, read twice round the animation, equals ImageMagick's frame
// flattened on white: frames start from the background and sit at their
// offsets; transparency shows the background.
TEST_P(Gif89MagickTest, FramesMatchImageMagickTwiceRound)
{
    const MagickCase& c = GetParam();
    const auto file = dir / (std::string(c.name) + ".gif");
    std::vector<std::string> args = c.args;
    args.push_back(c.format + file.string());
    ASSERT_TRUE(giftest::Convert(args));
    ASSERT_EQ(giftest::MagickFrameCount(file), c.frames);
    ASSERT_EQ(reader.Open(file.c_str()), 1);
    for (int k = 0; k < 2 * c.frames; ++k) {
        DibPtr dib(reader.GetNextDib(kWhite));
        ASSERT_TRUE(dib);
        const Bytes expected = giftest::MagickFrame(file, k % c.frames);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(giftest::DibRgb(*dib), expected) << "frame " << k % c.frames;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generated, Gif89MagickTest,
    testing::Values(
        MagickCase{"three_solid_frames", {"-size", "40x30", "xc:red", "xc:lime", "xc:blue", "-loop", "0"}, 3},
        MagickCase{"frames_with_offsets",
                   {"-size", "100x100", "xc:yellow", "(", "-size", "10x10", "xc:red", "-repage", "100x100+5+5", ")",
                    "(", "-size", "20x7", "gradient:red-blue", "-repage", "100x100+60+40", ")"},
                   3},
        MagickCase{"frame_past_the_screen_edge",
                   {"-size", "30x20", "xc:yellow", "(", "-size", "16x16", "xc:red", "-repage", "30x20+22+12", ")"},
                   2},
        MagickCase{"interlaced", {"-seed", "7", "-size", "64x61", "plasma:fractal", "-interlace", "GIF"}, 1},
        MagickCase{"interlaced_short_images",
                   {"-seed", "3", "(", "-size", "9x9", "plasma:", ")", "(", "-size", "9x1", "plasma:", ")", "(",
                    "-size", "9x2", "plasma:", ")", "(", "-size", "9x3", "plasma:", ")", "(", "-size", "9x5",
                    "plasma:", ")", "-interlace", "GIF"},
                   5},
        MagickCase{"gif87a", {"-seed", "5", "-size", "33x17", "plasma:fractal", "-colors", "16"}, 1, "GIF87:"},
        MagickCase{"transparency",
                   {"-size", "30x20", "xc:none", "-fill", "blue", "-draw", "rectangle 5,5 20,15", "(", "-size",
                    "30x20", "xc:none", "-fill", "green", "-draw", "circle 15,10 15,3", ")"},
                   2},
        MagickCase{"plasma_256_colours", {"-seed", "42", "-size", "200x150", "plasma:fractal", "-colors", "256"}, 1},
        MagickCase{"local_colour_tables",
                   {"-seed", "11", "-size", "48x40", "plasma:fractal", "plasma:red-yellow", "plasma:blue-white"},
                   3}),
    [](const testing::TestParamInfo<MagickCase>& info) { return std::string(info.param.name); });

// Our own globe of the about box, as the repository carries it.
TEST_F(Gif89Test, EarthArtworkMatchesImageMagick)
{
    // The build copies the artwork beside the programs; __FILE__ may be
    // relative to a build folder that is not the working directory.
    const auto file = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "earth.gif";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const int frames = giftest::MagickFrameCount(file);
    ASSERT_EQ(frames, 24);
    ASSERT_EQ(reader.Open(file.c_str()), 1);
    EXPECT_EQ(reader.GetScreenWidth(), 64);
    for (int k = 0; k < frames; ++k) {
        DibPtr dib(reader.GetNextDib(kWhite));
        ASSERT_TRUE(dib);
        ASSERT_EQ(giftest::DibRgb(*dib), giftest::MagickFrame(file, k)) << "frame " << k;
    }
    EXPECT_EQ(reader.GetDelay(), 10);
}

TEST_F(Gif89Test, Gif87aSignatureIsWritten)
{
    const auto file = dir / "g.gif";
    ASSERT_TRUE(giftest::Convert({"-size", "8x8", "xc:red", "GIF87:" + file.string()}));
    const Bytes b = giftest::ReadFile(file);
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF87a");
    EXPECT_EQ(reader.Open(file.c_str()), 1);
}

TEST_F(Gif89Test, InterlacedImageEqualsItsNonInterlacedTwin)
{
    const auto plain = dir / "plain.gif", inter = dir / "inter.gif";
    ASSERT_TRUE(giftest::Convert({"-seed", "9", "-size", "37x29", "plasma:", plain.string()}));
    ASSERT_TRUE(giftest::Convert({plain.string(), "-interlace", "GIF", inter.string()}));
    ASSERT_NE(giftest::ReadFile(plain), giftest::ReadFile(inter));
    CGif89Reader other;
    ASSERT_EQ(reader.Open(plain.c_str()), 1);
    ASSERT_EQ(other.Open(inter.c_str()), 1);
    DibPtr a(reader.GetNextDib(kWhite)), b(other.GetNextDib(kWhite));
    EXPECT_EQ(giftest::DibRgb(*a), giftest::DibRgb(*b));
}

// The LZW output, pixel for pixel, against giflib's raw indices mapped
// through the file's global colour table.
TEST_F(Gif89Test, TakeItPixelsAreGiflibIndicesThroughTheTable)
{
    if (giftest::GiftextTool().empty())
        GTEST_SKIP() << "Debian's giflib-tools is not installed";
    const auto file = dir / "p.gif";
    ASSERT_TRUE(giftest::Convert({"-seed", "42", "-size", "120x90", "plasma:fractal", "-colors", "256", file.string()}));
    Bytes raw;
    ASSERT_TRUE(giftest::Run({giftest::GiftextTool(), "-r", file.string()}, &raw));
    ASSERT_EQ(raw.size(), 120u * 90u);
    const Bytes gif = giftest::ReadFile(file);
    ASSERT_TRUE(gif[10] & 0x80);
    const int colours = 2 << (gif[10] & 7);
    const std::uint8_t* table = gif.data() + 13;

    ASSERT_EQ(reader.Open(file.c_str()), 1);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.Attach(reader.FirstImage()));
    BITMAP info{};
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    ASSERT_EQ(info.bmWidth, 120);
    ASSERT_EQ(info.bmHeight, 90);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    int mismatches = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const int i = raw[static_cast<std::size_t>(y) * 120 + x];
            ASSERT_LT(i, colours);
            const COLORREF want = RGB(table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
            mismatches += (dc.GetPixel(x, y) & 0xFFFFFF) != want;
        }
    dc.SelectObject(old);
    EXPECT_EQ(mismatches, 0);
}

// --- The file and block rules ------------------------------------------------

TEST_F(Gif89Test, SignaturesAndShortHeaders)
{
    struct Row {
        const char* signature;
        std::size_t keep; // bytes of the file kept; 0 keeps all
        int result;
    };
    const Row rows[] = {
        {"GIF87a", 0, 1}, {"GIF89a", 0, 1}, {"GIF88a", 0, 0}, {"GIF89b", 0, 0}, {"gif89a", 0, 0},
        {"GIF89a", 12, 0}, {"GIF89a", 13 + 6, 0}, // global table cut short
    };
    for (const Row& r : rows) {
        GifBuilder g(r.signature, 4, 4, kFourColours);
        g.Trailer();
        Bytes b = g.bytes;
        if (r.keep)
            b.resize(r.keep);
        const auto path = Write("s.gif", b);
        EXPECT_EQ(reader.Open(path.c_str()), r.result) << r.signature << " kept " << r.keep;
        if (!r.result) {
            EXPECT_EQ(reader.NextImage(), nullptr);
        }
    }
    EXPECT_EQ(reader.Open((dir / "missing.gif").c_str()), 0);
}

// A pipe would hold the open (on the GUI thread, in a node's BeforeRun)
// until some program wrote to it; a device would be read without end.
TEST_F(Gif89Test, WhatIsNotARegularFileIsRefusedAtOnceWithAReason)
{
    std::filesystem::create_directory(dir / "folder.gif");
    qntest::BlockingFifo fifo((dir / "pipe.gif").string());
    ASSERT_TRUE(fifo.Made());
    const std::pair<std::string, const char*> rows[] = {
        {(dir / "folder.gif").string(), "a folder"},
        {fifo.Path(), "a named pipe"},
        {"/dev/zero", "a device"},
    };
    for (const auto& [path, kind] : rows) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(path.c_str()), 0) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CGif89Reader::Open() " + path + ": not a regular file (" + kind + ")\n");
        EXPECT_EQ(reader.GetNextDib(kWhite), nullptr);
    }
    EXPECT_FALSE(fifo.Released());
}

TEST_F(Gif89Test, ScreenSizesOutsideTheLimitAreRefusedWithAReason)
{
    const std::pair<int, int> sizes[] = {{0, 0}, {0, 10}, {10, 0}, {65535, 65535}, {4097, 4096}};
    for (auto [w, h] : sizes) {
        GifBuilder g("GIF89a", w, h, kFourColours);
        g.Trailer();
        const auto path = Write("big.gif", g.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(path.c_str()), 0) << w << "x" << h;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "CGif89Reader::Open() " + path.string() + ": logical screen " + std::to_string(w) + "x" +
                           std::to_string(h) + " is outside 1..16777216 pixels\n");
        EXPECT_EQ(reader.GetNextDib(kWhite), nullptr);
    }
    GifBuilder ok("GIF89a", 4096, 4096, kFourColours);
    ok.Trailer();
    EXPECT_EQ(reader.Open(Write("edge.gif", ok.bytes).c_str()), 1);
}

TEST_F(Gif89Test, TrailerWithoutImageGivesTheBackgroundAndDoesNotHang)
{
    GifBuilder g("GIF89a", 3, 2, kFourColours);
    g.Trailer();
    ASSERT_EQ(reader.Open(Write("empty.gif", g.bytes).c_str()), 1);
    EXPECT_EQ(reader.NextImage(), nullptr);
    for (int i = 0; i < 3; ++i) {
        DibPtr dib(reader.GetNextDib(RGB(1, 2, 3)));
        ASSERT_TRUE(dib);
        EXPECT_EQ(giftest::DibRgb(*dib), Bytes({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    }
}

// Images reaching past the logical screen (or lying wholly off it) show
// exactly their on-screen part, interlaced or not: the composed frame keeps
// only that part of the image.
TEST_F(Gif89Test, ImagesPastTheScreenShowTheirOnScreenPart)
{
    constexpr int kScreenW = 8, kScreenH = 6, kImageW = 20, kImageH = 12;
    const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    auto index = [](int x, int y) { return (x + 2 * y) % 4; };
    struct Case {
        const char* name;
        int left, top, flags;
    };
    const Case cases[] = {
        {"right and bottom cut", 3, 2, 0},
        {"interlaced, right and bottom cut", 3, 2, 0x40},
        {"off the screen", kScreenW, 0, 0},
        {"below the screen, interlaced", 0, kScreenH, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> rows;
        if (c.flags & 0x40) {
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < kImageH; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < kImageH; ++y)
                rows.push_back(y);
        }
        std::vector<int> codes{4};
        for (int y : rows)
            for (int x = 0; x < kImageW; ++x) {
                // A clear now and then keeps every code a root code.
                if (codes.size() % 3 == 0)
                    codes.push_back(4);
                codes.push_back(index(x, y));
            }
        codes.push_back(5);
        GifBuilder g("GIF89a", kScreenW, kScreenH, kFourColours);
        g.Image(c.left, c.top, kImageW, kImageH, c.flags, {}, 2, WithWidths(codes, 2));
        g.Trailer();
        ASSERT_EQ(reader.Open(Write("past.gif", g.bytes).c_str()), 1);
        DibPtr dib(reader.GetNextDib(RGB(1, 2, 3)));
        ASSERT_TRUE(dib);
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                const bool on = x >= c.left && y >= c.top;
                const COLORREF want = on ? colours[index(x - c.left, y - c.top)] : RGB(1, 2, 3);
                ASSERT_EQ(PixelAt(*dib, x, y), want) << x << "," << y;
            }
    }
}

TEST_F(Gif89Test, SmallerLaterFrameKeepsNothingOfTheFirst)
{
    GifBuilder g("GIF89a", 100, 100, kFourColours);
    // 100 pixels of index 0 (red): clear, then root codes only.
    std::vector<int> codes{4};
    codes.insert(codes.end(), 100, 0);
    codes.push_back(5);
    g.Image(5, 5, 10, 10, 0, {}, 2, WithWidths(codes, 2));
    g.Image(0, 0, 2, 2, 0, {}, 2, WithWidths({4, 1, 1, 1, 1, 5}, 2));
    g.Trailer();
    ASSERT_EQ(reader.Open(Write("two.gif", g.bytes).c_str()), 1);
    DibPtr first(reader.GetNextDib(kWhite)), second(reader.GetNextDib(kWhite));
    EXPECT_EQ(PixelAt(*first, 4, 4), kWhite);
    EXPECT_EQ(PixelAt(*first, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(*first, 14, 14), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(*first, 15, 14), kWhite);
    EXPECT_EQ(PixelAt(*second, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(*second, 5, 5), kWhite);
}

// Transparency goes by index: only pixels of the transparent index show the
// background, also where another index has the same colour (tables padded
// with black are common). A graphic control extension applies to the next
// image only; its delay stays as the pace. Both as ImageMagick composes
// each frame alone on white.
TEST_F(Gif89Test, TransparentIndexKeysOnlyItselfAndOnlyTheNextImage)
{
    const Bytes table = {0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}; // black, green, red, black
    GifBuilder g("GIF89a", 4, 1, table);
    g.Gce(0x09, 10, 0); // disposal 2 (ignored), transparent index 0
    g.Image(0, 0, 4, 1, 0, {}, 2, WithWidths({4, 0, 1, 2, 3, 5}, 2));
    g.Image(0, 0, 4, 1, 0, {}, 2, WithWidths({4, 3, 2, 1, 0, 5}, 2)); // no extension of its own
    g.Trailer();
    const auto file = Write("key.gif", g.bytes);
    ASSERT_EQ(reader.Open(file.c_str()), 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        DibPtr a(reader.GetNextDib(kWhite)), b(reader.GetNextDib(kWhite));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(giftest::DibRgb(*a), Bytes({255, 255, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
        EXPECT_EQ(giftest::DibRgb(*b), Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
        EXPECT_EQ(giftest::DibRgb(*a), giftest::MagickFrame(file, 0));
        EXPECT_EQ(giftest::DibRgb(*b), giftest::MagickFrame(file, 1));
        EXPECT_EQ(reader.GetDelay(), 10);
    }
}

// Codes written by hand: a string that refers to the code being defined
// (the K-w-K-w-K case), a full table without a clear, and strings across
// rows.
TEST_F(Gif89Test, LzwEdgeCases)
{
    {
        GifBuilder g("GIF89a", 3, 2, kFourColours);
        // clear, 1 -> "1"; 6 (being defined) -> "1 1"; 7 -> "1 1 1".
        g.Image(0, 0, 3, 2, 0, {}, 2, WithWidths({4, 1, 6, 7, 5}, 2));
        g.Trailer();
        ASSERT_EQ(reader.Open(Write("kwk.gif", g.bytes).c_str()), 1);
        DibPtr dib(reader.GetNextDib(kWhite));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(PixelAt(*dib, i % 3, i / 3), RGB(0, 255, 0)) << i;
    }
    {
        // 5000 root codes after one clear: the table fills at 4096 and the
        // decoder must go on at 12 bits without adding entries.
        const int w = 100, h = 50;
        std::vector<int> codes{4};
        for (int i = 0; i < w * h; ++i)
            codes.push_back((i * 7 / 3) & 3);
        codes.push_back(5);
        GifBuilder g("GIF89a", w, h, kFourColours);
        g.Image(0, 0, w, h, 0, {}, 2, WithWidths(codes, 2));
        g.Trailer();
        ASSERT_EQ(reader.Open(Write("full.gif", g.bytes).c_str()), 1);
        DibPtr dib(reader.GetNextDib(RGB(1, 1, 1)));
        const Bytes rgb = giftest::DibRgb(*dib);
        int wrong = 0;
        for (int i = 0; i < w * h; ++i) {
            const std::uint8_t* t = &kFourColours[static_cast<std::size_t>((i * 7 / 3) & 3) * 3];
            wrong += rgb[i * 3] != t[0] || rgb[i * 3 + 1] != t[1] || rgb[i * 3 + 2] != t[2];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Data that ends before the end code: the frame ends there, the pixels
// decoded so far are kept and the rest are index 0.
TEST_F(Gif89Test, DataEndingBeforeTheEndCodeEndsTheFrame)
{
    GifBuilder g("GIF89a", 4, 2, kFourColours);
    g.Image(0, 0, 4, 2, 0, {}, 2, WithWidths({4, 3, 3, 2}, 2));
    g.Trailer();
    ASSERT_EQ(reader.Open(Write("short.gif", g.bytes).c_str()), 1);
    DibPtr dib(reader.GetNextDib(kWhite));
    EXPECT_EQ(giftest::DibRgb(*dib),
              Bytes({255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
}

// --- Faults the decoder must survive -----------------------------------------

struct BadImage {
    const char* what;
    int minCodeSize;
    int flags;
    Bytes localTable;
    std::vector<int> codes;
};

// Each broken frame gives the plain background; the frame after it decodes,
// so the read position never lands inside a broken image's data.
TEST_F(Gif89Test, RejectedImagesGiveTheBackgroundAndTheNextFrameStillDecodes)
{
    const BadImage rows[] = {
        {"code refers forward", 2, 0, {}, {4, 1, 7, 1, 5}},
        {"non-root code after a clear", 2, 0, {}, {4, 6, 1, 5}},
        {"minimum code size 0", 0, 0, {}, {2, 0, 3}},
        {"minimum code size 12", 12, 0, {}, {4096, 1, 4097}},
    };
    for (const BadImage& r : rows) {
        GifBuilder g("GIF89a", 2, 1, kFourColours);
        std::vector<std::pair<int, int>> packed;
        const int width = r.minCodeSize + 1;
        for (int c : r.codes)
            packed.emplace_back(c, width);
        g.Image(0, 0, 2, 1, r.flags, r.localTable, r.minCodeSize, packed);
        g.Image(0, 0, 2, 1, 0, {}, 2, WithWidths({4, 2, 2, 5}, 2));
        g.Trailer();
        ASSERT_EQ(reader.Open(Write("bad.gif", g.bytes).c_str()), 1) << r.what;
        DibPtr bad(reader.GetNextDib(kWhite)), good(reader.GetNextDib(kWhite));
        EXPECT_EQ(giftest::DibRgb(*bad), Bytes(6, 255)) << r.what;
        EXPECT_EQ(giftest::DibRgb(*good), Bytes({0, 0, 255, 0, 0, 255})) << r.what;
    }
}

TEST_F(Gif89Test, LocalTableLargerThanTheFileAndKeyBeyondTheTable)
{
    {
        GifBuilder g("GIF89a", 2, 2, kFourColours);
        g.bytes.insert(g.bytes.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x87, 1, 2, 3});
        ASSERT_EQ(reader.Open(Write("lct.gif", g.bytes).c_str()), 1);
        EXPECT_EQ(reader.NextImage(), nullptr);
        DibPtr dib(reader.GetNextDib(kWhite));
        EXPECT_EQ(giftest::DibRgb(*dib), Bytes(12, 255));
    }
    {
        // Index 200 is outside the four-entry table: nothing is keyed.
        GifBuilder g("GIF89a", 2, 1, kFourColours);
        g.Gce(1, 0, 200);
        g.Image(0, 0, 2, 1, 0, {}, 2, WithWidths({4, 0, 3, 5}, 2));
        g.Trailer();
        ASSERT_EQ(reader.Open(Write("key.gif", g.bytes).c_str()), 1);
        DibPtr dib(reader.GetNextDib(RGB(7, 7, 7)));
        EXPECT_EQ(giftest::DibRgb(*dib), Bytes({255, 0, 0, 255, 255, 255}));
    }
}

// Every prefix of a real animation opens or fails cleanly and yields frames
// without reading past what was read (the sanitizer builds check this).
TEST_F(Gif89Test, TruncatedAtEveryByte)
{
    const auto file = dir / "anim.gif";
    ASSERT_TRUE(giftest::Convert({"-seed", "4", "-size", "24x16", "plasma:", "(", "-size", "10x6", "plasma:",
                                  "-repage", "24x16+3+4", ")", "-interlace", "GIF", file.string()}));
    const Bytes whole = giftest::ReadFile(file);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const auto path = Write("cut.gif", Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        const int opened = reader.Open(path.c_str());
        ASSERT_EQ(opened, n >= 13 + 3 * static_cast<std::size_t>(2 << (whole[10] & 7)) ? 1 : 0) << n;
        for (int k = 0; k < 4 && opened; ++k) {
            DibPtr dib(reader.GetNextDib(kWhite));
            ASSERT_TRUE(dib);
            ASSERT_EQ(dib->Width(), 24);
            CBitmap frame;
            frame.Attach(reader.NextImage());
        }
    }
}

TEST_F(Gif89Test, BrokenBlockStructureResumesAfterTheBadByte)
{
    GifBuilder g("GIF89a", 1, 1, kFourColours);
    g.Image(0, 0, 1, 1, 0, {}, 2, WithWidths({4, 1, 5}, 2));
    g.bytes.push_back(0x99);                              // not a block introducer
    g.bytes.insert(g.bytes.end(), {0x21, 0x42, 1, 0, 0}); // unknown extension label
    g.Trailer();
    ASSERT_EQ(reader.Open(Write("blocks.gif", g.bytes).c_str()), 1);
    CBitmap frame;
    EXPECT_TRUE(frame.Attach(reader.NextImage()));
    EXPECT_EQ(reader.NextImage(), nullptr); // 0x99
    EXPECT_EQ(reader.NextImage(), nullptr); // label 0x42
    // The unknown extension's bytes are then read as blocks: 1 is no
    // introducer, and 0 rewinds to the first block and its image.
    EXPECT_EQ(reader.NextImage(), nullptr);
    CBitmap again;
    EXPECT_TRUE(again.Attach(reader.NextImage()));
}

} // namespace
