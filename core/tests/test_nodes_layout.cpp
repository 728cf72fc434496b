// The built-in nodes as the roster makes them: their keys in order, their
// layouts and descriptions, and their records byte for byte, tails included.
#include "QnCadDisplayOverProcessor.h"
#include "QnCadDummyProcessor.h"
#include "QnCadProcessorRoster.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Library name under which the roster keeps the built-in nodes; every lookup below pairs a key
// with it.
const char kBuildIn[] = "BuildInIpClass";

// Expected state of one built-in node straight from the roster, before any load or resize.
struct SNodeCase {
    const char* key;
    const char* description;
    bool hasConfig;
    bool resizable;
    Bytes record; // as saved by a fresh node
};

// Eleven of the twelve listed keys; FrameCombiner is left out and checked in its own test. Each
// rectangle list holds four ints per rectangle: the view first, then a second rectangle that is
// the view's bottom-right 10 by 10 corner for the resizable nodes and all zero for the others,
// then the pins.
std::vector<SNodeCase> Cases() {
    return {
        {"DisplayThrough", "Display the input Image and pass it through the output pin", false,
         true,
         NodeRecord("DisplayThrough", 1, 1,
                    {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10, 99, 0, 109, 10})},
        {"DisplayOver",
         "Display the input Image from pin 0 over the Image from pin 1. The processor selects just "
         "a particular color "
         "from image 0, the color can be setted by the config button",
         true, true,
         NodeRecord("DisplayOver", 2, 1,
                    {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10, 0, 12, 10, 22, 99, 0, 109, 10},
                    {0})},
        {"DisplayTrash", "Display the input Image and Destroy(free memory) it", false, true,
         NodeRecord("DisplayTrash", 1, 0, {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10})},
        {"HistogramDisplay", "Display the Histogram of the input image", true, true,
         NodeRecord("HistogramDisplay", 1, 1,
                    {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10, 99, 0, 109, 10}, {0})},
        {"FrameDuplicator", "Make a copy of the input image", false, false,
         NodeRecord("FrameDuplicator", 1, 2,
                    {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 0, 42, 8, 34, 16, 42, 24})},
        {"FrameDelay",
         "Delay image from its input pin, the image will not be queued out until there is a next "
         "image arrive at the "
         "input pin",
         false, false,
         NodeRecord("FrameDelay", 1, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16})},
        {"NoiseGenerator", "Generate random noise to the input image", true, false,
         NodeRecord("NoiseGenerator", 1, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16},
                    {10})},
        {"FrameGenerator",
         "Generate sample image, the size of the image can be configured with config button", true,
         false,
         NodeRecord("FrameGenerator", 0, 1, {0, 0, 40, 28, 0, 0, 0, 0, 30, 9, 40, 19}, {80, 60})},
        {"FrameCounter",
         "Count number of frames since the process started. You can use FrameCounter to stop "
         "process when a "
         "particular number of frames is reached. The number can be setted with the config button",
         true, false,
         NodeRecord("FrameCounter", 1, 1, {0, 0, 72, 22, 0, 0, 0, 0, 0, 0, 8, 8, 64, 0, 72, 8},
                    {-1})},
        {"VNPipeline",
         "Provided for compatibility with Vantor ImageProcessor, the pipeline can be configured with the config "
         "button",
         true, false, [] {
             // The tail is the empty chain's record: its one library, no item.
             Bytes b = NodeRecord("VNPipeline", 1, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16});
             // Two raw bytes, not integers, go in ahead of the library name.
             b.insert(b.end(), {1, 0});
             PutString(b, "BuildInIpClass");
             PutInts(b, {0, 10, -1, 200, 0});
             return b;
         }()},
        {"Trash", "Destroy(Free memory) input Image", false, false,
         NodeRecord("Trash", 1, 0, {0, 0, 40, 28, 0, 0, 0, 0, 0, 8, 10, 18})},
    };
}

// Each test gets its own roster, so nodes made in one test never reach another.
class BuiltInNodes : public testing::Test {
protected:
    // Uses EXPECT rather than ASSERT so the key is reported and the test goes on; callers must
    // still check for null before using the node.
    CQnCadProcessor* Make(const char* key) {
        CQnCadProcessor* node = roster.GetNewIpClass(key, kBuildIn);
        EXPECT_NE(node, nullptr) << key;
        return node;
    }

    CQnCadProcessorRoster roster;
};

TEST_F(BuiltInNodes, RosterListsTheTwelveKeysInOrderAndMakesEach) {
    CString name(kBuildIn);
    CStringArray keys;
    // Fills keys with every node name registered under the built-in library, in registration
    // order.
    roster.GetIpNameByDllName(name, keys);
    std::vector<std::string> listed;
    for (INT_PTR i = 0; i < keys.GetSize(); ++i)
        listed.push_back((LPCTSTR)keys[i]);
    EXPECT_EQ(listed, (std::vector<std::string>{"DisplayThrough", "DisplayOver", "DisplayTrash",
                                                "HistogramDisplay", "FrameDuplicator", "FrameDelay",
                                                "NoiseGenerator", "FrameGenerator", "FrameCounter",
                                                "VNPipeline", "Trash", "FrameCombiner"}));
    // Each listed key must produce a node that reports the same name and library back.
    for (const std::string& key : listed) {
        CQnCadProcessor* node = roster.GetNewIpClass(key.c_str(), kBuildIn);
        ASSERT_NE(node, nullptr) << key;
        EXPECT_EQ(node->Name(), key.c_str());
        EXPECT_EQ(node->DllName(), kBuildIn);
    }
    // The dummy processor's name is not registered under the built-in library, so the roster
    // returns null for it.
    EXPECT_EQ(roster.GetNewIpClass("DummyOrNot", kBuildIn), nullptr);
}

TEST_F(BuiltInNodes, FreshNodesHaveTheirLayoutDescriptionAndRecord) {
    for (const SNodeCase& c : Cases()) {
        SCOPED_TRACE(c.key);
        CQnCadProcessor* node = Make(c.key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetDescription(), c.description);
        EXPECT_EQ(node->HasConfigDialog(), c.hasConfig);
        EXPECT_EQ(node->CanMouseResizeViewRect(), c.resizable);
        // Compared byte for byte, so any change to field order, pin layout or default tail values
        // fails here.
        EXPECT_EQ(SavedRecord(*node), c.record);
    }
}

TEST_F(BuiltInNodes, FrameCombinerIsLaidOutByNameWithFourInputsAndItsSizeTail) {
    CQnCadProcessor* node = Make("FrameCombiner");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetDescription(), "Combine 4 Frames into 1 Frame");
    EXPECT_TRUE(node->HasConfigDialog());
    // ASSERT because the loop below reads four input pins and one output pin.
    ASSERT_EQ(node->NumberOfInputPin(), 4);
    ASSERT_EQ(node->NumberOfOutputPin(), 1);
    const Bytes saved = SavedRecord(*node);
    // 160 and 120 as two little-endian integers close the record.
    const Bytes tail(saved.end() - 8, saved.end());
    EXPECT_EQ(tail, (Bytes{0xA0, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00}));
    // The view rectangle is read from the node rather than written out, and it is saved exactly as
    // the node reports it.
    const CRect view = node->ViewRect();
    std::vector<int> rects = {static_cast<int>(view.left),
                              static_cast<int>(view.top),
                              static_cast<int>(view.right),
                              static_cast<int>(view.bottom),
                              0,
                              0,
                              0,
                              0};
    // Inputs are stacked 14 apart and are 10 tall, so pin 3 is (0, 42, 10, 52).
    for (int i = 0; i < 4; ++i) {
        const CRect r = node->InputPinRect(i);
        EXPECT_EQ(r, CRect(0, 14 * i, 10, 14 * i + 10));
        rects.insert(rects.end(), {(int)r.left, (int)r.top, (int)r.right, (int)r.bottom});
    }
    const CRect out = node->OutputPinRect(0);
    rects.insert(rects.end(), {(int)out.left, (int)out.top, (int)out.right, (int)out.bottom});
    Bytes expected;
    PutString(expected, "FrameCombiner");
    // The 4 and the 1 match the input and output counts asserted above.
    PutInts(expected, {0, 0, -1, 4, 1});
    for (int v : rects)
        PutInt(expected, v);
    PutInts(expected, {160, 120});
    EXPECT_EQ(saved, expected);
}

// Records with non-default tails, loaded and saved again, must come back byte for byte. So
// LoadSelf must read every field that SaveSelf writes, in the same order.
TEST_F(BuiltInNodes, TailsReadBackFromHandWrittenRecords) {
    struct STail {
        const char* key;
        Bytes record;
    };
    const STail tails[] = {
        // Key colour red 0x40, green 0x80, blue 0xFF.
        {"DisplayOver",
         NodeRecord("DisplayOver", 2, 1, {5,  6,  205, 156, 195, 146, 205, 156, 5,   6,
                                          15, 16, 5,   18,  15,  28,  195, 6,   205, 16},
                    {0x00FF8040})},
        {"HistogramDisplay",
         NodeRecord("HistogramDisplay", 1, 1,
                    {0, 0, 109, 109, 99, 99, 109, 109, 0, 0, 10, 10, 99, 0, 109, 10}, {1})},
        {"NoiseGenerator",
         NodeRecord("NoiseGenerator", 1, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16},
                    {55})},
        {"FrameGenerator",
         NodeRecord("FrameGenerator", 0, 1, {0, 0, 40, 28, 0, 0, 0, 0, 30, 9, 40, 19}, {321, 123})},
        {"FrameCounter", NodeRecord("FrameCounter", 1, 1,
                                    {0, 0, 72, 22, 0, 0, 0, 0, 0, 0, 8, 8, 64, 0, 72, 8}, {3})},
    };
    for (const STail& t : tails) {
        SCOPED_TRACE(t.key);
        CQnCadProcessor* node = Make(t.key);
        ASSERT_NE(node, nullptr);
        bool loaded = false;
        // loaded stays false if the callback never runs, so the check below also catches a record
        // that was not fed in.
        LoadBytes(t.record, [&](CArchive& ar) { loaded = node->LoadSelf(ar); });
        EXPECT_TRUE(loaded);
        EXPECT_EQ(SavedRecord(*node), t.record);
    }
    // The key colour's bytes, low to high.
    const Bytes& over = tails[0].record;
    EXPECT_EQ(Bytes(over.end() - 4, over.end()), (Bytes{0x40, 0x80, 0xFF, 0x00}));
}

TEST_F(BuiltInNodes, ResizingDisplayOverMovesItsPinsAndHandle) {
    CQnCadProcessor* node = Make("DisplayOver");
    ASSERT_NE(node, nullptr);
    // 200 by 150 at (100, 100): pins keep their offsets from the left, top and right edges, so
    // input 1 lands at top plus 12 and the output at right minus 10.
    CRect r(100, 100, 300, 250);
    node->ResizeViewRect(r);
    EXPECT_EQ(node->ViewRect(), CRect(100, 100, 300, 250));
    EXPECT_EQ(node->InputPinRect(0), CRect(100, 100, 110, 110));
    EXPECT_EQ(node->InputPinRect(1), CRect(100, 112, 110, 122));
    EXPECT_EQ(node->OutputPinRect(0), CRect(290, 100, 300, 110));
    // The handle is the 10 by 10 square in the new bottom-right corner.
    EXPECT_EQ(node->GetResizeHandleRect(), CRect(290, 240, 300, 250));
}

// Built directly because the roster does not hand out the dummy.
TEST_F(BuiltInNodes, DummyHasOneInputAndTenOutputs) {
    CQnCadDummyProcessor dummy;
    EXPECT_EQ(dummy.Name(), "DummyOrNot");
    EXPECT_EQ(dummy.GetDescription(), "Just Dummy Processor");
    EXPECT_EQ(dummy.NumberOfInputPin(), 1);
    EXPECT_EQ(dummy.NumberOfOutputPin(), 10);
}

} // namespace
