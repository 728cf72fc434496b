/*
 * Tests conversion between packed DIBs and IplImage. It covers reading 24-bit and 8-bit DIBs into
 * header-only or allocated images, bottom-up versus top-down row order, palette lookup, and grey
 * conversion. It also checks that iplTranslateDIB makes its own copy and that written DIBs get
 * zero row padding and a grey colour table. Every rejected DIB must leave the target image
 * untouched. PackedDib and makeDib lay out header, colour table and bits in one contiguous buffer,
 * the way a packed DIB sits in memory.
 */
#include "test_image.h"

#include <cstring>
#include <vector>

namespace {

// A packed DIB in one buffer: header, colour table, bits.
struct PackedDib {
    std::vector<unsigned char> bytes;
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
    // Skips the 40-byte header and 4 bytes per RGBQUAD; with two palette entries the bits start at
    // byte 48.
    const char* bits(int paletteEntries) { return reinterpret_cast<const char*>(bytes.data()) + 40 + paletteEntries * 4; }
};

PackedDib makeDib(int width, int height, int bitCount, const std::vector<RGBQUAD>& palette,
                  const std::vector<unsigned char>& bits)
{
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    // biSizeImage stays 0, which the stated-size case below replaces with a value that is too
    // small.
    h.biClrUsed = static_cast<DWORD>(palette.size());
    PackedDib dib;
    // kBits3x2 with no palette gives 40 + 0 + 24 = 64 bytes.
    dib.bytes.resize(40 + palette.size() * 4 + bits.size());
    std::memcpy(dib.bytes.data(), &h, 40);
    if (!palette.empty()) {
        std::memcpy(dib.bytes.data() + 40, palette.data(), palette.size() * 4);
    }
    std::memcpy(dib.bytes.data() + 40 + palette.size() * 4, bits.data(), bits.size());
    return dib;
}

// 3 x 2 pixels, 24 bits: rows of 9 bytes padded to 12 with 0xEE. Stored
// bottom row first: the picture's top row is the second stored row.
const std::vector<unsigned char> kBits3x2 = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xEE, 0xEE, 0xEE,
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0xEE, 0xEE, 0xEE,
};

TEST(DibConversion, BottomUpRowsBecomeTopDownAndPaddingIsSkipped)
{
    // A positive height marks the rows as stored bottom-up.
    PackedDib dib = makeDib(3, 2, 24, {}, kBits3x2);
    IplImage* image = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                           IPL_ALIGN_QWORD, 3, 2, nullptr, nullptr, nullptr, nullptr);
    ImagePtr owner(image);
    // No pixel memory yet: the conversion provides it.
    iplConvertFromDIBSep(dib.header(), dib.bits(0), image);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    ASSERT_NE(image->imageData, nullptr);
    // Channel 0 (blue) lists the picture's top row first, which is the second stored row: 0x11,
    // 0x14, 0x17.
    EXPECT_EQ(pixels(image, 0), (std::vector<int>{0x11, 0x14, 0x17, 0x01, 0x04, 0x07}));
    EXPECT_EQ(pixels(image, 1), (std::vector<int>{0x12, 0x15, 0x18, 0x02, 0x05, 0x08}));
    EXPECT_EQ(pixels(image, 2), (std::vector<int>{0x13, 0x16, 0x19, 0x03, 0x06, 0x09}));
}

TEST(DibConversion, TopDownRowsStayInOrder)
{
    // A negative height means top-down, so the stored order is kept.
    PackedDib dib = makeDib(3, -2, 24, {}, kBits3x2);
    ImagePtr image = makeImage(3, 2, 3);
    iplConvertFromDIBSep(dib.header(), dib.bits(0), image.get());
    EXPECT_EQ(pixels(image.get(), 0), (std::vector<int>{0x01, 0x04, 0x07, 0x11, 0x14, 0x17}));
}

TEST(DibConversion, PaletteIndicesGiveTheirColoursAndGreyImagesTheirGreys)
{
    // 3 x 1, 8 bits, two colours; index 5 lies past the table and reads black.
    PackedDib dib = makeDib(3, 1, 8, {{10, 20, 30, 0}, {40, 50, 60, 0}}, {0x00, 0x01, 0x05, 0xEE});
    ImagePtr colour = makeImage(3, 1, 3, 200);
    // bits(2) skips the two palette entries. Indices 0, 1 and 5 read blue 10, 40 and 0 in turn.
    iplConvertFromDIBSep(dib.header(), dib.bits(2), colour.get());
    EXPECT_EQ(pixels(colour.get(), 0), (std::vector<int>{10, 40, 0}));
    EXPECT_EQ(pixels(colour.get(), 2), (std::vector<int>{30, 60, 0}));

    ImagePtr grey = makeImage(3, 1, 1, 200);
    // First pixel, B 10, G 20, R 30: 18680 + 192340 + 146970 + 8192 = 366182, and 366182 >> 14 =
    // 22.
    iplConvertFromDIBSep(dib.header(), dib.bits(2), grey.get());
    // (1868 B + 9617 G + 4899 R + 8192) >> 14
    EXPECT_EQ(pixels(grey.get()), (std::vector<int>{22, 52, 0}));
}

TEST(DibConversion, TranslateAlwaysCopiesIntoAColourImage)
{
    PackedDib dib = makeDib(3, 2, 24, {}, kBits3x2);
    BOOL cloned = FALSE;
    ImagePtr image(iplTranslateDIB(dib.header(), &cloned));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cloned, TRUE);
    EXPECT_EQ(image->nChannels, 3);
    EXPECT_STREQ(image->channelSeq, "BGR");
    // Three pixels of three bytes is 9 bytes, which quadword alignment rounds up to 16.
    EXPECT_EQ(image->widthStep, 16);
    EXPECT_EQ(pixels(image.get(), 2), (std::vector<int>{0x13, 0x16, 0x19, 0x03, 0x06, 0x09}));
    // Byte 40 is the first bit of the stored bottom row; changing it after translation leaves
    // pixel (0, 1) at 0x01, so the image holds its own copy.
    dib.bytes[40] = 0x77;
    EXPECT_EQ(at(image.get(), 0, 1, 0), 0x01);
}

TEST(DibConversion, WritingADibPadsRowsWithZeroAndStoresBottomUp)
{
    PackedDib source = makeDib(3, 2, 24, {}, kBits3x2);
    BOOL cloned = FALSE;
    ImagePtr image(iplTranslateDIB(source.header(), &cloned));
    // The bits are prefilled with 0xAA so the zero padding shows it was really written.
    PackedDib out = makeDib(3, 2, 24, {}, std::vector<unsigned char>(24, 0xAA));
    iplConvertToDIB(image.get(), out.header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    const std::vector<unsigned char> expected = {
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00, 0x00, 0x00,
        0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::vector<unsigned char>(out.bytes.begin() + 40, out.bytes.end()), expected);
}

TEST(DibConversion, WritingAnEightBitDibGivesAGreyTable)
{
    ImagePtr grey = greyImage(2, 2, {1, 2, 3, 4});
    // 256 palette entries take 1024 bytes; rows of 2 bytes are padded to 4.
    PackedDib out = makeDib(2, 2, 8, std::vector<RGBQUAD>(256), std::vector<unsigned char>(8, 0xAA));
    iplConvertToDIB(grey.get(), out.header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    // Entry 200 has blue and red equal to 200, as a grey ramp requires.
    EXPECT_EQ(out.bytes[40 + 4 * 200 + 0], 200);
    EXPECT_EQ(out.bytes[40 + 4 * 200 + 2], 200);
    // The bottom picture row {3, 4} is stored first, each row followed by two zero bytes.
    EXPECT_EQ(std::vector<unsigned char>(out.bytes.begin() + 40 + 1024, out.bytes.end()),
              (std::vector<unsigned char>{3, 4, 0, 0, 1, 2, 0, 0}));
}

TEST(DibConversion, RefusesDibsItCannotReadAndLeavesTheImage)
{
    struct Case {
        const char* name;
        // Set when the header alone cannot be read, so iplTranslateDIB must fail too. A size
        // mismatch fails only against the given 3x2 image.
        bool dibItselfBad;
        void (*spoil)(BITMAPINFOHEADER*);
    } cases[] = {
        {"run-length compressed", true, [](BITMAPINFOHEADER* h) { h->biCompression = BI_RLE8; }},
        {"16 bits per pixel", true, [](BITMAPINFOHEADER* h) { h->biBitCount = 16; }},
        {"4 bits per pixel", true, [](BITMAPINFOHEADER* h) { h->biBitCount = 4; }},
        {"width differs from the image", false, [](BITMAPINFOHEADER* h) { h->biWidth = 2; }},
        {"height differs from the image", false, [](BITMAPINFOHEADER* h) { h->biHeight = 1; }},
        {"stated size too small", true, [](BITMAPINFOHEADER* h) { h->biSizeImage = 23; }},
        {"short header", true, [](BITMAPINFOHEADER* h) { h->biSize = 12; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedDib dib = makeDib(3, 2, 24, {}, kBits3x2);
        c.spoil(dib.header());
        ImagePtr image = makeImage(3, 2, 3, 42);
        iplConvertFromDIBSep(dib.header(), dib.bits(0), image.get());
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        // The image was filled with 42, and that value must survive every refusal.
        EXPECT_EQ(pixels(image.get(), 1), std::vector<int>(6, 42));
        if (c.dibItselfBad) {
            BOOL cloned = FALSE;
            EXPECT_EQ(iplTranslateDIB(dib.header(), &cloned), nullptr);
            EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        }
    }
}

} // namespace
