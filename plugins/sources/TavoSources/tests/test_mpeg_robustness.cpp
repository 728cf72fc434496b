// Bad input: missing, foreign and damaged files, the system layer's error
// paths and refused streams. Nothing may crash, hang or end the process.
#include "LLMpegReader.h"
#include "MpegMessages.h"
#include "MpegStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace mpegtest;

namespace {

// g_lock guards both capture vectors, since the message hook can run on reader threads (see
// ReadersOnSeparateThreadsAgree) while a test body reads them.
std::mutex g_lock;
// An entry joins caption and text with "|" and keeps the text's trailing newline, so a check must
// match the whole string, e.g. "MpegError|Input file <path> not found\n".
std::vector<std::string> g_boxes;    // "caption|text"
std::vector<std::string> g_console;

// Installed as the message hook in SetUp. A message with a caption is recorded as a box entry; one
// without a caption is recorded as a console line.
void Capture(const char* caption, const char* text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (caption)
        g_boxes.push_back(std::string(caption) + "|" + text);
    else
        g_console.push_back(text);
}

class MpegRobustness : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests that loop over several inputs call SetUp() again, so clearing here makes each
        // input's checks see only its own messages.
        std::lock_guard<std::mutex> guard(g_lock);
        g_boxes.clear();
        g_console.clear();
        mpeg::SetMessageHook(&Capture);
    }
    // The hook is removed after every test; the next SetUp clears the vectors and installs it
    // again.
    void TearDown() override { mpeg::SetMessageHook(nullptr); }

    // Boxed and Printed compare whole entries, trailing newline included; a substring does not
    // match.
    static bool Boxed(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return std::find(g_boxes.begin(), g_boxes.end(), entry) != g_boxes.end();
    }
    static bool Printed(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return std::find(g_console.begin(), g_console.end(), line) != g_console.end();
    }
    static std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Files live in ScratchDir, and names such as "cut.bin" are reused, so each Write
        // overwrites the file the previous one made under that name.
        const std::string path = ScratchDir() + "/" + name;
        WriteFile(path, bytes);
        return path;
    }
    // Open and 50 pictures, as the fuzz target does; true when Open succeeded.
    static bool Exercise(const std::string& path)
    {
        LLMpegReader reader;
        // Exercise returns false only when Open fails. Decoding trouble after Open only ends the
        // loop early, which the robustness tests accept.
        if (!reader.Open(path.c_str()))
            return false;
        for (int i = 0; i < 50; ++i) {
            unsigned char* image = reader.NextFrameImage();
            // A null image ends the loop, whether the stream ended or decoding stopped.
            if (!image)
                break;
            // Touch the whole buffer so ASan sees any short allocation.
            unsigned sum = 0;
            // Reads one byte per coded sample over CodedWidth times CodedHeight, the size the
            // buffer must have.
            for (size_t k = 0; k < static_cast<size_t>(reader.CodedWidth()) * reader.CodedHeight(); ++k)
                sum += image[k];
            // An unsigned sum is never negative, so this check only keeps the reads in use.
            EXPECT_GE(sum, 0u);
        }
        return true;
    }
};

std::string SystemStream()
{
    // Fourteen 176x120 pictures in groups of 6 with two B pictures between references, muxed into
    // an MPEG-1 system stream. Several tests damage a copy of its bytes.
    return MakeStream("robust_system.mpg", "testsrc=size=176x120:rate=25",
                      "-frames:v 14 -c:v mpeg1video -g 6 -bf 2 -f mpeg");
}

std::string Mpeg2Stream()
{
    // An elementary MPEG-2 video stream with no system layer. It uses interlaced DCT and motion,
    // top field first.
    return MakeStream("robust_interlaced.m2v", "testsrc=size=176x120:rate=25",
                      "-frames:v 14 -c:v mpeg2video -g 6 -bf 2 -flags +ildct+ilme -top 1");
}

// Returns std::string::npos when the pattern is absent. `from` must not exceed data.size(), or
// begin()+from goes past the end.
size_t Find(const std::vector<uint8_t>& data, std::initializer_list<uint8_t> pattern, size_t from = 0)
{
    auto it = std::search(data.begin() + static_cast<std::ptrdiff_t>(from), data.end(), pattern.begin(), pattern.end());
    return it == data.end() ? std::string::npos : static_cast<size_t>(it - data.begin());
}

TEST_F(MpegRobustness, MissingFileIsReportedInAnErrorBox)
{
    LLMpegReader reader;
    const std::string path = ScratchDir() + "/no-such-file.mpg";
    // A failed Open leaves the reader with no picture; the null result below shows NextFrameImage
    // copes with that state.
    EXPECT_FALSE(reader.Open(path.c_str()));
    EXPECT_TRUE(Boxed("MpegError|Input file " + path + " not found\n"));
    EXPECT_EQ(reader.NextFrameImage(), nullptr);
}

TEST_F(MpegRobustness, ForeignFilesAreRefused)
{
    // 1000 'x' bytes hold no start code, and the empty file holds no bytes at all. A VOB program
    // stream must also be refused with the same message.
    const std::string text = Write("notmpeg.txt", std::vector<uint8_t>(1000, 'x'));
    const std::string empty = Write("empty.mpg", {});
    const std::string programStream =
        MakeStream("program.vob", "testsrc=size=176x120:rate=25", "-frames:v 5 -c:v mpeg2video -f vob");
    ASSERT_FALSE(programStream.empty());
    for (const std::string& path : {text, empty, programStream}) {
        // Resets the captured messages, so each path's Boxed check cannot pass on an earlier
        // path's box.
        SetUp();
        LLMpegReader reader;
        EXPECT_FALSE(reader.Open(path.c_str())) << path;
        EXPECT_TRUE(Boxed("MpegError|This not a valid MPEG system or video stream\n")) << path;
    }
}

// A stream whose sequence headers claim 4095 x 4095 in a few kilobytes
// cannot hold one such picture: it is refused before frame stores of that
// size are made, where it had opened and decoded every picture at that size.
TEST_F(MpegRobustness, PictureSizeTheFileCannotHoldIsRefused)
{
    std::vector<uint8_t> data = ReadFile(SystemStream());
    ASSERT_FALSE(data.empty());
    // The file must stay under 65536*19/8 = 155648 bytes for this stream to be one that cannot
    // hold its claimed picture.
    ASSERT_LT(data.size(), 65536u * 19 / 8);
    int headers = 0;
    // Each sequence header starts 00 00 01 B3. Its next three bytes hold 12-bit horizontal and
    // 12-bit vertical sizes, so three 0xFF bytes claim 4095x4095.
    for (size_t at = Find(data, {0, 0, 1, 0xB3}); at != std::string::npos; at = Find(data, {0, 0, 1, 0xB3}, at + 4)) {
        data[at + 4] = data[at + 5] = data[at + 6] = 0xFF;
        ++headers;
    }
    ASSERT_GE(headers, 1);
    const std::string path = Write("claims_4095.mpg", data);
    LLMpegReader reader;
    EXPECT_FALSE(reader.Open(path.c_str()));
    EXPECT_TRUE(Boxed("MpegError|Picture size 4095x4095 needs more than the file's " + std::to_string(data.size()) +
                      " bytes\n"));
    EXPECT_EQ(reader.NextFrameImage(), nullptr);
    // The undamaged stream still opens and decodes after the refusal, so refusing leaves nothing
    // behind that breaks the next reader.
    EXPECT_TRUE(Exercise(SystemStream()));
}

TEST_F(MpegRobustness, SystemStreamWithoutEndCodeEndsCleanly)
{
    std::vector<uint8_t> data = ReadFile(SystemStream());
    ASSERT_GT(data.size(), 4u);
    // Drops the trailing 00 00 01 B9 program end code when it is present, so decoding must stop at
    // the plain end of data.
    if (data[data.size() - 4] == 0 && data[data.size() - 3] == 0 && data[data.size() - 2] == 1 &&
        data.back() == 0xB9)
        data.resize(data.size() - 4);
    const std::string path = Write("noend.mpg", data);
    const std::vector<Yuv> frames = DecodeOurs(path);
    EXPECT_EQ(frames.size(), 14u);
    std::lock_guard<std::mutex> guard(g_lock);
    // gtest streams the message only when the check fails. front() is therefore reached only when
    // g_console holds at least one line.
    EXPECT_TRUE(g_console.empty()) << g_console.front();
}

TEST_F(MpegRobustness, BadPacketHeaderEndsTheStreamNotTheProcess)
{
    std::vector<uint8_t> data = ReadFile(SystemStream());
    size_t p = Find(data, {0, 0, 1, 0xE0});
    ASSERT_NE(p, std::string::npos);
    data[p + 6] = 0x90;  // first byte after the packet length: neither stuffing nor a header field
    const std::string path = Write("badpacket.mpg", data);
    LLMpegReader reader;
    // This error goes to the console (Printed), not to a box.
    EXPECT_FALSE(reader.Open(path.c_str()));
    EXPECT_TRUE(Printed("Error in packet header\n"));
}

TEST_F(MpegRobustness, UnexpectedSystemStartCodeEndsTheStream)
{
    std::vector<uint8_t> data = ReadFile(SystemStream());
    // The second video packet becomes a sequence end code: the first
    // packet's pictures still decode, then the stream ends.
    size_t first = Find(data, {0, 0, 1, 0xE0});
    // The search starts past the first packet's start code, so it finds the second packet, not the
    // first again.
    size_t second = Find(data, {0, 0, 1, 0xE0}, first + 4);
    ASSERT_NE(second, std::string::npos);
    // Byte 3 is the stream id. Changing E0 to B7 turns the packet into a sequence end code inside
    // the system layer.
    data[second + 3] = 0xB7;
    const std::string path = Write("unexpected.mpg", data);
    // Open still succeeds, because the first packet is intact.
    EXPECT_TRUE(Exercise(path));
    EXPECT_TRUE(Printed("Unexpected startcode 000001b7 in system layer\n"));
}

TEST_F(MpegRobustness, ScalableStreamsAreRefused)
{
    const std::vector<uint8_t> base = ReadFile(Mpeg2Stream());
    // The extension is spliced in just before the first GOP header (00 00 01 B8), after the
    // sequence header and its extensions.
    const size_t gop = Find(base, {0, 0, 1, 0xB8});
    ASSERT_NE(gop, std::string::npos);
    struct Case {
        // Top four bits are the extension id, next two the scalable mode. 0x5C = 0101 1100 gives
        // id 5 and mode 11 (temporal); 0x54 = 0101 0100 gives mode 01 (spatial).
        uint8_t modeByte;  // extension id 5, scalable_mode, layer id
        const char* message;
    };
    for (const Case& c : {Case{0x5C, "temporal scalability not implemented\n"},
                          Case{0x54, "spatial scalability not supported\n"}}) {
        SetUp();
        std::vector<uint8_t> data(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(gop));
        // An extension start code (00 00 01 B5), the mode byte, then three zero bytes.
        for (uint8_t b : {0x00, 0x00, 0x01, 0xB5, static_cast<int>(c.modeByte), 0x00, 0x00, 0x00})
            data.push_back(b);
        data.insert(data.end(), base.begin() + static_cast<std::ptrdiff_t>(gop), base.end());
        const std::string path = Write("scalable.m2v", data);
        LLMpegReader reader;
        EXPECT_FALSE(reader.Open(path.c_str()));
        EXPECT_TRUE(Boxed(std::string("MpegError|") + c.message)) << c.message;
    }
}

TEST_F(MpegRobustness, SinglePictureIsShownOnEveryCall)
{
    const std::string path =
        MakeStream("robust_single.m2v", "testsrc=size=176x120:rate=25", "-frames:v 1 -c:v mpeg2video");
    LLMpegReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    std::vector<unsigned char> first;
    for (int i = 0; i < 3; ++i) {
        unsigned char* image = reader.NextFrameImage();
        ASSERT_NE(image, nullptr);
        // Copies CodedWidth times CodedHeight bytes, one per coded sample, so later calls can be
        // compared with the first.
        std::vector<unsigned char> copy(image, image + reader.CodedWidth() * reader.CodedHeight());
        if (i == 0)
            first = copy;
        else
            EXPECT_EQ(copy, first);
    }
    // Not the cleared buffer: the test card has many levels.
    EXPECT_GT(std::count_if(first.begin(), first.end(), [&](unsigned char v) { return v != first[0]; }), 1000);
}

TEST_F(MpegRobustness, TruncatedFilesDecodeWhatTheyHold)
{
    for (const std::string& source : {SystemStream(), Mpeg2Stream()}) {
        const std::vector<uint8_t> data = ReadFile(source);
        ASSERT_FALSE(data.empty());
        for (int k = 1; k < 40; ++k) {
            // Cuts at k/40 of the file for k = 1..39, so no cut is empty or whole. The results are
            // ignored: only a crash or hang fails the test.
            const size_t cut = data.size() * k / 40;
            const std::string path =
                Write("cut.bin", std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut)));
            Exercise(path);
        }
    }
}

namespace {

// Whether macroblock `mb` (raster order) of two frames holds the same
// samples in all three planes.
bool SameMacroblock(const Yuv& a, const Yuv& b, int mb)
{
    // Macroblocks per row, rounded up: a width of 176 gives 11.
    const int mbw = (a.width + 15) / 16;
    const int mx = mb % mbw, my = mb / mbw;
    for (int k = 0; k < 3; ++k) {
        const int w = k ? a.chromaWidth : a.width, h = k ? a.chromaHeight : a.height;
        // Chroma macroblock size scales with the plane. For 4:2:0 at 176 wide, chroma is 88 wide,
        // so sw = 16*88/176 = 8.
        const int sw = k ? 16 * a.chromaWidth / a.width : 16, sh = k ? 16 * a.chromaHeight / a.height : 16;
        // The clamp handles a partial bottom row. At height 120, macroblock row 7 covers luma rows
        // 112..119 only.
        for (int r = my * sh; r < std::min(h, (my + 1) * sh); ++r)
            for (int x = mx * sw; x < std::min(w, (mx + 1) * sw); ++x)
                if (a.plane[k][static_cast<size_t>(r) * w + x] != b.plane[k][static_cast<size_t>(r) * w + x])
                    return false;
    }
    return true;
}

}  // namespace

// A file cut inside a picture: the picture shows what it holds at its top
// and, where its slices are missing, the previous picture (the reference it
// would have been predicted from), not what the frame store held before.
// Pictures here change everywhere from one to the next, so a stale store
// shows. Streams of I and P pictures: the cut one is the last shown.
TEST_F(MpegRobustness, PictureCutShortIsCompletedFromThePreviousPicture)
{
    // Every sample depends on the frame number N, so each picture differs everywhere from the one
    // before.
    const std::string pattern =
        "-vf \"geq=lum='mod(X*3+Y*5+N*23,256)':cb='mod(X*2+N*11,256)':cr='mod(Y*2+N*7,256)'\" -frames:v 8 -bf 0 -q:v 4 ";
    for (const std::string& source :
         {MakeStream("cut_ip.m1v", "nullsrc=size=176x128:rate=25", pattern + "-c:v mpeg1video -g 12"),
          MakeStream("cut_ip.m2v", "nullsrc=size=176x120:rate=25", pattern + "-c:v mpeg2video -g 4")}) {
        SCOPED_TRACE(source);
        const std::vector<uint8_t> data = ReadFile(source);
        const std::vector<Yuv> full = DecodeOurs(source);
        ASSERT_EQ(full.size(), 8u);
        std::vector<size_t> pictures;
        // Picture start codes are 00 00 01 00. Appending data.size() gives the last picture an end
        // offset.
        for (size_t at = Find(data, {0, 0, 1, 0}); at != std::string::npos; at = Find(data, {0, 0, 1, 0}, at + 4))
            pictures.push_back(at);
        ASSERT_EQ(pictures.size(), 8u);
        pictures.push_back(data.size());
        const int mbs = ((full[0].width + 15) / 16) * ((full[0].height + 15) / 16);
        // Pictures 2, 4 and 6 are each cut at one, two and three quarters of their bytes.
        for (size_t i = 2; i < 8; i += 2)
            for (int quarter = 1; quarter <= 3; ++quarter) {
                // Example: a picture spanning bytes 1000..1400, cut at quarter 2, ends at 1000 +
                // 400*2/4 = 1200.
                const size_t cut = pictures[i] + (pictures[i + 1] - pictures[i]) * quarter / 4;
                SCOPED_TRACE("picture " + std::to_string(i) + " cut at " + std::to_string(quarter) + "/4");
                const std::vector<Yuv> shown = DecodeOurs(
                    Write("cut.m2v", std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut))));
                // The cut picture must still be shown and be the last one, so pictures 0..i come
                // out.
                ASSERT_EQ(shown.size(), i + 1);
                // Decoded macroblocks up to the cut, at most one damaged by it,
                // then the previous picture's.
                int mb = 0;
                // Counts the leading macroblocks that match the full decode.
                while (mb < mbs && SameMacroblock(shown[i], full[i], mb))
                    ++mb;
                EXPECT_LT(mb, mbs) << "nothing is missing";
                int filled = 0;
                // Macroblock mb may be damaged by the cut and is skipped. Every one after it must
                // equal the previous picture.
                for (int k = mb + 1; k < mbs; ++k) {
                    EXPECT_TRUE(SameMacroblock(shown[i], full[i - 1], k)) << "macroblock " << k;
                    ++filled;
                }
                EXPECT_GT(filled, 0);
            }
    }
}

TEST_F(MpegRobustness, TruncatedFileWrapsToItsFirstPicture)
{
    const std::vector<uint8_t> data = ReadFile(Mpeg2Stream());
    const std::string path =
        Write("half.m2v", std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() * 6 / 10)));
    const std::vector<Yuv> full = DecodeOurs(Mpeg2Stream());
    LLMpegReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    MpegFramePlanes p;
    size_t frames = 0;
    while (reader.NextFramePlanes(&p))
        ++frames;
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, full.size());
    // The call after the end starts again with the first picture.
    ASSERT_TRUE(reader.NextFramePlanes(&p));
    const Yuv& first = full.front();
    int differing = 0;
    // Only the visible luma area is compared, with p.width as the reader's row stride.
    for (int r = 0; r < first.height; ++r)
        for (int x = 0; x < first.width; ++x)
            differing += p.plane[0][static_cast<size_t>(r) * p.width + x] != first.plane[0][static_cast<size_t>(r) * first.width + x];
    EXPECT_EQ(differing, 0);
}

TEST_F(MpegRobustness, RandomByteFlipsNeverCrash)
{
    // The fixed seed makes the damage the same on every run.
    std::mt19937 rng(1180);
    for (const std::string& source : {SystemStream(), Mpeg2Stream()}) {
        const std::vector<uint8_t> data = ReadFile(source);
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> damaged = data;
            // One to twenty flips per round. XOR with 1..255 always changes the chosen byte.
            const int flips = 1 + static_cast<int>(rng() % 20);
            for (int f = 0; f < flips; ++f)
                damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            Exercise(Write("flipped.bin", damaged));
        }
    }
}

}  // namespace

namespace {

// Readers on different threads share only the VLC tables and the message
// hook; run under ThreadSanitizer this shows neither races.
TEST_F(MpegRobustness, ReadersOnSeparateThreadsAgree)
{
    const std::string path = Mpeg2Stream();
    ASSERT_FALSE(path.empty());
    const std::vector<Yuv> alone = DecodeOurs(path);
    std::vector<Yuv> results[3];
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r, &path] { r = DecodeOurs(path); });
    // Toggles the hook while the readers may be reporting through it.
    threads.emplace_back([] {
        for (int i = 0; i < 100; ++i)
            mpeg::SetMessageHook(i % 2 ? &Capture : nullptr);
        // Leaves Capture installed, as SetUp had it, for TearDown to remove.
        mpeg::SetMessageHook(&Capture);
    });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), alone.size());
        // Every threaded decode must match the single-threaded one exactly.
        EXPECT_EQ(Compare(r, alone).maxDiff, 0);
    }
}

}  // namespace
