// BMP decoding of every depth and compression, compared pixel by pixel with
// ImageMagick's decoding of the same file.
#include "dibcodec.h"
#include "dibpixels.h"
#include "imagemagick.h"
#include "qnbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace qnbase::detail;
using qntest::TempDir;

namespace {

constexpr int kW = 37; // odd, so every depth has row padding
constexpr int kH = 23;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// CDib::Load reads most BMPs straight from the file rather than through the
// in-memory decoder: both roads must give the same packed DIB.
void ExpectLoadGives(const std::filesystem::path& file, const std::vector<std::uint8_t>& packed)
{
    CDib dib;
    ASSERT_TRUE(dib.Load(file.string().c_str())) << file;
    ASSERT_EQ(std::size_t(dib.GetBitmapInfoSize()), packed.size()) << file;
    EXPECT_EQ(std::memcmp(dib.m_lpbi, packed.data(), packed.size()), 0) << file;
}

// Compares the decoded image with ImageMagick's RGB of the same file.
void ExpectSameAsMagick(const std::filesystem::path& file, bool despiteWarning = false)
{
    const std::vector<std::uint8_t> bytes = qntest::ReadBytes(file);
    VectorSink sink;
    std::string why;
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), sink, why)) << file << ": " << why;
    ExpectLoadGives(file, sink.data);
    DibPixels px;
    ASSERT_TRUE(px.Attach(reinterpret_cast<BITMAPINFOHEADER*>(sink.data.data()), sink.data.size()));
    const std::vector<std::uint8_t> rgb = qntest::MagickRgb(file, despiteWarning);
    ASSERT_EQ(rgb.size(), std::size_t(px.Width()) * px.Height() * 3) << file;
    int mismatches = 0;
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x) {
            const std::size_t i = (std::size_t(y) * px.Width() + x) * 3;
            const DWORD want = rgb[i] | rgb[i + 1] << 8 | rgb[i + 2] << 16;
            if (px.Get(x, y) != want && mismatches++ < 5)
                ADD_FAILURE() << file.filename() << " pixel (" << x << ", " << y << "): got 0x"
                              << std::hex << px.Get(x, y) << " want 0x" << want;
        }
    EXPECT_EQ(mismatches, 0) << file;
}

class BmpDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        source = (*dir / "source.ppm").string();
        ASSERT_FALSE(qntest::ConvertTool().empty()) << "Debian's imagemagick is not installed";
        ASSERT_TRUE(qntest::Convert({"-size", std::to_string(kW) + "x" + std::to_string(kH),
                                     "-seed", "7", "plasma:fractal", "-depth", "8", source}));
    }
    static void TearDownTestSuite() { dir.reset(); }

    static std::filesystem::path Make(const std::string& name, std::vector<std::string> args,
                                      const std::string& format)
    {
        const std::filesystem::path out = *dir / (name + ".bmp");
        args.insert(args.begin(), source);
        args.push_back(format + ":" + out.string());
        EXPECT_TRUE(qntest::Convert(args)) << name;
        return out;
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline std::string source;
};

struct MagickCase {
    const char* name;
    std::vector<std::string> options;
    const char* format;
    std::uint32_t headerSize;
    int bitCount;
    std::uint32_t compression;
};

TEST_F(BmpDecode, EveryDepthAndCompressionMatchesImageMagick)
{
    const MagickCase cases[] = {
        {"mono", {"-monochrome", "-compress", "none"}, "bmp3", 40, 1, BI_RGB},
        {"pal4", {"-colors", "16", "-compress", "none"}, "bmp3", 40, 4, BI_RGB},
        {"pal8", {"-colors", "200", "-compress", "none"}, "bmp3", 40, 8, BI_RGB},
        {"rle8", {"-colors", "200", "-compress", "RLE"}, "bmp3", 40, 8, BI_RLE8},
        {"rle8_v5", {"-colors", "200", "-compress", "RLE"}, "bmp", 124, 8, BI_RLE8},
        {"rgb565", {"-define", "bmp:subtype=RGB565"}, "bmp", 124, 16, BI_BITFIELDS},
        {"rgb555", {"-define", "bmp:subtype=RGB555"}, "bmp", 124, 16, BI_BITFIELDS},
        {"rgb24", {}, "bmp3", 40, 24, BI_RGB},
        {"rgb24_v5", {"-type", "truecolor"}, "bmp", 124, 24, BI_RGB},
        {"argb32", {"-alpha", "on"}, "bmp", 124, 32, BI_BITFIELDS},
        {"os2_pal4", {"-colors", "16"}, "bmp2", 12, 4, BI_RGB},
        {"os2_rgb24", {}, "bmp2", 12, 24, BI_RGB},
    };
    for (const MagickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Make(c.name, c.options, c.format);
        const auto bytes = qntest::ReadBytes(file);
        ASSERT_GE(bytes.size(), 34u);
        // Make sure ImageMagick really wrote the layout this row stands for.
        ASSERT_EQ(Get32(bytes, 14), c.headerSize);
        const int bits = c.headerSize == 12 ? bytes[24] | bytes[25] << 8 : bytes[28] | bytes[29] << 8;
        ASSERT_EQ(bits, c.bitCount);
        if (c.headerSize > 12) {
            ASSERT_EQ(Get32(bytes, 30), c.compression);
        }
        ExpectSameAsMagick(file);
    }
}

// Layouts ImageMagick does not write are derived from its files by hand and
// then decoded by both sides.
TEST_F(BmpDecode, HandMadeLayoutsMatchImageMagick)
{
    const auto rgb24 = qntest::ReadBytes(Make("base24", {}, "bmp3"));
    const auto pal8 = qntest::ReadBytes(Make("base8", {"-colors", "200", "-compress", "none"}, "bmp3"));

    auto topDown = [](std::vector<std::uint8_t> b, int bits) {
        const std::size_t off = Get32(b, 10);
        const std::size_t row = std::size_t((kW * bits + 31) / 32 * 4);
        std::vector<std::uint8_t> flipped(b);
        for (int y = 0; y < kH; ++y)
            std::memcpy(&flipped[off + y * row], &b[off + (kH - 1 - y) * row], row);
        Set32(flipped, 22, std::uint32_t(-kH));
        return flipped;
    };
    const auto td24 = *dir / "topdown24.bmp";
    qntest::WriteBytes(td24, topDown(rgb24, 24));
    ExpectSameAsMagick(td24);
    const auto td8 = *dir / "topdown8.bmp";
    qntest::WriteBytes(td8, topDown(pal8, 8));
    ExpectSameAsMagick(td8);

    // 32-bit BI_RGB and 16-bit BI_RGB (5-5-5) from the 24-bit pixels.
    const std::size_t off = Get32(rgb24, 10);
    const std::size_t row24 = (kW * 24 + 31) / 32 * 4;
    for (int bits : {32, 16}) {
        const std::size_t row = std::size_t((kW * bits + 31) / 32 * 4);
        std::vector<std::uint8_t> b(54 + row * kH, 0);
        std::memcpy(b.data(), rgb24.data(), 54);
        Set32(b, 2, std::uint32_t(b.size()));
        Set32(b, 10, 54);
        b[28] = std::uint8_t(bits);
        Set32(b, 34, std::uint32_t(row * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* s = &rgb24[off + y * row24 + 3 * x];
                std::uint8_t* d = &b[54 + y * row + (bits / 8) * x];
                if (bits == 32) {
                    std::memcpy(d, s, 3);
                    d[3] = 0xAB; // unused byte: must not leak into the colour
                } else {
                    const unsigned v = (s[2] >> 3) << 10 | (s[1] >> 3) << 5 | (s[0] >> 3);
                    d[0] = std::uint8_t(v);
                    d[1] = std::uint8_t(v >> 8);
                }
            }
        const auto file = *dir / ("rgb" + std::to_string(bits) + "_plain.bmp");
        qntest::WriteBytes(file, b);
        ExpectSameAsMagick(file);
    }
}

// Files cut inside their pixels: a missing last-row padding still loads (the
// missing bytes are zero), a missing pixel fails, on both roads alike.
TEST_F(BmpDecode, CutFilesLoadAlikeOnBothRoads)
{
    for (const char* format : {"bmp3", "bmp"}) {
        SCOPED_TRACE(format);
        const auto full = qntest::ReadBytes(Make(std::string("cut_") + format, {}, format));
        const std::size_t padding = std::size_t((kW * 24 + 31) / 32 * 4 - kW * 3);
        ASSERT_GT(padding, 0u);
        std::vector<std::uint8_t> noPad(full.begin(), full.end() - std::ptrdiff_t(padding));
        const auto noPadFile = *dir / (std::string("nopad_") + format + ".bmp");
        qntest::WriteBytes(noPadFile, noPad);
        VectorSink sink;
        std::string why;
        ASSERT_TRUE(DecodeBmp(noPad.data(), noPad.size(), sink, why)) << why;
        ExpectLoadGives(noPadFile, sink.data);

        const auto cutFile = *dir / (std::string("cutpixel_") + format + ".bmp");
        qntest::WriteBytes(cutFile, std::vector<std::uint8_t>(full.begin(), full.end() - std::ptrdiff_t(padding + 1)));
        CDib dib;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dib.Load(cutFile.string().c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("BMP pixel data is cut off"), std::string::npos) << err;
    }
}

// A 6x3 4-bit run-length file written out by hand, with every code: encoded
// runs, a literal run with its padding, a delta, end of line, end of bitmap.
TEST(BmpRle, Rle4CodesByHand)
{
    std::vector<std::uint8_t> file = {
        'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        40, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0, 1, 0, 4, 0, BI_RLE4, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
        // palette: 0 black, 1 red, 2 green, 3 blue
        0x00, 0x00, 0x00, 0, 0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xFF, 0x00, 0x00, 0,
        // bottom row: run of 6 alternating 1,2
        0x06, 0x12, 0x00, 0x00,
        // middle row: literal 3 pixels 3,1,2 (2 bytes, padded to 4), then run of 3 x 3
        0x00, 0x03, 0x31, 0x20, 0x03, 0x33, 0x00, 0x00,
        // top row: delta (2, 0) then run of 2 x 1; the rest stays index 0
        0x00, 0x02, 0x02, 0x00, 0x02, 0x11,
        0x00, 0x01,
    };
    Set32(file, 2, std::uint32_t(file.size()));
    Set32(file, 10, 14 + 40 + 16);
    Set32(file, 34, std::uint32_t(file.size() - (14 + 40 + 16)));
    VectorSink sink;
    std::string why;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), sink, why)) << why;
    DibPixels px;
    ASSERT_TRUE(px.Attach(reinterpret_cast<BITMAPINFOHEADER*>(sink.data.data()), sink.data.size()));
    const DWORD k = 0, r = 0x0000FF, g = 0x00FF00, b = 0xFF0000;
    const DWORD want[3][6] = {
        {k, k, r, r, k, k},
        {b, r, g, b, b, b},
        {r, g, r, g, r, g},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(px.Get(x, y), want[y][x]) << x << "," << y;

    TempDir dir;
    qntest::WriteBytes(dir / "rle4.bmp", file);
    ExpectSameAsMagick(dir / "rle4.bmp", true);
}

// The decoded layout is fixed: 40-byte header, full table, bottom-up rows.
TEST(BmpLayout, DecodedOneBitImageBytes)
{
    // 3x2, 1 bit: bottom row 1,0,1 then top row 0,1,0; second table entry white.
    std::vector<std::uint8_t> file = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x00, 0x00, 0, 0xFF, 0xFF, 0xFF, 0,
        0xA0, 0, 0, 0, 0x40, 0, 0, 0,
    };
    VectorSink sink;
    std::string why;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), sink, why)) << why;
    const std::vector<std::uint8_t> want = {
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
        8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x00, 0x00, 0, 0xFF, 0xFF, 0xFF, 0,
        0xA0, 0, 0, 0, 0x40, 0, 0, 0,
    };
    EXPECT_EQ(sink.data, want);
}

} // namespace
