// The built-in grabbers and the image-file list dialog: files in turn with
// loop off and on, conversion, crop and resize, the three records byte for
// byte, screen captures of other depths, GIF frames against the decoder,
// and the dialog driven as a user would (add, drop, delete, cancel).
#include "Gif89Reader.h"
#include "QnAnimatedGifGraber.h"
#include "QnDibCrop.h"
#include "QnImageFileGraber.h"
#include "QnImageFileGraberConfigDlg.h"
#include "QnScreenCapture.h"
#include "imagemagick.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Grabs through the protected slot, as the producer's loop does.
template <class Grabber>
class CGrab : public Grabber {
public:
    // Exposes the protected GrabNextImage so a test can pull one image at a time; each test wraps
    // the returned CDib in a unique_ptr and so owns it, and a null result is checked as a value in
    // its own right.
    CDib* Next() { return this->GrabNextImage(); }
};

// Reads one pixel of a 24-bit DIB, with y counted from the top. Each stored row is padded to a
// multiple of 4 bytes: width 8 gives 24 bytes, width 3 gives 9 rounded up to 12, and width 256
// gives 768.
COLORREF PixelAt(CDib& image, int x, int y)
{
    // Rows bottom-up, 24 bits: blue, green, red.
    const int stride = (image.Width() * 3 + 3) & ~3;
    // Stored rows run bottom-up, so row y from the top sits at stored row Height-1-y; in a 6-row
    // image, y=0 is stored row 5.
    const BYTE* p = reinterpret_cast<const BYTE*>(FindDIBBits(image.m_lpbi)) +
                    static_cast<std::size_t>(image.Height() - 1 - y) * stride + 3 * x;
    // The bytes lie blue, green, red, so they are reversed into RGB.
    return RGB(p[2], p[1], p[0]);
}

// An 8x6 24-bit picture whose pixel (x, y) is RGB(10 x, 20 y, 7), saved as BMP.
void SavePattern(const fs::path& file)
{
    CDib image;
    // A failed ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE(image.Create24Bits(8, 6));
    // 8 pixels of 3 bytes make 24 bytes, already a multiple of 4, so the rows carry no padding.
    const int stride = (8 * 3 + 3) & ~3;
    BYTE* bits = reinterpret_cast<BYTE*>(FindDIBBits(image.m_lpbi));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Row y from the top is stored row 5-y; pixel (3, 0) lies in the last stored row.
            BYTE* p = bits + (5 - y) * stride + 3 * x;
            p[0] = 7;
            // The largest values, 20*5=100 and 10*7=70, fit a byte, so the pattern is exact and
            // any pixel gives back its own coordinates.
            p[1] = static_cast<BYTE>(20 * y);
            p[2] = static_cast<BYTE>(10 * x);
        }
    ASSERT_TRUE(image.Save(file.c_str()));
}

class Grabbers : public testing::Test {
protected:
    // A fresh temporary folder for each test's files.
    qntest::TempDir dir;
    // Records the message boxes shown during the test, so they can be counted and their texts
    // compared.
    CQnMessageBoxScript boxes;

    // Makes a 4x2 BMP of one colour through the ImageMagick converter; the BMP3: prefix picks that
    // BMP format. The path is returned even when conversion failed, which the EXPECT reports
    // without stopping the test.
    std::string Solid(const char* name, const char* colour)
    {
        const std::string file = (dir / name).string();
        EXPECT_TRUE(qntest::Convert({"-size", "4x2", std::string("xc:") + colour, "BMP3:" + file}));
        return file;
    }
};

} // namespace

TEST_F(Grabbers, FileListInTurnThenNothingOrRoundAgain)
{
    // Solid needs the converter, so without it the test is skipped rather than failed.
    if (qntest::ConvertTool().empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string files[] = {Solid("a.bmp", "red"), Solid("b.bmp", "lime"), Solid("c.bmp", "blue")};
    // The same three files are grabbed once with loop off and once with it on, each run with a new
    // grabber and queue.
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        CGrab<CQnImageFileGraber> grabber;
        for (const auto& f : files)
            grabber.m_fileNameList.Add(f.c_str());
        grabber.m_bLoop = loop;
        CQnImageQueue queue;
        grabber.SetImageQueue(&queue);
        // Run set-up must accept a list of three files before any grab.
        ASSERT_TRUE(grabber.BeforeRun());
        // Four grabs over three files, so the fourth shows what happens at the end of the list.
        // With loop on, i=3 gives files[3 % 3], the first file again; with loop off, it gives
        // null.
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<CDib> image(grabber.Next());
            if (i == 3 && !loop) {
                EXPECT_EQ(image, nullptr);
                // A second null shows that the end lasts, rather than being a one-off gap.
                EXPECT_EQ(grabber.Next(), nullptr) << "and on every further grab";
                continue;
            }
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->m_fileName, files[i % 3].c_str());
        }
    }
    // With no files, set-up itself refuses, so a run never starts.
    CQnImageFileGraber empty;
    CQnImageQueue queue;
    empty.SetImageQueue(&queue);
    EXPECT_FALSE(empty.BeforeRun()) << "an empty list refuses the run";
}

TEST_F(Grabbers, UnreadableFileGivesANullGrabAndTheNextFileFollows)
{
    if (qntest::ConvertTool().empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string good = Solid("good.bmp", "red");
    CGrab<CQnImageFileGraber> grabber;
    // The missing file comes first, so the order of the grabs shows that one failure does not end
    // the list.
    grabber.m_fileNameList.Add((dir / "missing.bmp").c_str());
    grabber.m_fileNameList.Add(good.c_str());
    // Any error text from the failed load is captured and thrown away.
    testing::internal::CaptureStderr();
    EXPECT_EQ(grabber.Next(), nullptr);
    testing::internal::GetCapturedStderr();
    // The grab after the null moves on to the second file.
    std::unique_ptr<CDib> image(grabber.Next());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_fileName, good.c_str());
}

TEST_F(Grabbers, CropAppliesToEveryRectangleInsideTheImage)
{
    const fs::path file = dir / "pattern.bmp";
    SavePattern(file);
    struct Case {
        const char* what;
        RECT crop;
        bool applied;
    };
    // A RECT is {left, top, right, bottom}, with right and bottom exclusive. {2,1,5,4} gives 3x3,
    // and {4,2,8,6} reaches column 7 and row 5 of the 8x6 image. A rectangle that goes past an
    // edge, has a negative side or has zero width is not applied, and the full image comes back.
    const Case cases[] = {
        {"inside", {2, 1, 5, 4}, true},
        {"reaching the right and bottom edges", {4, 2, 8, 6}, true},
        {"the whole image", {0, 0, 8, 6}, true},
        {"one pixel inside the right edge", {3, 0, 7, 6}, true},
        {"past the right edge", {3, 0, 9, 6}, false},
        {"past the bottom edge", {0, 3, 4, 7}, false},
        {"negative left", {-1, 0, 4, 4}, false},
        {"empty", {3, 3, 3, 5}, false},
    };
    // Each case uses a new grabber, so no state from an earlier crop carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGrab<CQnImageFileGraber> grabber;
        grabber.m_fileNameList.Add(file.c_str());
        grabber.m_rectCrop = c.crop;
        std::unique_ptr<CDib> image(grabber.Next());
        ASSERT_NE(image, nullptr);
        // PixelAt reads only 24-bit pixels, so the depth is checked first.
        ASSERT_EQ(image->m_lpbi->biBitCount, 24);
        EXPECT_EQ(image->m_fileName, file.c_str());
        // A refused crop is not an error: the grab still succeeds and returns the whole 8x6 image.
        if (!c.applied) {
            EXPECT_EQ(image->Width(), 8);
            EXPECT_EQ(image->Height(), 6);
            continue;
        }
        ASSERT_EQ(image->Width(), c.crop.right - c.crop.left);
        ASSERT_EQ(image->Height(), c.crop.bottom - c.crop.top);
        // Pixel (x, y) of the crop is pixel (left+x, top+y) of the pattern; for {2,1,5,4}, crop
        // pixel (0,0) must be RGB(20, 20, 7).
        for (int y = 0; y < image->Height(); ++y)
            for (int x = 0; x < image->Width(); ++x)
                ASSERT_EQ(PixelAt(*image, x, y), RGB(10 * (c.crop.left + x), 20 * (c.crop.top + y), 7))
                    << x << "," << y;
    }
}

TEST_F(Grabbers, ConvertAndResizeGiveTwentyFourBitImages)
{
    if (qntest::ConvertTool().empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    // A palette file of more than 16 colours (a gradient from top to
    // bottom): 8 bits per pixel.
    const std::string file = (dir / "palette.bmp").string();
    // A 3x40 red-to-blue gradient forced to palette type; the probe below makes sure the saved
    // file really is 8-bit, or the test would not exercise conversion.
    ASSERT_TRUE(qntest::Convert({"-size", "3x40", "gradient:red-blue", "-type", "Palette", "BMP3:" + file}));
    {
        CDib probe;
        ASSERT_TRUE(probe.Load(file.c_str()));
        ASSERT_EQ(probe.m_lpbi->biBitCount, 8);
    }
    // ImageMagick's own decoding is the reference: 3 bytes per pixel, rows from the top, so 3 x 40
    // pixels give 360 bytes.
    const std::vector<std::uint8_t> magick = qntest::MagickRgb(file);
    ASSERT_EQ(magick.size(), 3u * 40 * 3);
    CGrab<CQnImageFileGraber> grabber;
    grabber.m_fileNameList.Add(file.c_str());
    grabber.m_bConvertTo24 = true;
    std::unique_ptr<CDib> converted(grabber.Next());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->m_lpbi->biBitCount, 24);
    EXPECT_EQ(converted->m_fileName, file.c_str());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 3; ++x) {
            // Pixel (x, y) starts at byte 3*(y*3+x) of that top-down buffer; (2, 1) starts at byte
            // 15.
            const std::uint8_t* m = &magick[3 * (y * 3 + x)];
            ASSERT_EQ(PixelAt(*converted, x, y), RGB(m[0], m[1], m[2])) << x << "," << y;
        }

    // The same grabber grabs again with conversion off and resize on; the result is still expected
    // to be 24-bit.
    grabber.m_bConvertTo24 = false;
    grabber.m_bResize = true;
    grabber.m_nResizeWidth = 256;
    grabber.m_nResizeHeight = 128;
    std::unique_ptr<CDib> resized(grabber.Next());
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->m_lpbi->biBitCount, 24);
    EXPECT_EQ(resized->Width(), 256);
    EXPECT_EQ(resized->Height(), 128);
    // Only the corners are compared. Resizing 3x40 to 256x128 maps top-left to top-left and (255,
    // 127) to the source's (2, 39); the inner pixels are not checked.
    EXPECT_EQ(PixelAt(*resized, 0, 0), PixelAt(*converted, 0, 0));
    EXPECT_EQ(PixelAt(*resized, 255, 127), PixelAt(*converted, 2, 39));
}

TEST_F(Grabbers, FileGrabberRecordAndASizeThatCannotMakeAnImage)
{
    CQnImageFileGraber grabber;
    grabber.m_bLoop = false;
    grabber.m_bConvertTo24 = true;
    grabber.m_bResize = true;
    grabber.m_nResizeWidth = 320;
    grabber.m_nResizeHeight = 240;
    grabber.m_rectCrop = {1, 2, 30, 40};
    grabber.m_fileNameList.Add("a.jpg");
    grabber.m_fileNameList.Add("dir/b.bmp");
    // The record holds nine ints in order: loop, convert, resize, width, height, then the crop's
    // left, top, right and bottom. Two bytes {2, 0} carry the list's count of 2, and each name
    // follows.
    Bytes expected;
    PutInts(expected, {0, 1, 1, 320, 240, 1, 2, 30, 40});
    expected.insert(expected.end(), {2, 0});
    PutString(expected, "a.jpg");
    PutString(expected, "dir/b.bmp");
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { grabber.SaveConfig(ar); }), expected);

    CQnImageFileGraber loaded;
    // A stale entry is added before loading. Saving back equal bytes proves the load empties the
    // list first rather than appending to it.
    loaded.m_fileNameList.Add("old");
    LoadBytes(expected, [&](CArchive& ar) { loaded.LoadConfig(ar); });
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { loaded.SaveConfig(ar); }), expected) << "list emptied first";

    // A width of 0 cannot make an image: kept, said, and no resize happens.
    Bytes zero;
    // Loop on, no conversion, resize to 0x128, an all-zero crop and an empty list (count bytes {0,
    // 0}).
    PutInts(zero, {1, 0, 1, 0, 128, 0, 0, 0, 0});
    zero.insert(zero.end(), {0, 0});
    CGrab<CQnImageFileGraber> bad;
    testing::internal::CaptureStderr();
    LoadBytes(zero, [&](CArchive& ar) { bad.LoadConfig(ar); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQnImageFileGraber::LoadConfig() -> resize to 0 x 128 is outside 1..30000, images are not resized\n");
    // The all-zero crop is refused as in the crop test, so the 8-pixel width shows that neither
    // crop nor resize changed the image.
    const fs::path file = dir / "pattern.bmp";
    SavePattern(file);
    bad.m_fileNameList.Add(file.c_str());
    std::unique_ptr<CDib> image(bad.Next());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 8);
}

TEST_F(Grabbers, ScreenCaptureRecordAndDepthsBelowTwentyFour)
{
    // A new capture saves the four ints 0, 0, 100, 100. Loading other values and saving them back
    // checks both directions of the record.
    CQnScreenCapture capture;
    EXPECT_EQ(capture.Name(), "ScreenCapture");
    Bytes expected;
    PutInts(expected, {0, 0, 100, 100});
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { capture.SaveConfig(ar); }), expected);
    Bytes other;
    PutInts(other, {5, 6, 25, 16});
    LoadBytes(other, [&](CArchive& ar) { capture.LoadConfig(ar); });
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { capture.SaveConfig(ar); }), other);

    // A 16-bit capture of 2x1 (white, then pure red in 5-5-5).
    static RECT asked;
    // Replaces the screen grab. It records the asked rectangle and returns a fresh 2x1 16-bit DIB,
    // whose handle Detach hands over to the caller.
    const auto sixteen = [](LPRECT rect) -> HDIB {
        asked = *rect;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = 1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 16;
        const WORD pixels[2] = {0x7FFF, 0x7C00};
        CDib dib;
        dib.Create(info, pixels);
        return dib.Detach();
    };
    // SetCaptureFunction returns the function it replaces, which is put back at the end of the
    // test.
    const QnScreenCaptureFn before = CQnScreenCapture::SetCaptureFunction(sixteen);
    CGrab<CQnScreenCapture> grabber;
    grabber.m_rectScreen = {5, 6, 25, 16};
    std::unique_ptr<CDib> image(grabber.Next());
    ASSERT_NE(image, nullptr);
    // The grabber passes its m_rectScreen on unchanged: left 5 and bottom 16.
    EXPECT_EQ(asked.left, 5);
    EXPECT_EQ(asked.bottom, 16);
    // The 16-bit capture arrives as 24-bit, with each full 5-bit field widened to 255.
    EXPECT_EQ(image->m_lpbi->biBitCount, 24);
    EXPECT_EQ(image->m_fileName, "ScrCap.jpg");
    EXPECT_EQ(PixelAt(*image, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(*image, 1, 0), RGB(255, 0, 0));

    // A capture that returns a null handle.
    CQnScreenCapture::SetCaptureFunction([](LPRECT) -> HDIB { return 0; });
    EXPECT_EQ(grabber.Next(), nullptr) << "no screen, no image";
    CQnScreenCapture::SetCaptureFunction(before);
}

TEST_F(Grabbers, GifFramesAreTheDecodersAndAMissingFileRefusesTheRun)
{
    if (qntest::ConvertTool().empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string gif = (dir / "anim.gif").string();
    // Three 6x4 frames, red, lime and blue, with a delay of 10.
    ASSERT_TRUE(qntest::Convert({"-delay", "10", "-size", "6x4", "xc:red", "xc:lime", "xc:blue", gif}));
    CQnImageQueue queue;
    CGrab<CQnAnimatedGifGraber> grabber;
    grabber.SetImageQueue(&queue);
    grabber.m_strFilePath = gif.c_str();
    // Set-up opens the file and must succeed before grabbing.
    ASSERT_TRUE(grabber.BeforeRun());
    CGif89Reader reader;
    // The decoder, read on its own, is the reference; Open returns 1 on this file.
    ASSERT_EQ(reader.Open(gif.c_str()), 1);
    // Four steps, one more than the file's frames, so the step after the last frame is compared as
    // well.
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<CDib> mine(grabber.Next());
        std::unique_ptr<CDib> theirs(reader.GetNextDib(0xFFFFFF));
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        // The sizes are compared first, so memcmp never reads past the shorter block; then the
        // whole block of that size must match byte for byte.
        ASSERT_EQ(mine->GetBitmapInfoSize(), theirs->GetBitmapInfoSize());
        EXPECT_EQ(std::memcmp(mine->m_lpbi, theirs->m_lpbi, mine->GetBitmapInfoSize()), 0) << "frame " << i;
    }
    // Every grab is counted, the fourth included.
    EXPECT_EQ(grabber.m_nFrameCounter, 4);

    // For a path that does not exist, set-up refuses and shows exactly one box naming the path.
    CQnAnimatedGifGraber missing;
    missing.SetImageQueue(&queue);
    missing.m_strFilePath = (dir / "none.gif").c_str();
    EXPECT_FALSE(missing.BeforeRun());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Fail to open " + (dir / "none.gif").string() + "\n");
}

TEST_F(Grabbers, GifGrabberRecordWritesNoneForAnEmptyPath)
{
    CQnAnimatedGifGraber grabber;
    Bytes expected;
    // A new grabber's record holds loop 1 and delay 200, then the path, which is written as the
    // text none because it is empty.
    PutInts(expected, {1, 200});
    PutString(expected, "none");
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { grabber.SaveConfig(ar); }), expected);
    CQnAnimatedGifGraber loaded;
    LoadBytes(expected, [&](CArchive& ar) { loaded.LoadConfig(ar); });
    // Loading does not turn none back into an empty path.
    EXPECT_EQ(loaded.m_strFilePath, "none") << "read back as that text";
    Bytes other;
    // A second load into the same object replaces the values: loop off, delay 50.
    PutInts(other, {0, 50});
    PutString(other, "x.gif");
    LoadBytes(other, [&](CArchive& ar) { loaded.LoadConfig(ar); });
    EXPECT_FALSE(loaded.m_bLoop);
    EXPECT_EQ(loaded.m_nFrameDelay, 50);
}

// ---- the file-list dialog ----

namespace {

// A short name for the dialog, whose control ids the helpers and tests use.
typedef CQnImageFileGraberConfigDlg Dlg;

// Returns the texts of the dialog's file list box in display order.
std::vector<std::string> ListBoxItems(CWnd* dlg)
{
    std::vector<std::string> items;
    auto* box = static_cast<CListBox*>(dlg->GetDlgItem(Dlg::IDC_FILE_LIST));
    for (int i = 0; i < box->GetCount(); ++i) {
        CString s;
        box->GetText(i, s);
        items.push_back((LPCTSTR)s);
    }
    return items;
}

// Sends a drop of the given files straight to each top-level widget with the given title. event()
// is called directly, so the drop is handled before the function returns, while the stack-held
// mime data is still alive.
void DropFiles(const char* caption, const std::vector<std::string>& files)
{
    QList<QUrl> urls;
    for (const auto& f : files)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(f)));
    QMimeData mime;
    mime.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == caption)
            static_cast<QObject*>(w)->event(&drop);
}

} // namespace

TEST_F(Grabbers, DialogAddsDropsDeletesAndCancelKeepsTheList)
{
    // The working folder is moved to the temporary folder for the dialog run and restored after
    // the dialog closes.
    const fs::path keep = fs::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const fs::path pattern = dir / "pattern.bmp";
    SavePattern(pattern);
    const fs::path second = dir / "second.bmp";
    SavePattern(second);
    // A text file, dropped together with an image, that the dialog must reject.
    const fs::path text = dir / "notes.txt";
    { std::ofstream(text) << "no image\n"; }

    CStringArray list;
    list.Add("first.bmp");
    list.Add("second.bmp");
    list.Add("third.bmp");
    CQnImageFileGraberConfigDlg dlg;
    dlg.SetFileNameList(&list);
    // Two files picked at once in the chooser.
    CQnCommonDialogScript files({QnCommonDialogAnswer::Paths({pattern.string(), second.string()})});
    std::string dropped;
    std::vector<std::string> afterDelete, afterAdd;
    int selected = -1;
    // Run shows the dialog through the second function and calls the first until it returns true;
    // each call that finds the dialog performs the next step.
    CDialogDriver driver;
    int step = 0;
    ASSERT_TRUE(driver.Run(
        [&] {
            // Until the dialog is on screen, the call returns false and is tried again, without
            // counting a step.
            CWnd* w = FindCaptioned("ImageFileGraber.Config");
            if (w == nullptr)
                return false;
            auto* box = static_cast<CListBox*>(w->GetDlgItem(Dlg::IDC_FILE_LIST));
            switch (step++) {
            case 0:
                // The middle entry is selected and deleted, and the selection is read afterwards
                // to see where it lands.
                box->SetCurSel(1);
                PressButton(w, Dlg::IDC_DELETE);
                afterDelete = ListBoxItems(w);
                selected = box->GetCurSel();
                return false;
            case 1:
                // Add opens the file chooser, which the script answers with two paths.
                PressButton(w, Dlg::IDC_ADD);
                afterAdd = ListBoxItems(w);
                // Capture starts before the drop and ends in the next step, so everything the drop
                // writes is collected.
                testing::internal::CaptureStderr();
                DropFiles("ImageFileGraber.Config", {pattern.string(), text.string()});
                return false;
            case 2:
                dropped = testing::internal::GetCapturedStderr();
                // Cancel closes the dialog; returning true ends the driving.
                PressButton(w, IDCANCEL);
                return true;
            }
            return true;
        },
        [&] { dlg.DoModal(); }));
    ASSERT_EQ(chdir(keep.c_str()), 0);

    // The delete removes second.bmp and keeps the others in order.
    EXPECT_EQ(afterDelete, (std::vector<std::string>{"first.bmp", "third.bmp"}));
    EXPECT_EQ(selected, 1) << "the entry now at that place";
    // Full paths: the list must name the same files from any working folder.
    EXPECT_EQ(afterAdd, (std::vector<std::string>{"first.bmp", "third.bmp", pattern.string(), second.string()}));
    // qnbase says why first; then the dialog's own line.
    const std::string line = "CQnImageFileGraberConfigDlg::OnDropFiles() -> file " + text.string() + " is not supported\n";
    // The line is checked as the tail of the output, so whatever comes before it is allowed.
    ASSERT_GE(dropped.size(), line.size());
    EXPECT_EQ(dropped.substr(dropped.size() - line.size()), line);
    // No output mentions the image file, so it was accepted without complaint.
    EXPECT_EQ(dropped.find("pattern.bmp"), std::string::npos) << "the image was taken";
    // The list given to the dialog is changed in place: first, third, the two chosen files and the
    // dropped image, five in all, with the image appearing twice.
    ASSERT_EQ(list.GetSize(), 5) << "Cancel keeps the list changes";
    EXPECT_EQ(list[2], pattern.string().c_str());
    EXPECT_EQ(list[4], pattern.string().c_str()) << "dropped, with its full path";
    ASSERT_EQ(files.Records().size(), 1u);
    // The chooser must allow several files to be picked at once.
    EXPECT_TRUE(files.Records()[0].flags & OFN_ALLOWMULTISELECT);
    // The first filter shows every picture the grabbers read.
    const std::string filter = files.Records()[0].filter;
    // The filter string is separated by bars; the part before the first bar is the first filter's
    // description.
    const std::string first = filter.substr(0, filter.find('|'));
    for (const char* type : {"*.bmp", "*.dib", "*.jpg", "*.jpeg"})
        EXPECT_NE(first.find(type), std::string::npos) << type << " is not in the first filter: " << filter;
    // It ends with the all-files filter and the double bar that closes the list.
    EXPECT_NE(filter.find("|All Files (*.*)|*.*||"), std::string::npos) << filter;
}

TEST_F(Grabbers, DialogRefusesASizeThatCannotMakeAnImage)
{
    CStringArray list;
    CQnImageFileGraberConfigDlg dlg;
    dlg.SetFileNameList(&list);
    bool refused = false;
    CDialogDriver driver;
    int step = 0;
    ASSERT_TRUE(driver.Run(
        [&] {
            CWnd* w = FindCaptioned("ImageFileGraber.Config");
            if (w == nullptr)
                return false;
            if (step++ == 0) {
                // A width of 0 followed by Done must be refused with a box while the dialog stays
                // open.
                w->SetDlgItemText(Dlg::IDC_RESIZE_WIDTH, "0");
                PressButton(w, Dlg::IDC_DONE);
                return false;
            }
            // Checked on the next call: exactly one box so far, and the dialog is still found.
            refused = boxes.Count() == 1 && FindCaptioned("ImageFileGraber.Config") != nullptr;
            // A valid width lets Done close the dialog, which ends the driving.
            w->SetDlgItemText(Dlg::IDC_RESIZE_WIDTH, "640");
            PressButton(w, Dlg::IDC_DONE);
            return true;
        },
        [&] { dlg.DoModal(); }));
    EXPECT_TRUE(refused);
    ASSERT_GE(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Please enter an integer between 1 and 30000.");
    // The accepted width reaches the dialog's member; the height field was not touched and holds
    // 128.
    EXPECT_EQ(dlg.m_nWidth, 640);
    EXPECT_EQ(dlg.m_nHeight, 128);
}
