// The CAD node base: layout from the measured name, hit tests, moving, pin
// bookkeeping with its messages, and the node record byte for byte.
#include "QnCadLink.h"
#include "QnCadProcessor.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

class CTestNode : public CQnCadProcessor {
public:
    CTestNode() = default;
    CTestNode(const char* name, int nIn, int nOut) { Setup(name, "test node", nIn, nOut); }

    // Sets the pin counts first so that indices 0 to n-1 are in range for the rectangle setters
    // below. It then overwrites the view, handle and pin rectangles directly, so a test picks
    // exact geometry instead of taking the layout Setup derives from the measured name.
    void Lay(CRect view, CRect handle, std::initializer_list<CRect> inputs, std::initializer_list<CRect> outputs)
    {
        SetNumberOfInputOutputPin(static_cast<int>(inputs.size()), static_cast<int>(outputs.size()));
        m_viewRect = view;
        m_resizeHandleRect = handle;
        int i = 0;
        for (CRect r : inputs)
            SetInputPinRect(i++, r);
        i = 0;
        for (CRect r : outputs)
            SetOutputPinRect(i++, r);
    }
    // Exposes the sizes of the protected image slot arrays, so tests can check that they follow
    // the pin counts after Setup and LoadSelf.
    int InputSlotSize() const { return m_inputSlot.GetSize(); }
    int OutputSlotSize() const { return m_outputSlot.GetSize(); }

protected:
    // A stub that does nothing, so the abstract base can be instantiated.
    bool ProcessCode() override { return true; }
};

// Compares each side separately, so a failure names the side that differs.
void ExpectRect(const CRect& r, int l, int t, int rt, int b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

// "CQnCadProcessor" in "Times New Roman" 20 measures 134 by 20 (the GUI
// layer's metric-compatible face), so the layout is known by hand.
TEST(CadProcessor, SetupLaysOutFromTheMeasuredName)
{
    CTestNode three("CQnCadProcessor", 3, 1);
    EXPECT_EQ(three.Name(), "CQnCadProcessor");
    EXPECT_EQ(three.GetDescription(), "test node");
    // The width of 139 is the measured 134 plus 5. The output pin's 10-pixel square sits flush
    // with the right edge at 129..139.
    ExpectRect(three.ViewRect(), 0, 0, 139, 56); // 20 + 12 * 3
    ASSERT_EQ(three.NumberOfInputPin(), 3);
    ASSERT_EQ(three.NumberOfOutputPin(), 1);
    for (int i = 0; i < 3; ++i)
        ExpectRect(three.InputPinRect(i), 0, 14 * i, 10, 14 * i + 10);
    ExpectRect(three.OutputPinRect(0), 129, 0, 139, 10);
    // Setup leaves the node without a resize handle, so CanMouseResizeViewRect-style handling has
    // nothing to hit.
    EXPECT_TRUE(three.GetResizeHandleRect().IsRectEmpty());
    EXPECT_EQ(three.InputSlotSize(), 3);
    EXPECT_EQ(three.OutputSlotSize(), 1);

    CTestNode two("CQnCadProcessor", 2, 2);
    ExpectRect(two.ViewRect(), 0, 0, 139, 30);
}

TEST(CadProcessor, FreshNodeHasTheBaseDefaults)
{
    CTestNode node;
    EXPECT_EQ(node.Name(), "AbstractQnCadProcessor");
    EXPECT_EQ(node.GetDescription(), "No description's provided, abstract QnCAD processor generates this text");
    EXPECT_EQ(node.IdNumber(), -1);
    EXPECT_EQ(node.FrameCount(), 0);
    EXPECT_EQ(node.GetRunPriority(), 0);
    EXPECT_FALSE(node.HasConfigDialog());
    EXPECT_FALSE(node.RedrawAfterProcess());
    EXPECT_TRUE(node.ConfigSelf());
    EXPECT_FALSE(node.CanMouseResizeViewRect());
}

TEST(CadProcessor, QueryPointPrefersHandleThenInputsThenOutputsAndExcludesRightAndBottomEdges)
{
    CTestNode node;
    // The handle overlaps output pin 0's lower part; input pin 1 sticks out
    // below the view rectangle.
    node.Lay(CRect(0, 0, 40, 30), CRect(30, 5, 40, 15), {CRect(0, 0, 10, 10), CRect(0, 25, 10, 35)},
             {CRect(30, 0, 40, 10)});
    struct Case {
        CPoint point;
        bool hit;
        EAreaType area;
        // Stays -1 whenever the hit is not on a pin.
        int pin;
    } cases[] = {
        {{35, 7}, true, eResizeHandle, -1}, // inside handle and output pin 0
        {{35, 2}, true, eOutputPin, 0},
        {{5, 5}, true, eInputPin, 0},
        {{5, 27}, true, eInputPin, 1},
        {{5, 32}, false, eNothing, -1}, // pin square outside the view
        {{20, 20}, true, eProcessor, -1},
        {{0, 0}, true, eInputPin, 0},
        {{40, 5}, false, eNothing, -1}, // right edge
        {{20, 30}, false, eNothing, -1}, // bottom edge
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        // A miss returns null, not a query with m_bHit false.
        SQnPointQuery* q = node.QueryPoint(c.point);
        if (!c.hit) {
            EXPECT_EQ(q, nullptr);
            continue;
        }
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(q->m_bHit);
        EXPECT_EQ(q->m_pProcessor, &node);
        EXPECT_EQ(q->m_pLink, nullptr);
        EXPECT_EQ(q->m_area, c.area);
        EXPECT_EQ(q->m_pinNumber, c.pin);
    }
}

TEST(CadProcessor, SetViewPositionMovesEverythingAndRebuildsTheHandle)
{
    CTestNode node;
    node.Lay(CRect(5, 5, 45, 35), CRect(1, 1, 2, 2), {CRect(5, 5, 15, 15)}, {CRect(35, 5, 45, 15)});
    CPoint to(100, 200);
    // Pins and view move by the same offset (95,195). The old handle (1,1,2,2) would land at
    // (96,196); instead it is rebuilt as a 10-pixel square in the moved view's bottom-right
    // corner, 130..140 by 220..230.
    node.SetViewPosition(to);
    ExpectRect(node.ViewRect(), 100, 200, 140, 230);
    ExpectRect(node.InputPinRect(0), 100, 200, 110, 210);
    ExpectRect(node.OutputPinRect(0), 130, 200, 140, 210);
    ExpectRect(node.GetResizeHandleRect(), 130, 220, 140, 230);

    CTestNode plain("N", 1, 0);
    plain.SetViewPosition(to);
    // A node whose handle was empty keeps it empty after moving.
    EXPECT_TRUE(plain.GetResizeHandleRect().IsRectEmpty());
}

TEST(CadProcessor, PinBookkeepingRefusesWithItsMessages)
{
    CTestNode node("N", 2, 1);
    CQnCadLink a, b;
    struct Case {
        const char* what;
        std::function<bool()> call;
        bool result;
        const char* stderrText;
    } cases[] = {
        {"input out of range", [&] { return node.SetInputPinLinkQueue(2, &a); }, false,
         "CQnCadProcessor::SetInputPinLinkQueue() iPinNo 2 is out of range\n"},
        {"output out of range", [&] { return node.SetOutputPinLinkQueue(-1, &a); }, false,
         "CQnCadProcessor::SetOutputPinLinkQueue() iPinNo -1 is out of range\n"},
        {"input free", [&] { return node.SetInputPinLinkQueue(1, &a); }, true, ""},
        {"input taken", [&] { return node.SetInputPinLinkQueue(1, &b); }, false,
         "CQnCadProcessor::SetInputPinLinkQueue() pin 1 is already linked\n"},
        {"output free by type", [&] { return node.SetPinLinkQueue(eOutputPin, 0, &b); }, true, ""},
        {"output taken by type", [&] { return node.SetPinLinkQueue(eOutputPin, 0, &a); }, false,
         "CQnCadProcessor::SetOutputPinLinkQueue() pin 0 is already linked\n"},
        {"other type", [&] { return node.SetPinLinkQueue(eLink, 0, &a); }, false, ""},
        {"linked?", [&] { return node.IsPinLinked(eInputPin, 1); }, true, ""},
        {"linked? bad type", [&] { return node.IsPinLinked(eProcessor, 0); }, false,
         "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo 0 is out of range\n"},
        {"link of bad pin", [&] { return node.GetPinLink(eOutputPin, 1) != nullptr; }, false,
         "CQnCadProcessor::GetPinLink wrong pinType or iPinNo 1 is out of range\n"},
        {"freeing a taken pin", [&] { return node.SetInputPinLinkQueue(1, nullptr); }, true, ""},
        {"freed", [&] { return node.IsPinLinked(eInputPin, 1); }, false, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stderr is captured around each call on its own, so every message is matched to the case
        // that printed it.
        testing::internal::CaptureStderr();
        const bool result = c.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(node.GetPinLink(eOutputPin, 0), &b);
    // Unlinks b from output 0. Both a and b were declared after node, so they are destroyed before
    // it, and the node should not be left holding their addresses.
    node.SetPinLinkQueue(eOutputPin, 0, nullptr);

    testing::internal::CaptureStderr();
    // Out-of-range accessors still return a reference and print a message. InputPinRect falls back
    // to pin 0's rectangle, and PinRect with a non-pin type falls back to the view rectangle, as
    // the address checks below prove.
    CRect& fallback = node.InputPinRect(7);
    CRect& other = node.PinRect(eLink, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQnCadProcessor::InputPinRect() iPinNo 7 is out of range\n"
              "CQnCadProcessor::PinRect pinType is not eOutputPin || eInputPin\n");
    EXPECT_EQ(&fallback, &node.InputPinRect(0));
    EXPECT_EQ(&other, &node.ViewRect());
}

// The node record, by hand from its table.
Bytes SampleRecord()
{
    // The name comes first, then five ints, then four-int squares in the order view, resize
    // handle, each input pin, each output pin.
    Bytes b;
    PutString(b, "Node");
    PutInts(b, {3, 1, 2005, 1, 1});            // priority, redraw flag, id, n, m
    PutInts(b, {0, 0, 40, 20, 30, 10, 40, 20}); // view, resize handle
    PutInts(b, {0, 0, 10, 10, 30, 0, 40, 10});  // input 0, output 0
    return b;
}

TEST(CadProcessor, NodeRecordHasTheTableLayout)
{
    CTestNode node;
    node.Lay(CRect(0, 0, 40, 20), CRect(30, 10, 40, 20), {CRect(0, 0, 10, 10)}, {CRect(30, 0, 40, 10)});
    node.Name() = "Node";
    node.SetRunPriority(3);
    node.RedrawAfterProcess() = true;
    node.IdNumber() = 2005;
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) { EXPECT_TRUE(node.SaveSelf(ar)); });
    // After the length byte 4 and "Node", the ints 3, 1 and 2005 (0x07D5) each take four bytes,
    // low byte first.
    const Bytes head = {0x04, 'N', 'o', 'd', 'e', 0x03, 0, 0, 0, 0x01, 0, 0, 0, 0xD5, 0x07, 0, 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + head.size()), head);
    // The whole record must match the hand-built one with nothing extra, so a field added to
    // SaveSelf breaks this test.
    EXPECT_EQ(bytes, SampleRecord());
}

TEST(CadProcessor, LoadSelfTakesTheRecordsPinCountsOverTheLayout)
{
    Bytes b;
    PutString(b, "Loaded");
    // The record carries 3 inputs and 0 outputs with three input squares at y 10, 24 and 38; the
    // view comes before them and the handle is all zeros.
    PutInts(b, {0, 7, 2001, 3, 0}); // a flag other than 1 reads as false
    PutInts(b, {10, 10, 60, 60, 0, 0, 0, 0});
    PutInts(b, {10, 10, 20, 20, 10, 24, 20, 34, 10, 38, 20, 48});
    // The node starts with 1 input and 1 output, so matching counts and slot sizes afterwards show
    // the record replaced both.
    CTestNode node("N", 1, 1);
    LoadBytes(b, [&](CArchive& ar) { EXPECT_TRUE(node.LoadSelf(ar)); });
    EXPECT_EQ(node.Name(), "Loaded");
    EXPECT_FALSE(node.RedrawAfterProcess());
    EXPECT_EQ(node.IdNumber(), 2001);
    ASSERT_EQ(node.NumberOfInputPin(), 3);
    EXPECT_EQ(node.NumberOfOutputPin(), 0);
    EXPECT_EQ(node.InputSlotSize(), 3);
    EXPECT_EQ(node.OutputSlotSize(), 0);
    ExpectRect(node.InputPinRect(2), 10, 38, 20, 48);
    ExpectRect(node.ViewRect(), 10, 10, 60, 60);
}

TEST(CadProcessor, DamagedPinCountsAreRefusedBeforeAnythingIsSized)
{
    struct Case {
        const char* what;
        int nIn, nOut;
    } cases[] = {
        {"more squares than bytes", 100000000, 0},
        {"negative count", -1, 1},
        {"sum beyond the file", 1, 0x7FFFFFFF},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        PutString(b, "Bad");
        // Three squares follow the counts, enough for the view and handle but not for the claimed
        // pins.
        PutInts(b, {0, 0, 1, c.nIn, c.nOut, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 10, 10});
        CTestNode node("N", 1, 1);
        // On refusal the counts and even the name stay as they were, so nothing is written to the
        // node before the counts are validated.
        const bool threw = LoadRefused(b, [&](CArchive& ar) { node.LoadSelf(ar); });
        EXPECT_TRUE(threw);
        EXPECT_EQ(node.NumberOfInputPin(), 1);
        EXPECT_EQ(node.NumberOfOutputPin(), 1);
        EXPECT_EQ(node.Name(), "N");
    }
}

// Canvas coordinates are held to +-2^24 so that drawing and moving a node
// never overflow: a record with a square beyond that (its view, its resize
// handle, an input or an output pin) is damage and leaves the node as it
// was; the bound itself loads.
TEST(CadProcessor, CoordinatesBeyondTheCanvasRangeAreRefused)
{
    // 2^24 = 16777216; both +kBound and -kBound are accepted, and one step past either is refused.
    constexpr int kBound = 1 << 24;
    struct Case {
        const char* what;
        int square; // 0 view, 1 handle, 2 input pin, 3 output pin
        int side;   // left, top, right, bottom
        int coordinate;
        bool loads;
    } cases[] = {
        {"view right at the bound", 0, 2, kBound, true},
        {"view right past the bound", 0, 2, kBound + 1, false},
        {"handle left far out", 1, 0, INT_MIN, false},
        {"input pin bottom near INT_MAX", 2, 3, INT_MAX - 3, false},
        {"output pin top at minus the bound", 3, 1, -kBound, true},
        {"output pin top past minus the bound", 3, 1, -kBound - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows are view, handle, input 0 and output 0, matching the counts 1 and 1 in the record.
        // Each case alters one coordinate of one row.
        int squares[4][4] = {{10, 10, 60, 60}, {0, 0, 0, 0}, {10, 10, 20, 20}, {50, 10, 60, 20}};
        squares[c.square][c.side] = c.coordinate;
        Bytes b;
        PutString(b, "Loaded");
        PutInts(b, {0, 1, 2001, 1, 1});
        for (const auto& q : squares)
            PutInts(b, {q[0], q[1], q[2], q[3]});
        CTestNode node("N", 1, 1);
        const bool threw = LoadRefused(b, [&](CArchive& ar) { node.LoadSelf(ar); });
        EXPECT_EQ(threw, !c.loads);
        // The name tells whether the record was applied at all, because a refused load keeps "N".
        EXPECT_EQ(node.Name(), c.loads ? "Loaded" : "N");
    }
}

TEST(CadImageSlot, EntriesBoundsAndDeletion)
{
    CQnImageSlot slot(2);
    EXPECT_EQ(slot.GetSize(), 2);
    EXPECT_EQ(slot.GetAt(1), nullptr);
    CDib* first = NewFrame(1);
    EXPECT_TRUE(slot.SetAt(0, first, false));
    // With the delete flag true, SetAt frees the entry it replaces; the first SetAt passed false,
    // so nothing was freed then.
    EXPECT_TRUE(slot.SetAt(0, NewFrame(2), true)); // deletes the first
    EXPECT_EQ(FrameSequence(slot.GetAt(0)), 2);

    testing::internal::CaptureStderr();
    // Indices outside 0..size-1 print a message; SetAt returns false and GetAt returns null.
    // ClearAt's message names RemoveAt.
    EXPECT_FALSE(slot.SetAt(2, nullptr, false));
    EXPECT_EQ(slot.GetAt(-1), nullptr);
    slot.ClearAt(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQnImageSlot::SetAt idx 2 is out of bound\n"
              "CQnImageSlot::GetAt idx -1 is out of bound\n"
              "CQnImageSlot::RemoveAt idx is out of bound\n");

    slot.SetAt(1, NewFrame(3), false);
    slot.ClearAt(1);
    EXPECT_EQ(slot.GetAt(1), nullptr);
    // Kept aside because SetSize empties entries without freeing them, so the test must delete
    // this frame itself.
    CDib* kept = slot.GetAt(0);
    slot.SetSize(4); // clears without deleting
    EXPECT_EQ(slot.GetAt(0), nullptr);
    delete kept;
    slot.SetAt(3, NewFrame(4), false);
    // With true, the remaining frame at index 3 is freed, and the slot shrinks to size 0.
    slot.ClearAll(true);
    EXPECT_EQ(slot.GetSize(), 0);
}

} // namespace
