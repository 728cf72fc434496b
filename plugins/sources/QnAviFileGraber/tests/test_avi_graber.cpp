// The AVI producer plug-in loaded by path through the producer roster: its
// settings buffer and record, a looping run that continues after a restart,
// a frame that cannot be read given up after its retries, and the refusal
// of a file it cannot open.
#include "QnImageProducerRoster.h"
#include "QnThreadArray.h"
#include "avi_test_files.h"
#include "movie_files.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A 16x8 24-bit file; frame f's bytes are all f + 1, except the chunks in
// `broken`, too short to be frames.
std::string SmallAvi(const std::string& name, int frames, std::vector<int> broken = {})
{
    avitest::FileSpec spec;
    avitest::StreamSpec s;
    s.format = avitest::BitmapHeader(16, 8, 24, BI_RGB);
    spec.streams.push_back(s);
    for (int f = 0; f < frames; ++f) {
        bool bad = std::find(broken.begin(), broken.end(), f) != broken.end();
        // A broken chunk is 5 bytes, fewer than the 16 * 8 * 3 = 384 a frame needs, so reading it
        // fails. A good frame f is filled with f + 1, so its first byte names the frame.
        spec.chunks.push_back({"00db", avitest::Bytes(bad ? 5 : 16 * 8 * 3, std::uint8_t(f + 1))});
    }
    return avitest::SaveTemp(name, avitest::WriteAvi(spec));
}

class AviGraber : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The roster loads the plug-in by its path, and ConnectProducer(0) connects the first
        // producer it lists.
        ASSERT_TRUE(roster.LoadProducerDll(const_cast<char*>(QN_AVI_GRABER_PLUGIN)));
        ASSERT_TRUE(roster.ConnectProducer(0));
        producer = roster.ImageProducer();
        ASSERT_NE(producer, nullptr);
        queue.SetMaxSize(-1);
        ASSERT_TRUE(producer->Create(nullptr, &queue));
    }
    void TearDown() override { queue.RemoveAll(); }

    void SetPath(const std::string& path)
    {
        // The path is copied without a terminator, so SetConfigBuffer has to stop at size.
        std::vector<char> buffer(path.begin(), path.end());
        ASSERT_TRUE(producer->SetConfigBuffer(buffer.data(), unsigned(buffer.size())));
    }

    // First byte of each frame in the queue, which is emptied.
    std::vector<int> Drain()
    {
        std::vector<int> firsts;
        while (CDib* d = queue.Remove()) {
            // Because frame f's bytes are all f + 1, the first pixel byte tells which frame was
            // queued.
            firsts.push_back(static_cast<unsigned char>(FindDIBBits(d->Lock())[0]));
            delete d;
        }
        return firsts;
    }

    bool RunUntilQueued(int frames)
    {
        CQnThreadArray array;
        array.Add(producer);
        if (!array.Run())
            return false;
        // The array is stopped whether or not the count was reached. The result only says whether
        // enough frames arrived in time.
        const bool met = PumpUntil([&] { return queue.Size() >= frames; });
        array.Stop();
        return met;
    }

    CQnImageProducerRoster roster;
    CQnImageProducer* producer = nullptr;
    CQnImageQueue queue;
    CQnMessageBoxScript boxes;
};

} // namespace

TEST_F(AviGraber, NamedAndConfiguredThroughItsBufferAndRecord)
{
    CStringArray names;
    roster.GetAllProducerName(names);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "AviFileGraber");
    EXPECT_TRUE(producer->HasConfigDlg());
    // The path ends at the first NUL, or at `size` without one (the buffer
    // holds no terminator: reading past it would be caught by ASan).
    struct Case {
        std::string buffer;
        unsigned size;
        const char* path;
    } cases[] = {{std::string("/a/b.avi\0junk", 13), 13, "/a/b.avi"}, {"/c/d.avi", 8, "/c/d.avi"}, {"/c/d.avi", 4, "/c/d"}, {"", 0, ""}};
    for (const Case& c : cases) {
        // The buffer gets its own allocation and only c.size bytes are passed, so any read past
        // them leaves the copy.
        std::unique_ptr<char[]> exact(new char[c.buffer.size() + 1]);
        std::copy(c.buffer.begin(), c.buffer.end(), exact.get());
        ASSERT_TRUE(producer->SetConfigBuffer(exact.get(), c.size));
        Bytes record = ArchiveBytes([&](CArchive& ar) { EXPECT_TRUE(producer->SaveConfig(ar)); });
        std::string stored = *c.path ? c.path : "none";
        // The expected record is a one-byte length followed by the text: "/a/b.avi" gives 8, then
        // its 8 bytes.
        Bytes expected = {std::uint8_t(stored.size())};
        expected.insert(expected.end(), stored.begin(), stored.end());
        EXPECT_EQ(record, expected) << c.path;
    }
    // The roster's record carries the producer's and brings it back.
    SetPath("/films/clip.avi");
    Bytes saved = ArchiveBytes([&](CArchive& ar) { EXPECT_TRUE(roster.SaveConfig(ar)); });
    CQnImageProducerRoster again;
    LoadBytes(saved, [&](CArchive& ar) { EXPECT_TRUE(again.LoadConfig(ar)); });
    ASSERT_NE(again.ImageProducer(), nullptr);
    // Saving the loaded roster again gives the same bytes, so the producer's path came back
    // through the roster's record.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { again.SaveConfig(ar); }), saved);
}

TEST_F(AviGraber, PlaysInALoopAndContinuesAfterARestart)
{
    SetPath(SmallAvi("graber.avi", 3));
    // With three frames and at least four queued, the fourth must be frame 0 again, with first
    // byte 1.
    ASSERT_TRUE(RunUntilQueued(4));
    std::vector<int> first = Drain();
    ASSERT_GE(first.size(), 4u);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], int(i % 3) + 1) << i;
    ASSERT_TRUE(RunUntilQueued(1));
    std::vector<int> second = Drain();
    ASSERT_FALSE(second.empty());
    // The second run starts right after the first run's last frame: after 5 frames (1, 2, 3, 1,
    // 2), 5 % 3 + 1 gives byte 3, which is frame 2.
    EXPECT_EQ(second[0], int(first.size() % 3) + 1) << "continues where it stopped";
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(AviGraber, UnreadableFrameIsGivenUpAfterItsRetries)
{
    const std::string path = SmallAvi("graber_broken.avi", 3, {1});
    SetPath(path);
    testing::internal::CaptureStderr();
    const bool ran = RunUntilQueued(4);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran);
    std::vector<int> got = Drain();
    ASSERT_GE(got.size(), 4u);
    // Frame 1 fails three times and is skipped, so only frames 0 and 2 come out: bytes 1, 3, 1, 3.
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), (std::vector<int>{1, 3, 1, 3}));
    EXPECT_NE(err.find("AviFileGraber: frame 1 of " + path + " could not be read 3 times, skipped\n"), std::string::npos);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(AviGraber, FilesItCannotPlayAreRefusedWithTheBox)
{
    // One file has only an audio stream and one has a video stream with no frames. With the path
    // "none", there are three files that BeforeRun must refuse.
    const std::string audio = avitest::FfmpegMake("graber_audio.avi", "-f lavfi -i sine=sample_rate=8000 -t 0.2 -c:a pcm_s16le");
    const std::string empty = avitest::FfmpegMake("graber_empty.avi", "-f lavfi -i testsrc2=size=32x24 -frames:v 0 -c:v mjpeg");
    for (const std::string& path : {audio, empty, std::string("none")}) {
        SetPath(path);
        // Whatever the failed opens print to stderr is captured and thrown away.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(producer->BeforeRun()) << path;
        testing::internal::GetCapturedStderr();
    }
    auto records = boxes.Records();
    // There is one box per refused file, in order, each with the path after the newline.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Fail to open file\n" + audio);
    EXPECT_EQ(records[1].text, "Fail to open file\n" + empty);
    EXPECT_EQ(records[2].text, "Fail to open file\nnone");
}

TEST_F(AviGraber, PlaysEveryKindOfMovieInALoop)
{
    const std::string src = "-f lavfi -i testsrc2=size=32x24:rate=10 ";
    // The kinds are raw 24-bit and 16-bit RGB, 8-bit palette, MJPEG with an audio stream beside
    // it, and MPEG-4 with B-frames. Each must come out at 32 x 24.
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
        const std::string path = avitest::FfmpegMake("graber_kind" + std::to_string(made++) + ".avi", args);
        SetPath(path);
        // Seven frames from a file of three or five frames means the loop wrapped at least once
        // for every kind.
        ASSERT_TRUE(RunUntilQueued(7)) << args;
        int frames = 0;
        while (CDib* d = queue.Remove()) {
            EXPECT_EQ(d->Width(), 32) << args;
            EXPECT_EQ(d->Height(), 24) << args;
            delete d;
            ++frames;
        }
        EXPECT_GE(frames, 7) << args;
    }
    EXPECT_EQ(boxes.Count(), 0u);
}
