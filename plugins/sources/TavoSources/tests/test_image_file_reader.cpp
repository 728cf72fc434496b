// The image-file list node: order, loop, random order from the process's
// 15-bit generator, conversion, crop (a crop reaching the right or bottom
// edge applies), resize, damaged files, and its record as bytes. Pictures
// are made with ImageMagick in the test run and compared with its decoding.
#include "QnCadImageFileReader.h"
#include "movie_files.h"
#include "support/cad_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// Makes a picture with ImageMagick's convert in the temp folder and returns its path. A non-zero
// exit fails the current test, but the path is returned anyway.
std::string Picture(const std::string& name, const std::string& args)
{
    std::string path = qntest::TempDir() + "/" + name;
    int status = 0;
    // An output format prefix ("BMP3:") sticks to the file name.
    const bool prefix = args.size() >= 5 && args.compare(args.size() - 5, 5, "BMP3:") == 0;
    qntest::RunCommand("convert " + args + (prefix ? "'" : " '") + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << args << ": " << name;
    return path;
}

// Each picture is made once, on first use, and kept in a function-local static for the rest of the
// process.
const std::string& Rose() { static std::string p = Picture("rose.bmp", "rose: -type TrueColor BMP3:"); return p; }
const std::string& Rose8() { static std::string p = Picture("rose8.bmp", "rose: -colors 200 -type Palette BMP3:"); return p; }
const std::string& Rose32() { static std::string p = Picture("rose32.bmp", "rose: -alpha set -define bmp:format=bmp4"); return p; }
const std::string& Plasma100() { static std::string p = Picture("plasma100.jpg", "-seed 3 -size 100x100 plasma:"); return p; }
// 101 pixels at 3 bytes make a 303-byte row, which a DIB pads to 304, so this picture exercises
// row padding.
const std::string& Plasma101() { static std::string p = Picture("plasma101.bmp", "-seed 4 -size 101x101 plasma: -type TrueColor BMP3:"); return p; }
const std::string& Damaged()
{
    // Keeps only the first 300 bytes of a whole JPEG, so the cut file starts like a JPEG but stops
    // partway.
    static std::string p = [] {
        std::string whole = Picture("whole.jpg", "logo: -resize 50%");
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string cut = qntest::TempDir() + "/damaged.jpg";
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 300);
        return cut;
    }();
    return p;
}

// ImageMagick's pixels of a file (cropped when geometry is given) as the
// bits of a bottom-up 24-bit DIB.
std::string MagickBits(const std::string& path, const std::string& crop = "")
{
    std::string size = qntest::RunCommand("identify -format '%w %h' '" + path + "'" + (crop.empty() ? "" : ""));
    int w = 0, h = 0;
    // w and h start as the whole picture's size. A crop geometry such as "50x30+10+20" then
    // replaces them with 50 and 30.
    std::sscanf(size.c_str(), "%d %d", &w, &h);
    if (!crop.empty())
        std::sscanf(crop.c_str(), "%dx%d", &w, &h);
    // bgr:- writes raw 8-bit blue, green and red bytes, top row first, with no header and no
    // padding.
    std::string rgb = qntest::RunCommand("convert '" + path + "'" + (crop.empty() ? "" : " -crop " + crop) + " -depth 8 bgr:-");
    const int row = (w * 3 + 3) & ~3;
    std::string bits(static_cast<size_t>(row) * h, '\0');
    // If convert gave fewer than w * h * 3 bytes, the loop does nothing and the result stays all
    // zero bytes.
    for (int y = 0; y < h && rgb.size() >= static_cast<size_t>(w) * h * 3; ++y)
        bits.replace(static_cast<size_t>(h - 1 - y) * row, w * 3, rgb, static_cast<size_t>(y) * w * 3, w * 3);
    return bits;
}

// An archive count below 0xFFFF: one 16-bit word.
void PutWordCount(Bytes& b, int n)
{
    // The low byte is written first, then the high byte.
    b.push_back(static_cast<unsigned char>(n));
    b.push_back(static_cast<unsigned char>(n >> 8));
}

// Same stride rule as in the AVI tests: each row is padded up to a multiple of four bytes.
std::string Bits(CDib* dib)
{
    LPBITMAPINFOHEADER hdr = dib->Lock();
    const int row = (dib->Width() * hdr->biBitCount / 8 + 3) & ~3;
    return std::string(FindDIBBits(hdr), static_cast<size_t>(row) * dib->Height());
}

// What the test keeps from one output frame, copied out before the frame is deleted.
struct Emitted {
    std::string file; // the image's file name
    int width, height, bits;
    std::string pixels;
};

// Runs a copy of settings rather than settings itself: its record is saved and loaded into a fresh
// node, so every case also checks that each setting survives the record. Returns nothing when
// BeforeRun refuses, and only the cycles that gave a frame.
std::vector<Emitted> RunNode(CQnCadImageFileReader& settings, int cycles)
{
    CNodeCycle<CQnCadImageFileReader> node;
    Bytes record = SavedRecord(settings);
    LoadBytes(record, [&](CArchive& ar) { node.LoadSelf(ar); });
    CQnCadLink link;
    node.SetOutputPinLinkQueue(0, &link);
    std::vector<Emitted> out;
    if (node.BeforeRun()) {
        for (int i = 0; i < cycles; ++i) {
            node.ProcessCode();
            if (CDib* d = node.Take(0)) {
                out.push_back({std::string(d->m_fileName), d->Width(), d->Height(), d->m_lpbi->biBitCount, Bits(d)});
                // The test owns each frame it takes and frees it here.
                delete d;
            }
        }
    }
    node.SetOutputPinLinkQueue(0, nullptr);
    return out;
}

TEST(ImageFileReader, ListOrderConversionCropAndResize)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::function<void(CQnCadImageFileReader&)> set;
        int cycles;
        std::vector<std::string> names; // the files the images came from
        int width, height, bits;         // of every image (0: not checked)
        std::string pixels;              // of the first image (empty: not checked)
    };
    // Crop rectangles are left, top, right, bottom: SetRect(10, 20, 60, 50) gives 60 - 10 = 50 by
    // 50 - 20 = 30, matching "50x30+10+20". A crop ending at 100, 100 on a 100 x 100 picture
    // applies; one ending at 101 leaves the picture whole. With loop off, the damaged file gives
    // nothing and four cycles yield Rose once.
    const Case cases[] = {
        {"loop off: three images, then nothing", {Rose(), Plasma100(), Plasma101()},
         [](CQnCadImageFileReader& n) { n.m_bLoop = false; }, 6, {Rose(), Plasma100(), Plasma101()}, 0, 0, 0, ""},
        {"loop on wraps", {Rose(), Plasma100()}, [](CQnCadImageFileReader&) {}, 3, {Rose(), Plasma100(), Rose()}, 0, 0, 0,
         MagickBits(Rose())},
        {"random order with one file", {Plasma101()}, [](CQnCadImageFileReader& n) { n.m_nRandomOrder = 1; }, 3,
         {Plasma101(), Plasma101(), Plasma101()}, 101, 101, 24, ""},
        {"crop to the right and bottom edges applies", {Plasma100()},
         [](CQnCadImageFileReader& n) { n.m_rectCrop.SetRect(0, 0, 100, 100); }, 1, {Plasma100()}, 100, 100, 24,
         MagickBits(Plasma100())},
        {"crop inside a 101 x 101 image", {Plasma101()},
         [](CQnCadImageFileReader& n) { n.m_rectCrop.SetRect(0, 0, 100, 100); }, 1, {Plasma101()}, 100, 100, 24,
         MagickBits(Plasma101(), "100x100+0+0")},
        {"crop with an offset", {Plasma101()},
         [](CQnCadImageFileReader& n) { n.m_rectCrop.SetRect(10, 20, 60, 50); }, 1, {Plasma101()}, 50, 30, 24,
         MagickBits(Plasma101(), "50x30+10+20")},
        {"crop past the edge is ignored", {Plasma100()},
         [](CQnCadImageFileReader& n) { n.m_rectCrop.SetRect(0, 0, 101, 100); }, 1, {Plasma100()}, 100, 100, 24, ""},
        {"resize gives exactly the resize size", {Rose(), Plasma101()},
         [](CQnCadImageFileReader& n) { n.m_bResize = true; n.m_nResizeWidth = 33; n.m_nResizeHeight = 17; }, 2,
         {Rose(), Plasma101()}, 33, 17, 24, ""},
        {"8-bit in, 24-bit out with convert on", {Rose8()},
         [](CQnCadImageFileReader& n) { n.m_bConvertTo24Bits = true; }, 1, {Rose8()}, 70, 46, 24, MagickBits(Rose8())},
        {"8-bit stays 8-bit with convert off", {Rose8()}, [](CQnCadImageFileReader&) {}, 1, {Rose8()}, 70, 46, 8, ""},
        {"32-bit untouched by convert", {Rose32()},
         [](CQnCadImageFileReader& n) { n.m_bConvertTo24Bits = true; }, 1, {Rose32()}, 70, 46, 32, ""},
        {"a damaged file is skipped and the list moves on", {Damaged(), Rose()},
         [](CQnCadImageFileReader& n) { n.m_bLoop = false; }, 4, {Rose()}, 70, 46, 24, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQnCadImageFileReader settings;
        for (const std::string& f : c.files)
            settings.m_fileList.Add(f.c_str());
        c.set(settings);
        // Decoder messages on standard error are captured and thrown away; only the frames are
        // checked.
        testing::internal::CaptureStderr();
        std::vector<Emitted> out = RunNode(settings, c.cycles);
        testing::internal::GetCapturedStderr();
        std::vector<std::string> names;
        for (const Emitted& e : out) {
            names.push_back(e.file);
            // A width of 0 in the case means size and depth go unchecked.
            if (c.width) {
                EXPECT_EQ(e.width, c.width);
                EXPECT_EQ(e.height, c.height);
                EXPECT_EQ(e.bits, c.bits);
            }
        }
        EXPECT_EQ(names, c.names);
        // Pixels are compared for the first frame only, and only when the case supplies them.
        if (!c.pixels.empty() && !out.empty()) {
            EXPECT_TRUE(out[0].pixels == c.pixels);
        }
    }
}

// The resize step must give the pixels qnbase's stretching Draw gives of
// the same (converted, cropped) picture: the reference is ImageMagick's
// decoding, cropped by ImageMagick, drawn into an image of the resize size.
TEST(ImageFileReader, ResizedFramesEqualDrawOfTheReference)
{
    struct Case {
        const char* what;
        const std::string& file;
        CRect crop;        // empty: none
        std::string magickCrop;
        int width, height; // resize size
    };
    const Case cases[] = {
        {"enlarged, not a whole multiple", Rose(), CRect(), "", 101, 77},
        {"reduced to an odd size", Plasma101(), CRect(), "", 33, 17},
        {"cropped, then reduced in one direction only", Plasma101(), CRect(10, 20, 60, 50), "50x30+10+20", 50, 7},
        {"8-bit picture converted, then enlarged", Rose8(), CRect(), "", 140, 46},
        {"cropped to the edges of a JPEG, then stretched", Plasma100(), CRect(0, 0, 100, 100), "", 3, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQnCadImageFileReader settings;
        settings.m_fileList.Add(c.file.c_str());
        settings.m_bConvertTo24Bits = true;
        // An empty CRect means no crop. The last case's crop covers the whole 100 x 100 JPEG, so
        // its reference needs no ImageMagick crop.
        settings.m_rectCrop = c.crop;
        settings.m_bResize = true;
        settings.m_nResizeWidth = c.width;
        settings.m_nResizeHeight = c.height;
        std::vector<Emitted> out = RunNode(settings, 1);
        ASSERT_EQ(out.size(), 1u);

        // The reference's size is the whole file's size, or the crop geometry's width and height.
        int w = 0, h = 0;
        if (c.magickCrop.empty())
            std::sscanf(qntest::RunCommand("identify -format '%w %h' '" + c.file + "'").c_str(), "%d %d", &w, &h);
        else
            std::sscanf(c.magickCrop.c_str(), "%dx%d", &w, &h);
        const std::string bits = MagickBits(c.file, c.magickCrop);
        CDib reference;
        // Builds a 24-bit DIB at that size from ImageMagick's bottom-up bits.
        ASSERT_TRUE(reference.Create24Bits(w, h, bits.data()));
        CDib drawn;
        ASSERT_TRUE(drawn.Create24Bits(c.width, c.height));
        {
            // The DC draws reference stretched over all of drawn; its block ends before drawn's
            // bits are read.
            CDibDC dc(NULL, &drawn);
            CRect all(0, 0, c.width, c.height);
            ASSERT_TRUE(reference.Draw(&dc, all));
        }
        EXPECT_EQ(out[0].width, c.width);
        EXPECT_EQ(out[0].height, c.height);
        EXPECT_EQ(out[0].bits, 24);
        // The node's resized frame must equal this drawing byte for byte.
        EXPECT_TRUE(out[0].pixels == Bits(&drawn));
    }
}

TEST(ImageFileReader, RandomOrderFollowsTheSeededGenerator)
{
    CQnCadImageFileReader settings;
    const std::string files[] = {Rose(), Plasma100(), Plasma101()};
    for (const std::string& f : files)
        settings.m_fileList.Add(f.c_str());
    settings.m_nRandomOrder = 1;
    const unsigned seed = 1234;
    // Fixes the node's seed at 1234 for this run; passing nullptr afterwards removes it so later
    // tests are unaffected.
    CQnCadImageFileReader::SetSeedForTests(&seed);
    std::vector<Emitted> out = RunNode(settings, 8);
    CQnCadImageFileReader::SetSeedForTests(nullptr);
    // Replays the generator from the same seed. Each of the 8 frames must be the file picked by
    // one QnRand() % 3, which holds only if the node draws exactly one number per frame, in order.
    QnSrand(seed);
    ASSERT_EQ(out.size(), 8u);
    for (const Emitted& e : out)
        EXPECT_EQ(e.file, files[QnRand() % 3]);
}

// Files that cannot be opened are named in one box at the start and passed
// over without being tried again: every cycle still gives a picture, in
// list order and in random order alike; a list of which none opens is
// refused.
TEST(ImageFileReader, MissingFilesAreNamedAndPassedOver)
{
    const std::string gone = qntest::TempDir() + "/gone.bmp";
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int random;
        std::vector<std::string> names;
        std::string box;
    };
    // In list order the missing middle file costs no cycle, so four cycles give Rose, Plasma101,
    // Rose, Plasma101. In random order only Rose can be picked. A list holding only the missing
    // file gets no frames, and its box adds a closing sentence.
    const Case cases[] = {
        {"in list order", {Rose(), gone, Plasma101()}, 0, {Rose(), Plasma101(), Rose(), Plasma101()},
         "ImageFileReader:-1 cannot open 1 of its 3 image files:\n" + gone},
        {"in random order", {gone, Rose()}, 1, {Rose(), Rose(), Rose(), Rose()},
         "ImageFileReader:-1 cannot open 1 of its 2 image files:\n" + gone},
        {"none opens", {gone}, 0, {},
         "ImageFileReader:-1 cannot open 1 of its 1 image files:\n" + gone + "\nIt has nothing to show and does not start."},
    };
    // A fixed seed keeps the random-order case the same on every run.
    const unsigned seed = 99;
    CQnCadImageFileReader::SetSeedForTests(&seed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQnCadImageFileReader settings;
        for (const std::string& f : c.files)
            settings.m_fileList.Add(f.c_str());
        settings.m_nRandomOrder = c.random;
        CQnMessageBoxScript boxes;
        testing::internal::CaptureStderr();
        std::vector<Emitted> out = RunNode(settings, 4);
        const std::string said = testing::internal::GetCapturedStderr();
        std::vector<std::string> names;
        for (const Emitted& e : out)
            names.push_back(e.file);
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, c.box);
        // The missing file's name must not appear on standard error during the cycles, which shows
        // it was not opened again after the start.
        EXPECT_EQ(said.find("gone.bmp"), std::string::npos) << "tried again: " << said;
    }
    CQnCadImageFileReader::SetSeedForTests(nullptr);
}

TEST(ImageFileReader, EmptyListRefusesAndRecordIsExact)
{
    CNodeCycle<CQnCadImageFileReader> node;
    CQnCadLink link;
    node.SetOutputPinLinkQueue(0, &link);
    // A node with an empty list refuses to start.
    EXPECT_FALSE(node.BeforeRun());
    node.SetOutputPinLinkQueue(0, nullptr);

    CQnCadImageFileReader fresh;
    Bytes want = NodeRecord("ImageFileReader", 0, 1, {0, 0, 37, 31, 0, 0, 0, 0, 27, 12, 37, 22});
    PutString(want, "NoName");
    // A fresh node's settings: loop 1, then convert, resize and random order 0, resize size 256 x
    // 128, and an empty crop.
    PutInts(want, {1, 0, 0, 0, 256, 128, 0, 0, 0, 0});
    PutWordCount(want, 0); // an empty list
    EXPECT_EQ(SavedRecord(fresh), want);

    CQnCadImageFileReader set;
    set.m_bLoop = false;
    set.m_bConvertTo24Bits = true;
    set.m_bResize = true;
    set.m_nRandomOrder = 1;
    set.m_nResizeWidth = 64;
    set.m_nResizeHeight = 48;
    set.m_rectCrop.SetRect(1, 2, 3, 4);
    set.m_fileList.Add("/a.bmp");
    set.m_fileList.Add("b.jpg");
    Bytes full = NodeRecord("ImageFileReader", 0, 1, {0, 0, 37, 31, 0, 0, 0, 0, 27, 12, 37, 22});
    PutString(full, "NoName");
    PutInts(full, {0, 1, 1, 1, 64, 48, 1, 2, 3, 4});
    PutWordCount(full, 2);
    PutString(full, "/a.bmp");
    PutString(full, "b.jpg");
    EXPECT_EQ(SavedRecord(set), full);
    // LoadSelf empties the list first; booleans are true only for 1.
    CQnCadImageFileReader loaded;
    // A stale entry that must be gone after loading; the equal record below proves it is.
    loaded.m_fileList.Add("stale.bmp");
    LoadBytes(full, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(SavedRecord(loaded), full);
    Bytes two = full;
    // The last 15 bytes are the count word and the two names, and the 40 bytes before them are the
    // ten 4-byte settings. + 4 lands on the low byte of the second setting, the convert flag.
    two[two.size() - 15 - 40 + 4] = 2; // the convert word: 1 -> 2
    CQnCadImageFileReader odd;
    LoadBytes(two, [&](CArchive& ar) { odd.LoadSelf(ar); });
    // A stored 2 reads as false, because only 1 counts as true.
    EXPECT_FALSE(odd.m_bConvertTo24Bits);
}

} // namespace
