// The AVI layer against ffmpeg's and ImageMagick's reading of the same
// files: movies made by ffmpeg, and files of our own writer that carry the
// index forms, palette changes, dropped frames and damage ffmpeg never
// writes.
#include "avi_test_files.h"
#include "movie_files.h"
#include "qnavifile.h"
#include "qntest/fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace avitest;

namespace {

// Frame bytes of a packed DIB of 24 bits as top-down rows without padding.
Bytes TopDown24(const void* dib)
{
    // The header is copied out of the DIB, and the pixels are taken right after its 40 bytes, so
    // the checks below only accept 24-bit frames.
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, 40);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_GT(h.biHeight, 0); // always bottom-up
    const auto* bits = static_cast<const std::uint8_t*>(dib) + 40;
    // DIB rows are padded to 4 bytes: width 22 gives 66 pixel bytes in a 68-byte stride, while
    // width 64 gives 192 bytes with no padding.
    const std::size_t stride = (std::size_t(h.biWidth) * 3 + 3) / 4 * 4;
    Bytes out;
    // Rows are stored bottom-up, so the last stored row is the top. Each row is copied without its
    // padding, to match ffmpeg's bgr24 output.
    for (int y = h.biHeight - 1; y >= 0; --y)
        out.insert(out.end(), bits + std::size_t(y) * stride, bits + std::size_t(y) * stride + std::size_t(h.biWidth) * 3);
    return out;
}

// An open file, its first video stream and a frame decoder; released in
// any case.
struct Avi {
    // Handles stay null when a step fails, so the destructor and the accessors can tell what was
    // opened.
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    // Kept so tests can check why a file did not open; the later steps are skipped in that case.
    HRESULT openResult = AVIERR_OK;

    explicit Avi(const std::string& path, LPBITMAPINFOHEADER wanted = AVIGETFRAMEF_BESTDISPLAYFMT)
    {
        openResult = AVIFileOpen(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr);
        // The frame decoder is opened only when the file opened and has a first video stream.
        if (openResult == AVIERR_OK && AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK)
            frames = AVIStreamGetFrameOpen(stream, wanted);
    }
    // Released in reverse order of opening, each one only if it was obtained.
    ~Avi()
    {
        if (frames)
            AVIStreamGetFrameClose(frames);
        if (stream)
            AVIStreamRelease(stream);
        if (file)
            AVIFileRelease(file);
    }
    // -1 without a stream, so a length check on a file without video fails instead of matching 0.
    long Length() const { return stream ? AVIStreamLength(stream) : -1; }
    long Start() const { return stream ? AVIStreamStart(stream) : -1; }
    Bytes Frame(long i)
    {
        // i counts from the stream's first sample: with dwStart 2, Frame(0) reads sample 2. An
        // empty result stands for no frame.
        const void* dib = frames ? AVIStreamGetFrame(frames, Start() + i) : nullptr;
        return dib ? TopDown24(dib) : Bytes();
    }
    std::vector<Bytes> All()
    {
        // Frames in order from 0 to Length()-1, with an empty entry for each one the layer
        // refused.
        std::vector<Bytes> all;
        for (long i = 0; i < Length(); ++i)
            all.push_back(Frame(i));
        return all;
    }
};

// Peak signal-to-noise ratio over all bytes, in decibels: 0 for pictures of different sizes or
// empty ones, 99 for identical ones.
double Psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (sum == 0)
        return 99;
    // This is 10·log10(255²·N/sum). A mean squared error of 255²/1000 per byte gives 30 dB.
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// ---------------------------------------------------------------------------
// Synthetic pictures for the writer's files.
const int kW = 24, kH = 10;

RGBQUAD PaletteColour(int i)
{
    // Byte arithmetic wraps, so each channel repeats modulo 256. For i = 2 this gives blue 74,
    // green 187, red 115.
    return RGBQUAD{std::uint8_t(i * 37), std::uint8_t(i * 91 + 5), std::uint8_t(i * 53 + 9), 0};
}

int Index(int x, int y, int frame)
{
    // The result is always 0..22, so only the first 23 palette entries appear. It steps every 3
    // pixels in x and every 2 rows in y, and each frame shifts it by 7. For x=3, y=2, frame 1:
    // (1+5+7)%23 = 13.
    return (x / 3 + (y / 2) * 5 + frame * 7) % 23;
}

// Top-down bgr24 of frame f through a palette.
Bytes IndexedPicture(int f, const std::vector<RGBQUAD>& pal)
{
    // pal must hold at least 23 entries.
    Bytes out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const RGBQUAD& q = pal[std::size_t(Index(x, y, f))];
            out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
        }
    return out;
}

std::vector<RGBQUAD> BasePalette()
{
    std::vector<RGBQUAD> pal;
    for (int i = 0; i < 256; ++i)
        pal.push_back(PaletteColour(i));
    return pal;
}

Bytes Pal8Format()
{
    // 256 colours used, with the palette after the header as RGBQUADs (blue, green, red,
    // reserved).
    Bytes f = BitmapHeader(kW, kH, 8, BI_RGB, 256);
    for (const RGBQUAD& q : BasePalette())
        f.insert(f.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    return f;
}

// Bottom-up 8-bit rows, 4-byte aligned (24 is aligned already).
Bytes Pal8Bits(int f)
{
    // No padding is written, so this only suits widths that are multiples of 4.
    Bytes b;
    for (int y = kH - 1; y >= 0; --y)
        for (int x = 0; x < kW; ++x)
            b.push_back(std::uint8_t(Index(x, y, f)));
    return b;
}

// Run-length (8-bit) data of frame f: encoded runs only, bottom row first.
Bytes Rle8Bits(int f)
{
    // Each run is a count byte and a colour byte, at most 255 pixels; absolute mode is never used.
    // Neighbouring groups of 3 pixels differ, so a row takes 8 runs and 18 bytes with its 0,0.
    Bytes b;
    for (int y = kH - 1; y >= 0; --y) {
        for (int x = 0; x < kW;) {
            int v = Index(x, y, f), n = 1;
            while (x + n < kW && Index(x + n, y, f) == v && n < 255)
                ++n;
            b.push_back(std::uint8_t(n));
            b.push_back(std::uint8_t(v));
            x += n;
        }
        b.insert(b.end(), {0, 0});
    }
    // Replaces the second byte of the last row's 0,0, turning it into 0,1.
    b.back() = 1; // the last end of line becomes end of bitmap
    return b;
}

// Top-down bgr24 colours of a 24-bit test picture.
Bytes Rgb24Picture(int f)
{
    // Channels in blue, green, red order. All stay below 256 for the frames used here (f up to 3);
    // red at x = 23, f = 3 is 143.
    Bytes out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            out.insert(out.end(), {std::uint8_t(x * 10 + f), std::uint8_t(y * 20), std::uint8_t(f * 40 + x)});
    return out;
}

Bytes BottomUp(const Bytes& topDown, int bytesPerPixel)
{
    const std::size_t row = std::size_t(kW) * std::size_t(bytesPerPixel);
    // With kW = 24, both 3 and 2 bytes a pixel give aligned rows (72 and 48 bytes), so no padding
    // is added here.
    const std::size_t stride = (row + 3) / 4 * 4;
    Bytes out;
    for (int y = kH - 1; y >= 0; --y) {
        out.insert(out.end(), topDown.begin() + std::ptrdiff_t(std::size_t(y) * row),
                   topDown.begin() + std::ptrdiff_t(std::size_t(y + 1) * row));
        out.resize(out.size() + stride - row, 0);
    }
    return out;
}

FileSpec VideoFile(Bytes format, std::vector<ChunkSpec> chunks)
{
    FileSpec spec;
    StreamSpec s;
    s.format = std::move(format);
    // dwLength counts every chunk, '00pc' included; the assertions use the layer's count, which
    // follows the index.
    s.length = std::uint32_t(chunks.size());
    spec.streams.push_back(s);
    spec.chunks = std::move(chunks);
    spec.width = kW;
    spec.height = kH;
    return spec;
}

FileSpec Rgb24File(int frames)
{
    std::vector<ChunkSpec> chunks;
    // Frame f shows Rgb24Picture(f), stored as bottom-up 24-bit DIB rows.
    for (int f = 0; f < frames; ++f)
        chunks.push_back({"00db", BottomUp(Rgb24Picture(f), 3)});
    return VideoFile(BitmapHeader(kW, kH, 24, BI_RGB), chunks);
}

} // namespace

TEST(AviWriter, TinyFileIsLaidOutAsComputedByHand)
{
    // One 2x1 24-bit frame (two pixels, padded to 8 bytes), relative idx1.
    FileSpec spec;
    StreamSpec s;
    s.format = BitmapHeader(2, 1, 24, BI_RGB);
    s.length = 1;
    spec.streams.push_back(s);
    spec.chunks.push_back({"00db", {1, 2, 3, 4, 5, 6, 0, 0}});
    spec.width = 2;
    spec.height = 1;
    std::string expected =
        "52494646" "00010000" "41564920"                           // RIFF 256 'AVI '
        "4c495354" "c0000000" "6864726c"                           // LIST 192 hdrl
        "61766968" "38000000"                                      // avih 56
        "a0860100" "00000000" "00000000" "10000000" "01000000"     // 100000 us, flags HASINDEX, 1 frame
        "00000000" "01000000" "00000000" "02000000" "01000000"     // 1 stream, 2 x 1
        "00000000" "00000000" "00000000" "00000000"
        "4c495354" "74000000" "7374726c"                           // LIST 116 strl
        "73747268" "38000000" "76696473" "00000000" "00000000"     // strh 56 vids
        "0000" "0000" "00000000" "01000000" "0a000000"             // scale 1, rate 10
        "00000000" "01000000" "00000000" "ffffffff" "00000000"     // start 0, length 1
        "0000000000000000"                                         // rcFrame
        "73747266" "28000000"                                      // strf 40
        "28000000" "02000000" "01000000" "0100" "1800" "00000000"
        "00000000" "00000000" "00000000" "00000000" "00000000"
        "4c495354" "14000000" "6d6f7669"                           // LIST 20 movi
        "30306462" "08000000" "0102030405060000"                   // 00db 8
        "69647831" "10000000"                                      // idx1 16
        "30306462" "10000000" "04000000" "08000000";               // key, offset 4, 8 bytes
    // The expected bytes add up to 264: a 12-byte RIFF header, a 200-byte hdrl list, a 28-byte
    // movi list and a 24-byte idx1, so the RIFF size is 256.
    EXPECT_EQ(Hex(WriteAvi(spec)), expected);

    Avi avi(SaveTemp("tiny.avi", WriteAvi(spec)));
    ASSERT_EQ(avi.Length(), 1);
    // TopDown24 drops the two padding bytes, leaving the two pixels.
    EXPECT_EQ(Hex(avi.Frame(0)), "010203040506");
}

// ---------------------------------------------------------------------------
// ffmpeg's movies, every frame against ffmpeg's own decoding.

struct MovieCase {
    const char* name;
    std::string args;
    int width, height;
    bool randomAccess; // also read in random order
};

class FfmpegMovies : public ::testing::TestWithParam<MovieCase> {};

TEST_P(FfmpegMovies, EveryFrameAsFfmpegDecodesIt)
{
    const MovieCase& c = GetParam();
    std::string path = FfmpegMake(std::string(c.name) + ".avi", c.args);
    // ffmpeg's decoding of the same file is the reference, so the layer must match it byte for
    // byte, colour conversion included.
    std::vector<Bytes> reference = FfmpegFrames(path, c.width, c.height);
    ASSERT_FALSE(reference.empty());
    Avi avi(path);
    ASSERT_EQ(avi.openResult, AVIERR_OK);
    ASSERT_NE(avi.frames, nullptr);
    // The counts must agree before frames are compared by index.
    ASSERT_EQ(avi.Length(), long(reference.size()));
    std::vector<Bytes> sequential = avi.All();
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_TRUE(sequential[i] == reference[i]) << c.name << " frame " << i;
    if (c.randomAccess) {
        std::vector<long> order(reference.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = long(i);
        // Fixed seed: the same shuffled order on every run.
        std::mt19937 rng(7);
        std::shuffle(order.begin(), order.end(), rng);
        // After the shuffle come jumps from the end to the start, and reads of the same frame
        // twice in a row.
        order.insert(order.end(), {long(order.size()) - 1, 0, 0, long(order.size()) - 1});
        for (long i : order)
            EXPECT_TRUE(avi.Frame(i) == reference[std::size_t(i)]) << c.name << " random frame " << i;
    }
}

// testsrc2 at 64x48 and 10 frames a second; each case adds its codec and frame count.
static const std::string kSrc = "-f lavfi -i testsrc2=size=64x48:rate=10 ";

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Avi, FfmpegMovies,
    ::testing::Values(
        MovieCase{"rawvideo_bgr24_top_down", kSrc + "-frames:v 4 -c:v rawvideo -pix_fmt bgr24", 64, 48, false},
        // Bottom-up rows: read straight into the frame, and (22 pixels)
        // padded rows copied one by one.
        MovieCase{"rawvideo_bgr24_bottom_up", kSrc + "-frames:v 4 -c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1", 64,
                  48, true},
        MovieCase{"rawvideo_bgr24_padded_rows",
                  "-f lavfi -i testsrc2=size=22x16:rate=10 -frames:v 4 -c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1", 22,
                  16, true},
        MovieCase{"rgb555", kSrc + "-frames:v 3 -c:v rawvideo -pix_fmt rgb555le", 64, 48, false},
        MovieCase{"pal8_palette_changes",
                  kSrc + "-frames:v 5 -filter_complex \"split[a][b];[a]palettegen=stats_mode=single:max_colors=32[p];"
                         "[b][p]paletteuse=new=1\" -c:v rawvideo -pix_fmt pal8",
                  64, 48, true},
        MovieCase{"mjpeg_with_pcm",
                  kSrc + "-f lavfi -i sine=frequency=440:sample_rate=8000 -frames:v 5 -c:v mjpeg -q:v 3 -c:a pcm_s16le",
                  64, 48, true},
        MovieCase{"mpeg4_b_frames", kSrc + "-frames:v 14 -c:v mpeg4 -bf 2 -g 6 -q:v 4", 64, 48, true}),
    [](const ::testing::TestParamInfo<MovieCase>& info) { return std::string(info.param.name); });

// The display order of reordering codecs is learnt a GOP at a time, as
// pictures come out: whatever is read first, every frame is the picture
// ffmpeg shows at that place. Each reading order starts on a freshly opened
// file, so nothing is learnt from an earlier pass.
TEST(AviOrder, ReorderingStreamsGiveFfmpegsFramesWhateverIsReadFirst)
{
    struct Case {
        const char* name;
        std::string args;
        int width, height;
    };
    const Case cases[] = {
        {"mpeg4_open_gop", kSrc + "-frames:v 40 -c:v mpeg4 -bf 2 -g 6 -q:v 4", 64, 48},
        {"mpeg4_closed_gop", kSrc + "-frames:v 40 -c:v mpeg4 -bf 2 -g 7 -flags +cgop -sc_threshold 1000000000 -q:v 4", 64, 48},
        {"mpeg4_three_b", kSrc + "-frames:v 37 -c:v mpeg4 -bf 3 -g 9 -q:v 4", 64, 48},
        {"h264_b_pyramid", kSrc + "-frames:v 40 -c:v libx264 -preset fast -bf 3 -b-pyramid normal -g 8", 64, 48},
        {"h264_open_gop", kSrc + "-frames:v 40 -c:v libx264 -preset fast -bf 2 -g 9 -x264-params open-gop=1", 64, 48},
    };
    for (const Case& c : cases) {
        const std::string path = FfmpegMake(std::string("order_") + c.name + ".avi", c.args);
        const std::vector<Bytes> reference = FfmpegFrames(path, c.width, c.height);
        ASSERT_FALSE(reference.empty()) << c.name;
        const long n = long(reference.size());
        std::vector<long> shuffled(reference.size());
        for (long i = 0; i < n; ++i)
            shuffled[std::size_t(i)] = i;
        // Seed 11 gives a fixed order of its own, repeated on every run.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
        std::vector<long> backwards(shuffled.size());
        for (long i = 0; i < n; ++i)
            backwards[std::size_t(i)] = n - 1 - i;
        // Last frame first; backwards; a jump into the middle and on from
        // there, then the start; random.
        const std::vector<std::vector<long>> orders = {
            {n - 1, 0, n / 2, n - 2}, backwards, {n / 2, n / 2 + 1, n / 2 + 2, n - 1, 0, 1, 2, n / 2 - 1}, shuffled};
        // With n = 40, the first order reads 39, 0, 20, 38, and the jump order reads 20, 21, 22,
        // 39, 0, 1, 2, 19.
        for (const std::vector<long>& order : orders) {
            // A new Avi per order, so each starts with nothing learnt; the previous one was
            // released at the end of the last pass.
            Avi avi(path);
            ASSERT_EQ(avi.Length(), n) << c.name;
            for (long i : order)
                EXPECT_TRUE(avi.Frame(i) == reference[std::size_t(i)]) << c.name << " frame " << i;
        }
    }
    // Every file, stream and decoder opened above has been released by the Avi destructors.
    EXPECT_EQ(QnAviLiveObjects(), 0);
}

// A key flag the index puts on a picture shown before the one coded ahead
// of it (here a B picture) breaks what the learnt order assumes; the layer
// must see it and still give the pictures in ffmpeg's order.
TEST(AviOrder, KeyFlagOnAPictureThatIsNoCutKeepsTheOrder)
{
    const std::string made = FfmpegMake("order_bad_key.avi", kSrc + "-frames:v 20 -c:v mpeg4 -bf 2 -g 10 -q:v 4");
    Bytes bytes = ReadAll(made);
    // bytes.size() stands for not found.
    std::size_t idx1 = bytes.size();
    // Scanning from the end finds the trailing index tag rather than an earlier occurrence of the
    // same four bytes.
    for (std::size_t at = bytes.size() - 4; at > 0 && idx1 == bytes.size(); --at)
        if (std::memcmp(bytes.data() + at, "idx1", 4) == 0)
            idx1 = at;
    ASSERT_LT(idx1, bytes.size());
    // Coded order I0 P3 B1 B2 P6 ...: the fourth video entry is B2.
    int video = 0;
    bool flagged = false;
    // idx1 entries start after the 8-byte chunk header and take 16 bytes each: id, flags, offset,
    // size.
    for (std::size_t e = idx1 + 8; e + 16 <= bytes.size() && !flagged; e += 16) {
        // Entries whose id does not start with '00' belong to other streams.
        if (bytes[e] != '0' || bytes[e + 1] != '0')
            continue;
        if (video++ == 3) {
            ASSERT_EQ(bytes[e + 4] & 0x10, 0) << "a B picture is not flagged key by ffmpeg";
            // 0x10 in the flags word marks a key frame.
            bytes[e + 4] |= 0x10;
            flagged = true;
        }
    }
    ASSERT_TRUE(flagged);
    // ffmpeg then reads the altered file, so the reference comes from the same bytes the layer
    // reads.
    const std::string path = SaveTemp("order_bad_key.avi", bytes);
    const std::vector<Bytes> reference = FfmpegFrames(path, 64, 48);
    ASSERT_EQ(reference.size(), 20u);
    Avi avi(path);
    ASSERT_EQ(avi.Length(), 20);
    for (long f = 0; f < 20; ++f)
        EXPECT_TRUE(avi.Frame(f) == reference[std::size_t(f)]) << "frame " << f;
}

// Frames written straight into the caller's rows are the bytes of the
// decoder's own frames, whatever the layout they come from: raw rows read
// turned over in one go, padded rows, 15-bit, codecs, dropped frames; a
// stream read from memory (rows one by one); decoders with a colour table
// and short buffers are refused.
TEST(AviFrameInto, SameBytesAsTheDecodersOwnFrames)
{
    struct Case {
        const char* name;
        std::string path;
    };
    // Two zero-length, non-key chunks, one before the first picture and one after it. That gives
    // five samples: empty, picture 0, empty, picture 1, picture 2.
    FileSpec dropped = Rgb24File(3);
    dropped.chunks.insert(dropped.chunks.begin() + 1, ChunkSpec{"00db", {}, false});
    dropped.chunks.insert(dropped.chunks.begin(), ChunkSpec{"00db", {}, false});
    const Case cases[] = {
        {"raw top-down", FfmpegMake("into_top_down.avi", kSrc + "-frames:v 3 -c:v rawvideo -pix_fmt bgr24")},
        {"raw bottom-up",
         FfmpegMake("into_bottom_up.avi", kSrc + "-frames:v 3 -c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1")},
        {"raw padded rows", FfmpegMake("into_padded.avi", "-f lavfi -i testsrc2=size=22x16:rate=10 -frames:v 3 -c:v "
                                                          "rawvideo -pix_fmt bgr24")},
        {"rgb555", FfmpegMake("into_rgb555.avi", kSrc + "-frames:v 2 -c:v rawvideo -pix_fmt rgb555le")},
        {"mpeg4 with B-frames", FfmpegMake("into_mpeg4.avi", kSrc + "-frames:v 9 -c:v mpeg4 -bf 2 -g 4 -q:v 4")},
        {"dropped frames", SaveTemp("into_dropped.avi", WriteAvi(dropped))},
    };
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (memory ? " from memory" : ""));
            const Bytes bytes = ReadAll(c.path);
            PAVIFILE file = nullptr;
            ASSERT_EQ(memory ? QnAviFileOpenMemory(&file, bytes.data(), bytes.size())
                             : AVIFileOpen(&file, c.path.c_str(), OF_SHARE_DENY_WRITE, nullptr),
                      AVIERR_OK);
            PAVISTREAM stream = nullptr;
            ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
            // Two decoders on one stream: own hands out its packed DIBs, into writes into the
            // test's buffer, so each path is checked apart from the other.
            PGETFRAME own = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
            PGETFRAME into = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
            ASSERT_NE(own, nullptr);
            ASSERT_NE(into, nullptr);
            const BITMAPINFOHEADER* format = QnAviStreamFrameFormat(into);
            ASSERT_NE(format, nullptr);
            // biSizeImage of the decoder's format is the number of pixel bytes FrameInto must
            // fill.
            const std::size_t size = format->biSizeImage;
            const long n = AVIStreamLength(stream);
            for (long f = n - 1; f >= 0; --f) { // backwards: no frame left behind by the one before
                // One extra zero byte past the picture shows whether FrameInto writes beyond the
                // size it was given.
                Bytes rows(size + 1, 0);
                ASSERT_TRUE(QnAviStreamGetFrameInto(into, f, rows.data(), size)) << "frame " << f;
                const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(own, f));
                ASSERT_NE(dib, nullptr);
                // The DIB's header must equal the format FrameInto reports.
                EXPECT_EQ(std::memcmp(dib, format, 40), 0);
                EXPECT_EQ(std::memcmp(rows.data(), reinterpret_cast<const std::uint8_t*>(dib) + 40, size), 0)
                    << "frame " << f;
                EXPECT_EQ(rows[size], 0) << "nothing past the picture";
            }
            // A buffer one byte short of the picture is refused.
            Bytes shortRows(size - 1);
            EXPECT_FALSE(QnAviStreamGetFrameInto(into, 0, shortRows.data(), shortRows.size()));
            Bytes rows(size);
            // Sample n is past the last sample, so it is refused just as Frame gives NULL there.
            EXPECT_FALSE(QnAviStreamGetFrameInto(into, n, rows.data(), size));
            AVIStreamGetFrameClose(own);
            AVIStreamGetFrameClose(into);
            AVIStreamRelease(stream);
            AVIFileRelease(file);
        }
    }
    // A palette travels with each frame: not served.
    Avi pal(FfmpegMake("into_pal8.avi", kSrc + "-frames:v 2 -c:v rawvideo -pix_fmt pal8"), nullptr);
    ASSERT_NE(pal.frames, nullptr);
    EXPECT_EQ(QnAviStreamFrameFormat(pal.frames), nullptr);
    // A buffer larger than any 64x48 frame still does not get the pixels.
    Bytes rows(64 * 48 * 4);
    EXPECT_FALSE(QnAviStreamGetFrameInto(pal.frames, 0, rows.data(), rows.size()));
}

TEST(AviPalette, FfmpegPaletteChangesReachTheStreamInfo)
{
    // palettegen with stats_mode=single and paletteuse with new=1 give each frame its own palette,
    // so the file carries palette changes.
    std::string path = FfmpegMake("pal_info.avi", kSrc + "-frames:v 3 -filter_complex \"split[a][b];[a]palettegen="
                                                          "stats_mode=single[p];[b][p]paletteuse=new=1\" -c:v rawvideo -pix_fmt pal8");
    Avi avi(path, nullptr);
    ASSERT_NE(avi.frames, nullptr);
    AVISTREAMINFO info;
    ASSERT_EQ(AVIStreamInfo(avi.stream, &info, sizeof info), AVIERR_OK);
    // At least one palette change is reported.
    EXPECT_GT(info.dwFormatChangeCount, 0u);
    // The native layout keeps 8 bits and carries the palette of the frame.
    const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(avi.frames, 1));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biBitCount, 8);
    // 256: the frame's full colour table follows the header.
    EXPECT_EQ(dib->biClrUsed, 256u);
}

// ---------------------------------------------------------------------------
// Files of our own writer.

TEST(AviLayout, IndexFormsAndListsGiveTheSameFrames)
{
    struct Form {
        const char* name;
        FileSpec::Index index;
        bool rec;
    };
    // Each form pairs an index layout with rec lists or without them; the same pictures must come
    // out of every one.
    const Form forms[] = {{"relative idx1", FileSpec::Relative, false},
                          {"absolute idx1", FileSpec::Absolute, false},
                          {"no idx1", FileSpec::None, false},
                          {"rec lists with idx1", FileSpec::Relative, true},
                          {"rec lists, no idx1", FileSpec::None, true},
                          {"OpenDML indexes", FileSpec::OpenDml, false}};
    for (const Form& form : forms) {
        FileSpec spec = Rgb24File(3);
        spec.index = form.index;
        spec.recLists = form.rec;
        // A chunk no index lists: only a file without index shows it.
        spec.unindexed.push_back({"00db", BottomUp(Rgb24Picture(3), 3)});
        // Without an index, the layer finds chunks by walking movi and also sees the unindexed
        // fourth picture. With any index, only the three listed chunks are samples.
        const int frames = form.index == FileSpec::None ? 4 : 3;
        Avi avi(SaveTemp("forms.avi", WriteAvi(spec)));
        ASSERT_EQ(avi.Length(), frames) << form.name;
        for (int f = 0; f < frames; ++f)
            EXPECT_TRUE(avi.Frame(f) == Rgb24Picture(f)) << form.name << " frame " << f;
        AVIFILEINFO info;
        ASSERT_EQ(AVIFileInfo(avi.file, &info, sizeof info), AVIERR_OK);
        // The has-index file flag must match whether an index was written; the writer sets it in
        // avih for every form but None.
        EXPECT_EQ((info.dwFlags & AVIFILEINFO_HASINDEX) != 0, form.index != FileSpec::None) << form.name;
    }
}

TEST(AviSamples, ZeroLengthChunkRepeatsThePreviousFrame)
{
    FileSpec spec = Rgb24File(3);
    spec.chunks.insert(spec.chunks.begin() + 1, ChunkSpec{"00db", {}, false});
    spec.chunks.insert(spec.chunks.begin(), ChunkSpec{"00db", {}, false}); // dropped before any picture
    std::string path = SaveTemp("dropped.avi", WriteAvi(spec));
    Avi avi(path);
    ASSERT_EQ(avi.Length(), 5);
    EXPECT_TRUE(avi.Frame(0) == Bytes(std::size_t(kW) * kH * 3, 0)) << "nothing before it: black";
    EXPECT_TRUE(avi.Frame(1) == Rgb24Picture(0));
    EXPECT_TRUE(avi.Frame(2) == Rgb24Picture(0)) << "repeat";
    EXPECT_TRUE(avi.Frame(3) == Rgb24Picture(1));
    EXPECT_TRUE(avi.Frame(4) == Rgb24Picture(2));
    // ffmpeg skips zero-length chunks: its frames are ours without repeats.
    std::vector<Bytes> ff = FfmpegFrames(path, kW, kH);
    ASSERT_EQ(ff.size(), 3u);
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(ff[std::size_t(f)] == Rgb24Picture(f));
}

TEST(AviSamples, PaletteChangesApplyToLaterFramesInAnyReadingOrder)
{
    // Frame 0 uses the base palette; a palette-change chunk then comes before frames 1 and 2.
    std::vector<ChunkSpec> chunks = {{"00db", Pal8Bits(0)}};
    // Entries 2..5 change before frame 1.
    Bytes change = {2, 4, 0, 0};
    std::vector<RGBQUAD> changed = BasePalette();
    // The change chunk's entries are red, green, blue, flags, while an RGBQUAD holds blue, green,
    // red. So the expected palette stores the same colours in swapped order.
    for (int i = 2; i < 6; ++i) {
        change.insert(change.end(), {std::uint8_t(250 - i), std::uint8_t(i * 3), 7, 0}); // red, green, blue
        changed[std::size_t(i)] = RGBQUAD{7, std::uint8_t(i * 3), std::uint8_t(250 - i), 0};
    }
    chunks.push_back({"00pc", change});
    chunks.push_back({"00db", Pal8Bits(1)});
    chunks.push_back({"00db", Pal8Bits(2)});
    // VideoFile writes dwLength 4, counting the change chunk; the layer must report 3 frames.
    std::string path = SaveTemp("palchange.avi", WriteAvi(VideoFile(Pal8Format(), chunks)));
    const Bytes expected[] = {IndexedPicture(0, BasePalette()), IndexedPicture(1, changed), IndexedPicture(2, changed)};
    Avi avi(path);
    ASSERT_EQ(avi.Length(), 3);
    // Frame 2 comes first, so the change must apply though frame 1 was never read. Going back to
    // frame 0 must give the base palette again.
    for (int f : {2, 0, 1, 2, 0})
        EXPECT_TRUE(avi.Frame(f) == expected[f]) << "frame " << f;
    // ffmpeg reading the same changes confirms the expected pictures themselves.
    std::vector<Bytes> ff = FfmpegFrames(path, kW, kH);
    ASSERT_EQ(ff.size(), 3u);
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(ff[std::size_t(f)] == expected[f]) << "ffmpeg frame " << f;
}

TEST(AviDecoding, UncompressedAndRunLengthLayouts)
{
    struct Layout {
        const char* name;
        Bytes format;
        std::function<Bytes(int)> bits;
        std::function<Bytes(int)> expected;
        bool ffmpegAgrees;
    };
    // Red in bits 10-14 (x+f, up to 25), green in bits 5-9 (y*3, up to 27), blue in bits 0-4
    // (31-x). Rows are bottom-up, 48 bytes each, with no padding.
    auto rgb555 = [](int f) {
        Bytes b;
        for (int y = kH - 1; y >= 0; --y)
            for (int x = 0; x < kW; ++x)
                Put16(b, std::uint16_t((x + f) << 10 | (y * 3) << 5 | (31 - x)));
        return b;
    };
    auto rgb555Expected = [](int f) {
        // Five bits widen to eight by repeating the top bits: 31 gives 255, 25 gives 206, 0 gives
        // 0.
        auto w5 = [](int v) { return std::uint8_t(v << 3 | v >> 2); };
        Bytes out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.insert(out.end(), {w5(31 - x), w5(y * 3), w5(x + f)});
        return out;
    };
    // Red takes the top five bits from bit 11, green six bits from bit 5 (y*6, up to 54), and blue
    // the low five.
    auto rgb565 = [](int f) {
        Bytes b;
        for (int y = kH - 1; y >= 0; --y)
            for (int x = 0; x < kW; ++x)
                Put16(b, std::uint16_t((x + f) << 11 | (y * 6) << 5 | (31 - x)));
        return b;
    };
    auto rgb565Expected = [](int f) {
        auto w5 = [](int v) { return std::uint8_t(v << 3 | v >> 2); };
        // Six bits widen the same way: 54 gives 219, 63 gives 255.
        auto w6 = [](int v) { return std::uint8_t(v << 2 | v >> 4); };
        Bytes out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.insert(out.end(), {w5(31 - x), w6(y * 6), w5(x + f)});
        return out;
    };
    // With BI_BITFIELDS, the red, green and blue masks follow the header, here in the 5-6-5
    // layout.
    Bytes bitfields = BitmapHeader(kW, kH, 16, BI_BITFIELDS);
    Put32(bitfields, 0xF800);
    Put32(bitfields, 0x07E0);
    Put32(bitfields, 0x001F);
    Bytes rle = Pal8Format();
    // Offset 16 is biCompression's low byte; the rest of that field is already zero.
    rle[16] = BI_RLE8;
    auto indexed = [](int f) { return IndexedPicture(f, BasePalette()); };
    auto rgb32 = [](int f) {
        Bytes b;
        Bytes p = BottomUp(Rgb24Picture(f), 3);
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
            b.insert(b.end(), {p[i], p[i + 1], p[i + 2], 0xEE});
        return b;
    };
    const Layout layouts[] = {
        {"rgb24 bottom-up", BitmapHeader(kW, kH, 24, BI_RGB), [](int f) { return BottomUp(Rgb24Picture(f), 3); },
         Rgb24Picture, true},
        {"rgb32", BitmapHeader(kW, kH, 32, BI_RGB), rgb32, Rgb24Picture, true},
        {"rgb555 bottom-up", BitmapHeader(kW, kH, 16, BI_RGB), rgb555, rgb555Expected, true},
        {"bitfields 565", bitfields, rgb565, rgb565Expected, false},
        {"pal8 bottom-up", Pal8Format(), Pal8Bits, indexed, true},
        {"rle8", rle, Rle8Bits, indexed, true},
    };
    for (const Layout& l : layouts) {
        std::vector<ChunkSpec> chunks;
        for (int f = 0; f < 3; ++f)
            chunks.push_back({"00dc", l.bits(f)});
        std::string path = SaveTemp("layout.avi", WriteAvi(VideoFile(l.format, chunks)));
        Avi avi(path);
        ASSERT_NE(avi.frames, nullptr) << l.name;
        ASSERT_EQ(avi.Length(), 3) << l.name;
        std::vector<Bytes> ff = FfmpegFrames(path, kW, kH);
        // Frame 1 is read again after frame 2, so a backward step must give the same bytes.
        for (int f : {0, 1, 2, 1}) {
            Bytes got = avi.Frame(f);
            EXPECT_TRUE(got == l.expected(f)) << l.name << " frame " << f;
            // Only layouts marked ffmpegAgrees are also compared with ffmpeg's frames. The check
            // on ff.size() keeps a short reference from being indexed past its end.
            if (l.ffmpegAgrees) {
                EXPECT_TRUE(f < int(ff.size()) && got == ff[std::size_t(f)]) << l.name << " vs ffmpeg, frame " << f;
            }
        }
    }
}

TEST(AviDecoding, Rle8AgreesWithImageMagickReadingItAsBmp)
{
    // Frame 1's run-length data, wrapped as a BMP file for ImageMagick.
    Bytes data = Rle8Bits(1);
    Bytes info = Pal8Format();
    info[16] = BI_RLE8;
    // biSizeImage: the run data is 180 bytes, so its upper bytes stay 0.
    info[20] = std::uint8_t(data.size()), info[21] = std::uint8_t(data.size() >> 8);
    Bytes bmp = {'B', 'M'};
    // File header: 'BM', total size, two reserved words, then the pixel offset, 14 + 1064 header
    // and palette bytes = 1078.
    Put32(bmp, std::uint32_t(14 + info.size() + data.size()));
    Put32(bmp, 0);
    Put32(bmp, std::uint32_t(14 + info.size()));
    Append(bmp, info);
    Append(bmp, data);
    Bytes magick = MagickBgr(SaveTemp("rle8.bmp", bmp), kW, kH);
    Bytes rleFormat = Pal8Format();
    rleFormat[16] = BI_RLE8;
    // Frame 0's data comes first, so the compared picture is the second sample.
    Avi rle(SaveTemp("rle8b.avi", WriteAvi(VideoFile(rleFormat, {{"00dc", Rle8Bits(0)}, {"00dc", data}}))));
    ASSERT_EQ(rle.Length(), 2);
    EXPECT_TRUE(rle.Frame(1) == magick);
    EXPECT_TRUE(rle.Frame(1) == IndexedPicture(1, BasePalette()));
}

TEST(AviDecoding, MjpegWithoutHuffmanTables)
{
    // JPEG frames with the standard tables, their DHT segments removed.
    std::string pattern = qntest::TempDir() + "/dht%d.jpg";
    // -huffman default makes ffmpeg code with the standard tables, so the pictures can still be
    // decoded once the DHT segments are gone; %d numbers the files from 1.
    qntest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 3 "
                       "-c:v mjpeg -huffman default -q:v 3 '" + pattern + "'");
    std::vector<ChunkSpec> chunks;
    std::vector<Bytes> magick;
    for (int f = 1; f <= 3; ++f) {
        std::string file = qntest::TempDir() + "/dht" + std::to_string(f) + ".jpg";
        Bytes jpeg = ReadAll(file);
        ASSERT_GT(jpeg.size(), 4u);
        magick.push_back(MagickBgr(file, 64, 48));
        // Keep the SOI marker.
        Bytes stripped(jpeg.begin(), jpeg.begin() + 2);
        std::size_t at = 2;
        int removed = 0;
        // Walk the marker segments up to the start of scan. Each length counts its own two bytes
        // plus the payload, so a segment spans 2 + len bytes.
        while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
            std::size_t len = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
            // 0xC4 is DHT: count it and leave it out.
            if (jpeg[at + 1] == 0xC4)
                ++removed;
            else
                stripped.insert(stripped.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + 2 + len));
            at += 2 + len;
        }
        ASSERT_GT(removed, 0);
        // Everything from the start of scan on is kept, entropy data and EOI included.
        stripped.insert(stripped.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
        chunks.push_back({"00dc", stripped});
    }
    FileSpec spec;
    StreamSpec s;
    s.handler = "MJPG";
    // Compression is MJPG and dwLength stays 0, yet the layer reports three frames from the index.
    s.format = BitmapHeader(64, 48, 24, mmioFOURCC('M', 'J', 'P', 'G'));
    spec.streams.push_back(s);
    spec.chunks = chunks;
    std::string path = SaveTemp("nodht.avi", WriteAvi(spec));
    std::vector<Bytes> ff = FfmpegFrames(path, 64, 48);
    Avi avi(path);
    ASSERT_EQ(avi.Length(), 3);
    ASSERT_EQ(ff.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        Bytes got = avi.Frame(f);
        // ffmpeg decodes the same stripped file, and the layer must match it byte for byte.
        EXPECT_TRUE(got == ff[std::size_t(f)]) << "frame " << f;
        // FFmpeg's default conversion takes each chroma sample for two
        // pixels without interpolation: on testsrc2's sharp colour edges at
        // this size that gives 24.3-24.5 dB against ImageMagick (the
        // bit-exact scaler gave above 30); a wrong table gives noise.
        EXPECT_GT(Psnr(got, magick[std::size_t(f)]), 22.0) << "frame " << f;
    }
}

TEST(AviInfo, FieldsFollowTheHeaders)
{
    FileSpec spec = Rgb24File(4);
    StreamSpec& s = spec.streams[0];
    // With dwStart 2, samples are numbered 2 to 5.
    s.start = 2;
    s.scale = 1001;
    s.rate = 30000;
    s.length = 9; // disagrees with the index: the index wins
    s.name = "camera one";
    s.handler = "DIB ";
    s.frame[2] = kW;
    s.frame[3] = kH;
    Avi avi(SaveTemp("info.avi", WriteAvi(spec)));
    ASSERT_NE(avi.frames, nullptr);
    EXPECT_EQ(avi.Start(), 2);
    EXPECT_EQ(avi.Length(), 4);
    AVISTREAMINFO si;
    ASSERT_EQ(AVIStreamInfo(avi.stream, &si, sizeof si), AVIERR_OK);
    EXPECT_EQ(si.fccType, streamtypeVIDEO);
    EXPECT_EQ(si.fccHandler, mmioFOURCC('D', 'I', 'B', ' '));
    EXPECT_EQ(si.dwScale, 1001u);
    EXPECT_EQ(si.dwRate, 30000u);
    EXPECT_EQ(si.dwStart, 2u);
    EXPECT_EQ(si.dwLength, 4u);
    EXPECT_EQ(si.rcFrame.right, kW);
    EXPECT_EQ(si.rcFrame.bottom, kH);
    EXPECT_STREQ(si.szName, "camera one");
    AVIFILEINFO fi;
    ASSERT_EQ(AVIFileInfo(avi.file, &fi, sizeof fi), AVIERR_OK);
    EXPECT_EQ(fi.dwStreams, 1u);
    EXPECT_EQ(fi.dwWidth, unsigned(kW));
    EXPECT_EQ(fi.dwHeight, unsigned(kH));
    EXPECT_EQ(fi.dwLength, 4u);
    // The file rate and scale follow the main header's 100000 microseconds a frame: 1000000/100000
    // = 10 frames a second.
    EXPECT_EQ(fi.dwRate, 1000000u);
    EXPECT_EQ(fi.dwScale, 100000u);
    // Samples count from dwStart.
    EXPECT_EQ(AVIStreamGetFrame(avi.frames, 1), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(avi.frames, 6), nullptr);
    ASSERT_NE(AVIStreamGetFrame(avi.frames, 2), nullptr);
    // Sample 5 is the fourth chunk, picture 3.
    EXPECT_TRUE(TopDown24(AVIStreamGetFrame(avi.frames, 5)) == Rgb24Picture(3));
}

TEST(AviInfo, FrameRectangleEmptyOrMismatched)
{
    // Width 0 leaves the rectangle empty; kW + 8 disagrees with the format's 24.
    for (int width : {0, kW + 8}) {
        FileSpec spec = Rgb24File(1);
        spec.streams[0].frame[2] = std::int16_t(width);
        spec.streams[0].frame[3] = std::int16_t(width ? kH : 0);
        Avi avi(SaveTemp("rect.avi", WriteAvi(spec)));
        AVISTREAMINFO si;
        ASSERT_EQ(AVIStreamInfo(avi.stream, &si, sizeof si), AVIERR_OK);
        // An empty rectangle is filled from the format's size; one that is set is reported as
        // written.
        EXPECT_EQ(si.rcFrame.right, width ? width : kW);
        EXPECT_EQ(si.rcFrame.bottom, kH);
        EXPECT_TRUE(avi.Frame(0) == Rgb24Picture(0)) << "frames keep the format's size";
    }
}

TEST(AviGetFrameOpen, RequestsTheLayerDeliversOrRefuses)
{
    // A request header with only size, width, height, planes, bits and compression set; a negative
    // height asks for top-down rows.
    auto header = [](int w, int h, int bits, DWORD compression) {
        BITMAPINFOHEADER b{};
        b.biSize = 40;
        b.biWidth = w;
        b.biHeight = h;
        b.biPlanes = 1;
        b.biBitCount = WORD(bits);
        b.biCompression = compression;
        return b;
    };
    std::string pal8 = SaveTemp("req_pal8.avi", WriteAvi(VideoFile(Pal8Format(), {{"00db", Pal8Bits(0)}})));
    std::string mjpeg = FfmpegMake("req_mjpeg.avi", kSrc + "-frames:v 1 -c:v mjpeg");
    struct Request {
        const char* name;
        const std::string* path;
        bool useHeader;
        BITMAPINFOHEADER header;
        LPBITMAPINFOHEADER special;
        int bits; // 0: refused
    };
    // From pal8, 24 and 32 bits at the stream's size are delivered, and a top-down request still
    // gets bottom-up rows. Another size, 16 or 8 bits, or run-length are refused.
    const Request requests[] = {
        {"24-bit", &pal8, true, header(kW, kH, 24, BI_RGB), nullptr, 24},
        {"32-bit", &pal8, true, header(kW, kH, 32, BI_RGB), nullptr, 32},
        {"24-bit, top-down request", &pal8, true, header(kW, -kH, 24, BI_RGB), nullptr, 24},
        {"another size", &pal8, true, header(kW + 1, kH, 24, BI_RGB), nullptr, 0},
        {"16-bit", &pal8, true, header(kW, kH, 16, BI_RGB), nullptr, 0},
        {"8-bit", &pal8, true, header(kW, kH, 8, BI_RGB), nullptr, 0},
        {"run-length", &pal8, true, header(kW, kH, 8, BI_RLE8), nullptr, 0},
        {"best display, uncompressed", &pal8, false, {}, AVIGETFRAMEF_BESTDISPLAYFMT, 24},
        {"native, uncompressed", &pal8, false, {}, nullptr, 8},
        {"native, compressed", &mjpeg, false, {}, nullptr, 24},
        {"best display, compressed", &mjpeg, false, {}, AVIGETFRAMEF_BESTDISPLAYFMT, 24},
        {"24-bit, compressed", &mjpeg, true, header(64, 48, 24, BI_RGB), nullptr, 24},
    };
    // r is a copy, so &r.header points at this iteration's own header while Avi opens with it.
    for (Request r : requests) {
        Avi avi(*r.path, r.useHeader ? &r.header : r.special);
        ASSERT_NE(avi.stream, nullptr) << r.name;
        if (r.bits == 0) {
            EXPECT_EQ(avi.frames, nullptr) << r.name;
            continue;
        }
        ASSERT_NE(avi.frames, nullptr) << r.name;
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(avi.frames, 0));
        ASSERT_NE(dib, nullptr) << r.name;
        EXPECT_EQ(dib->biBitCount, r.bits) << r.name;
        // Frames are always bottom-up, whatever the sign of the request's height.
        EXPECT_GT(dib->biHeight, 0) << r.name;
    }
    // The refusing switch: the next two opens fail, the third succeeds.
    AVIFileInit();
    Avi probe(pal8, nullptr);
    QnAviRefuseNextFrameOpens(2);
    EXPECT_EQ(AVIStreamGetFrameOpen(probe.stream, AVIGETFRAMEF_BESTDISPLAYFMT), nullptr);
    EXPECT_EQ(AVIStreamGetFrameOpen(probe.stream, AVIGETFRAMEF_BESTDISPLAYFMT), nullptr);
    PGETFRAME third = AVIStreamGetFrameOpen(probe.stream, nullptr);
    EXPECT_NE(third, nullptr);
    AVIStreamGetFrameClose(third);
    AVIFileExit();
}

// ---------------------------------------------------------------------------
// Files that are not what they claim.

TEST(AviDamage, FilesThatOpenWithoutVideoOrNotAtAll)
{
    struct Case {
        const char* name;
        std::string path;
        HRESULT open;
        HRESULT videoStream;
        long length;
    };
    // RIFF size 4: the form type and nothing else.
    Bytes riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    // A named pipe would hold the open until some program wrote to it.
    qntest::BlockingFifo fifo(qntest::TempDir() + "/pipe.avi");
    ASSERT_TRUE(fifo.Made());
    std::string text = qntest::TempDir() + "/notes.avi";
    qntest::RunCommand("echo 'not a movie' > '" + text + "'");
    // For each case: the open result, the result of asking for the first video stream, and the
    // length reported for it, -1 when there is none.
    const Case cases[] = {
        {"audio only", FfmpegMake("audio.avi", "-f lavfi -i sine=sample_rate=8000 -t 0.3 -c:a pcm_s16le"), AVIERR_OK,
         AVIERR_NODATA, -1},
        {"no frames", FfmpegMake("empty.avi", kSrc + "-frames:v 0 -c:v mjpeg"), AVIERR_OK, AVIERR_OK, 0},
        {"missing file", qntest::TempDir() + "/none.avi", AVIERR_FILEOPEN, 0, -1},
        {"text", text, AVIERR_FILEREAD, 0, -1},
        {"RIFF header only", SaveTemp("riff.avi", riffOnly), AVIERR_FILEREAD, 0, -1},
        {"named pipe", fifo.Path(), AVIERR_FILEOPEN, 0, -1},
        {"device", "/dev/zero", AVIERR_FILEOPEN, 0, -1},
    };
    for (const Case& c : cases) {
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpen(&file, c.path.c_str(), OF_SHARE_DENY_WRITE, nullptr), c.open) << c.name;
        if (c.open != AVIERR_OK) {
            // A failed open leaves the handle null.
            EXPECT_EQ(file, nullptr);
            continue;
        }
        PAVISTREAM stream = nullptr;
        EXPECT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), c.videoStream) << c.name;
        // Length is asked even when no stream came back; -1 is expected then.
        EXPECT_EQ(AVIStreamLength(stream), c.length) << c.name;
        if (stream)
            AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
    // Nothing opened in the loop is left alive.
    EXPECT_EQ(QnAviLiveObjects(), 0);
    EXPECT_FALSE(fifo.Released());
}

TEST(AviDamage, CutsAndBadSizesNeverGiveWrongFrames)
{
    FileSpec spec = Rgb24File(4);
    for (FileSpec::Index index : {FileSpec::Relative, FileSpec::None}) {
        spec.index = index;
        const Bytes whole = WriteAvi(spec);
        // Every seventh prefix of the file is opened from memory. A prefix that does not open is
        // skipped; one that opens must give at most the four frames, and only correct ones.
        for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
            Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            PAVIFILE file = nullptr;
            if (QnAviFileOpenMemory(&file, part.data(), part.size()) != AVIERR_OK)
                continue;
            PAVISTREAM stream = nullptr;
            if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
                long n = AVIStreamLength(stream);
                EXPECT_LE(n, 4) << "cut " << cut;
                PGETFRAME frames = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
                // frames may be null for a cut that lost the format; no frame is read then.
                for (long i = 0; frames && i < n; ++i) {
                    const void* dib = AVIStreamGetFrame(frames, i);
                    // Only whole chunks are samples, so a frame is whole.
                    ASSERT_NE(dib, nullptr) << "cut " << cut;
                    EXPECT_TRUE(TopDown24(dib) == Rgb24Picture(int(i))) << "cut " << cut;
                }
                if (frames)
                    AVIStreamGetFrameClose(frames);
                AVIStreamRelease(stream);
            }
            AVIFileRelease(file);
        }
        // The RIFF size: past the end, zero, or too small.
        for (std::uint32_t riff : {0xFFFFFFFFu, 0u, 100u}) {
            Bytes damaged = whole;
            std::memcpy(damaged.data() + 4, &riff, 4);
            Avi avi(SaveTemp("riffsize.avi", damaged));
            ASSERT_EQ(avi.Length(), 4) << riff;
            for (int f = 0; f < 4; ++f)
                EXPECT_TRUE(avi.Frame(f) == Rgb24Picture(f)) << riff;
        }
    }
    EXPECT_EQ(QnAviLiveObjects(), 0);
}

TEST(AviDamage, SuperIndexNamingOneStandardIndexManyTimesListsItsChunksOnce)
{
    // Each naming used to add the standard index's chunks again: a few
    // hundred kilobytes asked for gigabytes of chunk records.
    for (int entries : {2, 4000}) {
        FileSpec spec = Rgb24File(3);
        spec.index = FileSpec::OpenDml;
        spec.superIndexEntries = entries;
        const Bytes bytes = WriteAvi(spec);
        PAVIFILE file = nullptr;
        ASSERT_EQ(QnAviFileOpenMemory(&file, bytes.data(), bytes.size()), AVIERR_OK) << entries;
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK) << entries;
        EXPECT_EQ(AVIStreamLength(stream), 3) << entries;
        PGETFRAME frames = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
        ASSERT_NE(frames, nullptr) << entries;
        for (int f = 0; f < 3; ++f) {
            const void* dib = AVIStreamGetFrame(frames, f);
            ASSERT_NE(dib, nullptr) << entries;
            EXPECT_TRUE(TopDown24(dib) == Rgb24Picture(f)) << entries << " frame " << f;
        }
        AVIStreamGetFrameClose(frames);
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
    EXPECT_EQ(QnAviLiveObjects(), 0);
}

TEST(AviDamage, FileCutInsideItsTrailingIndexPlaysEveryFrameItHolds)
{
    // ffmpeg's files end with idx1; a copy cut inside it lists 13 of the 20
    // frames, though every frame's chunk is whole. The cut copy must give
    // the frames of the whole file, in order and at random.
    struct Case {
        const char* name;
        std::string args;
    };
    const Case cases[] = {
        {"raw", kSrc + "-frames:v 20 -c:v rawvideo -pix_fmt bgr24"},
        {"mpeg4_b_frames", kSrc + "-frames:v 20 -c:v mpeg4 -bf 2 -g 6 -q:v 4"},
        {"mjpeg_with_pcm", kSrc + "-f lavfi -i sine=sample_rate=8000 -frames:v 20 -c:v mjpeg -c:a pcm_s16le -shortest"},
    };
    for (const Case& c : cases) {
        const std::string whole = FfmpegMake(std::string("cut_index_") + c.name + ".avi", c.args);
        // The reference is the whole file's frames as the layer itself gives them.
        Avi reference(whole);
        ASSERT_EQ(reference.Length(), 20) << c.name;
        const std::vector<Bytes> frames = reference.All();
        Bytes bytes = ReadAll(whole);
        std::size_t idx1 = bytes.size();
        for (std::size_t at = bytes.size() - 4; at > 0 && idx1 == bytes.size(); --at)
            if (std::memcmp(bytes.data() + at, "idx1", 4) == 0)
                idx1 = at;
        ASSERT_LT(idx1, bytes.size()) << c.name;
        // Entries of the video stream up to the 13th, and a part of the next.
        std::size_t keep = idx1 + 8, video = 0;
        while (video < 13 && keep + 16 <= bytes.size()) {
            video += bytes[keep] == '0' && bytes[keep + 1] == '0';
            keep += 16;
        }
        ASSERT_EQ(video, 13u) << c.name;
        // The file is cut after the 13th video entry plus 5 bytes of the next one, so the last
        // entry is incomplete.
        bytes.resize(keep + 5);
        Avi cut(SaveTemp("cut_index.avi", bytes));
        ASSERT_NE(cut.frames, nullptr) << c.name;
        // All 20 frames are expected from the cut copy, which only lists frames 0 to 12.
        ASSERT_EQ(cut.Length(), 20) << c.name;
        for (long f = 0; f < 20; ++f)
            EXPECT_TRUE(cut.Frame(f) == frames[std::size_t(f)]) << c.name << " frame " << f;
        // Revisits in a jumbled order, crossing between listed frames (up to 12) and the rest (13
        // on).
        for (long f : {19L, 3L, 15L, 12L, 13L, 0L})
            EXPECT_TRUE(cut.Frame(f) == frames[std::size_t(f)]) << c.name << " again frame " << f;
    }
    EXPECT_EQ(QnAviLiveObjects(), 0);
}

TEST(AviHandles, ReleasedInAnyOrder)
{
    std::string path = SaveTemp("handles.avi", WriteAvi(Rgb24File(2)));
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    ASSERT_NE(frames, nullptr);
    // Release returns the remaining reference count.
    EXPECT_EQ(AVIFileRelease(file), 1u) << "the stream still holds it";
    EXPECT_EQ(AVIStreamRelease(stream), 1u) << "the frame decoder still holds it";
    // Decoding still works after the test has released both handles it held.
    EXPECT_NE(AVIStreamGetFrame(frames, 1), nullptr);
    EXPECT_EQ(AVIStreamGetFrameClose(frames), AVIERR_OK);
    // Closing the decoder leaves no object alive: stream and file go with it.
    EXPECT_EQ(QnAviLiveObjects(), 0);
}

TEST(AviDamage, FormatsThatDisagreeWithTheirData)
{
    std::string jpegs = FfmpegMake("size.avi", kSrc + "-frames:v 1 -c:v mjpeg");
    // The JPEG of a 64x48 frame, taken from ffmpeg's file by its SOI marker.
    Bytes all = ReadAll(jpegs);
    std::size_t soi = 0;
    // SOI followed by another marker byte (FF D8 FF) marks where the JPEG begins inside ffmpeg's
    // file.
    while (soi + 2 < all.size() && !(all[soi] == 0xFF && all[soi + 1] == 0xD8 && all[soi + 2] == 0xFF))
        ++soi;
    std::size_t eoi = soi;
    // The EOI marker FF D9 ends it, and the copy includes it.
    while (eoi + 1 < all.size() && !(all[eoi] == 0xFF && all[eoi + 1] == 0xD9))
        ++eoi;
    ASSERT_LT(eoi + 1, all.size());
    Bytes jpeg(all.begin() + std::ptrdiff_t(soi), all.begin() + std::ptrdiff_t(eoi + 2));
    struct Case {
        const char* name;
        int width, height, bits;
        DWORD compression;
        Bytes chunk;
        bool opens; // the frame decoder
        bool decodes;
    };
    const DWORD mjpg = mmioFOURCC('M', 'J', 'P', 'G');
    // The raw chunk is 64*3*47 = 9024 bytes, one 192-byte row short of 9216.
    const Case cases[] = {
        {"JPEG of the format's size", 64, 48, 24, mjpg, jpeg, true, true},
        {"JPEG of another size", 32, 24, 24, mjpg, jpeg, true, false},
        {"huge format, small data", 8000, 8000, 24, mjpg, jpeg, false, false},
        {"too wide", 9000, 10, 24, BI_RGB, Bytes(16), false, false},
        {"raw chunk short of a frame", 64, 48, 24, BI_RGB, Bytes(64 * 3 * 47), true, false},
        {"unknown compression", 64, 48, 24, mmioFOURCC('Q', 'Q', 'Q', 'Q'), jpeg, false, false},
    };
    for (const Case& c : cases) {
        Avi avi(SaveTemp("disagree.avi", WriteAvi(VideoFile(BitmapHeader(c.width, c.height, c.bits, c.compression),
                                                             {{"00dc", c.chunk}}))));
        ASSERT_NE(avi.stream, nullptr) << c.name;
        // Formats the layer cannot decode at all are refused at open. A JPEG of another size or a
        // short raw chunk opens but gives no frame.
        EXPECT_EQ(avi.frames != nullptr, c.opens) << c.name;
        if (avi.frames)
            EXPECT_EQ(AVIStreamGetFrame(avi.frames, 0) != nullptr, c.decodes) << c.name;
    }
    EXPECT_EQ(QnAviLiveObjects(), 0);
}
