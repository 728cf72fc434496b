// JPEG decoding (baseline and progressive, colour and grey), compared with
// ImageMagick's decoding of the same file.
#include "dibcodec.h"
#include "dibpixels.h"
#include "imagemagick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace qnbase::detail;

namespace {

// One JPEG variant: the convert options that produce it and the DIB bit depth its decoding must
// have (8 for grey, 24 for colour).
struct JpegCase {
    const char* name;
    std::vector<std::string> options;
    int bitCount;
};

TEST(JpegDecode, VariantsMatchImageMagick)
{
    qntest::TempDir dir;
    ASSERT_FALSE(qntest::ConvertTool().empty()) << "Debian's imagemagick is not installed";
    const std::string source = (dir / "source.ppm").string();
    // 61x43 is not a multiple of JPEG's 8- or 16-pixel blocks, so the right and bottom blocks are
    // partial; the fixed seed gives the same image on every run.
    ASSERT_TRUE(qntest::Convert({"-size", "61x43", "-seed", "3", "plasma:fractal", "-depth", "8", source}));
    const JpegCase cases[] = {
        {"baseline_420", {"-quality", "90"}, 24},
        {"baseline_444", {"-quality", "95", "-sampling-factor", "1x1"}, 24},
        {"progressive", {"-interlace", "Plane"}, 24},
        {"grey", {"-colorspace", "Gray"}, 8},
        {"grey_progressive", {"-colorspace", "Gray", "-interlace", "Plane"}, 8},
        {"low_quality", {"-quality", "10"}, 24},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".jpg");
        std::vector<std::string> args{source};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file.string());
        ASSERT_TRUE(qntest::Convert(args));
        const auto bytes = qntest::ReadBytes(file);
        VectorSink sink;
        std::string why;
        // DecodeJpeg writes a whole DIB, header first, into the sink, which is why the sink's
        // bytes can be attached as a BITMAPINFOHEADER.
        ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), sink, why)) << why;
        DibPixels px;
        ASSERT_TRUE(px.Attach(reinterpret_cast<BITMAPINFOHEADER*>(sink.data.data()), sink.data.size()));
        EXPECT_EQ(px.BitCount(), c.bitCount);
        const auto rgb = qntest::MagickRgb(file);
        // ImageMagick's output is packed RGB, three bytes a pixel, top row first, so its size must
        // equal width × height × 3.
        ASSERT_EQ(rgb.size(), std::size_t(px.Width()) * px.Height() * 3);
        // Both sides run the same libjpeg with its default (accurate) settings.
        int worst = 0;
        for (int y = 0; y < px.Height(); ++y)
            for (int x = 0; x < px.Width(); ++x) {
                const DWORD got = px.Get(x, y);
                const std::size_t i = (std::size_t(y) * px.Width() + x) * 3;
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(worst, std::abs(int((got >> (8 * ch)) & 0xFF) - rgb[i + ch]));
            }
        // The largest difference over all pixels and channels must be zero: the decodings must
        // agree exactly.
        EXPECT_EQ(worst, 0);
    }
}

TEST(JpegEncode, SavedJpegDecodesCloseToTheImage)
{
    // 16x8 24-bit: a smooth grey-ish ramp survives JPEG within a few levels.
    const int w = 16, h = 8;
    // For 16 pixels of 24 bits a row is 48 bytes, already a multiple of 4, so these rows carry no
    // padding.
    const std::int64_t row = DibRowBytes(w, 24);
    std::vector<std::uint8_t> dib(40 + row * h, 0);
    // Fields left at zero give BI_RGB with no stated image size; the positive height makes the
    // image bottom-up.
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 24;
    std::memcpy(dib.data(), &hdr, sizeof hdr);
    DibPixels in;
    ASSERT_TRUE(in.Attach(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.size()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in.Set(x, y, RGB(x * 8 + y * 4, x * 8 + y * 4 + 20, x * 8 + y * 4 + 40));
    std::vector<std::uint8_t> jpeg;
    std::string why;
    // Quality 95 on this smooth ramp keeps every channel within the 6 levels checked below.
    ASSERT_TRUE(EncodeJpeg(dib.data(), dib.size(), 95, jpeg, why)) << why;
    ASSERT_TRUE(LooksLikeJpeg(jpeg.data(), jpeg.size()));
    VectorSink sink;
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), sink, why)) << why;
    DibPixels out;
    ASSERT_TRUE(out.Attach(reinterpret_cast<BITMAPINFOHEADER*>(sink.data.data()), sink.data.size()));
    ASSERT_EQ(out.Width(), w);
    ASSERT_EQ(out.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(int((out.Get(x, y) >> (8 * ch)) & 0xFF),
                            int((in.Get(x, y) >> (8 * ch)) & 0xFF), 6)
                    << x << "," << y;
}

} // namespace
