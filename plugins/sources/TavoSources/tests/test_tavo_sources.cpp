// TavoSources: the plug-in's entry points, the movie-reader base with a
// scripted reader, and the movie source against ffmpeg's reading of the
// same files, one cycle at a time and in a running graph.
#include "DirectShowVdo.h"
#include "QnCadDirectShowSource.h"
#include "QnCadMovieFileReader.h"
#include "QnCadPipeline.h"
#include "QnCadProcessorDll.h"
#include "QnCadProcessorRoster.h"
#include "movie_files.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstring>
#include <functional>
#include <memory>

using qntest::Movie;

namespace {

// The built plug-in's path, under the directory the build passes in as QN_PLUGIN_DIR.
const std::string kPlugin = std::string(QN_PLUGIN_DIR) + "/TavoSources.so";

// ffmpeg's bgr0 frame as the bits of a bottom-up 24-bit DIB.
std::string DibBitsOf(const std::string& bgr0, int width, int height)
{
    // DIB rows are padded to 4 bytes. For example, width 322 gives 966 bytes, rounded up to 968.
    const int row = (width * 3 + 3) & ~3;
    std::string bits(static_cast<size_t>(row) * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bits[static_cast<size_t>(height - 1 - y) * row + x * 3 + c] = bgr0[(static_cast<size_t>(y) * width + x) * 4 + c];
    return bits;
}

std::string DibBits(CDib* dib)
{
    // Assumes 24 bits per pixel, the only format the movie source's frames are compared in.
    const int row = (dib->Width() * 3 + 3) & ~3;
    return std::string(FindDIBBits(dib->Lock()), static_cast<size_t>(row) * dib->Height());
}

// The reference frames of a movie as DIB bits, and the index a frame has.
struct Reference {
    int width = 0, height = 0;
    std::vector<std::string> frames;
    explicit Reference(const std::string& path)
    {
        std::string size = qntest::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" + path + "'");
        // ffprobe prints the size as "WxH". If it prints nothing, width and height stay 0, and the
        // frame list then matches no real frame.
        std::sscanf(size.c_str(), "%dx%d", &width, &height);
        for (const std::string& f : qntest::FfmpegFramesBgr0(path, width, height))
            frames.push_back(DibBitsOf(f, width, height));
    }
    int IndexOf(const std::string& bits) const
    {
        // A linear search that returns the first match, so a movie with repeated frames reports
        // the earliest index. A frame found nowhere gives -1.
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == bits)
                return static_cast<int>(i);
        return -1;
    }
};

// --- the plug-in's entry points -------------------------------------------

class PluginExports : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every symbol at load, so a plug-in missing one fails here rather than
        // at first use.
        handle = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        // Looks up the three C entry points the roster uses by name. Any missing one fails the
        // fixture.
        name = reinterpret_cast<QnCadGetDllNameFn>(dlsym(handle, "GQnCadGetDllName"));
        keys = reinterpret_cast<QnCadGetAllClassNameFn>(dlsym(handle, "GQnCadGetAllClassName"));
        make = reinterpret_cast<QnCadNewClassFn>(dlsym(handle, "GQnCadNewClass"));
        ASSERT_TRUE(name && keys && make);
    }
    void TearDown() override
    {
        // Closes only a handle that was opened; SetUp's assertion may have stopped it before.
        if (handle)
            dlclose(handle);
    }
    void* handle = nullptr;
    QnCadGetDllNameFn name = nullptr;
    QnCadGetAllClassNameFn keys = nullptr;
    QnCadNewClassFn make = nullptr;
};

TEST_F(PluginExports, NameKeysInOrderRebuiltOnEveryCall)
{
    EXPECT_STREQ(name(), "ImageProducer");
    const char* expected[] = {"AviFileReader", "MpegFileReader", "Gif89FileReader",
                              "ImageFileReader", "VfwCaptureDevice", "ScreenCapture"};
    // Calls twice with a fresh array each time. Both calls must report the same six keys in the
    // same order.
    for (int call = 0; call < 2; ++call) {
        CStringArray list;
        EXPECT_EQ(keys(&list), 6);
        ASSERT_EQ(list.GetSize(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_STREQ(list[i], expected[i]);
    }
    // Only what the plug-in exports is visible.
    EXPECT_EQ(dlsym(handle, "_ZN22CQnCadDirectShowSourceC1Ev"), nullptr);
}

TEST_F(PluginExports, FactoryMatchesExactlyAndMakesTheMovieNode)
{
    CStringArray list;
    keys(&list);
    // The factory matches keys exactly: wrong case, a trailing space, an empty key and another
    // plug-in's key all give null.
    for (const char* key : {"mpegFileReader", "MpegFileReader ", "", "FrameCounter"})
        EXPECT_EQ(make(key), nullptr) << key;
    std::unique_ptr<CQnCadProcessor> node(make("MpegFileReader"));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Name(), "MpegFileReader");
    EXPECT_STREQ(node->GetDescription(), "Read MPEG file");
    EXPECT_EQ(node->NumberOfInputPin(), 0);
    EXPECT_EQ(node->NumberOfOutputPin(), 1);
    EXPECT_TRUE(node->HasConfigDialog());
    // The record's tail is the path, "noname" for a new node.
    Bytes tail;
    PutString(tail, "noname");
    Bytes record = SavedRecord(*node);
    ASSERT_GT(record.size(), tail.size());
    // Compares the record's last bytes with the length-prefixed string "noname".
    EXPECT_EQ(Bytes(record.end() - tail.size(), record.end()), tail);
}

// Every source makes frames for its one output pin: a document whose record
// gives it none is damage, refused before the node changes, instead of a
// node that loses the frame it makes every cycle.
TEST_F(PluginExports, SourceRecordWithoutItsOutputPinIsRefused)
{
    CStringArray list;
    keys(&list);
    for (int k = 0; k < list.GetSize(); ++k) {
        SCOPED_TRACE(static_cast<const char*>(list[k]));
        std::unique_ptr<CQnCadProcessor> node(make(list[k]));
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->NumberOfInputPin(), 0);
        ASSERT_EQ(node->NumberOfOutputPin(), 1);
        // The saved record with its output count 0 and the output square
        // left out: name, priority, flag, id, 0 inputs, view, handle.
        Bytes record = SavedRecord(*node);
        // The offset of the pin counts: a length byte, the name, then 12 bytes (priority, flag,
        // id). The input count takes 4 bytes, so the output count starts at counts + 4. For
        // "MpegFileReader" (14 letters), counts is 27 and the output count sits at 31.
        const size_t counts = 1 + std::strlen(node->Name()) + 12;
        ASSERT_EQ(record[counts + 4], 1);
        record[counts + 4] = 0;
        // Past both 4-byte counts and the 32 bytes of view and handle, the 16 bytes of the output
        // square are cut, so the record reads like one saved with no output pin.
        const size_t square = counts + 8 + 32;
        record.erase(record.begin() + square, record.begin() + square + 16);
        testing::internal::CaptureStderr();
        const bool refused = LoadRefused(record, [&](CArchive& ar) { node->LoadSelf(ar); });
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(refused);
        // A refused load must leave the node as it was, with its one output pin.
        EXPECT_EQ(node->NumberOfOutputPin(), 1);
    }
}

// --- the movie-reader base --------------------------------------------------

// A reader whose frames are scripted per call; frames are 2x2, their first
// pixel's blue byte is the index read.
class CScriptedReader : public CQnCadMovieFileReader {
public:
    std::function<CDib*(int index, int call)> script;
    int frames = 3;
    std::vector<int> asked;

    CDib* ReadFrame(int index) override
    {
        asked.push_back(index);
        // The call number counts from 0 across all indexes, so a script can fail one particular
        // call regardless of which frame it asks for.
        return script(index, static_cast<int>(asked.size()) - 1);
    }
    int NumberOfFrame() override { return frames; }
};

CDib* Frame(int index)
{
    CDib* d = new CDib;
    d->Create24Bits(2, 2);
    // A 24-bit DIB stores blue first, so the index lands in the first pixel's blue byte and is
    // read back from there.
    FindDIBBits(d->Lock())[0] = static_cast<char>(index);
    return d;
}

TEST(MovieFileReaderBase, CyclesRetriesAndSkips)
{
    struct Case {
        const char* what;
        int frames;
        std::function<CDib*(int, int)> script;
        int cycles;
        std::vector<int> emitted; // indexes of the frames that came out
        int skipLines;
    };
    const Case cases[] = {
        {"plays in a loop", 3, [](int i, int) { return Frame(i); }, 5, {0, 1, 2, 0, 1}, 0},
        {"NULL once: the same frame next cycle", 3,
         [](int i, int call) { return call == 1 ? nullptr : Frame(i); }, 4, {0, 1, 2}, 0},
        {"NULL forever on frame 1: skipped after three tries", 3,
         [](int i, int) { return i == 1 ? nullptr : Frame(i); }, 6, {0, 2, 0}, 1},
        {"an image without pixels counts as nothing", 3,
         [](int i, int call) { return call == 0 ? new CDib : Frame(i); }, 3, {0, 1}, 0},
        {"no frames: frame 0 is still asked for", 0, [](int i, int) { return Frame(i); }, 2, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNodeCycle<CScriptedReader> node;
        node.frames = c.frames;
        node.script = c.script;
        std::vector<int> emitted;
        testing::internal::CaptureStderr();
        for (int i = 0; i < c.cycles; ++i) {
            EXPECT_TRUE(node.ProcessCode());
            if (CDib* out = node.Take(0)) {
                emitted.push_back(static_cast<unsigned char>(FindDIBBits(out->Lock())[0]));
                delete out;
            }
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(emitted, c.emitted);
        int lines = 0;
        // Counts each "skipped" line; the search moves one past each hit so it cannot find the
        // same one twice.
        for (size_t at = 0; (at = err.find("skipped\n", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, c.skipLines) << err;
        // The total count of newlines must match too, so stderr holds no other lines.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.skipLines) << err;
    }
}

TEST(MovieFileReaderBase, RecordHoldsThePathAndNoneForAnEmptyOne)
{
    struct Case {
        const char* path;
        const char* stored;
    } cases[] = {{nullptr, "NoName"}, {"", "none"}, {"/movies/a.avi", "/movies/a.avi"}};
    for (const Case& c : cases) {
        CScriptedReader node;
        if (c.path)
            node.FilePath() = c.path;
        Bytes want = NodeRecord("AbstractMovieFileReader", 0, 1, {0, 0, 37, 31, 0, 0, 0, 0, 27, 12, 37, 22});
        PutString(want, c.stored);
        EXPECT_EQ(SavedRecord(node), want) << c.stored;
        CScriptedReader loaded;
        LoadBytes(want, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
        EXPECT_STREQ(loaded.FilePath(), c.stored);
    }
}

// --- the movie source --------------------------------------------------------

TEST(DirectShowVdo, ReadsSeekOnlyOutOfOrder)
{
    const std::string path = Movie("mpeg2_program").path;
    Reference ref(path);
    struct Case {
        std::vector<int> reads;
        std::vector<int> frames; // the frames they give
        long seeks;
    } cases[] = {
        {{0, 1, 2}, {0, 1, 2}, 0},
        {{0, 1, 2, 5}, {0, 1, 2, 5}, 1},
        {{0, 1, 2, 5, 5}, {0, 1, 2, 5, 5}, 2},
        {{-1, 0}, {0, 0}, 1},
        {{1000}, {49}, 1},
    };
    for (const Case& c : cases) {
        CDirectShowVdo vdo;
        ASSERT_TRUE(vdo.Open(path.c_str()));
        SDirectShowVdoInfo info;
        vdo.GetVideoInfo(&info);
        ASSERT_EQ(info.m_nFrameCount, 50);
        EXPECT_EQ(info.m_nTimePerFrame, 400000);
        EXPECT_EQ(info.m_nBytesPerPixel, 3);
        CDib dib;
        dib.Create24Bits(info.m_nWidth, info.m_nHeight);
        // The seek counter is global, so the test compares the difference across each case.
        long before = QnDShowSeekCount();
        for (size_t i = 0; i < c.reads.size(); ++i) {
            vdo.ReadFrame(c.reads[i], reinterpret_cast<unsigned char*>(FindDIBBits(dib.Lock())));
            EXPECT_EQ(ref.IndexOf(DibBits(&dib)), c.frames[i]) << "read " << c.reads[i];
        }
        EXPECT_EQ(QnDShowSeekCount() - before, c.seeks);
    }
}

class MovieSource : public testing::Test {
protected:
    // The source as its thread runs it; the output pin is linked so the
    // base's start check passes.
    std::unique_ptr<CNodeCycle<CQnCadDirectShowSource>> Node(const std::string& path)
    {
        auto node = std::make_unique<CNodeCycle<CQnCadDirectShowSource>>();
        node->FilePath() = path.c_str();
        // Links the fixture's one link, so the node must be unlinked before the fixture goes away;
        // each test does this at the end of its loop.
        node->SetOutputPinLinkQueue(0, &link);
        return node;
    }
    void TearDown() override {}
    CQnMessageBoxScript boxes;
    CQnCadLink link;
};

TEST_F(MovieSource, EmitsFramesUprightInALoop)
{
    struct Case {
        const char* movie;
        std::vector<int> frames;
    } cases[] = {
        {"three_frames", {0, 1, 2, 0, 1}},
        {"odd_322x242", {0, 1, 2}},
        {"one_frame", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        Reference ref(Movie(c.movie).path);
        auto node = Node(Movie(c.movie).path);
        ASSERT_TRUE(node->BeforeRun());
        for (int want : c.frames) {
            ASSERT_TRUE(node->ProcessCode());
            std::unique_ptr<CDib> out(node->Take(0));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->Width(), ref.width);
            EXPECT_EQ(out->Height(), ref.height);
            EXPECT_EQ(ref.IndexOf(DibBits(out.get())), want);
        }
        EXPECT_TRUE(node->AfterStop());
        // The counter survives the stop.
        ASSERT_TRUE(node->BeforeRun());
        ASSERT_TRUE(node->ProcessCode());
        std::unique_ptr<CDib> out(node->Take(0));
        // The counter goes on from where the first run stopped. For example, five frames of three
        // continue at 5 % 3 = 2.
        EXPECT_EQ(ref.IndexOf(DibBits(out.get())), static_cast<int>(c.frames.size() % ref.frames.size()));
        node->AfterStop();
        node->SetOutputPinLinkQueue(0, nullptr);
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MovieSource, RefusesFilesItCannotPlay)
{
    struct Case {
        const char* movie;
        std::vector<std::string> texts; // the boxes, in order
    };
    const std::string audio = Movie("audio_only").path;
    const std::string empty = Movie("no_frames").path;
    const std::string missing = qntest::TempDir() + "/no such movie.mpg";
    const Case cases[] = {
        {"audio_only", {"File " + audio + " has no vdo"}},
        // A frame count of 0 could not wrap the counter: refused up front.
        {"no_frames", {"File " + empty + " has no video frames"}},
        // Nothing libavformat can play: the box says why.
        {"sequence_header_only",
         {"fail to open file " + Movie("sequence_header_only").path + "\nit holds no video this program can decode"}},
        {"text", {"fail to open file " + Movie("text").path + "\nit holds no video this program can decode"}},
        {"", {"fail to open file " + missing + "\nNo such file or directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        CQnMessageBoxScript script;
        // An empty movie name selects the missing path, which contains spaces.
        auto node = Node(*c.movie ? Movie(c.movie).path : missing);
        EXPECT_FALSE(node->BeforeRun());
        std::vector<std::string> texts;
        for (const auto& r : script.Records())
            texts.push_back(r.text);
        EXPECT_EQ(texts, c.texts);
        node->SetOutputPinLinkQueue(0, nullptr);
    }
}

TEST_F(MovieSource, ReaderFailuresShowTheirBoxesAndNeverEndTheProcess)
{
    struct Case {
        const char* failing; // the layer call made to fail
        bool starts;
        std::vector<std::string> texts;
    } cases[] = {
        {"CreateSurface", false, {"CDirectShowVdo: Could not create a DirectDraw surface"}},
        {"Update", true,
         {"CDirectShowVdo: DDSample::Update failed", "MpegFileReader fail while trying to generate frame\nQnCadPipeline will stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        CQnMessageBoxScript script;
        auto node = Node(Movie("three_frames").path);
        // Arms a failure for the next call of the named layer, and it is disarmed after the case
        // so later tests run normally.
        QnDShowFailNext(c.failing);
        EXPECT_EQ(node->BeforeRun(), c.starts);
        if (c.starts) {
            // A failing Update ends the cycle with false and nothing on the pin; the pipeline
            // stops rather than the process.
            EXPECT_FALSE(node->ProcessCode());
            EXPECT_EQ(node->Take(0), nullptr);
            node->AfterStop();
        }
        QnDShowFailNext(nullptr);
        std::vector<std::string> texts;
        for (const auto& r : script.Records()) {
            texts.push_back(r.text);
            // Boxes raised by the reader layer must carry the caption "QnCAD"; other boxes are
            // compared with themselves and so pass either way.
            EXPECT_EQ(r.caption, r.text.rfind("CDirectShowVdo", 0) == 0 ? "QnCAD" : r.caption);
        }
        EXPECT_EQ(texts, c.texts);
        node->SetOutputPinLinkQueue(0, nullptr);
    }
}

TEST_F(MovieSource, ConfiguredPathIsStoredAndLoadedBack)
{
    CQnCadDirectShowSource node;
    node.FilePath() = "/films/clip.mpg";
    Bytes record = SavedRecord(node);
    Bytes tail;
    PutString(tail, "/films/clip.mpg");
    ASSERT_GT(record.size(), tail.size());
    // The path is the record's last field, stored as a length-prefixed string.
    EXPECT_EQ(Bytes(record.end() - tail.size(), record.end()), tail);
    CQnCadDirectShowSource loaded;
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_STREQ(loaded.FilePath(), "/films/clip.mpg");
    EXPECT_EQ(SavedRecord(loaded), record);
}

// The plug-in loaded by the roster, each source in a graph source ->
// FrameCounter -> Trash on a canvas window: it runs, stops, runs again, and
// the graph saved and loaded back saves the same bytes.
TEST(SourceGraph, EachSourceFeedsCounterAndTrashAndSurvivesSaveAndLoad)
{
    std::string gif = qntest::TempDir() + "/graph.gif";
    // A two-frame GIF and a three-frame MJPEG AVI, so every source has few frames and must loop to
    // feed the counter.
    qntest::RunCommand("convert -size 16x16 xc:red xc:blue -set delay 5 '" + gif + "'");
    std::string avi = qntest::TempDir() + "/graph.avi";
    qntest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=32x24:rate=10 -frames:v 3 -c:v mjpeg '" + avi + "'");
    struct Case {
        const char* key;
        std::string path;
    } cases[] = {{"MpegFileReader", Movie("three_frames").path}, {"Gif89FileReader", gif}, {"AviFileReader", avi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CQnMessageBoxScript boxes;
        CCadStopWindow canvas;
        ASSERT_TRUE(canvas.Open());
        CQnCadProcessorRoster roster;
        CQnCadPipeline pipeline;
        canvas.pipeline = &pipeline;
        pipeline.SetRoster(&roster);
        ASSERT_TRUE(roster.LoadDll(kPlugin.c_str(), false));
        // Each source is made by its key from the plug-in named "ImageProducer"; the counter and
        // trash are made from the built-in class set.
        CQnCadProcessor* source = pipeline.NewProcessor(c.key, "ImageProducer", false);
        CQnCadProcessor* counter = pipeline.NewProcessor("FrameCounter", "BuildInIpClass", false);
        CQnCadProcessor* trash = pipeline.NewProcessor("Trash", "BuildInIpClass", false);
        ASSERT_TRUE(source && counter && trash);
        // The path is the record's tail: set through a load of the record.
        Bytes record = SavedRecord(*source);
        // Cuts the default path, one length byte and six letters, so the real path can be appended
        // as the new tail.
        record.resize(record.size() - 7); // "NoName"/"noname" with its length byte
        PutString(record, c.path.c_str());
        LoadBytes(record, [&](CArchive& ar) { source->LoadSelf(ar); });
        SQnCadLinkInfo a{source, 0, eOutputPin}, b{counter, 0, eInputPin}, d{counter, 0, eOutputPin}, e{trash, 0, eInputPin};
        ASSERT_NE(pipeline.NewLink(&a, &b, false), nullptr);
        ASSERT_NE(pipeline.NewLink(&d, &e, false), nullptr);
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(pipeline.Run(&canvas));
            // Seven frames is more than any of these sources holds, so reaching it shows the
            // source looped at least once in each run.
            EXPECT_TRUE(PumpUntil([&] { return trash->FrameCount() >= 7; }));
            pipeline.Stop();
            // The source must have left its running state once Stop returns.
            EXPECT_FALSE(source->IsRunning());
        }
        EXPECT_EQ(boxes.Count(), 0u);
        Bytes saved = ArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
        CQnCadPipeline again;
        again.SetRoster(&roster);
        LoadBytes(saved, [&](CArchive& ar) { EXPECT_TRUE(again.LoadSelf(ar)); });
        // All but the first word, the next link id, which a load gives afresh.
        Bytes resaved = ArchiveBytes([&](CArchive& ar) { again.SaveSelf(ar); });
        ASSERT_EQ(resaved.size(), saved.size());
        // Skips the first 4 bytes, the next link id, and requires every other byte to match.
        EXPECT_EQ(Bytes(resaved.begin() + 4, resaved.end()), Bytes(saved.begin() + 4, saved.end()));
        again.RemoveAll();
        // Both pipelines are emptied before the canvas window is destroyed, because the first one
        // ran against that window.
        pipeline.RemoveAll();
        canvas.DestroyWindow();
    }
}

} // namespace
