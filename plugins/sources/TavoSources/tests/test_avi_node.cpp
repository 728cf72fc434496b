// The AVI source node: frames against the reader's, the refusals with their
// lines and boxes, the reader's third format attempt, and a frame that
// cannot be read given up after its retries.
#include "QnCadAviFileReader.h"
#include "avi_test_files.h"
#include "movie_files.h"
#include "qntest/fifo.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"
#include "support/cad_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Copies a frame's pixel bytes with each row padded to a multiple of four bytes, as in a DIB, so
// two frames compare as whole strings; a 10-pixel 24-bit row is 30 bytes, and (30 + 3) & ~3 gives
// 32.
std::string DibBits(CDib* dib)
{
    LPBITMAPINFOHEADER h = dib->Lock();
    const int row = (dib->Width() * h->biBitCount / 8 + 3) & ~3;
    return std::string(FindDIBBits(h), static_cast<size_t>(row) * dib->Height());
}

// Gives the node's output pin 0 a queue so Take(0) has frames to return. The destructor body
// detaches it before the members die: link is declared last, so it is destroyed first, and the
// node must not still point at it.
struct LinkedAvi {
    CNodeCycle<CQnCadAviFileReader> node;
    CQnCadLink link;
    LinkedAvi() { node.SetOutputPinLinkQueue(0, &link); }
    ~LinkedAvi() { node.SetOutputPinLinkQueue(0, nullptr); }
};

// A 16x8 24-bit file of `frames` frames; frame f's bytes are all f + 1,
// except a chunk listed in `broken`, which is too short to be a frame.
std::string SmallAvi(const std::string& name, int frames, std::vector<int> broken = {})
{
    avitest::FileSpec spec;
    avitest::StreamSpec s;
    s.format = avitest::BitmapHeader(16, 8, 24, BI_RGB);
    spec.streams.push_back(s);
    for (int f = 0; f < frames; ++f) {
        bool bad = std::find(broken.begin(), broken.end(), f) != broken.end();
        // A good chunk is 16 * 8 * 3 = 384 bytes, exactly one frame, since a 48-byte row needs no
        // padding; a broken one holds 5. Filling with f + 1 keeps every good frame's bytes at 1 or
        // more, so 0 can mean "no frame" below.
        spec.chunks.push_back({"00db", Bytes(bad ? 5 : 16 * 8 * 3, std::uint8_t(f + 1))});
    }
    return avitest::SaveTemp(name, avitest::WriteAvi(spec));
}

// The cast through unsigned char keeps byte values above 127 from reading as negative.
int FirstByte(CDib* dib)
{
    return static_cast<unsigned char>(FindDIBBits(dib->Lock())[0]);
}

} // namespace

TEST(AviNode, PlaysEveryFrameInALoopAndContinuesAfterARestart)
{
    std::string path = avitest::FfmpegMake("node.avi", "-f lavfi -i testsrc2=size=32x24:rate=10 -frames:v 3 -c:v mjpeg");
    CAviFileReader reference;
    ASSERT_TRUE(reference.Open(path.c_str()));
    LinkedAvi n;
    n.node.FilePath() = path.c_str();
    // Counts the message boxes shown while it lives; a file that plays must show none.
    CQnMessageBoxScript boxes;
    std::vector<int> order;
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(n.node.BeforeRun());
        for (int i = 0; i < 4; ++i) {
            // Three frames, four cycles per run: run 0 expects 0, 1, 2, 0 and run 1 expects (4..7)
            // % 3 = 1, 2, 0, 1. So after AfterStop and a new BeforeRun the node carries on from
            // the next frame rather than going back to frame 0.
            const int expected = (run * 4 + i) % 3;
            ASSERT_TRUE(n.node.ProcessCode());
            std::unique_ptr<CDib> got(n.node.Take(0));
            std::unique_ptr<CDib> want(reference.ReadFrame(expected));
            ASSERT_TRUE(got && want);
            EXPECT_EQ(got->Width(), 32);
            EXPECT_EQ(got->Height(), 24);
            // The node's bytes must match those of the reader opened directly on the same file,
            // frame for frame.
            EXPECT_EQ(DibBits(got.get()), DibBits(want.get())) << "run " << run << " cycle " << i;
        }
        EXPECT_TRUE(n.node.AfterStop());
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(AviNode, EdgeCases)
{
    // An audio-only file, a video stream with no frames, and a file that is not an AVI, each
    // refused for its own reason with its own line.
    const std::string audio = avitest::FfmpegMake("node_audio.avi", "-f lavfi -i sine=sample_rate=8000 -t 0.2 -c:a pcm_s16le");
    const std::string empty = avitest::FfmpegMake("node_empty.avi", "-f lavfi -i testsrc2=size=32x24 -frames:v 0 -c:v mjpeg");
    const std::string text = qntest::Movie("text").path;
    // A pipe would hold BeforeRun, on the GUI thread, until some program
    // wrote to it.
    qntest::BlockingFifo fifo(qntest::TempDir() + "/node_pipe.avi");
    ASSERT_TRUE(fifo.Made());
    struct Case {
        const char* name;
        std::string path;
        std::string line; // on standard error
    };
    const Case refused[] = {
        {"no video stream", audio, "CAviFileReader::Open  Fail to open VDO stream from file " + audio + "\n"},
        {"no frames", empty, "CAviFileReader::Open  No video frame in file " + empty + "\n"},
        {"not an AVI file", text, "CAviFileReader::Open  Fail to open file " + text + "\n"},
        {"stored \"none\"", "none", "CAviFileReader::Open  Fail to open file none\n"},
        {"named pipe", fifo.Path(),
         "CAviFileReader::Open  Fail to open file " + fifo.Path() + ": it is not a regular file\n"},
    };
    // Each refusal must fail BeforeRun, print exactly its one line on standard error, and show one
    // box whose text names the stored path.
    for (const Case& c : refused) {
        LinkedAvi n;
        n.node.FilePath() = c.path.c_str();
        CQnMessageBoxScript boxes;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(n.node.BeforeRun()) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        ASSERT_EQ(boxes.Count(), 1u) << c.name;
        EXPECT_EQ(boxes.Records()[0].text, "fail to open file " + c.path) << c.name;
    }
    // Checked once after every case: none of them, the pipe case included, led to the fifo being
    // released.
    EXPECT_FALSE(fifo.Released());

    // Only the native format can be had (third attempt): frames keep it.
    Bytes pal8 = avitest::BitmapHeader(16, 8, 8, BI_RGB, 2);
    avitest::Append(pal8, {0, 0, 255, 0, 0, 255, 0, 0});
    avitest::FileSpec spec;
    avitest::StreamSpec s;
    s.format = pal8;
    spec.streams.push_back(s);
    // One 128-byte frame, 16 bytes per row with no padding, every pixel using palette entry 1.
    spec.chunks.push_back({"00db", Bytes(16 * 8, 1)});
    const std::string palPath = avitest::SaveTemp("node_pal8.avi", avitest::WriteAvi(spec));
    {
        LinkedAvi n;
        n.node.FilePath() = palPath.c_str();
        // The reader's first two attempts at a frame format fail, leaving only the third: the
        // file's own 8-bit format.
        QnAviRefuseNextFrameOpens(2);
        ASSERT_TRUE(n.node.BeforeRun());
        ASSERT_TRUE(n.node.ProcessCode());
        std::unique_ptr<CDib> got(n.node.Take(0));
        ASSERT_NE(got, nullptr);
        // The frame stays 8-bit and keeps the file's palette rather than being converted.
        EXPECT_EQ(got->Lock()->biBitCount, 8);
        EXPECT_EQ(got->GetRgbQuad()[1].rgbGreen, 255);
        EXPECT_EQ(got->GetRgbQuad()[0].rgbRed, 255);
        EXPECT_TRUE(n.node.AfterStop());
    }

    // Out of range on both sides.
    CAviFileReader reader;
    ASSERT_TRUE(reader.Open(palPath.c_str()));
    // The file has one frame, so index 1 is one past the end and -1 one before the start; each
    // gives null and one line.
    for (long index : {1L, -1L}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.ReadFrame(index), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CAviFileReader::ReadFrame, iFrameNo(" + std::to_string(index) + ") is out of range\n");
    }
}

TEST(AviNode, UnreadableFrameIsGivenUpAfterItsRetries)
{
    const std::string path = SmallAvi("node_broken.avi", 3, {1});
    LinkedAvi n;
    n.node.FilePath() = path.c_str();
    CQnMessageBoxScript boxes;
    ASSERT_TRUE(n.node.BeforeRun());
    std::vector<int> produced;
    testing::internal::CaptureStderr();
    for (int cycle = 0; cycle < 6; ++cycle) {
        ASSERT_TRUE(n.node.ProcessCode());
        std::unique_ptr<CDib> got(n.node.Take(0));
        // A cycle without a frame records 0. Traced: cycle 0 gives frame 0 (byte 1), cycles 1 to 3
        // retry frame 1 and give nothing, cycle 4 gives frame 2 (byte 3), and cycle 5 wraps to
        // frame 0.
        produced.push_back(got ? FirstByte(got.get()) : 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Frame 1 fails three cycles, then the node moves on to frame 2.
    EXPECT_EQ(produced, (std::vector<int>{1, 0, 0, 0, 3, 1}));
    // The reader's per-failure line and the node's give-up line, with its count of 3, must both
    // appear somewhere in the captured output.
    EXPECT_NE(err.find("CAviFileReader::ReadFrame, fail to read frame no 1\n"), std::string::npos);
    EXPECT_NE(err.find("AviFileReader: frame 1 of " + path + " could not be read 3 times, skipped\n"), std::string::npos);
    EXPECT_TRUE(n.node.AfterStop());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(AviNode, RecordKeepsThePath)
{
    CQnCadAviFileReader node;
    EXPECT_STREQ(node.Name(), "AviFileReader");
    EXPECT_STREQ(node.GetDescription(), "Read image frames from AVI files");
    Bytes tail;
    PutString(tail, "NoName");
    Bytes record = SavedRecord(node);
    // A fresh node's record ends with its path, "NoName", so its last bytes are compared with that
    // string encoded the same way.
    EXPECT_EQ(Bytes(record.end() - std::ptrdiff_t(tail.size()), record.end()), tail);
    // An empty path is saved as "none", and loading that record gives back "none" rather than an
    // empty path.
    node.FilePath() = "";
    Bytes none;
    PutString(none, "none");
    record = SavedRecord(node);
    EXPECT_EQ(Bytes(record.end() - std::ptrdiff_t(none.size()), record.end()), none);
    CQnCadAviFileReader loaded;
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_STREQ(loaded.FilePath(), "none");
}

// Every kind of movie the layer's tests make, played past its end.
TEST(AviNode, PlaysEveryKindOfMovieInALoop)
{
    // The kinds are raw 24-bit, raw 15-bit, 8-bit with a palette made per frame, MJPEG interleaved
    // with PCM audio, and MPEG-4 with B-frames.
    const std::string src = "-f lavfi -i testsrc2=size=32x24:rate=10 ";
    const std::string kinds[] = {
        src + "-frames:v 3 -c:v rawvideo -pix_fmt bgr24",
        src + "-frames:v 3 -c:v rawvideo -pix_fmt rgb555le",
        src + "-frames:v 3 -filter_complex \"split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1\" "
              "-c:v rawvideo -pix_fmt pal8",
        src + "-f lavfi -i sine=sample_rate=8000 -frames:v 3 -c:v mjpeg -c:a pcm_s16le -shortest",
        src + "-frames:v 5 -c:v mpeg4 -bf 2 -g 3",
    };
    int made = 0;
    for (const std::string& args : kinds) {
        const std::string path = avitest::FfmpegMake("kind" + std::to_string(made++) + ".avi", args);
        CAviFileReader reference;
        ASSERT_TRUE(reference.Open(path.c_str())) << args;
        const int n = int(reference.FrameCount());
        LinkedAvi node;
        node.node.FilePath() = path.c_str();
        CQnMessageBoxScript boxes;
        ASSERT_TRUE(node.node.BeforeRun()) << args;
        // n + 2 cycles run past the last frame, and i % n is the frame expected once the node
        // loops; with 3 frames, cycles 3 and 4 expect frames 0 and 1.
        for (int i = 0; i < n + 2; ++i) {
            ASSERT_TRUE(node.node.ProcessCode());
            std::unique_ptr<CDib> got(node.node.Take(0));
            std::unique_ptr<CDib> want(reference.ReadFrame(i % n));
            ASSERT_TRUE(got && want) << args << " cycle " << i;
            EXPECT_EQ(DibBits(got.get()), DibBits(want.get())) << args << " cycle " << i;
        }
        EXPECT_TRUE(node.node.AfterStop());
        EXPECT_EQ(boxes.Count(), 0u);
    }
}
