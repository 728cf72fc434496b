// The streaming layer against ffmpeg's own reading of the same files:
// frame counts, every frame's pixels, random access, and the refusals the
// movie source relies on.
#include "movie_files.h"
#include "qndshow.h"
#include "qntest/fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

using qntest::Movie;
using qntest::MovieFile;

namespace {

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// The video side opened as the movie source opens it.
struct VideoReader {
    IAMMultiMediaStream* mms = nullptr;
    IMediaStream* primary = nullptr;
    IDirectDrawMediaStream* ddStream = nullptr;
    IDirectDraw* dd = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
    STREAM_TIME tpf = 0;
    int width = 0, height = 0, count = 0;

    // S_OK with everything ready; otherwise the failing step's result.
    HRESULT Open(const std::string& path)
    {
        HRESULT hr = CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                      reinterpret_cast<void**>(&mms));
        if (FAILED(hr) || FAILED(hr = mms->Initialize(STREAMTYPE_READ, 0, nullptr)) ||
            FAILED(hr = mms->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr)))
            return hr;
        std::wstring wide = Wide(path);
        if (FAILED(hr = mms->OpenFile(wide.c_str(), AMMSF_NOCLOCK)) ||
            FAILED(hr = mms->GetMediaStream(MSPID_PrimaryVideo, &primary)) ||
            FAILED(hr = primary->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&ddStream))) ||
            FAILED(hr = ddStream->GetTimePerFrame(&tpf)))
            return hr;
        STREAM_TIME duration = 0;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        if (FAILED(hr = mms->GetDuration(&duration)) || FAILED(hr = ddStream->GetFormat(&desc, nullptr, nullptr, nullptr)))
            return hr;
        count = static_cast<int>((duration + tpf / 2) / tpf);
        width = static_cast<int>(desc.dwWidth);
        height = static_cast<int>(desc.dwHeight);
        if (FAILED(hr = DirectDrawCreate(nullptr, &dd, nullptr)) || FAILED(hr = dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
            return hr;
        DDSURFACEDESC want{};
        want.dwSize = sizeof want;
        want.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        want.dwWidth = width;
        want.dwHeight = height;
        want.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        want.ddpfPixelFormat.dwFlags = DDPF_RGB;
        want.ddpfPixelFormat.dwRGBBitCount = 32;
        want.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
        want.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
        want.ddpfPixelFormat.dwBBitMask = 0x000000FF;
        if (FAILED(hr = dd->CreateSurface(&want, &surface, nullptr)) || FAILED(hr = ddStream->SetDirectDraw(dd)) ||
            FAILED(hr = ddStream->CreateSample(surface, nullptr, 0, &sample)))
            return hr;
        return mms->SetState(STREAMSTATE_RUN);
    }

    // The surface's pixels, width x 4 bytes a row, top row first.
    HRESULT Next(std::string* pixels)
    {
        HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
        if (hr != S_OK)
            return hr;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        if (FAILED(hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
            return hr;
        pixels->clear();
        for (int y = 0; y < height; ++y)
            pixels->append(static_cast<const char*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch, width * 4);
        return surface->Unlock(nullptr);
    }

    ~VideoReader()
    {
        for (IUnknown* p : std::initializer_list<IUnknown*>{sample, surface, dd, ddStream, primary, mms})
            if (p)
                p->Release();
    }
};

std::string Describe(const std::string& a, const std::string& b, int width)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    return "first difference at x " + std::to_string(at / 4 % width) + " y " + std::to_string(at / 4 / width);
}

class MovieVideo : public ::testing::TestWithParam<const char*> {};

TEST_P(MovieVideo, CountsAndEveryFrameMatchFfmpeg)
{
    const MovieFile& m = Movie(GetParam());
    VideoReader r;
    ASSERT_EQ(r.Open(m.path), S_OK);
    EXPECT_EQ(r.count, qntest::FfprobeFrameCount(m.path));
    std::vector<std::string> want = qntest::FfmpegFramesBgr0(m.path, r.width, r.height);
    ASSERT_EQ(static_cast<int>(want.size()), r.count);
    std::string got;
    for (int i = 0; i < r.count; ++i) {
        ASSERT_EQ(r.Next(&got), S_OK) << "frame " << i;
        ASSERT_TRUE(got == want[i]) << "frame " << i << ": " << Describe(got, want[i], r.width);
    }
    // Past the end: the surface keeps the last frame.
    EXPECT_EQ(r.sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
    std::string after;
    DDSURFACEDESC desc{};
    ASSERT_EQ(r.surface->Lock(nullptr, &desc, 0, nullptr), S_OK);
    for (int y = 0; y < r.height; ++y)
        after.append(static_cast<const char*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch, r.width * 4);
    r.surface->Unlock(nullptr);
    EXPECT_TRUE(after == want.back());
}

TEST_P(MovieVideo, RandomOrderReadsEqualSequentialReads)
{
    const MovieFile& m = Movie(GetParam());
    VideoReader seq;
    ASSERT_EQ(seq.Open(m.path), S_OK);
    std::vector<std::string> frames(seq.count);
    for (int i = 0; i < seq.count; ++i)
        ASSERT_EQ(seq.Next(&frames[i]), S_OK);

    VideoReader r;
    ASSERT_EQ(r.Open(m.path), S_OK);
    std::vector<int> order(r.count);
    for (int i = 0; i < r.count; ++i)
        order[i] = i;
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    // Backwards, forwards by one GOP and more, and the same frame twice.
    order.insert(order.end(), {r.count - 1, 0, r.count / 2, r.count / 2, std::min(r.count - 1, 13)});
    std::string got;
    for (int i : order) {
        ASSERT_EQ(r.mms->Seek(i * r.tpf), S_OK);
        ASSERT_EQ(r.Next(&got), S_OK) << "frame " << i;
        ASSERT_TRUE(got == frames[i]) << "frame " << i << ": " << Describe(got, frames[i], r.width);
        // And on from there without a seek.
        if (i + 1 < r.count) {
            ASSERT_EQ(r.Next(&got), S_OK);
            ASSERT_TRUE(got == frames[i + 1]) << "frame " << i + 1 << " after " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MovieVideo,
                         ::testing::Values("mpeg1_system", "mpeg2_program", "mpeg2_elementary", "mpeg2_program_long",
                                           "mpeg2_elementary_long", "odd_322x242",
                                           "three_frames", "one_frame", "mpeg4_avi_b_frames", "mjpeg_avi_with_audio",
                                           "h264_mp4_b_pyramid", "h264_mp4_open_gop"));

// A key flag the AVI index puts on a B picture (shown before the picture
// coded ahead of it) breaks the order learnt a GOP at a time; the layer must
// see it and still give ffmpeg's pictures (read in order: a seek would start
// at that false key frame, as it always did).
TEST(MovieOrder, KeyFlagOnAPictureThatIsNoCutKeepsTheOrder)
{
    const MovieFile& m = Movie("mpeg4_avi_b_frames");
    std::ifstream in(m.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t idx1 = bytes.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    // Coded order I0 P3 B1 B2 P6 ...: the fourth video entry is B2.
    int video = 0;
    bool flagged = false;
    for (std::size_t e = idx1 + 8; e + 16 <= bytes.size() && !flagged; e += 16) {
        if (bytes.compare(e, 2, "00") != 0)
            continue;
        if (video++ == 3) {
            ASSERT_EQ(bytes[e + 4] & 0x10, 0) << "a B picture is not flagged key by ffmpeg";
            bytes[e + 4] = char(bytes[e + 4] | 0x10);
            flagged = true;
        }
    }
    ASSERT_TRUE(flagged);
    const std::string path = qntest::TempDir() + "/order_bad_key.avi";
    std::ofstream(path, std::ios::binary) << bytes;
    VideoReader r;
    ASSERT_EQ(r.Open(path), S_OK);
    const std::vector<std::string> want = qntest::FfmpegFramesBgr0(path, r.width, r.height);
    ASSERT_EQ(r.count, static_cast<int>(want.size()));
    std::string got;
    for (int i = 0; i < r.count; ++i) {
        ASSERT_EQ(r.Next(&got), S_OK) << "frame " << i;
        EXPECT_TRUE(got == want[i]) << "frame " << i << ": " << Describe(got, want[i], r.width);
    }
}

// Soft pulldown as film made for 30 frames a second carries it: pictures
// coded at 24 a second, every other one showing a third field, and GOP time
// codes counting the frames shown (the stream is coded without B pictures,
// so each GOP header is followed by its first picture shown).
void MakeSoftPulldown(const std::string& path)
{
    std::string b;
    {
        std::ifstream in(path, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static const bool topFirst[4] = {true, false, false, true};
    static const bool repeat[4] = {true, false, true, false};
    long pictures = 0, fields = 0;
    for (std::size_t i = 0; i + 9 <= b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1)
            continue;
        const unsigned code = static_cast<unsigned char>(b[i + 3]), id = static_cast<unsigned char>(b[i + 4]) >> 4;
        if (code == 0xB3) {
            b[i + 7] = char((b[i + 7] & 0xF0) | 4); // 30000/1001
        } else if (code == 0xB5 && id == 1) {
            b[i + 5] = char(b[i + 5] & ~0x08); // an interlaced sequence, whose fields can repeat
        } else if (code == 0xB5 && id == 8) {
            const int k = static_cast<int>(pictures++ % 4);
            b[i + 7] = char((b[i + 7] & ~0x82) | (topFirst[k] ? 0x80 : 0) | (repeat[k] ? 0x02 : 0));
            fields += repeat[k] ? 3 : 2;
        } else if (code == 0xB8) {
            const long frame = fields / 2;
            std::uint32_t v = std::uint32_t(static_cast<unsigned char>(b[i + 7])) & 0x7F;
            v |= std::uint32_t(frame / 108000) << 26 | std::uint32_t(frame / 1800 % 60) << 20 | 1u << 19 |
                 std::uint32_t(frame / 30 % 60) << 13 | std::uint32_t(frame % 30) << 7;
            for (int j = 0; j < 4; ++j)
                b[i + 4 + j] = char(v >> (24 - 8 * j));
        }
    }
    ASSERT_GT(pictures, 0) << "no picture coding extension in " << path;
    std::ofstream(path, std::ios::binary) << b;
}

// MPEG program streams are counted from the time codes of their first and
// last pictures, checked against the time stamps and at a few places
// between; a file where those do not hold, and an elementary stream (no
// time stamps), is counted by a pass.
// Either way the count is the pictures a decode of the whole file gives,
// and the frames are reached out of order from a fresh open.
TEST(MovieStamps, CountsEqualAWholeDecodeAndFarSeeksGiveTheFrames)
{
    struct Case {
        const char* name;
        std::string make; // shell command; $F is the file made
        bool pass;        // counted by a pass over the whole stream
        void (*edit)(const std::string& path) = nullptr; // then applied to $F
    };
    const std::string src = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 ";
    const std::string gop = "-c:v mpeg2video -q:v 4 -g 12 -bf 2 -flags -cgop ";
    const std::string cut = " && head -c $(( $(stat -c %s $F.whole) * 61 / 100 )) $F.whole > $F";
    const Case cases[] = {
        {"program.mpg", src + "-t 10 " + gop + "-f vob $F", false},
        {"program_no_b.mpg", src + "-t 10 -c:v mpeg2video -q:v 4 -g 15 -bf 0 -f vob $F", false},
        {"elementary.m2v", src + "-t 10 " + gop + "-f mpeg2video $F", true},
        {"elementary_no_b.m2v", src + "-t 10 -c:v mpeg1video -q:v 4 -g 15 -bf 0 -f mpeg1video $F", true},
        // Time codes counting more frames than the pictures: soft pulldown,
        // and a recording paused for four seconds after its fifth.
        {"pulldown.m2v",
         "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=24000/1001 -t 10 "
         "-c:v mpeg2video -q:v 4 -g 12 -bf 0 -f mpeg2video $F",
         true, MakeSoftPulldown},
        {"paused.m2v",
         src + "-t 5 " + gop + "-f mpeg2video $F.one && " + src + "-t 5 " + gop +
             "-gop_timecode 00:00:09:00 -f mpeg2video $F.two && cat $F.one $F.two > $F",
         true},
        {"system.mpg", src + "-f lavfi -i sine=sample_rate=44100 -t 10 -c:v mpeg1video -b:v 300k -g 12 -bf 2 "
                             "-c:a mp2 -f mpeg $F", false},
        // Cut inside a picture, as a copy that stopped.
        {"cut.mpg", src + "-t 16 " + gop + "-f vob $F.whole" + cut, false},
        {"cut.m2v", src + "-t 16 " + gop + "-f mpeg2video $F.whole" + cut, true},
        // Four seconds missing from the time stamps after picture 100, and
        // two files joined (time codes and stamps start again).
        {"jump.mpg", src + "-t 10 -vf \"setpts='PTS+gte(N,100)*4/TB'\" -fps_mode passthrough " + gop + "-f vob $F",
         true},
        {"joined.mpg", src + "-t 6 " + gop + "-f vob $F.one && cat $F.one $F.one > $F", true},
        {"joined.m2v", src + "-t 6 " + gop + "-f mpeg2video $F.one && cat $F.one $F.one > $F", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = qntest::TempDir() + "/stamps_" + c.name;
        std::string command = c.make;
        for (std::size_t at; (at = command.find("$F")) != std::string::npos;)
            command.replace(at, 2, "'" + path + "'");
        int status = 0;
        qntest::RunCommand(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << command;
        if (c.edit) {
            ASSERT_NO_FATAL_FAILURE(c.edit(path));
        }

        const long passes = QnDShowCountingPasses();
        VideoReader r;
        ASSERT_EQ(r.Open(path), S_OK);
        EXPECT_EQ(QnDShowCountingPasses() - passes, c.pass ? 1 : 0);
        ASSERT_EQ(r.count, qntest::FfprobeFrameCount(path));
        const std::vector<std::string> want = qntest::FfmpegFramesBgr0(path, r.width, r.height);
        ASSERT_EQ(static_cast<int>(want.size()), r.count);
        std::string got;
        // Near the end first, then the middle, then everything in order.
        // (Not the last frame: a cut file's is part of a picture, and how
        // FFmpeg fills the rest of it depends on what it decoded before.)
        for (int i : {r.count - 2, r.count / 2}) {
            ASSERT_EQ(r.mms->Seek(i * r.tpf), S_OK);
            ASSERT_EQ(r.Next(&got), S_OK) << "frame " << i;
            EXPECT_TRUE(got == want[i]) << "frame " << i << ": " << Describe(got, want[i], r.width);
        }
        ASSERT_EQ(r.mms->Seek(r.count * r.tpf), S_OK);
        EXPECT_EQ(r.sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
        ASSERT_EQ(r.mms->Seek(0), S_OK);
        for (int i = 0; i < r.count; ++i) {
            ASSERT_EQ(r.Next(&got), S_OK) << "frame " << i;
            ASSERT_TRUE(got == want[i]) << "frame " << i << ": " << Describe(got, want[i], r.width);
        }
        EXPECT_EQ(r.sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
        EXPECT_EQ(QnDShowCountingPasses() - passes, c.pass ? 1 : 0);
    }
}

TEST(MovieStream, SurfacePitchIsPaddedAndSizeIsTheVideos)
{
    VideoReader r;
    ASSERT_EQ(r.Open(Movie("odd_322x242").path), S_OK);
    EXPECT_EQ(r.width, 322);
    EXPECT_EQ(r.height, 242);
    DDSURFACEDESC desc{};
    ASSERT_EQ(r.surface->Lock(nullptr, &desc, 0, nullptr), S_OK);
    EXPECT_EQ(desc.lPitch % 64, 0);
    EXPECT_GT(desc.lPitch, 322 * 4);
    EXPECT_EQ(r.surface->Lock(nullptr, &desc, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(r.sample->Update(0, nullptr, nullptr, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(r.surface->Unlock(nullptr), S_OK);
    EXPECT_EQ(r.surface->Unlock(nullptr), DDERR_NOTLOCKED);
}

TEST(MovieStream, SeekRoundsToTheNearestFrameAndPastTheEndEndsTheStream)
{
    VideoReader r, ref;
    ASSERT_EQ(r.Open(Movie("mpeg2_program").path), S_OK);
    ASSERT_EQ(ref.Open(Movie("mpeg2_program").path), S_OK);
    std::vector<std::string> frames(ref.count);
    for (auto& f : frames)
        ASSERT_EQ(ref.Next(&f), S_OK);
    std::string got;
    ASSERT_EQ(r.mms->Seek(5 * r.tpf + r.tpf / 2 - 1), S_OK);
    ASSERT_EQ(r.Next(&got), S_OK);
    EXPECT_TRUE(got == frames[5]);
    ASSERT_EQ(r.mms->Seek(-r.tpf), S_OK);
    ASSERT_EQ(r.Next(&got), S_OK);
    EXPECT_TRUE(got == frames[0]);
    ASSERT_EQ(r.mms->Seek(r.count * r.tpf), S_OK);
    EXPECT_EQ(r.sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
}

TEST(MovieStream, SeekCounterCountsSeeksOnly)
{
    VideoReader r;
    ASSERT_EQ(r.Open(Movie("three_frames").path), S_OK);
    long before = QnDShowSeekCount();
    std::string got;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(r.Next(&got), S_OK);
    EXPECT_EQ(QnDShowSeekCount(), before);
    r.mms->Seek(0);
    EXPECT_EQ(QnDShowSeekCount(), before + 1);
}

// What opening gives for files that are not plain movies.
TEST(MovieStream, FilesWithoutPicturesAndNonMediaFiles)
{
    struct Case {
        std::string path;
        HRESULT openFile;     // OpenFile's result
        bool timePerFrame;    // GetTimePerFrame succeeds
        int frames;           // counted frames when it does
    };
    // A named pipe would hold the open until some program wrote to it.
    qntest::BlockingFifo fifo(qntest::TempDir() + "/pipe.mpg");
    ASSERT_TRUE(fifo.Made());
    const Case cases[] = {
        {Movie("audio_only").path, S_OK, false, 0},
        {Movie("no_frames").path, S_OK, true, 0},
        {Movie("text").path, VFW_E_CANNOT_LOAD_SOURCE_FILTER, false, 0},
        {fifo.Path(), VFW_E_CANNOT_LOAD_SOURCE_FILTER, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        IAMMultiMediaStream* mms = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                   reinterpret_cast<void**>(&mms)), S_OK);
        ASSERT_EQ(mms->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
        ASSERT_EQ(mms->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
        std::wstring wide = Wide(c.path);
        EXPECT_EQ(mms->OpenFile(wide.c_str(), AMMSF_NOCLOCK), c.openFile);
        if (c.openFile == S_OK) {
            IMediaStream* primary = nullptr;
            IDirectDrawMediaStream* dds = nullptr;
            ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryVideo, &primary), S_OK);
            ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&dds)), S_OK);
            STREAM_TIME tpf = 0;
            EXPECT_EQ(SUCCEEDED(dds->GetTimePerFrame(&tpf)), c.timePerFrame);
            STREAM_TIME duration = -1;
            EXPECT_EQ(mms->GetDuration(&duration), S_OK);
            if (c.timePerFrame) {
                EXPECT_EQ(duration, c.frames * tpf);
            }
            dds->Release();
            primary->Release();
        }
        mms->Release();
    }
    EXPECT_FALSE(fifo.Released());
}

// A few kilobytes of MPEG whose sequence header claims 4095 x 4095: no
// picture of that size fits in the file, and counting would have decoded
// every picture at that size. Its video is refused; the true size plays.
TEST(MovieStream, MpegPictureSizeTheFileCannotHoldLeavesNoVideo)
{
    const std::string small = qntest::TempDir() + "/claims_small.mpg";
    int status = 0;
    qntest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6 "
                       "-c:v mpeg1video -f mpeg1video '" + small + "'", &status);
    ASSERT_EQ(status, 0);
    std::string bytes;
    {
        std::ifstream in(small, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_LT(bytes.size(), 65536u * 19 / 8);
    std::size_t headers = 0;
    for (std::size_t at = bytes.find(std::string("\0\0\1\xB3", 4)); at != std::string::npos;
         at = bytes.find(std::string("\0\0\1\xB3", 4), at + 4), ++headers) {
        // 12 bits of width, 12 of height.
        bytes[at + 4] = char(0xFF);
        bytes[at + 5] = char(0xFF);
        bytes[at + 6] = char(0xFF);
    }
    ASSERT_GE(headers, 1u);
    const std::string large = qntest::TempDir() + "/claims_large.mpg";
    std::ofstream(large, std::ios::binary) << bytes;

    VideoReader fits;
    ASSERT_EQ(fits.Open(small), S_OK);
    EXPECT_EQ(fits.width, 64);
    EXPECT_EQ(fits.count, 6);
    VideoReader claims;
    EXPECT_EQ(claims.Open(large), VFW_E_NOT_FOUND);
    EXPECT_EQ(claims.width, 0);
}

TEST(MovieStream, SequenceHeaderWithoutPicturesHasNoFrames)
{
    VideoReader r;
    HRESULT hr = r.Open(Movie("sequence_header_only").path);
    // Either no video at all, or a video of 0 frames: never a frame.
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(r.count, 0);
    }
    if (r.sample) {
        std::string got;
        EXPECT_EQ(r.Next(&got), MS_S_ENDOFSTREAM);
    }
}

TEST(MovieStream, AudioSideGivesPcmFormatAndNoSamples)
{
    IAMMultiMediaStream* mms = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                               reinterpret_cast<void**>(&mms)), S_OK);
    ASSERT_EQ(mms->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
    ASSERT_EQ(mms->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
    std::wstring wide = Wide(Movie("mpeg1_system").path);
    ASSERT_EQ(mms->OpenFile(wide.c_str(), AMMSF_NOCLOCK), S_OK);
    STREAM_TIME duration = 0;
    EXPECT_EQ(mms->GetDuration(&duration), S_OK);
    EXPECT_GT(duration, 10000000 * 11 / 10);
    IMediaStream* primary = nullptr;
    IAudioMediaStream* audio = nullptr;
    ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryAudio, &primary), S_OK);
    ASSERT_EQ(primary->QueryInterface(IID_IAudioMediaStream, reinterpret_cast<void**>(&audio)), S_OK);
    WAVEFORMATEX wfx{};
    ASSERT_EQ(audio->GetFormat(&wfx), S_OK);
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    IAudioData* data = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData,
                               reinterpret_cast<void**>(&data)), S_OK);
    std::vector<BYTE> buffer(wfx.nAvgBytesPerSec);
    ASSERT_EQ(data->SetBuffer(static_cast<DWORD>(buffer.size()), buffer.data(), 0), S_OK);
    ASSERT_EQ(data->SetFormat(&wfx), S_OK);
    IAudioStreamSample* sample = nullptr;
    ASSERT_EQ(audio->CreateSample(data, 0, &sample), S_OK);
    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
    // Released in the movie source's order, and out of order: nothing left.
    mms->Release();
    sample->Release();
    data->Release();
    audio->Release();
    primary->Release();
    EXPECT_EQ(QnDShowLiveObjects(), 0);
}

TEST(MovieStream, ObjectsGoAwayWhateverTheReleaseOrder)
{
    {
        VideoReader r;
        ASSERT_EQ(r.Open(Movie("three_frames").path), S_OK);
        // Drop the multimedia stream first; the sample still works.
        r.mms->Release();
        r.mms = nullptr;
        std::string got;
        EXPECT_EQ(r.Next(&got), S_OK);
    }
    EXPECT_EQ(QnDShowLiveObjects(), 0);
}

TEST(MovieStream, UnknownClassAndLongPaths)
{
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(IID_IUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
    // A path longer than 260 characters is used whole.
    std::string dir = qntest::TempDir() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    qntest::RunCommand("mkdir -p '" + dir + "' && cp '" + Movie("three_frames").path + "' '" + dir + "/m.mpg'");
    VideoReader r;
    ASSERT_GT((dir + "/m.mpg").size(), 260u);
    EXPECT_EQ(r.Open(dir + "/m.mpg"), S_OK);
    EXPECT_EQ(r.count, 3);
}

} // namespace
