// Damaged and truncated files must fail with a reason, never crash or read
// outside the buffer. Run these under AddressSanitizer to make that visible.
#include "dibcodec.h"
#include "imagemagick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace qnbase::detail;

namespace {

// Chooses the decoder by content: bytes that LooksLikeJpeg accepts go to DecodeJpeg and all others
// to DecodeBmp. The result and `why` come straight from that decoder.
bool Decode(const std::vector<std::uint8_t>& bytes, std::string& why)
{
    VectorSink sink;
    // Exact-size heap copy, so any read past the end is caught by ASan.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
    // For an empty input the one-byte block is allocated but never filled, and the decoders are
    // still told the size is 0.
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    if (LooksLikeJpeg(copy.get(), bytes.size()))
        return DecodeJpeg(copy.get(), bytes.size(), sink, why);
    return DecodeBmp(copy.get(), bytes.size(), sink, why);
}

// Builds the sample files once for the whole suite from one 37x23 plasma image: eight BMP layouts
// and three JPEG kinds. Each is kept in memory as a (name, bytes) pair.
class DamagedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<qntest::TempDir>();
        ASSERT_FALSE(qntest::ConvertTool().empty()) << "Debian's imagemagick is not installed";
        const std::string src = (*dir / "src.ppm").string();
        // The fixed seed makes the image, and so every file and every cut point below, the same on
        // each run.
        ASSERT_TRUE(qntest::Convert({"-size", "37x23", "-seed", "5", "plasma:fractal", "-depth", "8", src}));
        const std::pair<const char*, std::vector<std::string>> kinds[] = {
            {"bmp3:mono.bmp", {"-monochrome", "-compress", "none"}},
            {"bmp3:pal4.bmp", {"-colors", "16", "-compress", "none"}},
            {"bmp3:pal8.bmp", {"-colors", "200", "-compress", "none"}},
            {"bmp3:rle8.bmp", {"-colors", "200", "-compress", "RLE"}},
            {"bmp:rgb565.bmp", {"-define", "bmp:subtype=RGB565"}},
            {"bmp3:rgb24.bmp", {}},
            {"bmp:argb32.bmp", {"-alpha", "on"}},
            {"bmp2:os2.bmp", {"-colors", "16"}},
            {"base.jpg", {"-quality", "85"}},
            {"prog.jpg", {"-interlace", "Plane"}},
            {"grey.jpg", {"-colorspace", "Gray"}},
        };
        // A target such as "bmp3:mono.bmp" splits into the writer prefix "bmp3:" and the name
        // "mono.bmp". "base.jpg" has no colon, so its prefix is empty and the output format
        // follows from the extension.
        for (const auto& [target, options] : kinds) {
            std::string spec = target;
            const auto colon = spec.find(':');
            const std::string name = colon == std::string::npos ? spec : spec.substr(colon + 1);
            const std::string prefix = colon == std::string::npos ? "" : spec.substr(0, colon + 1);
            std::vector<std::string> args{src};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(prefix + (*dir / name).string());
            ASSERT_TRUE(qntest::Convert(args)) << name;
            files.emplace_back(name, qntest::ReadBytes(*dir / name));
        }
    }
    static void TearDownTestSuite()
    {
        files.clear();
        dir.reset();
    }

    static inline std::unique_ptr<qntest::TempDir> dir;
    static inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

TEST_F(DamagedFiles, TruncatedFilesFailWithAReason)
{
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name);
        std::string why;
        // The whole file must decode first, so a later failure can only come from the cut.
        ASSERT_TRUE(Decode(whole, why)) << why;
        // Every cut in the headers, then cut points spread over the data.
        std::vector<std::size_t> cuts;
        // Cuts 0 to 159 cover the headers byte by byte. A file shorter than 160 bytes is cut at
        // every length.
        for (std::size_t c = 0; c < std::min<std::size_t>(whole.size(), 160); ++c)
            cuts.push_back(c);
        // The step is size / 97 + 1, so about 97 cuts fall in the data. For a 3000-byte file the
        // step is 31. The `c + 4 < size` bound keeps these cuts at least 5 bytes short of the end.
        for (std::size_t c = 160; c + 4 < whole.size(); c += whole.size() / 97 + 1)
            cuts.push_back(c);
        // The last cuts drop 5 to 11 bytes. For the 37-pixel 24-bit file a row is 112 bytes, of
        // which 111 are pixels, so its padding is 1 byte and every cut here removes real data.
        for (std::size_t back = 5; back < 12; ++back)
            cuts.push_back(whole.size() - back);
        for (std::size_t cut : cuts) {
            const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            why.clear();
            // At most the last row's padding (or a JPEG's end marker) may be missing.
            EXPECT_FALSE(Decode(part, why)) << "cut at " << cut << " of " << whole.size();
            // A refusal alone is not enough: each one must come with a reason.
            EXPECT_FALSE(why.empty()) << "cut at " << cut;
        }
    }
}

TEST_F(DamagedFiles, CorruptedBytesNeverCrash)
{
    // A fixed seed makes every round repeatable, so a crash found here can be rerun.
    std::mt19937 rng(12345);
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 400; ++round) {
            std::vector<std::uint8_t> bytes = whole;
            // Each round replaces 1 to 4 bytes.
            const int flips = 1 + int(rng() % 4);
            // Half the rounds hit the headers, where a byte matters most.
            const std::size_t span = round % 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 80);
            // One rng() call picks the position in [0, span) and the next picks the new value. A
            // byte can receive its old value again, so some rounds leave the file unchanged.
            for (int f = 0; f < flips; ++f)
                bytes[rng() % span] = std::uint8_t(rng());
            std::string why;
            // Decoding may still succeed on damaged bytes; only a failure must carry a reason. A
            // crash or out-of-bounds read shows up as a crash or a sanitizer report.
            if (!Decode(bytes, why)) {
                EXPECT_FALSE(why.empty());
            }
        }
    }
}

// Builds a valid 24-bit BI_RGB header with pixels at offset 54, followed by 64 zero bytes of pixel
// data. A 4x4 image needs 4 rows of 12 bytes, 48 in all, so it fits. The file-size field stays 0.
std::vector<std::uint8_t> Bmp24Header(std::int32_t w, std::int32_t h)
{
    std::vector<std::uint8_t> b(54 + 64, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[10] = 54;
    b[14] = 40;
    std::memcpy(&b[18], &w, 4);
    std::memcpy(&b[22], &h, 4);
    b[26] = 1;
    b[28] = 24;
    return b;
}

// `damage` edits a valid header in place. `reason` is a piece of text that the decoder's `why`
// must contain.
struct BadHeader {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* reason;
};

// Each case damages a fresh 4x4 header, so exactly one defect is present at a time.
TEST(DamagedHeaders, AreRefusedBeforeAnyPixelIsRead)
{
    const auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        std::memcpy(&b[at], &v, 4);
    };
    // Worked cases: width 30 needs rows of 90 bytes padded to 92, so 4 rows need 368 bytes where
    // only 64 exist ("cut off"). 60000x60000 stays under 65535 on each side but fails on total
    // size. Offset 66 puts three 4-byte masks at 54..65, and the first, 0x1F0000, does not fit in
    // 16 bits. At 8 bits the colour table needs 1024 bytes from 54, but the file is cut to 60.
    const BadHeader cases[] = {
        {"not bmp", [](auto& b) { b[0] = 'X'; }, "not a BMP"},
        {"zero width", [&](auto& b) { put32(b, 18, 0); }, "no pixels"},
        {"negative width", [&](auto& b) { put32(b, 18, std::uint32_t(-4)); }, "no pixels"},
        {"zero height", [&](auto& b) { put32(b, 22, 0); }, "no pixels"},
        {"most negative height", [&](auto& b) { put32(b, 22, 0x80000000u); }, "65535"},
        {"huge side", [&](auto& b) { put32(b, 18, 70000); }, "65535"},
        {"over the size limit", [&](auto& b) { put32(b, 18, 60000); put32(b, 22, 60000); }, "limit"},
        {"pixels missing", [&](auto& b) { put32(b, 18, 30); }, "cut off"},
        {"depth 7", [](auto& b) { b[28] = 7; }, "depth"},
        {"RLE8 at 24 bits", [&](auto& b) { put32(b, 30, BI_RLE8); }, "compression"},
        {"embedded PNG", [&](auto& b) { put32(b, 30, 5); }, "compression"},
        {"header size 20", [&](auto& b) { put32(b, 14, 20); }, "header size"},
        {"header past end", [&](auto& b) { put32(b, 14, 4000); }, "cut off"},
        {"offset past end", [&](auto& b) { put32(b, 10, 5000); }, "offset"},
        {"offset inside header", [&](auto& b) { put32(b, 10, 20); }, "offset"},
        {"RLE top-down", [&](auto& b) { b[28] = 8; put32(b, 30, BI_RLE8); put32(b, 22, std::uint32_t(-2)); }, "top-down"},
        {"wide 16-bit mask", [&](auto& b) { b[28] = 16; put32(b, 30, BI_BITFIELDS); put32(b, 10, 66); put32(b, 54, 0x1F0000); }, "16 bits"},
        {"palette cut off", [&](auto& b) { b[28] = 8; b.resize(60); }, "colour table"},
    };
    for (const BadHeader& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Bmp24Header(4, 4);
        c.damage(b);
        std::string why;
        EXPECT_FALSE(Decode(b, why));
        // Only a substring is matched, so the wording around each reason may change freely.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(DamagedHeaders, RleRunsAndDeltasPastTheEdgeAreClipped)
{
    // 4x2 RLE8: a run of 200, a delta far outside, then end of bitmap.
    std::vector<std::uint8_t> b = Bmp24Header(4, 2);
    b[28] = 8;
    b[30] = BI_RLE8;
    // The 8-bit header is followed by a full 256-entry table (1024 bytes), so the pixels start at
    // 54 + 1024 = 1078, written as 0x36, 0x04 below.
    b.resize(54 + 1024);
    b[10] = 0x36;
    b[11] = 0x04; // offset 1078
    // Entry i is the grey (i, i, i).
    for (int i = 0; i < 256; ++i)
        b[54 + 4 * i] = b[54 + 4 * i + 1] = b[54 + 4 * i + 2] = std::uint8_t(i);
    // Codes: a run of 200 pixels of index 7 in a 4-pixel row; 0 2 250 250, a delta of 250 right
    // and 250 up; a run of 3 of index 9; then 0 1, end of bitmap. The file must decode, so runs
    // and deltas past the edge are cut off rather than refused.
    const std::uint8_t data[] = {200, 7, 0, 2, 250, 250, 3, 9, 0, 1};
    b.insert(b.end(), std::begin(data), std::end(data));
    std::string why;
    EXPECT_TRUE(Decode(b, why)) << why;
}

} // namespace
