// The display conversion: indexes re-computed from the decoded planes with
// the dither formulas, the mid-grey case, extreme inputs and the palette.
#include "LLMpegReader.h"
#include "qnwin/vectors.h"
#include "MpegDither.h"
#include "MpegStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace mpegtest;

namespace {

// The other field's lines of an interlaced frame: rounded average of the
// lines around them, an edge line repeating its only neighbour.
std::vector<uint8_t> FieldPlane(const uint8_t* src, int w, int h, int field)
{
    // Rows whose parity equals field are copied and the rest are rebuilt. With field 0 and h 4,
    // rows 0 and 2 stay, row 1 becomes (row 0 + row 2 + 1) >> 1, and row 3, the last, repeats row
    // 2.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            int v;
            if ((r & 1) == field) {
                v = src[r * w + x];
            } else if (r == 0) {
                // This branch is reached only when field is 1, so row 0 is the missing line and
                // takes row 1. It needs h of at least 2.
                v = src[w + x];
            } else if (r == h - 1) {
                v = src[(r - 1) * w + x];
            } else {
                // Halves round up: neighbours 10 and 13 give (23 + 1) >> 1 = 12.
                v = (src[(r - 1) * w + x] + src[(r + 1) * w + x] + 1) >> 1;
            }
            out[static_cast<size_t>(r) * w + x] = static_cast<uint8_t>(v);
        }
    return out;
}

// One stream to generate. The three strings go to MakeStream as file name, picture source and
// encoder options, and name also names the test.
struct DitherCase {
    const char* name;
    const char* source;
    const char* args;
};

// Lets gtest print a case by its stream name in failure messages instead of its raw bytes.
void PrintTo(const DitherCase& c, std::ostream* os) { *os << c.name; }

class MpegDitherStream : public ::testing::TestWithParam<DitherCase> {};

// Two readers on the same file advance in step, one giving decoded planes and the other display
// images. The n-th image is checked against the n-th planes with DitherIndex as reference.
TEST_P(MpegDitherStream, ImageIsTheFormulaAppliedToThePlanes)
{
    const DitherCase& c = GetParam();
    const std::string path = MakeStream(c.name, c.source, c.args);
    ASSERT_FALSE(path.empty());
    LLMpegReader planes, images;
    ASSERT_TRUE(planes.Open(path.c_str()));
    ASSERT_TRUE(images.Open(path.c_str()));
    MpegFramePlanes p;
    int frames = 0;
    std::vector<unsigned char> firstCopy;
    while (planes.NextFramePlanes(&p)) {
        unsigned char* image = images.NextFrameImage();
        ASSERT_NE(image, nullptr);
        const int w = p.width, h = p.height;
        // The image holds one byte per pixel at the coded size with no row padding, which the
        // indexing below relies on.
        ASSERT_EQ(images.CodedWidth(), w);
        ASSERT_EQ(images.CodedHeight(), h);
        // Chroma shifts come from the MPEG-2 chroma_format code: 1 (4:2:0) halves both ways, 2
        // (4:2:2) only across, and 3 (4:4:4) neither. In 4:2:0, pixel x 5 on row 3 reads chroma
        // column 2, row 1.
        const int sx = p.chromaFormat == 3 ? 0 : 1, sy = p.chromaFormat == 1 ? 1 : 0;
        // These are copies because interlaced frames replace them with field-built planes below.
        std::vector<uint8_t> y(p.plane[0], p.plane[0] + static_cast<size_t>(w) * h);
        std::vector<uint8_t> cb(p.plane[1], p.plane[1] + static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
        std::vector<uint8_t> cr(p.plane[2], p.plane[2] + static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
        // For interlaced sequences the expected image uses only the field shown first, top (0)
        // when topFieldFirst is set, with the other field's lines interpolated.
        if (!p.progressiveSequence) {
            const int field = p.topFieldFirst ? 0 : 1;
            y = FieldPlane(y.data(), w, h, field);
            cb = FieldPlane(cb.data(), p.chromaWidth, p.chromaHeight, field);
            cr = FieldPlane(cr.data(), p.chromaWidth, p.chromaHeight, field);
        }
        // Counting instead of asserting per pixel reports each bad frame once, with its count.
        int mismatches = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // This c is the chroma sample offset and hides the test case's c inside the loop.
                const size_t c = static_cast<size_t>(row >> sy) * p.chromaWidth + (x >> sx);
                // DitherIndex gets picture coordinates, not buffer ones.
                const int want = DitherIndex(y[static_cast<size_t>(row) * w + x], cb[c], cr[c], x, row);
                // Bottom-up: the first picture row is the last buffer row.
                if (image[static_cast<size_t>(h - 1 - row) * w + x] != want)
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "frame " << frames;
        // The first image is copied so it can be compared after the reader wraps round.
        if (frames == 0) {
            firstCopy.assign(image, image + static_cast<size_t>(w) * h);
        }
        ++frames;
    }
    // Without this check, a stream that decodes to nothing would pass.
    ASSERT_GT(frames, 0);
    // After the last picture the reader starts again with the first one.
    unsigned char* again = images.NextFrameImage();
    ASSERT_NE(again, nullptr);
    // The restarted first image must match the saved one byte for byte over the whole w by h area.
    EXPECT_TRUE(std::equal(firstCopy.begin(), firstCopy.end(), again));
}

// The cases are MPEG-1 with B-pictures, 4:2:2, and interlaced coding with top or bottom field
// first, all at 176x120.
INSTANTIATE_TEST_SUITE_P(
    Streams, MpegDitherStream,
    ::testing::Values(
        DitherCase{"dither_mpeg1.m1v", "testsrc=size=176x120:rate=25", "-frames:v 8 -c:v mpeg1video -g 4 -bf 2"},
        DitherCase{"dither_422.m2v", "testsrc=size=176x120:rate=25",
                   "-frames:v 6 -c:v mpeg2video -g 4 -bf 1 -pix_fmt yuv422p"},
        DitherCase{"dither_interlaced.m2v", "testsrc=size=176x120:rate=25",
                   "-frames:v 6 -c:v mpeg2video -g 4 -bf 1 -flags +ildct+ilme -top 1"},
        DitherCase{"dither_bottom_first.m2v", "testsrc=size=176x120:rate=25",
                   "-frames:v 6 -c:v mpeg2video -g 4 -bf 1 -flags +ildct+ilme -top 0"}),
    [](const ::testing::TestParamInfo<DitherCase>& info) {
        // Test names keep the part before the first dot, so dither_mpeg1.m1v gives dither_mpeg1,
        // since gtest names allow no dots.
        std::string n = info.param.name;
        return n.substr(0, n.find('.'));
    });

// Owns three plane buffers. Set returns a 4:2:0 PlaneSet pointing into them, so the Planes must
// outlive it. Its w / 2 and h / 2 truncate, which fits only even sizes such as the 16x16 used
// here.
struct Planes {
    std::vector<uint8_t> y, cb, cr;
    mpeg::PlaneSet Set(int w, int h) const
    {
        return mpeg::PlaneSet{y.data(), cb.data(), cr.data(), w, h, w / 2, h / 2, mpeg::ChromaFormat::k420};
    }
};

// Fills luma and both quarter-size chroma planes with one value each.
Planes Flat(int w, int h, uint8_t y, uint8_t cb, uint8_t cr)
{
    Planes p;
    p.y.assign(static_cast<size_t>(w) * h, y);
    p.cb.assign(static_cast<size_t>(w / 2) * (h / 2), cb);
    p.cr.assign(static_cast<size_t>(w / 2) * (h / 2), cr);
    return p;
}

// An index packs the luma level in its top four bits and the two chroma levels in bits 3-2 and
// 1-0; 0x86, for instance, is yyyy 8, uu 1, vv 2. Mid-grey 128 is expected to fall between luma
// levels 7 and 8 and between chroma levels 1 and 2.
TEST(MpegDitherTables, MidGreyDithersToLevelsSevenOrEightAndChromaOneOrTwo)
{
    const mpeg::MpegDither dither;
    const Planes grey = Flat(16, 16, 128, 128, 128);
    // One output byte per pixel: 16 x 16 = 256.
    std::vector<uint8_t> out(256);
    dither.DitherFrame(grey.Set(16, 16), out.data());
    bool sawUv1 = false, sawUv2 = false;
    for (uint8_t i : out) {
        const int yyyy = i >> 4, uu = (i >> 2) & 3, vv = i & 3;
        EXPECT_TRUE(yyyy == 7 || yyyy == 8) << int(i);
        EXPECT_TRUE(uu == 1 || uu == 2) << int(i);
        EXPECT_TRUE(vv == 1 || vv == 2) << int(i);
        // Both levels are tracked for uu only; vv is just checked per sample.
        sawUv1 |= uu == 1;
        sawUv2 |= uu == 2;
    }
    // Both chroma levels appear: a mid-grey picture has no colour cast.
    EXPECT_TRUE(sawUv1 && sawUv2);
}

TEST(MpegDitherTables, ExtremeSamplesStayInsideThePalette)
{
    const mpeg::MpegDither dither;
    // The levels sit at both ends of the byte range and on either side of 16 and 240.
    const uint8_t kLevels[] = {0, 1, 15, 16, 239, 240, 241, 242, 254, 255};
    std::vector<uint8_t> out(16 * 16);
    for (uint8_t y : kLevels)
        for (uint8_t c : kLevels) {
            // Cr is set to 255 - c, so the two chroma planes run to opposite ends at once.
            const Planes p = Flat(16, 16, y, c, static_cast<uint8_t>(255 - c));
            dither.DitherFrame(p.Set(16, 16), out.data());
            for (uint8_t i : out) {
                // The range 16..239 keeps yyyy within 1..14. Level 0 gives indices up to 15, level
                // 15 gives 240 and up, and the palette test below finds entries 0, 15, 240 and 255
                // all zero.
                EXPECT_GE(i, 16);
                EXPECT_LE(i, 239);
            }
        }
}

// MakePalette fills 256 entries from a matrix_coefficients code. Entries are checked at indices
// decoded as yyyy, uu and vv.
TEST(MpegDitherTables, PaletteEntriesForMatrixCoefficients)
{
    RGBQUAD pal[256];
    mpeg::MpegDither::MakePalette(5, pal);
    // Entries at the luma-level ends must have all four bytes zero.
    for (int i : {0, 15, 240, 255})
        EXPECT_EQ(pal[i].rgbRed | pal[i].rgbGreen | pal[i].rgbBlue | pal[i].rgbReserved, 0) << i;
    // Expected bytes are listed blue, green, red, the order RGBQUAD stores them in.
    struct Entry {
        int index, blue, green, red;
    };
    // Hand-computed from y = 1220944 * yyyy - 610472, U/V = 32 * level - 48.
    for (const Entry& e : {Entry{16, 0, 67, 0}, Entry{0x86, 107, 133, 165}, Entry{0x5A, 116, 65, 109},
                           Entry{0xEF, 255, 194, 255}}) {
        // The indices decode as follows: 16 is yyyy 1 with uu and vv 0; 0x86 is yyyy 8, uu 1, vv
        // 2; 0x5A is yyyy 5, uu 2, vv 2; 0xEF is yyyy 14, uu 3, vv 3.
        EXPECT_EQ(pal[e.index].rgbBlue, e.blue) << e.index;
        EXPECT_EQ(pal[e.index].rgbGreen, e.green) << e.index;
        EXPECT_EQ(pal[e.index].rgbRed, e.red) << e.index;
        EXPECT_EQ(pal[e.index].rgbReserved, 0);
    }
    // Code 1 gives a different entry for the same index 0x86, so the code does select the
    // conversion.
    mpeg::MpegDither::MakePalette(1, pal);
    EXPECT_EQ(pal[0x86].rgbBlue, 106);
    EXPECT_EQ(pal[0x86].rgbGreen, 135);
    EXPECT_EQ(pal[0x86].rgbRed, 168);
    // Codes the standard reserves fall back to code 5.
    RGBQUAD fallback[256];
    // The fallback goes into a separate array, and pal is rebuilt with code 5 afterwards because
    // it now holds the code 1 palette.
    mpeg::MpegDither::MakePalette(200, fallback);
    mpeg::MpegDither::MakePalette(5, pal);
    EXPECT_EQ(0, std::memcmp(pal, fallback, sizeof pal));
}

// The vector forms against the plain one on random samples, for sizes that
// are no multiple of any vector width (scalar tails, overlapping last
// blocks), single rows and columns, every chroma format, the frame and
// both fields. The planes are exactly as large as the format needs, so a
// read past them shows under ASan.
using VectorForm = void (*)(const mpeg::MpegDither&, const mpeg::PlaneSet&, int, uint8_t*);

// A vector form with a printable name for the failure message.
struct Form {
    const char* name;
    VectorForm run;
};

// Holds the SSE2 form only in builds with __SSE2__, plus AVX2 when QnVectorAvx2() reports it.
// Otherwise the list is empty, and the first test below skips.
std::vector<Form> VectorForms()
{
    std::vector<Form> forms;
#if defined(__SSE2__)
    forms.push_back({"Sse2", mpeg::DitherSse2});
    if (QnVectorAvx2())
        forms.push_back({"Avx2", mpeg::DitherAvx2});
#endif
    return forms;
}

TEST(MpegDitherForms, VectorFormsGiveThePlainBytesForAnySize)
{
    const std::vector<Form> forms = VectorForms();
    if (forms.empty())
        GTEST_SKIP() << "no vector form in this build";
    const mpeg::MpegDither dither;
    // A fixed seed makes each run draw the same samples.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> sample(0, 255);
    // Widths such as 15, 17, 31, 33 and 353 sit on either side of vector widths, leaving scalar
    // tails and overlapping last blocks.
    const int kWidths[] = {1, 3, 15, 17, 31, 33, 36, 47, 64, 70, 100, 353};
    const int kHeights[] = {1, 2, 3, 5, 17};
    const mpeg::ChromaFormat kFormats[] = {mpeg::ChromaFormat::k420, mpeg::ChromaFormat::k422,
                                           mpeg::ChromaFormat::k444};
    for (mpeg::ChromaFormat format : kFormats)
        for (int w : kWidths)
            for (int h : kHeights) {
                // Odd sizes round chroma up: 4:2:0 at 17x5 gives 9x3 chroma, and 4:2:2 gives 9x5.
                const int cw = format == mpeg::ChromaFormat::k444 ? w : (w + 1) / 2;
                const int ch = format == mpeg::ChromaFormat::k420 ? (h + 1) / 2 : h;
                std::vector<uint8_t> y(static_cast<size_t>(w) * h), cb(static_cast<size_t>(cw) * ch), cr(cb.size());
                for (auto* plane : {&y, &cb, &cr})
                    for (uint8_t& v : *plane)
                        v = static_cast<uint8_t>(sample(random));
                const mpeg::PlaneSet f{y.data(), cb.data(), cr.data(), w, h, cw, ch, format};
                // Scratch holds all three planes' worth of bytes for DitherFieldPlain; the vector
                // forms take no scratch.
                std::vector<uint8_t> scratch(y.size() + cb.size() + cr.size());
                // -1 dithers the whole frame; 0 and 1 dither one field.
                for (int field : {-1, 0, 1}) {
                    std::vector<uint8_t> want(y.size());
                    if (field < 0)
                        dither.DitherFramePlain(f, want.data());
                    else
                        dither.DitherFieldPlain(f, field, scratch.data(), want.data());
                    for (const Form& form : forms) {
                        // Prefilled with 0xAA, so a byte a form skips stays 0xAA and fails the
                        // comparison unless the plain result is 0xAA there too.
                        std::vector<uint8_t> got(y.size(), 0xAA);
                        form.run(dither, f, field, got.data());
                        EXPECT_EQ(got, want) << form.name << " format " << static_cast<int>(format) << " " << w << "x"
                                             << h << " field " << field;
                    }
                }
            }
}

// Every sample value against every threshold phase, in one wide frame:
// the arithmetic of the vector forms against the look-up tables.
TEST(MpegDitherForms, VectorFormsMatchTheTablesForEverySampleValue)
{
    const mpeg::MpegDither dither;
    const int w = 1024, h = 4;
    std::vector<uint8_t> y(static_cast<size_t>(w) * h), cb(static_cast<size_t>(w / 2) * (h / 2)), cr(cb.size());
    // In each row x / 4 runs 0..255, so each luma value covers four adjacent columns in each of
    // the four identical rows.
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(i / 4);
    // Row 0 of cb gives each value 0..255 to two columns, and row 1 repeats that after the byte
    // wraps. Cr runs from 255 down in both rows.
    for (size_t i = 0; i < cb.size(); ++i) {
        cb[i] = static_cast<uint8_t>(i / 2);
        cr[i] = static_cast<uint8_t>(255 - i / 2);
    }
    const mpeg::PlaneSet f{y.data(), cb.data(), cr.data(), w, h, w / 2, h / 2, mpeg::ChromaFormat::k420};
    std::vector<uint8_t> want(y.size()), got(y.size());
    dither.DitherFramePlain(f, want.data());
    for (const Form& form : VectorForms()) {
        // A field of -1 asks for the whole frame.
        form.run(dither, f, -1, got.data());
        EXPECT_EQ(got, want) << form.name;
    }
    // The dispatched entry must match too, whichever form it picks on this machine.
    dither.DitherFrame(f, got.data());
    EXPECT_EQ(got, want) << "dispatched";
}

}  // namespace
