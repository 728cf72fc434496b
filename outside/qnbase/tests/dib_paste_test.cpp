// CDib::PasteFromClipboard through the GUI layer's clipboard (no GUI here:
// the layer keeps the clipboard in the process).
#include "qnbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v in little-endian order, low byte first, as every multi-byte field of a DIB header is
// stored; 2835 (0x0B13) becomes 0x13, 0x0B, 0x00, 0x00.
void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// An info header of `size` bytes (40, or 124 with masks inside), then `rest`.
Bytes Dib(std::uint32_t size, std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression,
          std::uint32_t clrUsed, std::initializer_list<std::uint8_t> rest)
{
    // Fields are appended in the BITMAPINFOHEADER order: size, width, height, planes, bit count,
    // compression, image size, the two resolutions, colours used and colours important.
    Bytes b;
    Put32(b, size);
    Put32(b, std::uint32_t(w));
    Put32(b, std::uint32_t(h));
    // biPlanes, always 1 here, and then biBitCount, both as 16-bit little-endian values.
    b.push_back(1), b.push_back(0);
    b.push_back(std::uint8_t(bits)), b.push_back(std::uint8_t(bits >> 8));
    Put32(b, compression);
    Put32(b, 0);    // size of image
    Put32(b, 2835); // 72 dpi
    Put32(b, 2835);
    Put32(b, clrUsed);
    Put32(b, 0);
    // Brings the header to exactly `size` bytes before `rest` follows. For 124 the fields past
    // byte 40 are zeros, and for 8 the block is cut after the width, which is the damaged case in
    // the second test.
    b.resize(size, 0);
    b.insert(b.end(), rest);
    return b;
}

// A block whose table and pixels are all there (zeros), so only the header
// can be at fault.
Bytes Padded(Bytes b, std::size_t extra)
{
    // Zeros are appended only after `rest`, so the header fields stay as Dib wrote them.
    b.resize(b.size() + extra, 0);
    return b;
}

// Leaves the clipboard empty when dib is null, or holding a CF_DIB copy of *dib otherwise. It
// returns false if the clipboard cannot be opened or closed, or if SetClipboardData refuses the
// block.
bool PutOnClipboard(const Bytes* dib)
{
    if (!OpenClipboard(NULL))
        return false;
    // Emptying first means nothing from an earlier case stays on the clipboard, and with a null
    // dib it is what produces the "empty clipboard" case.
    EmptyClipboard();
    bool ok = true;
    if (dib) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib->size());
        std::memcpy(GlobalLock(block), dib->data(), dib->size());
        GlobalUnlock(block);
        ok = SetClipboardData(CF_DIB, block) != NULL;
    }
    return CloseClipboard() && ok;
}

// The clipboard keeps the last block it handed out until it is emptied.
struct EmptiedAtEnd {
    // Declared first in each test, so this runs when the test ends, including when an ASSERT
    // returns from it early.
    ~EmptiedAtEnd() { PutOnClipboard(nullptr); }
};

struct PasteCase {
    const char* name;
    Bytes dib;
    int width, height;
    // Index i is the pixel (i % width, i / width); in a 2x2 image, entry 2 is the bottom-left
    // pixel.
    std::vector<COLORREF> pixels; // top row first, as displayed
};

TEST(DibPaste, ClipboardDibBecomesTheImage)
{
    EmptiedAtEnd emptied;
    // Table entries and 24/32-bit pixels are stored blue, green, red, so 00 00 FF is red. In the
    // 8-bit case the entries give RGB(3,2,1) and RGB(0x0C,0x0B,0x0A), and pixels 1,0,1 take one
    // pad byte. The third case's single EE entry must be skipped before the pixel. The fourth case
    // has masks F800/07E0/001F, with pixels F800 (red) and 001F (blue). A height of -2 stores the
    // top row first.
    const PasteCase cases[] = {
        {"24 bits, rows bottom-up and padded",
         Dib(40, 2, 2, 24, BI_RGB, 0,
             {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,    // bottom: red, green
              0xFF, 0x00, 0x00, 0x10, 0x20, 0x30, 0, 0}),  // top: blue, (0x30,0x20,0x10)
         2, 2, {RGB(0, 0, 255), RGB(0x30, 0x20, 0x10), RGB(255, 0, 0), RGB(0, 255, 0)}},
        {"8 bits with a two-entry table",
         Dib(40, 3, 1, 8, BI_RGB, 2, {0x01, 0x02, 0x03, 0x00, 0x0A, 0x0B, 0x0C, 0x00, 1, 0, 1, 0}),
         3, 1, {RGB(0x0C, 0x0B, 0x0A), RGB(3, 2, 1), RGB(0x0C, 0x0B, 0x0A)}},
        {"24 bits after an optional table of biClrUsed entries",
         Dib(40, 1, 1, 24, BI_RGB, 1, {0xEE, 0xEE, 0xEE, 0x00, 0x11, 0x22, 0x33, 0}),
         1, 1, {RGB(0x33, 0x22, 0x11)}},
        {"16 bits 5-6-5 with masks after the header",
         Dib(40, 2, 1, 16, BI_BITFIELDS, 0,
             {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0, 0x00, 0xF8, 0x1F, 0x00}),
         2, 1, {RGB(255, 0, 0), RGB(0, 0, 255)}},
        {"top-down 32 bits",
         Dib(40, 1, -2, 32, BI_RGB, 0, {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0}),
         1, 2, {RGB(3, 2, 1), RGB(6, 5, 4)}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PutOnClipboard(&c.dib));
        CDib dib;
        // Set beforehand so the check below shows that a paste clears the file name.
        dib.m_fileName = "old.bmp";
        ASSERT_TRUE(dib.PasteFromClipboard(NULL));
        ASSERT_TRUE(dib.IsValid());
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
        EXPECT_TRUE(dib.m_fileName.IsEmpty());
        CDibImage img(&dib);
        for (int i = 0; i < c.width * c.height; ++i)
            EXPECT_EQ(img.GetPixel(i % c.width, i / c.width), c.pixels[size_t(i)]) << i;
    }
}

TEST(DibPaste, NoneOrDamagedKeepsTheOldImage)
{
    EmptiedAtEnd emptied;
    const struct {
        const char* name;
        bool onClipboard;
        Bytes dib;
    } cases[] = {
        {"empty clipboard", false, {}},
        {"shorter than a header", true, {0x28, 0, 0, 0, 2, 0, 0, 0, 2, 0}},
        {"header size 8", true, Dib(8, 1, 1, 24, BI_RGB, 0, {0, 0, 0, 0})},
        {"pixels cut off", true, Dib(40, 100, 100, 24, BI_RGB, 0, {1, 2, 3, 0})},
        {"table cut off", true, Dib(40, 1, 1, 8, BI_RGB, 0, {1, 2, 3, 0, 0, 0, 0, 0})},
        {"more colours than 8 bits allow", true, Padded(Dib(40, 1, 1, 8, BI_RGB, 300, {}), 300 * 4 + 4)},
        {"optional table past the block", true, Dib(40, 1, 1, 24, BI_RGB, 0xFFFFFFFF, {1, 2, 3, 0})},
        {"width beyond the limit", true, Dib(40, 0x7FFFFFFF, 1, 24, BI_RGB, 0, {1, 2, 3, 0})},
        {"zero height", true, Dib(40, 1, 0, 24, BI_RGB, 0, {})},
        {"unknown depth", true, Dib(40, 1, 1, 7, BI_RGB, 0, {0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PutOnClipboard(c.onClipboard ? &c.dib : nullptr));
        CDib dib;
        // A known image with a marked pixel makes it possible to see afterwards that a failed
        // paste changed nothing.
        ASSERT_TRUE(dib.Create24Bits(3, 1, NULL));
        CDibImage(&dib).SetPixel(2, 0, RGB(9, 8, 7));
        // Comparing the handle shows the block was not replaced, not merely that equal pixels were
        // written back.
        const HDIB before = dib.m_hDib;
        // rfind with position 0 is 0 only when the captured text begins with the prefix, so each
        // refusal must print a reason starting with it.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dib.PasteFromClipboard(NULL));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("CDib::PasteFromClipboard() -> ", 0), 0u) << err;
        EXPECT_EQ(dib.m_hDib, before);
        EXPECT_EQ(dib.Width(), 3);
        EXPECT_EQ(CDibImage(&dib).GetPixel(2, 0), RGB(9, 8, 7));
    }
}

} // namespace
