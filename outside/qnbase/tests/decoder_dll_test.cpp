// CDibDecoder (camera frame formats) and CDll (libraries by path).
#include "qnbase.h"
#include "imagemagick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

BITMAPINFOHEADER Format(DWORD codec, int w, int h, DWORD bytes)
{
    return BITMAPINFOHEADER{40, w, h, 1, 16, codec, bytes, 0, 0, 0, 0};
}

TEST(DibDecoder, PackedYuvFramesTopRowFirst)
{
    // 2x2: top row black and white (shared U=V=128), bottom row one red pair.
    const BYTE yuy2[] = {16, 128, 235, 128, 81, 90, 81, 240};
    const BYTE uyvy[] = {128, 16, 128, 235, 90, 81, 240, 81};
    struct Case {
        DWORD codec;
        const BYTE* data;
    } cases[] = {{QN_FOURCC('Y', 'U', 'Y', '2'), yuy2},
                 {QN_FOURCC('Y', 'U', 'Y', 'V'), yuy2},
                 {QN_FOURCC('U', 'Y', 'V', 'Y'), uyvy}};
    for (const Case& c : cases) {
        CDibDecoder decoder;
        ASSERT_TRUE(decoder.Open(c.codec));
        const BITMAPINFOHEADER fmt = Format(c.codec, 2, 2, 8);
        std::unique_ptr<CDib> dib(decoder.Decode(&fmt, c.data));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->m_lpbi->biBitCount, 24);
        CDibImage img(dib.get());
        EXPECT_EQ(img.GetPixel(0, 0), 0x000000u);
        EXPECT_EQ(img.GetPixel(1, 0), 0xFFFFFFu);
        EXPECT_EQ(img.GetPixel(0, 1), 0x0000FFu);
        EXPECT_EQ(img.GetPixel(1, 1), 0x0000FFu);
    }
}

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
    EXPECT_EQ(0, std::memcmp(frame->GetBits(), file.GetBits(), file.m_lpbi->biSizeImage));
}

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
