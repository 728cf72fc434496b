// CDib: layout of the packed block, creation rules, files, copies.
#include "qnbase.h"
#include "imagemagick.h"

#include "qntest/fifo.h"
#include "qntest/savecases.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace {

// Copies n bytes at p so that memory blocks compare as vectors in EXPECT_EQ.
std::vector<BYTE> Bytes(const void* p, std::size_t n)
{
    const auto* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

// Index order red, green, blue, white on a 2x2 image.
void PaintQuadrants(CDib& dib)
{
    // The one-index SetPixel counts row by row from the top-left, so indexes 2 and 3 are the
    // bottom row.
    CDibImage img(&dib);
    img.SetPixel(0, RGB(255, 0, 0));
    img.SetPixel(1, RGB(0, 255, 0));
    img.SetPixel(2, RGB(0, 0, 255));
    img.SetPixel(3, RGB(255, 255, 255));
}

TEST(Dib, PixelIndexZeroIsTopLeftAndRowsAreStoredBottomUp)
{
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    PaintQuadrants(dib);
    // Bottom row (blue, white) first, each row padded from 6 to 8 bytes.
    const std::vector<BYTE> want = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
                                    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0};
    // Each pixel is blue, green, red: blue is FF 00 00 and red is 00 00 FF. The two zeros end each
    // 6-byte row at a multiple of 4.
    EXPECT_EQ(Bytes(dib.GetBits(), 16), want);

    CDibImage img(&dib);
    // RGB puts red in the low byte, so red reads back as 0x0000FF.
    EXPECT_EQ(img.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(img.GetPixel(1, 0), 0x00FF00u);
    EXPECT_EQ(img.GetPixel(0, 1), 0xFF0000u);
    EXPECT_EQ(img.GetPixel(1, 1), 0xFFFFFFu);

    // The plane is checked in the same top-left-first index order as the image.
    CRgbImage plane;
    ASSERT_TRUE(plane.Create(&img));
    EXPECT_EQ(plane[0], 0x0000FFu);
    EXPECT_EQ(plane[1], 0x00FF00u);
    EXPECT_EQ(plane[2], 0xFF0000u);
    EXPECT_EQ(plane[3], 0xFFFFFFu);
}

TEST(Dib, TopDownImagesReadTheFirstStoredRowAsTheTop)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 1;
    // A negative height marks rows stored top-down. The image still reports a positive height of
    // 2.
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const BYTE bits[8] = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0}; // red row, then blue row
    CDib dib;
    ASSERT_TRUE(dib.Create(info, bits));
    CDibImage img(&dib);
    EXPECT_EQ(img.Height(), 2);
    EXPECT_EQ(dib.m_height, 2);
    EXPECT_EQ(img.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(img.GetPixel(0, 1), 0xFF0000u);
}

TEST(Dib, HeaderDerivedSizes)
{
    CDib rgb;
    ASSERT_TRUE(rgb.Create24Bits(5, 3, NULL));
    EXPECT_EQ(rgb.m_width, 5);
    EXPECT_EQ(rgb.m_height, 3);
    EXPECT_EQ(rgb.m_size.cx, 5);
    EXPECT_EQ(rgb.m_size.cy, 3);
    EXPECT_EQ(rgb.RawWidth(), 6); // more than 256 colours: even
    EXPECT_EQ(rgb.GetRgbQuad(), nullptr);
    EXPECT_EQ(rgb.GetRgbQuadSize(), 0);
    // Each 5-pixel row of 15 bytes is padded to 16, and 3 rows follow the 40-byte header with no
    // table: 88 bytes.
    EXPECT_EQ(rgb.GetBitmapInfoSize(), 40u + 16u * 3u);
    EXPECT_EQ(rgb.GetBits(), reinterpret_cast<LPSTR>(rgb.m_lpbi) + 40);
    EXPECT_EQ(rgb.m_roi, CRect(0, 0, 5, 3));

    CDib grey;
    ASSERT_TRUE(grey.Create8Bits(5, 3, NULL, NULL));
    EXPECT_EQ(grey.m_nColors, 256);
    // Rows of 5 one-byte indexes are padded to 8, and the 256-entry table adds 1024 bytes before
    // the bits.
    EXPECT_EQ(grey.RawWidth(), 8);
    EXPECT_EQ(grey.GetRgbQuadSize(), 1024);
    ASSERT_NE(grey.GetRgbQuad(), nullptr);
    // The default 8-bit table is a grey ramp: entry n has n in each channel.
    EXPECT_EQ(grey.GetRgbQuad()[200].rgbGreen, 200);
    EXPECT_EQ(grey.GetBitmapInfoSize(), 40u + 1024u + 8u * 3u);
    EXPECT_EQ(grey.GetBits(), reinterpret_cast<LPSTR>(grey.m_lpbi) + 40 + 1024);
    EXPECT_EQ(PaletteSize(grey.m_lpbi), 1024);

    // 16-bit with masks: the three masks count as the table.
    const BITMAPINFOHEADER header{40, 3, 2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::vector<BYTE> info(40 + 12);
    std::memcpy(info.data(), &header, 40);
    std::memcpy(info.data() + 40, masks, 12);
    CDib hi;
    ASSERT_TRUE(hi.Create(*reinterpret_cast<const BITMAPINFO*>(info.data()), NULL));
    EXPECT_EQ(hi.GetRgbQuadSize(), 12);
    EXPECT_EQ(hi.GetBitmapInfoSize(), 40u + 12u + 8u * 2u);
    CDibImage img(&hi);
    img.SetPixel(1, 1, RGB(255, 0, 0));
    // Three 2-byte pixels round up to 8 bytes per row. With 2 rows stored bottom-up, y = 1 is the
    // first stored row, and x = 1 sits at bytes 2 and 3 as the red mask 0xF800.
    EXPECT_EQ(img.GetPixel(1, 1), 0x0000FFu);
    const BYTE* bottom = reinterpret_cast<BYTE*>(hi.GetBits());
    EXPECT_EQ(bottom[2] | bottom[3] << 8, 0xF800); // (1, 1) is the bottom row
}

TEST(Dib, FailedCreationLeavesNoImage)
{
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"zero width", 0, 5}, {"negative height", 5, -1},
                 {"side over 65535", 70000, 1}, {"over the size limit", 60000, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDib dib;
        ASSERT_TRUE(dib.Create24Bits(4, 4, NULL));
        // Each case starts from a valid 4x4 image, so the checks show that a refused size also
        // throws the old image away.
        EXPECT_FALSE(dib.Create24Bits(c.width, c.height, NULL));
        EXPECT_FALSE(dib.IsValid());
        EXPECT_EQ(dib.m_lpbi, nullptr);
        EXPECT_EQ(dib.GetBits(), nullptr);
    }
    CDib dib;
    EXPECT_FALSE(dib.Create(HDIB(0)));
}

TEST(Dib, CreateFromHandleTakesOnlyASoundBlock)
{
    // A 2x2 24-bit image needs 40 header bytes and two rows of 6 bytes padded to 8: 56 bytes.
    const std::size_t good = 40 + 8 * 2;
    HGLOBAL block = GlobalAlloc(GHND, good);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    *h = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    GlobalUnlock(block);
    {
        CDib dib;
        ASSERT_TRUE(dib.Create(block));
        EXPECT_EQ(dib.m_hDib, block);
        EXPECT_EQ(dib.m_lpbi->biSizeImage, 16u); // filled in for BI_RGB
        EXPECT_EQ(dib.GetBitmapInfoSize(), good);
    } // freed by the CDib

    // The 48-byte block holds the header but only one of the two rows, so it must be refused.
    HGLOBAL small = GlobalAlloc(GHND, 40 + 8);
    h = static_cast<BITMAPINFOHEADER*>(GlobalLock(small));
    *h = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    GlobalUnlock(small);
    CDib dib;
    EXPECT_FALSE(dib.Create(small));
    // GlobalFree returns null when it frees the block, which shows the refused CDib neither freed
    // nor kept it.
    EXPECT_EQ(GlobalFree(small), nullptr); // still the caller's

    // Detach hands the block back out, unlocked, and leaves the CDib empty.
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    HDIB out = dib.Detach();
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.m_lpbi, nullptr);
    // A lock count of zero shows Detach undid the CDib's own lock before handing the block out.
    EXPECT_EQ(GlobalFlags(out) & GMEM_LOCKCOUNT, 0u);
    CDib again;
    ASSERT_TRUE(again.Create(out));
    EXPECT_EQ(again.m_width, 2);
    // Detaching an already empty CDib yields a null handle.
    EXPECT_EQ(dib.Detach(), HDIB(0));
}

TEST(Dib, SaveWritesAPlainBmpFile)
{
    qntest::TempDir dir;
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    PaintQuadrants(dib);
    const std::string path = (dir / "quad.bmp").string();
    // A successful save also records the path as the image's file name.
    ASSERT_TRUE(dib.Save(path.c_str()));
    EXPECT_EQ(dib.m_fileName, CString(path.c_str()));
    // The 14-byte file header holds "BM", the file size 70 = 14 + 40 + 16, two reserved zero words
    // and the pixel offset 54 = 14 + 40. The info header and bits follow exactly as held in
    // memory.
    const std::vector<BYTE> want = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
        16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,
    };
    EXPECT_EQ(qntest::ReadBytes(path), want);
    // ImageMagick reads it as we meant it: red, green / blue, white.
    const std::vector<BYTE> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(qntest::MagickRgb(path), rgb);

    CDib back;
    ASSERT_TRUE(back.Load(path.c_str()));
    // Loading the file back must give the same header and bits, byte for byte.
    EXPECT_EQ(Bytes(back.m_lpbi, back.GetBitmapInfoSize()), Bytes(dib.m_lpbi, dib.GetBitmapInfoSize()));
}

TEST(Dib, SaveAsJpegByExtension)
{
    qntest::TempDir dir;
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(16, 16, NULL));
    CDibImage img(&dib);
    for (int i = 0; i < 256; ++i)
        img.SetPixel(i, RGB(i, i, i));
    // The upper-case extension still selects JPEG.
    const std::string path = (dir / "ramp.JPG").string();
    ASSERT_TRUE(dib.Save(path.c_str()));
    const auto bytes = qntest::ReadBytes(path);
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    CDib back;
    ASSERT_TRUE(back.Load(path.c_str()));
    CDibImage b(&back);
    // Samples at 0, 17, ... 255 of the grey ramp, with a tolerance of 6 for lossy compression.
    for (int i = 0; i < 256; i += 17)
        EXPECT_NEAR(b.GetGrayPixel(i), i, 6) << i;
}

// Saving over a picture the user has, in either format: its mode and links
// stay, and a save that cannot write every byte leaves the old picture.
TEST(Dib, SaveKeepsTheUsersFileAsItWasOrWhole)
{
    qntest::TempDir dir;
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(32, 32, NULL));
    CDibImage img(&dib);
    for (int i = 0; i < 32 * 32; ++i)
        img.SetPixel(i, RGB(i * 7, i * 3, i));
    for (const char* name : {"picture.bmp", "picture.jpg"}) {
        SCOPED_TRACE(name);
        // The first lambda saves with the CDib under test, and the second checks that whatever
        // file is then at the path loads as a 32-pixel-wide image.
        qntest::ExpectSavesKeepTheUsersFile(
            dir.Path().string(), name, 100, [&](const std::string& path) { return dib.Save(path.c_str()) != FALSE; },
            [](const std::string& path) {
                CDib back;
                ASSERT_TRUE(back.Load(path.c_str()));
                EXPECT_EQ(back.Width(), 32);
            });
    }
}

TEST(Dib, FailedLoadKeepsTheImageAndSaysWhy)
{
    qntest::TempDir dir;
    // Long enough to hold a BMP header, so the refusal must come from the signature, not the
    // length.
    qntest::WriteBytes(dir / "gif.bmp", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    qntest::WriteBytes(dir / "empty.bmp", {});
    // The JPEG stops inside its first segment, so the decoder itself reports the error.
    qntest::WriteBytes(dir / "cut.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'});
    std::filesystem::create_directory(dir / "folder.bmp");
    // A pipe would hold the reader until someone writes; a device never ends.
    qntest::BlockingFifo fifo((dir / "pipe.jpg").string());
    ASSERT_TRUE(fifo.Made());
    // Reading a device would never reach an end, so the loader must refuse it by its type before
    // reading.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.bmp");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"gif.bmp", "not a BMP file"},
        {"empty.bmp", "file is too short for a BMP header"},
        {"cut.jpg", "JPEG error: "},
        {"folder.bmp", "not a regular file (a folder)"},
        {"pipe.jpg", "not a regular file (a named pipe)"},
        {"zero.bmp", "not a regular file (a device)"},
        {"missing.bmp", "cannot open the file"},
    };
    CDib dib;
    ASSERT_TRUE(dib.Create24Bits(3, 3, NULL));
    dib.m_fileName = "kept.bmp";
    // The same CDib goes through every case, so each failure is checked against the one original
    // block and file name.
    const HDIB before = dib.m_hDib;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dib.Load(path.c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("CDib::Load() -> " + path + ": " + c.reason, 0), 0u) << err;
        EXPECT_EQ(dib.m_hDib, before);
        EXPECT_EQ(dib.m_fileName, CString("kept.bmp"));
    }
    EXPECT_FALSE(fifo.Released());
}

// Whether this process has `path` open or mapped (/proc/self/fd, maps).
bool FileInUse(const std::string& path)
{
    // readlink does not add a terminator, so only the first n bytes of target are used.
    char target[4096];
    if (DIR* d = opendir("/proc/self/fd")) {
        bool found = false;
        // The loop runs to the end instead of returning, so the directory is always closed.
        while (dirent* e = readdir(d)) {
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            // The fd links hold resolved paths, which is why the test passes a canonical path.
            if (n > 0 && std::string(target, std::size_t(n)) == path)
                found = true;
        }
        closedir(d);
        if (found)
            return true;
    }
    std::ifstream maps("/proc/self/maps");
    // Each line of /proc/self/maps ends with the mapped file's path, so a mapped file is found
    // even after its descriptor is closed.
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

TEST(Dib, AFileCutWhileItIsLoadedFailsTheLoadWithoutASignal)
{
    qntest::TempDir dir;
    // Noise compresses badly: a JPEG of several megabytes whose decoding
    // takes long enough for the file to be cut under it.
    CDib big;
    // 2400 rows of 7200 bytes each. The fixed seed gives the same noise every run.
    ASSERT_TRUE(big.Create24Bits(2400, 2400, NULL));
    std::mt19937 random(7);
    auto* bits = reinterpret_cast<BYTE*>(big.GetBits());
    for (DWORD i = 0; i < big.m_lpbi->biSizeImage; ++i)
        bits[i] = BYTE(random());
    const std::string path = std::filesystem::canonical(dir.Path()).string() + "/noise.jpg";
    ASSERT_TRUE(big.Save(path.c_str()));
    const std::vector<std::uint8_t> whole = qntest::ReadBytes(path);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round rewrites the whole file, because the previous round may have cut it.
        qntest::WriteBytes(path, whole);
        // Another program cuts the file to its first page as soon as the
        // loader has it open or mapped.
        std::atomic<bool> done{false};
        std::thread cutter([&] {
            // The cutter waits until the loader has the file open or mapped. If the load ends
            // first, done stops the wait and no cut happens.
            while (!done.load() && !FileInUse(path))
                std::this_thread::yield();
            if (!done.load()) {
                EXPECT_EQ(truncate(path.c_str(), 4096), 0);
            }
        });
        CDib dib;
        BOOL loaded = FALSE;
        DWORD fault = 0;
        testing::internal::CaptureStderr();
        // QnGuarded returns false and fills fault if the call faults, so a cut read must fail as a
        // refused load, not as a signal.
        const BOOL returned = QnGuarded([&] { loaded = dib.Load(path.c_str()); }, &fault);
        // The output is discarded because a refused load prints its reason there.
        testing::internal::GetCapturedStderr();
        done = true;
        // Joining before any ASSERT matters: a thread still joinable when this scope ends would
        // terminate the process.
        cutter.join();
        ASSERT_TRUE(returned) << std::hex << "fault 0x" << fault;
        // Read before the cut: the whole image; after it: a refused load.
        if (loaded) {
            EXPECT_EQ(dib.m_width, 2400);
        } else {
            EXPECT_FALSE(dib.IsValid());
        }
    }
}

TEST(Dib, NewDib24RefusesSizesNoImageMayHave)
{
    // Non-null and non-zero placeholders, so each refusal is seen to reset bits to null.
    BYTE* bits = reinterpret_cast<BYTE*>(1);
    std::size_t stride = 1;
    // Rows of 65535 pixels: 21846 of them pass 4 GiB, whose 32-bit image
    // size would wrap to a block smaller than one row.
    const struct {
        int w, h;
    } refused[] = {{65535, 21846}, {65536, 1}, {1, 65536}, {0, 5}, {5, 0}, {-3, 4}, {4, -3}, {16384, 16385}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(NewDib24(c.w, c.h, &bits, &stride), HDIB(0));
        EXPECT_EQ(bits, nullptr);
    }

    HDIB block = NewDib24(3, 2, &bits, &stride);
    ASSERT_NE(block, HDIB(0));
    // Three pixels of 3 bytes each are 9 bytes, padded to 12; two rows make the biSizeImage of 24.
    EXPECT_EQ(stride, 12u);
    CDib dib;
    ASSERT_TRUE(dib.Create(block));
    EXPECT_EQ(dib.m_width, 3);
    EXPECT_EQ(dib.m_height, 2);
    EXPECT_EQ(dib.m_lpbi->biSizeImage, 24u);
    const BYTE* rows = reinterpret_cast<const BYTE*>(dib.GetBits());
    for (int y = 0; y < 2; ++y)
        for (int pad = 9; pad < 12; ++pad)
            EXPECT_EQ(rows[y * 12 + pad], 0) << y;
}

TEST(Dib, CopyIsIndependent)
{
    CDib a;
    ASSERT_TRUE(a.Create24Bits(2, 2, NULL));
    PaintQuadrants(a);
    a.m_fileName = "a.bmp";
    a.m_roi = CRect(1, 0, 2, 2);
    CDib b;
    ASSERT_TRUE(b.Copy(a));
    // A separate block means a deep copy, which the pixel check below confirms after `a` changes.
    EXPECT_NE(b.m_hDib, a.m_hDib);
    EXPECT_EQ(b.m_fileName, CString("a.bmp"));
    EXPECT_EQ(b.m_roi, CRect(1, 0, 2, 2));
    CDibImage(&a).SetPixel(0, 0, 0);
    EXPECT_EQ(CDibImage(&b).GetPixel(0, 0), 0x0000FFu);
    // Copying an image onto itself succeeds.
    EXPECT_TRUE(b.Copy(b));

    CDib empty;
    // A failed copy from an empty CDib leaves the target empty too, not holding its old image.
    EXPECT_FALSE(b.Copy(empty));
    EXPECT_FALSE(b.IsValid());
}

TEST(Dib, LockKeepsTheFlagAndTheHeader)
{
    CDib dib;
    // Locking an empty CDib returns null and leaves the flag unset.
    EXPECT_EQ(dib.Lock(), nullptr);
    EXPECT_FALSE(dib.m_bLocked);
    ASSERT_TRUE(dib.Create24Bits(2, 2, NULL));
    LPBITMAPINFOHEADER h = dib.Lock();
    EXPECT_EQ(h, dib.m_lpbi);
    EXPECT_TRUE(dib.m_bLocked);
    // FindDIBBits steps past the header and table to the same place as GetBits.
    EXPECT_EQ(FindDIBBits(h), dib.GetBits());
    dib.Unlock();
    EXPECT_FALSE(dib.m_bLocked);
}

} // namespace

namespace {

// A camera frame format (16 bits, four-character code) has no table: taking
// 12 bytes after its header as masks would read past the caller's record.
TEST(Dib, FourCharacterCodeFormatsHaveNoTable)
{
    const BITMAPINFOHEADER yuy2{40, 4, 2, 1, 16, QN_FOURCC('Y', 'U', 'Y', '2'), 16, 0, 0, 0, 0};
    // The four-character code is not BI_BITFIELDS, so no masks are counted even at 16 bits.
    EXPECT_EQ(PaletteSize(&yuy2), 0);
    auto info = std::make_unique<BITMAPINFOHEADER>(yuy2); // exactly 40 bytes on the heap
    const BYTE frame[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CDib dib;
    ASSERT_TRUE(dib.Create(*reinterpret_cast<const BITMAPINFO*>(info.get()), frame));
    EXPECT_EQ(dib.GetRgbQuad(), nullptr);
    // Only the 40-byte header and the 16 bytes given by biSizeImage are copied, with nothing taken
    // between them.
    EXPECT_EQ(dib.GetBitmapInfoSize(), 40u + 16u);
    EXPECT_EQ(std::memcmp(dib.GetBits(), frame, 16), 0);
    // Not addressable pixel by pixel, but sized.
    CDibImage img(&dib);
    EXPECT_EQ(img.Width(), 4);
    // A format that cannot be read pixel by pixel reads as 0.
    EXPECT_EQ(img.GetPixel(0, 0), 0u);

    const BITMAPINFOHEADER rle8{40, 4, 2, 1, 8, BI_RLE8, 10, 0, 0, 3, 0};
    // For RLE8, biClrUsed 3 gives three 4-byte entries.
    EXPECT_EQ(PaletteSize(&rle8), 12);
    const BITMAPINFOHEADER fields32{40, 4, 2, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
    // At 32 bits, BI_BITFIELDS counts as no table, unlike the 16-bit case where the masks count as
    // 12 bytes.
    EXPECT_EQ(PaletteSize(&fields32), 0);
}

} // namespace
