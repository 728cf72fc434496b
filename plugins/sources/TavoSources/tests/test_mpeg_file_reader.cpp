// CMpegFileReader: display-size images whose rows are the picture's rows,
// neither sheared nor shifted when the size is not a multiple of 16.
#include "CMpegFileReader.h"
#include "MpegStreams.h"

#include "qnbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace mpegtest;

namespace {

struct SizeCase {
    const char* name;
    const char* source;
    int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class MpegFileReaderSize : public ::testing::TestWithParam<SizeCase> {};

// A CMpegFileReader and a plain LLMpegReader read the same file in step. Each DIB pixel must equal
// the dither of the decoded planes at the same picture position.
TEST_P(MpegFileReaderSize, ImageRowsArePictureRows)
{
    const SizeCase& c = GetParam();
    const std::string path = MakeStream(c.name, c.source, "-frames:v 6 -c:v mpeg2video -g 4 -bf 1");
    ASSERT_FALSE(path.empty());
    CMpegFileReader reader;
    LLMpegReader planes;
    // The CMpegFileReader's own reader member is opened directly.
    ASSERT_TRUE(reader.m_reader.Open(path.c_str()));
    ASSERT_TRUE(planes.Open(path.c_str()));
    MpegFramePlanes p;
    int frame = 0;
    while (planes.NextFramePlanes(&p)) {
        // ReadNextFrame hands over a new CDib, which is owned here.
        std::unique_ptr<CDib> dib(reader.ReadNextFrame());
        ASSERT_TRUE(dib->IsValid());
        ASSERT_EQ(dib->Width(), c.width);
        ASSERT_EQ(dib->Height(), c.height);
        // The DIB carries the reader's palette, all 256 entries.
        EXPECT_EQ(0, std::memcmp(dib->GetRgbQuad(), reader.m_reader.GetRgbQuad(), 256 * sizeof(RGBQUAD)));
        const unsigned char* bits = reinterpret_cast<const unsigned char*>(dib->GetBits());
        // DIB rows are padded to a multiple of 4 bytes, so width 38 gives a stride of 40 and 100
        // stays 100.
        const int stride = (c.width + 3) & ~3;
        int mismatches = 0;
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x) {
                // Plain halving assumes 4:2:0, the encoder's default here. Luma rows use p.width,
                // the coded width, so columns past c.width are never compared.
                const size_t chroma = static_cast<size_t>(row / 2) * p.chromaWidth + x / 2;
                const int want = DitherIndex(p.plane[0][static_cast<size_t>(row) * p.width + x],
                                             p.plane[1][chroma], p.plane[2][chroma], x, row);
                // DIB rows are bottom-up: picture row 0 is the last one.
                if (bits[static_cast<size_t>(c.height - 1 - row) * stride + x] != want)
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "frame " << frame;
        ++frame;
    }
    // Six pictures were encoded, and all six must come out.
    EXPECT_EQ(frame, 6);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MpegFileReaderSize,
                         ::testing::Values(SizeCase{"reader_176x120.m2v", "testsrc=size=176x120:rate=25", 176, 120},
                                           SizeCase{"reader_100x75.m2v", "testsrc=size=100x75:rate=25", 100, 75},
                                           SizeCase{"reader_38x22.m2v", "testsrc=size=38x22:rate=25", 38, 22}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

// Without Open, ReadNextFrame still returns an object, but one that is not valid.
TEST(MpegFileReader, ClosedReaderGivesAnEmptyImage)
{
    CMpegFileReader reader;
    std::unique_ptr<CDib> dib(reader.ReadNextFrame());
    ASSERT_NE(dib, nullptr);
    EXPECT_FALSE(dib->IsValid());
}

}  // namespace
