// The animated-GIF, screen-capture and built-in MPEG source nodes: frames
// against their decoders, refusals with their boxes, records as bytes,
// icons at decisive pixels, and each node in a running graph.
#include "Gif89Reader.h"
#include "QnCadAviFileReader.h"
#include "QnCadGif89FileReader.h"
#include "QnCadImageFileReader.h"
#include "QnCadMpegFileReader.h"
#include "QnCadPipeline.h"
#include "QnCadScreenCapture.h"
#include "avi_test_files.h"
#include "movie_files.h"
#include "qntest/fifo.h"
#include "support/memory_canvas.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// Gives a DIB's pixel rows as one string, so two images compare byte for byte. A row is padded to
// a multiple of 4 bytes, which is the stride FindDIBBits lays them out with. For example, 24
// pixels at 24 bits make 72 bytes, already aligned, while 322 pixels make 966 bytes, padded to
// 968.
std::string Bits(CDib* dib)
{
    LPBITMAPINFOHEADER h = dib->Lock();
    const int row = (dib->Width() * h->biBitCount / 8 + 3) & ~3;
    return std::string(FindDIBBits(h), static_cast<size_t>(row) * dib->Height());
}

// Runs a tool that writes its output to a temp file named by name and returns that path. The path
// is appended to the command in single quotes, and stderr is folded into the captured output. A
// nonzero exit fails the test but the path is still returned.
std::string MakeFile(const std::string& name, const std::string& command)
{
    std::string path = qntest::TempDir() + "/" + name;
    int status = 0;
    qntest::RunCommand(command + " '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << command;
    return path;
}

// A linked output pin, so the base's start check passes.
template <class Node>
struct Linked {
    CNodeCycle<Node> node;
    CQnCadLink link;
    // Links output pin 0 in the constructor, so BeforeRun's check that the pin is linked passes.
    Linked() { node.SetOutputPinLinkQueue(0, &link); }
    // Clears the link in the destructor body, which runs before the members are destroyed, so the
    // node never holds a pointer to the destroyed link.
    ~Linked() { node.SetOutputPinLinkQueue(0, nullptr); }
};

// --- a source without one readable frame ------------------------------------

// A node on a canvas that counts the stop requests it posts.
template <class Node>
struct Watched : Linked<Node> {
    CCadStopWindow canvas;
    Watched()
    {
        EXPECT_TRUE(canvas.Open());
        this->node.SetNotifyView(&canvas);
    }
    ~Watched() { canvas.DestroyWindow(); }
};

template <class Node>
struct Notifying : Node {
    // Points the node's view at the canvas, so the stop requests the node posts reach the window
    // that counts them.
    void SetNotifyView(CWnd* view) { this->m_pWndView = view; }
};

// Every frame of the source fails: after a whole pass the node says once
// why, in a box, and asks the pipeline to stop; nothing more is said while
// the pipeline stops.
TEST(SourceWithoutFrames, SaysWhyOnceAndStopsTheRun)
{
    const std::string dir = qntest::TempDir();
    std::ofstream(dir + "/words.bmp") << "not a picture at all";
    std::ofstream(dir + "/half.jpg") << std::string("\xFF\xD8\xFF\xE0", 4);
    // Two frames, each chunk too short to be one.
    avitest::FileSpec spec;
    avitest::StreamSpec stream;
    stream.format = avitest::BitmapHeader(16, 8, 24, BI_RGB);
    spec.streams.push_back(stream);
    spec.chunks.push_back({"00db", Bytes(5, 1)});
    spec.chunks.push_back({"00db", Bytes(5, 2)});
    const std::string avi = avitest::SaveTemp("no_frames.avi", avitest::WriteAvi(spec));
    // Pictures whose coding type is no type: the sequence opens, no picture shows.
    const std::string mpg = MakeFile("no_pictures.mpg", "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=32x32:rate=25 "
                                                        "-frames:v 3 -c:v mpeg1video -f mpeg1video");
    {
        std::vector<char> bytes;
        {
            std::ifstream in(mpg, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Stops five bytes short of the end, so index i + 5 is always inside the buffer.
        for (size_t i = 0; i + 5 < bytes.size(); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0)
                bytes[i + 5] = static_cast<char>(bytes[i + 5] & ~0x38);
        std::ofstream(mpg, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs cycles of a started node until its box, then a pass more; the
    // box texts and the stop requests it posted.
    auto cycle = [](auto& w, CQnMessageBoxScript& boxes, std::vector<std::string>& texts, int& stops) {
        // Runs at most 200 cycles while no box has shown. The cap keeps a source that never fails
        // from looping without end.
        for (int i = 0; i < 200 && boxes.Count() == 0; ++i)
            EXPECT_TRUE(w.node.ProcessCode());
        // Forty more cycles after the first box, so a second box or a second stop request would
        // show up in the counts.
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(w.node.ProcessCode());
        // Stop requests arrive as window messages, so the loop pumps until at least one is counted
        // before the count is read.
        EXPECT_TRUE(PumpUntil([&] { return w.canvas.requests.load() > 0; }));
        for (const auto& r : boxes.Records())
            texts.push_back(r.text);
        stops = w.canvas.requests.load();
        // Ends the run, so the next BeforeRun on the same node starts from its stopped state.
        EXPECT_TRUE(w.node.AfterStop());
    };
    std::vector<std::string> texts;
    int stops = 0;
    // Each failing frame writes a line to stderr; capturing it keeps the test output quiet, and it
    // is released unread below.
    testing::internal::CaptureStderr();
    {
        SCOPED_TRACE("image list");
        CQnMessageBoxScript boxes;
        Watched<Notifying<CQnCadImageFileReader>> w;
        w.node.m_fileList.Add((dir + "/words.bmp").c_str());
        w.node.m_fileList.Add((dir + "/half.jpg").c_str());
        ASSERT_TRUE(w.node.BeforeRun());
        texts.clear();
        cycle(w, boxes, texts, stops);
        ASSERT_EQ(texts.size(), 1u);
        // Checks that the text starts with this prefix (rfind at position 0). The box names
        // half.jpg, the last file of the list, after a pass over both files.
        EXPECT_EQ(texts[0].rfind("ImageFileReader: no frame can be read\n" + dir + "/half.jpg: ", 0), 0u) << texts[0];
        // The text must be longer than prefix, empty reason and closing line together, so a reason
        // follows the file name.
        EXPECT_GT(texts[0].size(), ("ImageFileReader: no frame can be read\n" + dir + "/half.jpg: \nQnCadPipeline will stop").size());
        EXPECT_EQ(stops, 1);
        // A new run starts counting afresh and says it again.
        ASSERT_TRUE(w.node.BeforeRun());
        texts.clear();
        w.canvas.requests = 0;
        // A fresh script for the second run, so the count holds only the boxes of this run.
        CQnMessageBoxScript again;
        cycle(w, again, texts, stops);
        EXPECT_EQ(texts.size(), 1u);
        EXPECT_EQ(stops, 1);
    }
    {
        SCOPED_TRACE("avi");
        CQnMessageBoxScript boxes;
        Watched<Notifying<CQnCadAviFileReader>> w;
        w.node.FilePath() = avi.c_str();
        ASSERT_TRUE(w.node.BeforeRun());
        texts.clear();
        cycle(w, boxes, texts, stops);
        EXPECT_EQ(texts, std::vector<std::string>{"AviFileReader: no frame can be read\n" + avi +
                                                  ": frame 1 cannot be decoded\nQnCadPipeline will stop"});
        EXPECT_EQ(stops, 1);
    }
    {
        SCOPED_TRACE("mpeg");
        CQnMessageBoxScript boxes;
        Watched<Notifying<CQnCadMpegFileReader>> w;
        w.node.FilePath() = mpg.c_str();
        ASSERT_TRUE(w.node.BeforeRun());
        texts.clear();
        cycle(w, boxes, texts, stops);
        EXPECT_EQ(texts, std::vector<std::string>{"MpegFileReader: no frame can be read\n" + mpg +
                                                  ": no picture in it can be decoded\nQnCadPipeline will stop"});
        EXPECT_EQ(stops, 1);
    }
    testing::internal::GetCapturedStderr();
}

// --- animated GIF ----------------------------------------------------------

TEST(Gif89Node, FramesAreTheDecodersOnWhiteLoopingPastTheEnd)
{
    // Three frames, the middle one with a transparent hole.
    std::string gif = MakeFile("anim.gif",
                               "convert -size 24x16 xc:red \\( -size 24x16 xc:lime -fill blue -draw 'rectangle 4,4 10,10' "
                               "-transparent blue \\) xc:navy -set delay 10 -loop 0");
    Linked<CQnCadGif89FileReader> n;
    n.node.FilePath() = gif.c_str();
    CQnMessageBoxScript boxes;
    ASSERT_TRUE(n.node.BeforeRun());
    CGif89Reader ref;
    ASSERT_EQ(ref.Open(gif.c_str()), 1);
    // Seven cycles over three frames wrap past the end twice, so the frames after the last must
    // start again at the first.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(n.node.ProcessCode());
        std::unique_ptr<CDib> got(n.node.Take(0));
        // The reference decoder is given white (0x00FFFFFF) as the backdrop, so the transparent
        // hole of frame 2 must come out white from the node too.
        std::unique_ptr<CDib> want(ref.GetNextDib(0x00FFFFFF));
        ASSERT_TRUE(got && want);
        // Compares pixel rows only, so headers that differ without changing pixels do not fail the
        // check.
        EXPECT_EQ(Bits(got.get()), Bits(want.get())) << "frame " << i;
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(Gif89Node, NonGifFileIsRefusedWithItsBox)
{
    std::string text = qntest::Movie("text").path;
    Linked<CQnCadGif89FileReader> n;
    n.node.FilePath() = text.c_str();
    CQnMessageBoxScript boxes;
    EXPECT_FALSE(n.node.BeforeRun());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "fail to open file " + text);
}

// A named pipe as the file would hold BeforeRun, on the GUI thread, until
// some program wrote to it; a device would be read without end.
TEST(FileSourceNodes, APipeOrDeviceIsRefusedAtOnceWithTheNodesBox)
{
    qntest::BlockingFifo fifo(qntest::TempDir() + "/pipe.media");
    ASSERT_TRUE(fifo.Made());
    // Runs the same checks for a named pipe and a character device. Neither is a regular file, and
    // both must be refused without being read.
    for (const std::string& path : {fifo.Path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        {
            Linked<CQnCadGif89FileReader> n;
            n.node.FilePath() = path.c_str();
            CQnMessageBoxScript boxes;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(n.node.BeforeRun());
            // The GIF reader writes why it refused to stderr, but its box only says the file
            // failed to open.
            EXPECT_NE(testing::internal::GetCapturedStderr().find(": not a regular file ("), std::string::npos);
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Records()[0].text, "fail to open file " + path);
        }
        {
            Linked<CQnCadMpegFileReader> n;
            n.node.FilePath() = path.c_str();
            CQnMessageBoxScript boxes;
            EXPECT_FALSE(n.node.BeforeRun());
            // The MPEG reader shows two boxes: its decoder's refusal first, then the node's own
            // failure box.
            ASSERT_EQ(boxes.Count(), 2u);
            auto records = boxes.Records();
            EXPECT_EQ(records[0].caption, "MpegError");
            EXPECT_EQ(records[0].text.rfind("Input file " + path + " is refused: not a regular file (", 0), 0u)
                << records[0].text;
            EXPECT_EQ(records[1].text, "fail to open file " + path);
        }
    }
    EXPECT_FALSE(fifo.Released());
}

// --- built-in MPEG decoder node ---------------------------------------------

TEST(MpegNode, PlaysTheFileWhileTheCounterCyclesToNine)
{
    std::string mpg = MakeFile("m1.mpg", "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 "
                                         "-frames:v 4 -c:v mpeg1video -q:v 3 -f mpeg1video");
    Linked<CQnCadMpegFileReader> n;
    n.node.FilePath() = mpg.c_str();
    CQnMessageBoxScript boxes;
    ASSERT_TRUE(n.node.BeforeRun());
    std::vector<std::string> frames;
    std::vector<int> counters;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(n.node.ProcessCode());
        std::unique_ptr<CDib> got(n.node.Take(0));
        // Every one of the 12 cycles must give a frame, including those after the file's 4
        // pictures are used up.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Width(), 96);
        EXPECT_EQ(got->Height(), 64);
        frames.push_back(Bits(got.get()));
        counters.push_back(n.node.FrameCounter());
    }
    // The counter runs 1 to 10 and then starts again at 1, independently of the decoder's
    // 4-picture loop.
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
    // The decoder loops over its 4 pictures whatever the counter does.
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(frames[i], frames[i - 4]) << i;
    // Frames 0 and 1 differ, so the loop check above cannot pass on a movie whose frames are all
    // alike.
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_TRUE(n.node.AfterStop());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(MpegNode, NonMpegFileShowsTheDecoderBoxThenTheNodes)
{
    std::string text = qntest::Movie("text").path;
    Linked<CQnCadMpegFileReader> n;
    n.node.FilePath() = text.c_str();
    CQnMessageBoxScript boxes;
    EXPECT_FALSE(n.node.BeforeRun());
    // At least two boxes are required, since the decoder may report more than once; only the first
    // caption and the last text are fixed.
    ASSERT_GE(boxes.Count(), 2u);
    auto records = boxes.Records();
    EXPECT_EQ(records.front().caption, "MpegError");
    EXPECT_EQ(records.back().text, "fail to open file " + text);
}

TEST(MpegNode, OpenTwiceAndDestroyOpen)
{
    std::string mpg = MakeFile("m2.mpg", "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 "
                                         "-frames:v 2 -c:v mpeg1video -f mpeg1video");
    CQnMessageBoxScript boxes;
    auto n = std::make_unique<Linked<CQnCadMpegFileReader>>();
    n->node.FilePath() = mpg.c_str();
    ASSERT_TRUE(n->node.BeforeRun());
    // A second BeforeRun without AfterStop reopens the file; it must succeed and show no box.
    ASSERT_TRUE(n->node.BeforeRun());
    ASSERT_TRUE(n->node.ProcessCode());
    // Take hands over the frame, so the test deletes it.
    delete n->node.Take(0);
    // Destroys the node while its file is still open, with no AfterStop, which must show no box.
    n.reset();
    EXPECT_EQ(boxes.Count(), 0u);
}

// The icons at pixels that tell their strokes apart (the view rectangle
// moved to (10, 10) so offsets are checked too).
TEST(SourceIcons, StrokesAtDecisivePixels)
{
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    struct Case {
        const char* what;
        std::function<CQnCadProcessor*()> make;
        std::vector<CPoint> inked;  // relative to the node's top-left
        std::vector<CPoint> blank;
    };
    const Case cases[] = {
        {"MPEG: M, P, G and the page",
         [] { return new CQnCadMpegFileReader; },
         {{3, 18}, {6, 15}, {9, 18}, {11, 18}, {15, 16}, {13, 17}, {17, 18}, {20, 21}, {21, 19}, {20, 18}, {0, 10}, {22, 3}},
         {{5, 18}, {13, 19}, {19, 16}, {24, 12}}},
        {"screen: screen, inner frame, stand and foot",
         [] { return new CQnCadScreenCapture; },
         {{0, 10}, {25, 10}, {2, 10}, {13, 10}, {5, 22}, {20, 22}, {0, 26}, {25, 27}},
         {{15, 22}, {15, 24}, {22, 22}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CQnCadProcessor> node(c.make());
        CPoint at(10, 10);
        // The view is placed at (10, 10) on a 60x50 canvas, so each expected point below is
        // shifted by 10 on both axes.
        node->SetViewPosition(at);
        qntest::MemoryCanvas canvas(60, 50, white);
        node->DrawSelf(canvas.dc());
        for (CPoint p : c.inked)
            EXPECT_EQ(canvas.At(10 + p.x, 10 + p.y), black) << p.x << "," << p.y;
        for (CPoint p : c.blank)
            EXPECT_EQ(canvas.At(10 + p.x, 10 + p.y), white) << p.x << "," << p.y;
    }
}

// The labels of the image-list and GIF readers stand inside the page, clear
// of its left side (drawn over it, "bmp" and "jpg" read "omp ipg").
TEST(SourceIcons, LabelsStandInsideThePage)
{
    const COLORREF white = RGB(255, 255, 255);
    const std::function<CQnCadMovieFileReader*()> makes[] = {[] { return new CQnCadImageFileReader; },
                                                             [] { return new CQnCadGif89FileReader; }};
    for (const auto& make : makes) {
        std::unique_ptr<CQnCadMovieFileReader> node(make());
        SCOPED_TRACE(std::string(node->Name()));
        CPoint at(10, 10);
        node->SetViewPosition(at);
        qntest::MemoryCanvas whole(60, 50, white), page(60, 50, white);
        node->DrawSelf(whole.dc());
        // The qualified call draws only the base class's page, so pixels that differ between the
        // two canvases belong to the label alone.
        node->CQnCadMovieFileReader::DrawSelf(page.dc());
        // Sentinels: left shrinks and right grows as differing pixels are found. A right of -1 at
        // the end means nothing differed.
        int left = 1000, right = -1;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x)
                if (whole.At(x, y) != page.At(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no label drawn";
        // The page's left side is at x = 10, so the label must start at x = 12 or further right.
        EXPECT_GE(left, 10 + 2) << "a gap after the page's left side";
        // Measured from the page's left side, the label must start within 10 pixels.
        EXPECT_LE(left - 10, 10) << "the label starts near the page's left, not beyond its middle";
    }
}

// --- records ------------------------------------------------------------------

TEST(SourceRecords, ScreenRectangleAndMovieReaderPaths)
{
    CQnCadScreenCapture screen;
    // A new screen capture's record ends with its capture rectangle, which is 0, 0, 200, 200 for a
    // default node.
    Bytes want = NodeRecord("ScreenCapture", 0, 1, {0, 0, 37, 28, 0, 0, 0, 0, 27, 5, 37, 15}, {0, 0, 200, 200});
    EXPECT_EQ(SavedRecord(screen), want);
    Bytes moved = NodeRecord("ScreenCapture", 0, 1, {0, 0, 37, 28, 0, 0, 0, 0, 27, 5, 37, 15}, {-5, 7, 640, 480});
    CQnCadScreenCapture loaded;
    // Loads a record whose rectangle has a negative left edge, so signed coordinates must survive
    // the load.
    LoadBytes(moved, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(loaded.CaptureRect(), CRect(-5, 7, 640, 480));
    // Saving the loaded node must give back the same bytes it was loaded from.
    EXPECT_EQ(SavedRecord(loaded), moved);

    CQnCadGif89FileReader gif;
    Bytes gifRecord = NodeRecord("Gif89FileReader", 0, 1, {0, 0, 37, 31, 0, 0, 0, 0, 27, 12, 37, 22});
    // A new reader's record ends with its path string, which reads "NoName" before any file is
    // chosen.
    PutString(gifRecord, "NoName");
    EXPECT_EQ(SavedRecord(gif), gifRecord);
    CQnCadMpegFileReader mpeg;
    Bytes mpegRecord = NodeRecord("MpegFileReader", 0, 1, {0, 0, 37, 31, 0, 0, 0, 0, 27, 12, 37, 22});
    PutString(mpegRecord, "NoName");
    EXPECT_EQ(SavedRecord(mpeg), mpegRecord);
}

// --- screen capture -------------------------------------------------------------

TEST(ScreenNode, WithoutAScreenNothingIsProducedAndNothingBreaks)
{
    // The offscreen platform has no X screen to copy from; whatever it
    // gives, a cycle either yields a 24-bit image of the rectangle or nothing.
    Linked<CQnCadScreenCapture> n;
    // Sets the capture rectangle through the reference CaptureRect returns; a 40x30 area is what
    // the cycle below must match.
    n.node.CaptureRect().SetRect(0, 0, 40, 30);
    ASSERT_TRUE(n.node.BeforeRun());
    // Either outcome passes, but each must be consistent: a true cycle gives a 24-bit 40x30 image,
    // and a false cycle gives nothing on the pin.
    if (n.node.ProcessCode()) {
        std::unique_ptr<CDib> got(n.node.Take(0));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->m_lpbi->biBitCount, 24);
        EXPECT_EQ(got->Width(), 40);
        EXPECT_EQ(got->Height(), 30);
    } else {
        EXPECT_EQ(n.node.Take(0), nullptr);
    }
}

} // namespace
