// CDibDecoder (camera frame formats) and CDll (libraries by path).
#include "qnbase.h"
#include "qnwin/vectors.h"
#include "imagemagick.h"
#include "yuvrows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Gives a 40-byte header of one plane at 16 bits, with the codec in biCompression, the frame size
// in biSizeImage and every other field 0.
BITMAPINFOHEADER Format(DWORD codec, int w, int h, DWORD bytes)
{
    return BITMAPINFOHEADER{40, w, h, 1, 16, codec, bytes, 0, 0, 0, 0};
}

TEST(DibDecoder, PackedYuvFramesTopRowFirst)
{
    // 2x2: top row black and white (shared U=V=128), bottom row one red pair.
    const BYTE yuy2[] = {16, 128, 235, 128, 81, 90, 81, 240};
    // The same values in U Y0 V Y1 order.
    const BYTE uyvy[] = {128, 16, 128, 235, 90, 81, 240, 81};
    struct Case {
        DWORD codec;
        const BYTE* data;
    } cases[] = {{QN_FOURCC('Y', 'U', 'Y', '2'), yuy2},
                 {QN_FOURCC('Y', 'U', 'Y', 'V'), yuy2},
                 {QN_FOURCC('U', 'Y', 'V', 'Y'), uyvy}};
    // YUY2 and YUYV use the same byte order, so they share one set of bytes.
    for (const Case& c : cases) {
        CDibDecoder decoder;
        ASSERT_TRUE(decoder.Open(c.codec));
        // A 2x2 packed frame is one group per row, 8 bytes.
        const BITMAPINFOHEADER fmt = Format(c.codec, 2, 2, 8);
        std::unique_ptr<CDib> dib(decoder.Decode(&fmt, c.data));
        ASSERT_TRUE(dib);
        // The output is 24-bit whatever bit count the input format gives.
        EXPECT_EQ(dib->m_lpbi->biBitCount, 24);
        CDibImage img(dib.get());
        EXPECT_EQ(img.GetPixel(0, 0), 0x000000u);
        EXPECT_EQ(img.GetPixel(1, 0), 0xFFFFFFu);
        EXPECT_EQ(img.GetPixel(0, 1), 0x0000FFu);
        EXPECT_EQ(img.GetPixel(1, 1), 0x0000FFu);
    }
}

// The row forms the processor can run besides the plain one, by name.
struct VectorRow {
    const char* name;
    void (*row)(const std::uint8_t*, BYTE*, int, bool);
    bool runs;
};

std::vector<VectorRow> VectorRows()
{
    using namespace qnbase::detail;
    return {{"SSSE3", YuvRowSsse3, QnVectorSsse3()}, {"AVX2", YuvRowAvx2, QnVectorAvx2()}};
}

TEST(DibDecoder, VectorRowsGiveThePlainBytesForEveryYuv)
{
    // One row per (U, Y): V runs through 0-255 along the row, the even
    // pixels keep Y and the odd ones take (Y + V) & 255, so the rows
    // hold every (Y, U, V) at both places of a pair, clamped ends
    // included.
    constexpr int kGroups = 256, kWidth = 2 * kGroups;
    std::vector<std::uint8_t> in(4 * kGroups);
    std::vector<BYTE> want(3 * kWidth), got(3 * kWidth);
    for (const bool uyvy : {false, true}) {
        // These are the positions of Y0, U, Y1 and V within a 4-byte group for each byte order.
        const int y0 = uyvy ? 1 : 0, u = uyvy ? 0 : 1, y1 = uyvy ? 3 : 2, v = uyvy ? 2 : 3;
        for (const VectorRow& form : VectorRows()) {
            // A form the processor lacks is skipped, so on such a machine the test checks nothing
            // for it and still passes.
            if (!form.runs)
                continue;
            int mismatches = 0;
            // The sweep stops at the first differing row, so one fault gives one report instead of
            // thousands. Otherwise it runs 256 x 256 rows per form and order.
            for (int uValue = 0; uValue < 256 && mismatches == 0; ++uValue) {
                for (int yValue = 0; yValue < 256 && mismatches == 0; ++yValue) {
                    for (int k = 0; k < kGroups; ++k) {
                        in[4 * k + y0] = std::uint8_t(yValue);
                        in[4 * k + u] = std::uint8_t(uValue);
                        // The cast wraps the sum: for Y 250 in group 10, Y1 is 260 & 255 = 4.
                        in[4 * k + y1] = std::uint8_t(yValue + k);
                        in[4 * k + v] = std::uint8_t(k);
                    }
                    qnbase::detail::YuvRowPlain(in.data(), want.data(), kWidth, uyvy);
                    form.row(in.data(), got.data(), kWidth, uyvy);
                    if (want != got) {
                        ++mismatches;
                        ADD_FAILURE() << form.name << (uyvy ? " UYVY" : " YUY2") << " differs at U " << uValue
                                      << ", Y " << yValue;
                    }
                }
            }
        }
    }
}

TEST(DibDecoder, VectorRowsWriteEveryWidthAndNothingPastIt)
{
    // Widths around each form's step (8 and 16 pixels) and odd ones with a
    // lone last pixel, at every alignment of input and output.
    std::mt19937 random(48);
    const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 63, 64, 65, 639, 640, 641};
    for (const int width : widths) {
        for (const int shift : {0, 1, 3}) {
            // For width 7: 4 groups make 16 input bytes, and 21 output bytes are written. The 64
            // guard bytes after the output must stay untouched.
            const int inBytes = (width + 1) / 2 * 4, outBytes = 3 * width, guard = 64;
            // The shift of 0, 1 or 3 bytes moves both buffers off their allocation's alignment.
            std::vector<std::uint8_t> in(shift + inBytes);
            for (auto& b : in)
                b = std::uint8_t(random());
            for (const bool uyvy : {false, true}) {
                // Both buffers start full of 0xA5, so comparing them whole also checks the bytes
                // before `shift` and after the output.
                std::vector<BYTE> want(shift + outBytes + guard, 0xA5);
                qnbase::detail::YuvRowPlain(in.data() + shift, want.data() + shift, width, uyvy);
                for (const VectorRow& form : VectorRows()) {
                    if (!form.runs)
                        continue;
                    std::vector<BYTE> got(want.size(), 0xA5);
                    form.row(in.data() + shift, got.data() + shift, width, uyvy);
                    EXPECT_EQ(got, want) << form.name << " width " << width << " shift " << shift
                                         << (uyvy ? " UYVY" : " YUY2");
                }
            }
        }
    }
}

TEST(DibDecoder, FramesOfOddWidthClearTheRowPadding)
{
    // 641 pixels leave one byte of padding a row; the frame is large enough
    // for its block to come back from the global allocator's cache of
    // freed blocks, here one left full of another value.
    constexpr int kW = 641, kH = 40;
    // 3 x 641 = 1923 bytes round up to a stride of 1924, leaving one byte of padding per row. The
    // block is 40 + 1924 x 40 = 77000 bytes.
    const std::int64_t stride = (3 * kW + 3) / 4 * 4;
    const SIZE_T block = sizeof(BITMAPINFOHEADER) + SIZE_T(stride * kH);
    HGLOBAL used = GlobalAlloc(GMEM_MOVEABLE, block);
    ASSERT_NE(used, nullptr);
    std::memset(GlobalLock(used), 0xCD, block);
    GlobalUnlock(used);
    GlobalFree(used);

    std::mt19937 random(7);
    // Each row takes (641 + 1) / 2 = 321 groups of 4 bytes, 1284 bytes a row.
    std::vector<BYTE> frame((kW + 1) / 2 * 4 * kH);
    for (auto& b : frame)
        b = BYTE(random());
    CDibDecoder decoder;
    ASSERT_TRUE(decoder.Open(QN_FOURCC('Y', 'U', 'Y', '2')));
    const BITMAPINFOHEADER fmt = Format(QN_FOURCC('Y', 'U', 'Y', '2'), kW, kH, DWORD(frame.size()));
    std::unique_ptr<CDib> dib(decoder.Decode(&fmt, frame.data()));
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->m_lpbi->biSizeImage, DWORD(stride * kH));
    // The expected image starts all zero, so each padding byte must come back 0 and not 0xCD.
    std::vector<BYTE> want(std::size_t(stride * kH), 0);
    // Frame row `row` goes to DIB row kH - 1 - row: the frame's top row comes first, while the
    // DIB's rows are stored bottom-up.
    for (int row = 0; row < kH; ++row)
        qnbase::detail::YuvRowPlain(frame.data() + row * (kW + 1) / 2 * 4, want.data() + (kH - 1 - row) * stride,
                                    kW, false);
    EXPECT_EQ(0, std::memcmp(dib->GetBits(), want.data(), want.size()));
}

// An H264 codec is refused and leaves the decoder closed. After opening YUY2, a 6-byte frame for a
// 2x2 image, which needs 8 bytes, must give null, and so must null data. Six zero bytes given as
// MJPG must also fail. The failures must be reported on stderr with the "CDibDecoder::Decode() ->
// " prefix.
TEST(DibDecoder, RefusesUnknownCodecsAndShortFrames)
{
    CDibDecoder decoder;
    EXPECT_FALSE(decoder.Open(QN_FOURCC('H', '2', '6', '4')));
    EXPECT_FALSE(decoder.IsOpen());
    ASSERT_TRUE(decoder.Open(QN_FOURCC('Y', 'U', 'Y', '2')));
    const BYTE frame[6] = {};
    const BITMAPINFOHEADER fmt = Format(QN_FOURCC('Y', 'U', 'Y', '2'), 2, 2, 6);
    testing::internal::CaptureStderr();
    EXPECT_EQ(decoder.Decode(&fmt, frame), nullptr);
    EXPECT_EQ(decoder.Decode(&fmt, nullptr), nullptr);
    ASSERT_TRUE(decoder.Open(QN_FOURCC('M', 'J', 'P', 'G')));
    EXPECT_EQ(decoder.Decode(&fmt, frame, sizeof frame), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CDibDecoder::Decode() -> "), std::string::npos);
}

// An MJPG frame here is the bytes of a JPEG file. Decoding it must give the same header size and
// pixel bytes as CDib::Load of that file.
TEST(DibDecoder, MjpegFrameDecodesLikeTheFile)
{
    qntest::TempDir dir;
    const auto path = dir / "frame.jpg";
    ASSERT_TRUE(qntest::Convert({"-size", "32x24", "gradient:red-blue", path.string()}));
    const auto bytes = qntest::ReadBytes(path);
    CDib file;
    ASSERT_TRUE(file.Load(path.string().c_str()));
    CDibDecoder decoder;
    ASSERT_TRUE(decoder.Open(QN_FOURCC('M', 'J', 'P', 'G')));
    const BITMAPINFOHEADER fmt = Format(QN_FOURCC('M', 'J', 'P', 'G'), 32, 24, DWORD(bytes.size()));
    std::unique_ptr<CDib> frame(decoder.Decode(&fmt, bytes.data()));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetBitmapInfoSize(), file.GetBitmapInfoSize());
    // Only biSizeImage bytes are compared, from the start of each image's pixels.
    EXPECT_EQ(0, std::memcmp(frame->GetBits(), file.GetBits(), file.m_lpbi->biSizeImage));
}

// Before Load, the object is invalid and finds no function. libm.so.6 is the C math library, so
// the loaded "cos" must return 1 at 0. An unknown name gives null. Free makes the object invalid
// again. A path that does not exist fails, and the library's name appears on stderr.
TEST(Dll, LoadsFindsAndFrees)
{
    CDll dll;
    EXPECT_FALSE(dll.IsValid());
    EXPECT_EQ(dll.GetFunction("cos"), nullptr);
    char libm[] = "libm.so.6";
    ASSERT_TRUE(dll.Load(libm));
    EXPECT_TRUE(dll.IsValid());
    EXPECT_NE(HINSTANCE(dll), nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(dll.GetFunction("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(dll.GetFunction("no_such_function_here"), nullptr);
    dll.Free();
    EXPECT_FALSE(dll.IsValid());

    char missing[] = "/nonexistent/libnothing.so";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dll.Load(missing));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dll.IsValid());
    EXPECT_NE(err.find("libnothing.so"), std::string::npos);
}

} // namespace
