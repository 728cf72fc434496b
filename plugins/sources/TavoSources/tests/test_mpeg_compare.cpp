// Decoded planes against two independent decoders on streams made by ffmpeg
// (and mjpegtools' mpeg2enc for dual-prime prediction).
#include "MpegStreams.h"

#include <gtest/gtest.h>

using namespace mpegtest;

namespace {

struct StreamCase {
    const char* name;     // file name; ".mpg" marks a system stream
    const char* source;   // lavfi source
    const char* args;     // encoder arguments
    const char* pixFmt;   // ffmpeg's raw output format
    int width, height;
    bool mpeg2dec;        // also compare with libmpeg2
    bool exact;           // the standard fixes every sample (no IDCT rounding)
};

// Lets googletest print a case by its file name instead of its raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const char kMatrices[] =
    "-intra_matrix "
    "8,9,10,11,12,13,14,15,9,10,11,12,13,14,15,16,10,11,12,13,14,15,16,17,11,12,13,14,15,16,17,18,"
    "12,13,14,15,16,17,18,19,13,14,15,16,17,18,19,20,14,15,16,17,18,19,20,21,15,16,17,18,19,20,21,22 "
    "-inter_matrix "
    "16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,25,26,"
    "20,21,22,23,24,25,26,27,21,22,23,24,25,26,27,28,22,23,24,25,26,27,28,29,23,24,25,26,27,28,29,30";

// Only the case named "mpeg2_matrices.m2v" gets kMatrices appended; every other case uses its args
// as written.
std::string Args(const StreamCase& c)
{
    std::string a = c.args;
    if (std::string(c.name) == "mpeg2_matrices.m2v")
        a += std::string(" ") + kMatrices;
    return a;
}

// The mpeg2dec comparison is off for the 4:2:2 stream, which mpeg2dec does not take, and for the
// single-frame stream. Only the flat single-colour stream is compared exactly.
const StreamCase kCases[] = {
    {"mpeg1_176x120.m1v", "testsrc=size=176x120:rate=25", "-frames:v 30 -c:v mpeg1video -g 12 -bf 2",
     "yuv420p", 176, 120, true, false},
    {"mpeg1_352x288.m1v", "testsrc=size=352x288:rate=25", "-frames:v 30 -c:v mpeg1video -g 12 -bf 2",
     "yuv420p", 352, 288, true, false},
    {"system_176x120.mpg", "testsrc=size=176x120:rate=25",
     "-frames:v 30 -c:v mpeg1video -g 12 -bf 2 -f mpeg", "yuv420p", 176, 120, true, false},
    {"system_352x288.mpg", "testsrc=size=352x288:rate=25",
     "-frames:v 30 -c:v mpeg1video -g 12 -bf 2 -f mpeg", "yuv420p", 352, 288, true, false},
    {"mpeg2_420.m2v", "testsrc=size=352x288:rate=25", "-frames:v 30 -c:v mpeg2video -g 12 -bf 2 -b:v 2M",
     "yuv420p", 352, 288, true, false},
    {"mpeg2_422.m2v", "testsrc=size=352x288:rate=25",
     "-frames:v 30 -c:v mpeg2video -g 12 -bf 2 -pix_fmt yuv422p", "yuv422p", 352, 288, false, false},
    {"mpeg2_interlaced.m2v", "testsrc=size=352x288:rate=25",
     "-frames:v 30 -c:v mpeg2video -g 12 -bf 2 -flags +ildct+ilme -top 1", "yuv420p", 352, 288, true, false},
    {"mpeg2_intra.m2v", "testsrc=size=352x288:rate=25", "-frames:v 12 -c:v mpeg2video -g 1 -bf 0",
     "yuv420p", 352, 288, true, false},
    {"mpeg2_altscan.m2v", "testsrc=size=352x288:rate=25",
     "-frames:v 30 -c:v mpeg2video -g 12 -bf 2 -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1 "
     "-qmin 1 -qmax 28 -b:v 8M",
     "yuv420p", 352, 288, true, false},
    {"mpeg2_dc10.m2v", "testsrc=size=176x120:rate=25",
     "-frames:v 12 -c:v mpeg2video -g 6 -bf 2 -dc 10 -b:v 3M", "yuv420p", 176, 120, true, false},
    {"mpeg2_matrices.m2v", "testsrc=size=352x288:rate=25", "-frames:v 30 -c:v mpeg2video -g 12 -bf 2",
     "yuv420p", 352, 288, true, false},
    {"mpeg2_single.m2v", "testsrc=size=176x120:rate=25", "-frames:v 1 -c:v mpeg2video", "yuv420p", 176,
     120, false, false},
    {"mpeg2_100x75.m2v", "testsrc=size=100x75:rate=25", "-frames:v 20 -c:v mpeg2video -g 12 -bf 2",
     "yuv420p", 100, 75, true, false},
    {"mpeg2_flat.m2v", "color=c=0x3080c0:size=176x120:rate=25", "-frames:v 15 -c:v mpeg2video -g 12 -bf 2",
     "yuv420p", 176, 120, false, true},
};

class MpegCompare : public ::testing::TestWithParam<StreamCase> {};

// Exact cases allow no differing sample. The others need at least 50 dB PSNR in every plane of
// every frame and no sample off by more than 4. The frame Compare found worst is named on failure.
void ExpectClose(const std::vector<Yuv>& ours, const std::vector<Yuv>& theirs, bool exact, const char* who)
{
    const Difference d = Compare(ours, theirs);
    if (exact) {
        EXPECT_EQ(d.maxDiff, 0) << who << ", frame " << d.worstFrame;
    } else {
        EXPECT_GE(d.minPsnr, 50.0) << who << ", frame " << d.worstFrame;
        EXPECT_LE(d.maxDiff, 4) << who << ", frame " << d.worstFrame;
    }
}

TEST_P(MpegCompare, PlanesMatchIndependentDecoders)
{
    const StreamCase& c = GetParam();
    // MakeStream returns "" when ffmpeg failed, which the next check reports by name.
    const std::string path = MakeStream(c.name, c.source, Args(c));
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << c.name;

    const std::vector<Yuv> ours = DecodeOurs(path);
    const std::vector<Yuv> ffmpeg = DecodeFfmpeg(path, c.pixFmt, c.width, c.height);
    ASSERT_FALSE(ffmpeg.empty());
    // Our decoder must give as many frames as ffmpeg before any samples are compared.
    ASSERT_EQ(ours.size(), ffmpeg.size());
    ExpectClose(ours, ffmpeg, c.exact, "ffmpeg");

    if (c.mpeg2dec) {
        // mpeg2dec leaves out the last two frames of a stream without an end
        // code; the frames it gives must be the same ones, in the same order.
        const std::vector<Yuv> libmpeg2 = DecodeMpeg2dec(path, c.width, c.height);
        // For a stream where ours gives 30 frames, mpeg2dec must give between 28 and 30.
        ASSERT_GE(libmpeg2.size() + 2, ours.size());
        ASSERT_LE(libmpeg2.size(), ours.size());
        ExpectClose(ours, libmpeg2, c.exact, "mpeg2dec");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegCompare, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             // The test takes the file name up to its first dot, for example
                             // "mpeg1_176x120", because a googletest name cannot hold the dot.
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

// Dual-prime prediction in frame pictures: only mjpegtools' encoder makes
// it. libmpeg2 disagrees with both ffmpeg and this decoder on these
// macroblocks (max difference 10), so ffmpeg is the reference here.
TEST(MpegCompareDualPrime, FramePicturesMatchFfmpeg)
{
    const std::string dir = ScratchDir();
    const std::string path = dir + "/dualprime.m2v";
    // ffmpeg writes 20 top-field-first frames as YUV4MPEG on its standard output; mpeg2enc reads
    // them from the pipe and writes the dual-prime stream to path. Both programs' messages are
    // discarded.
    ASSERT_TRUE(mpegtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -frames:v 20 "
                    "-vf setfield=tff -f yuv4mpegpipe -pix_fmt yuv420p - 2>/dev/null | "
                    "mpeg2enc -v 0 -f 3 -I 1 --dualprime-mpeg2 -R 0 -b 3000 -o '" + path + "' >/dev/null 2>&1"));
    const std::vector<Yuv> ours = DecodeOurs(path);
    const std::vector<Yuv> ffmpeg = DecodeFfmpeg(path, "yuv420p", 352, 288);
    // All 20 frames must come out, including those at the end of the stream.
    ASSERT_EQ(ours.size(), 20u);
    ASSERT_EQ(ours.size(), ffmpeg.size());
    // Dual-prime frames are held to the PSNR and difference limits, not to exact equality.
    ExpectClose(ours, ffmpeg, false, "ffmpeg");
}

}  // namespace
