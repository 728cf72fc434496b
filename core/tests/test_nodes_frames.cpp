// One cycle of each built-in node run by hand: what each does with the
// frames it is given and what it hands on.
#include "QnCadDisplayOverProcessor.h"
#include "QnCadDisplayThroughProcessor.h"
#include "QnCadDisplayTrashProcessor.h"
#include "QnCadDummyProcessor.h"
#include "QnCadFrameCombiner.h"
#include "QnCadFrameCounterProcessor.h"
#include "QnCadFrameDelayProcessor.h"
#include "QnCadFrameDuplicatorProcessor.h"
#include "QnCadHistogramDisplayProcessor.h"
#include "QnCadImageGeneratorProcessor.h"
#include "QnCadImageTrashProcessor.h"
#include "QnCadNoiseGeneratorProcessor.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include "qnwin/rand.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>

namespace {

// Owns each frame taken out of a node so that it is freed when the test ends; the tests that count
// deletions depend on this.
typedef std::unique_ptr<CDib> DibPtr;

// Wraps the frame in a CDibImage and reads one pixel at (x, y); used for spot checks in place of
// comparing whole frames.
DWORD PixelAt(CDib* frame, int x, int y) {
    CDibImage image(frame);
    return image.GetPixel(x, y);
}

// The duplicator hands the input itself on pin 0 and a new frame on pin 1; the odd pixel at (4, 2)
// shows that the copy carries the contents, not just the size.
TEST(NodeFrames, DuplicatorPassesTheFrameAndAnIndependentCopy) {
    CNodeCycle<CQnCadFrameDuplicatorProcessor> node;
    CDib* input = SolidFrame(5, 3, 0x00112233);
    CDibImage(input).SetPixel(4, 2, 0x00ABCDEF);
    node.Feed(0, input);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr same(node.Take(0));
    DibPtr copy(node.Take(1));
    EXPECT_EQ(same.get(), input);
    ASSERT_NE(copy.get(), nullptr);
    ASSERT_NE(copy.get(), input);
    EXPECT_EQ(copy->Width(), 5);
    EXPECT_EQ(copy->Height(), 3);
    EXPECT_EQ(PixelAt(copy.get(), 4, 2), 0x00ABCDEFu);
    EXPECT_EQ(PixelAt(copy.get(), 0, 0), 0x00112233u);
    // Changing one leaves the other as it was.
    CDibImage(copy.get()).SetPixel(0, 0, 0x00FFFFFF);
    // Writing to the original at (1, 1) and then reading the copy there shows that the two frames
    // share no pixel memory.
    CDibImage(same.get()).SetPixel(1, 1, 0);
    EXPECT_EQ(PixelAt(same.get(), 0, 0), 0x00112233u);
    EXPECT_EQ(PixelAt(copy.get(), 1, 1), 0x00112233u);
}

TEST(NodeFrames, DuplicatorTurnsAnEightBitFrameIntoATwentyFourBitCopy) {
    CNodeCycle<CQnCadFrameDuplicatorProcessor> node;
    CDib* input = new CDib;
    // One byte per pixel of the 4 x 2 frame. The loop below reads indices 0 to 7 through
    // CDibImage, so the 24-bit copy must return the same values the 8-bit input does.
    const BYTE bits[4 * 2] = {0, 50, 100, 150, 200, 250, 7, 9};
    ASSERT_TRUE(input->Create8Bits(4, 2, NULL, bits));
    node.Feed(0, input);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr same(node.Take(0));
    DibPtr copy(node.Take(1));
    EXPECT_EQ(same.get(), input);
    EXPECT_EQ(CDibImage(copy.get()).BitCount(), 24);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CDibImage(copy.get()).GetPixel(i), CDibImage(input).GetPixel(i)) << i;
}

TEST(NodeFrames, DuplicatorThatCannotMakeItsCopyLeavesTheInputToTheBase) {
    CNodeCycle<CQnCadFrameDuplicatorProcessor> node;
    // The test owns the input here because on failure the node leaves it in its input slot
    // (checked below) instead of passing it on or deleting it.
    DibPtr input(new CDib); // no pixels: the copy of a 0 x 0 frame fails
    node.Feed(0, input.get());
    // Stderr is captured so that the exact failure message can be compared.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(node.ProcessCode());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fail to Create DIB CQnCadFrameDuplicatorProcessor::ProcessCode()\n");
    EXPECT_EQ(node.Input(0), input.get());
    EXPECT_EQ(node.Take(0), nullptr);
    EXPECT_EQ(node.Take(1), nullptr);
}

// The first cycle emits a blank frame with f1's size (6 x 4), not f1 itself; each later cycle
// emits the frame held from the cycle before. After the two taken frames are reset the count is 2,
// and AfterStop frees f3, the one still held, which makes 3.
TEST(NodeFrames, DelayEmitsEachFrameWhenTheNextArrivesAndFreesTheLastAtStop) {
    CNodeCycle<CQnCadFrameDelayProcessor> node;
    std::atomic<int> deleted{0};
    CTrackedDib* f1 = new CTrackedDib(deleted, 6, 4);
    CTrackedDib* f2 = new CTrackedDib(deleted);
    CTrackedDib* f3 = new CTrackedDib(deleted);

    node.Feed(0, f1);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr blank(node.Take(0));
    ASSERT_NE(blank.get(), nullptr);
    EXPECT_NE(blank.get(), f1);
    EXPECT_EQ(blank->Width(), 6);
    EXPECT_EQ(blank->Height(), 4);

    node.Feed(0, f2);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr first(node.Take(0));
    EXPECT_EQ(first.get(), f1);

    node.Feed(0, f3);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr second(node.Take(0));
    EXPECT_EQ(second.get(), f2);

    first.reset();
    second.reset();
    EXPECT_EQ(deleted.load(), 2);
    EXPECT_TRUE(node.AfterStop());
    EXPECT_EQ(deleted.load(), 3) << "the held frame is freed at stop";
}

// The blank frame from the first cycle reads 0 at (1, 1). The fed frame stays held and is freed
// only when the node goes out of scope, so the count moves from 0 to 1 after the closing brace.
TEST(NodeFrames, DelayFreesTheFrameItHoldsWhenDestroyed) {
    std::atomic<int> deleted{0};
    {
        CNodeCycle<CQnCadFrameDelayProcessor> node;
        node.Feed(0, new CTrackedDib(deleted));
        ASSERT_TRUE(node.ProcessCode());
        DibPtr blank(node.Take(0));
        EXPECT_EQ(PixelAt(blank.get(), 1, 1), 0u);
        EXPECT_EQ(deleted.load(), 0);
    }
    EXPECT_EQ(deleted.load(), 1);
}

// The generator's three draws of one pixel: colour, row, column.
struct SNoisePixel {
    int x, y;
    DWORD colour;
};

// Replays the generator's draws in the same order: for each of cols x rows pixels it draws a
// colour, then a row, then a column. Every second colour is inverted, so for n = 1 a drawn
// 0x000010 becomes 0xFFFFEF.
std::vector<SNoisePixel> ExpectedNoise(int cols, int rows, int width, int height) {
    std::vector<SNoisePixel> pixels;
    int n = 0;
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
            DWORD c = static_cast<DWORD>(QnRand() % 0xFFFFFF);
            if (n % 2 == 1)
                c = 0xFFFFFF - c;
            const int y = QnRand() % height;
            const int x = QnRand() % width;
            pixels.push_back({x, y, c});
            ++n;
        }
    return pixels;
}

// 32 and 24 are a tenth of 320 and 240, which gives the 768 draws that the test name ties to the
// level percent.
TEST(NodeFrames, NoiseWritesLevelPercentOfColumnsTimesRowsPixelsFromRand) {
    const int width = 320, height = 240;
    // Seeding with 77 both here and just before ProcessCode makes the node draw the same sequence
    // that ExpectedNoise replayed.
    QnSrand(77);
    const std::vector<SNoisePixel> expected = ExpectedNoise(32, 24, width, height);
    ASSERT_EQ(expected.size(), 768u);

    CNodeCycle<CQnCadNoiseGeneratorProcessor> node;
    CDib* frame = SolidFrame(width, height, 0x00808080);
    node.Feed(0, frame);
    QnSrand(77);
    ASSERT_TRUE(node.ProcessCode());
    DibPtr out(node.Take(0));
    EXPECT_EQ(out.get(), frame);
    // The last write to each pixel wins; every other pixel stays grey.
    std::map<std::pair<int, int>, DWORD> last;
    for (const SNoisePixel& p : expected)
        last[{p.x, p.y}] = p.colour;
    CDibImage image(frame);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto it = last.find({x, y});
            wrong += image.GetPixel(x, y) != (it == last.end() ? 0x00808080u : it->second);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(NodeFrames, NoiseAtLevelZeroOrOnATinyFrameChangesNothing) {
    struct SCase {
        int level, width, height;
    };
    // Each case must leave every pixel grey: level 0, or a side too short for level 10 to yield
    // any pixel.
    for (const SCase c : {SCase{0, 320, 240}, SCase{10, 5, 240}, SCase{10, 320, 9}}) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.width << "x" << c.height);
        CNodeCycle<CQnCadNoiseGeneratorProcessor> node;
        // Builds a saved node record whose one parameter is the case's level and loads it into the
        // node before the frame is fed.
        Bytes record =
            NodeRecord("NoiseGenerator", 1, 1,
                       {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16}, {c.level});
        LoadBytes(record, [&](CArchive& ar) { node.LoadSelf(ar); });
        CDib* frame = SolidFrame(c.width, c.height, 0x00808080);
        node.Feed(0, frame);
        ASSERT_TRUE(node.ProcessCode());
        DibPtr out(node.Take(0));
        CDibImage image(out.get());
        int changed = 0;
        for (int i = 0; i < image.GetPixelCount(); ++i)
            changed += image.GetPixel(i) != 0x00808080u;
        EXPECT_EQ(changed, 0);
    }
}

TEST(NodeFrames, CombinerTilesFourInputsIntoQuartersAndDeletesThem) {
    struct SCase {
        int width, height;
    };
    for (const SCase c : {SCase{160, 120}, SCase{161, 121}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CNodeCycle<CQnCadFrameCombiner> node;
        Bytes record;
        CQnCadFrameCombiner plain;
        // Takes the default combiner's saved record, drops its last 8 bytes (two ints), and
        // appends the case's width and height, so the loaded node outputs a frame of that size.
        record = SavedRecord(plain);
        record.resize(record.size() - 8);
        PutInts(record, {c.width, c.height});
        LoadBytes(record, [&](CArchive& ar) { node.LoadSelf(ar); });

        std::atomic<int> deleted{0};
        const DWORD colours[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF};
        for (int i = 0; i < 4; ++i) {
            // The inputs differ in size (40 x 30 up to 43 x 33) but each is filled with one
            // colour, so every point of its quarter should read that colour.
            CTrackedDib* in = new CTrackedDib(deleted, 40 + i, 30 + i);
            CDibImage image(in);
            for (int p = 0; p < image.GetPixelCount(); ++p)
                image.SetPixel(p, colours[i]);
            node.Feed(i, in);
        }
        ASSERT_TRUE(node.ProcessCode());
        // All four inputs are deleted during the cycle, before the output is taken.
        EXPECT_EQ(deleted.load(), 4);
        DibPtr out(node.Take(0));
        ASSERT_NE(out.get(), nullptr);
        ASSERT_EQ(out->Width(), c.width);
        ASSERT_EQ(out->Height(), c.height);
        // Corners and centres of each quarter.
        const int hw = c.width / 2, hh = c.height / 2;
        const int left[4] = {0, hw, 0, hw};
        const int top[4] = {0, 0, hh, hh};
        for (int i = 0; i < 4; ++i) {
            for (const auto& [dx, dy] :
                 {std::pair{0, 0}, std::pair{hw - 1, 0}, std::pair{0, hh - 1},
                  std::pair{hw - 1, hh - 1}, std::pair{hw / 2, hh / 2}})
                EXPECT_EQ(PixelAt(out.get(), left[i] + dx, top[i] + dy), colours[i])
                    << "tile " << i << " at " << dx << "," << dy;
        }
        // An odd size leaves the last column and row as the new frame began.
        if (c.width % 2 == 1) {
            // Column 160 at row 5 and row 120 at column 5 lie outside every quarter and still read
            // 0.
            EXPECT_EQ(PixelAt(out.get(), c.width - 1, 5), 0u);
            EXPECT_EQ(PixelAt(out.get(), 5, c.height - 1), 0u);
        }
    }
}

// The output has pin 1's size (160 x 120). Where pin 1 is black, the output is black; elsewhere it
// holds pin 0's pixel at the same coordinates, as (11, 20) and (0, 0) show. With no view the node
// prints a message but still succeeds.
TEST(NodeFrames, DisplayOverTakesPinOneWhereItShowsTheKeyColour) {
    CNodeCycle<CQnCadDisplayOverProcessor> node;
    CDib* a = SolidFrame(320, 240, 0x00336699);
    CDib* b = SolidFrame(160, 120, 0x00FFFFFF);
    CDibImage(b).SetPixel(10, 20, 0); // black: the default key colour
    CDibImage(b).SetPixel(159, 119, 0);
    CDibImage(a).SetPixel(11, 20, 0x00010203);
    node.Feed(0, a);
    node.Feed(1, b);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(node.ProcessCode());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQnCadDisplayOverProcessor::ProcessCode() m_pWndView is NULL\n");
    DibPtr out(node.Take(0));
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(out->Width(), 160);
    EXPECT_EQ(out->Height(), 120);
    EXPECT_EQ(PixelAt(out.get(), 10, 20), 0u);
    EXPECT_EQ(PixelAt(out.get(), 159, 119), 0u);
    EXPECT_EQ(PixelAt(out.get(), 11, 20), 0x00010203u);
    EXPECT_EQ(PixelAt(out.get(), 0, 0), 0x00336699u);
}

// A 0 x 0 frame on pin 1 yields an output frame without pixels, prints nothing, and both inputs
// are deleted.
TEST(NodeFrames, DisplayOverWithAnEmptyInputHandsOnAFrameWithoutPixels) {
    CNodeCycle<CQnCadDisplayOverProcessor> node;
    std::atomic<int> deleted{0};
    node.Feed(0, new CTrackedDib(deleted, 8, 8));
    node.Feed(1, new CTrackedDib(deleted, 0, 0));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(node.ProcessCode());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    DibPtr out(node.Take(0));
    ASSERT_NE(out.get(), nullptr);
    EXPECT_FALSE(out->IsValid());
    EXPECT_EQ(deleted.load(), 2);
}

// The through node and the histogram node pass their frame on unchanged, and the DibPtrs free both
// at the end of their scopes, which gives 2. The trash display node deletes its frame itself,
// which gives 3.
TEST(NodeFrames, DisplayNodesWithoutAViewPassOnOrDeleteTheirFrames) {
    std::atomic<int> deleted{0};
    {
        CNodeCycle<CQnCadDisplayThroughProcessor> node;
        CDib* frame = new CTrackedDib(deleted);
        node.Feed(0, frame);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(node.ProcessCode());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CQnCadDisplayThroughProcessor::ProcessCode() m_pWndView is NULL\n");
        DibPtr out(node.Take(0));
        EXPECT_EQ(out.get(), frame);
    }
    {
        CNodeCycle<CQnCadHistogramDisplayProcessor> node;
        CDib* frame = new CTrackedDib(deleted);
        node.Feed(0, frame);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(node.ProcessCode());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CQnCadHistogramDisplayProcessor::ProcessCode() m_pWndView is NULL\n");
        DibPtr out(node.Take(0));
        EXPECT_EQ(out.get(), frame);
    }
    EXPECT_EQ(deleted.load(), 2);
    {
        CNodeCycle<CQnCadDisplayTrashProcessor> node;
        node.Feed(0, new CTrackedDib(deleted));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(node.ProcessCode());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CQnCadDisplayTrashProcessor::ProcessCode() m_pWndView is NULL\n");
    }
    EXPECT_EQ(deleted.load(), 3);
}

// The trash node deletes its frame and clears its input slot; the dummy node deletes its frame
// too, so two frames are freed in all.
TEST(NodeFrames, TrashAndDummyFreeWhatTheyAreGiven) {
    std::atomic<int> deleted{0};
    CNodeCycle<CQnCadImageTrashProcessor> trash;
    trash.Feed(0, new CTrackedDib(deleted));
    ASSERT_TRUE(trash.ProcessCode());
    EXPECT_EQ(trash.Input(0), nullptr);
    CNodeCycle<CQnCadDummyProcessor> dummy;
    dummy.Feed(0, new CTrackedDib(deleted));
    ASSERT_TRUE(dummy.ProcessCode());
    EXPECT_EQ(deleted.load(), 2);
}

// With no record loaded the generator makes an 80 x 60 frame; a corner and an inside point are
// checked against black and white.
TEST(NodeFrames, GeneratorDrawsAnEllipseOnAFrameOfItsSize) {
    CNodeCycle<CQnCadImageGeneratorProcessor> node;
    ASSERT_TRUE(node.ProcessCode());
    DibPtr frame(node.Take(0));
    ASSERT_NE(frame.get(), nullptr);
    EXPECT_EQ(frame->Width(), 80);
    EXPECT_EQ(frame->Height(), 60);
    // Default pen black, brush white: the corner stays as created (black),
    // the inside beside the number is white.
    EXPECT_EQ(PixelAt(frame.get(), 0, 0), 0u);
    EXPECT_EQ(PixelAt(frame.get(), 20, 30), 0x00FFFFFFu);
}

TEST(NodeFrames, GeneratorWithoutASizeFailsWithItsMessage) {
    CNodeCycle<CQnCadImageGeneratorProcessor> node;
    // With the parameters in this record the frame cannot be created, so ProcessCode returns
    // false, prints the message and emits nothing.
    Bytes record =
        NodeRecord("FrameGenerator", 0, 1, {0, 0, 40, 28, 0, 0, 0, 0, 30, 9, 40, 19}, {0, 60});
    LoadBytes(record, [&](CArchive& ar) { node.LoadSelf(ar); });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(node.ProcessCode());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fail to create DIB\n");
    EXPECT_EQ(node.Take(0), nullptr);
}

// Exposes the counter's protected parser and its fields so that tests can set and read them
// directly.
class CCounterProbe : public CNodeCycle<CQnCadFrameCounterProcessor> {
public:
    using CQnCadFrameCounterProcessor::SetLimitFromText;
    int Limit() const { return m_limit; }
    int Count() const { return m_count; }
    void SetCount(int count) { m_count = count; }
};

TEST(NodeFrames, CounterLimitTextBecomesANumberOrMinusOne) {
    struct SCase {
        const char* text;
        int limit;
    };
    // Negative text becomes -1, text without digits becomes 0, leading digits are read up to the
    // first non-digit, and a value past the int range is clamped to INT_MAX.
    for (const SCase c : {SCase{"3", 3}, SCase{"-7", -1}, SCase{"0", 0}, SCase{"abc", 0},
                          SCase{"12x", 12}, SCase{"99999999999", INT_MAX}}) {
        CCounterProbe node;
        node.SetLimitFromText(c.text);
        EXPECT_EQ(node.Limit(), c.limit) << c.text;
    }
}

TEST(NodeFrames, CounterWithoutALimitStopsCountingAtTheLargestInt) {
    CCounterProbe node;
    // Starting one below INT_MAX, three cycles would overflow a plain increment; the count must
    // stop at INT_MAX.
    node.SetCount(INT_MAX - 1);
    for (int i = 0; i < 3; ++i) {
        node.Feed(0, NewFrame(i));
        ASSERT_TRUE(node.ProcessCode());
        // Each emitted frame is taken and freed at once, so only the count matters here.
        DibPtr(node.Take(0)).reset();
    }
    EXPECT_EQ(node.Count(), INT_MAX);
}

} // namespace
