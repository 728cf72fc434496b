// The CAD pipeline: ids, link rules, removal, hit precedence, the pipeline
// record byte for byte, and loading damaged or foreign documents.
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "support/cad_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This is the test plug-in library the fixture loads, and it is also the library name written into
// each node record.
const char kPlugin[] = "QnCadTestNodes";

// Made by the test, not by a plug-in: two inputs and one output.
class CMergeNode : public CQnCadProcessor {
public:
    // The test sets its pins and view size here. No plug-in owns it, so the test deletes it itself
    // once it is out of a pipeline.
    CMergeNode()
    {
        SetNumberOfInputOutputPin(2, 1);
        m_viewRect.SetRect(0, 0, 40, 30);
    }

protected:
    bool ProcessCode() override { return true; }
};

class CadPipeline : public testing::Test {
protected:
    // Each test gets a pipeline whose roster has the test plug-in loaded; a failed load ends the
    // test before any node is made.
    void SetUp() override
    {
        ASSERT_TRUE(roster.LoadDll(CadTestPluginPath(kPlugin).c_str(), false));
        pipeline.SetRoster(&roster);
    }

    // Creates a node of the given key from the test plug-in and adds it to the pipeline; returns
    // null when the key is unknown.
    CQnCadProcessor* Make(const char* key) { return pipeline.NewProcessor(key, kPlugin, false); }

    // Links output pin outPin of from to input pin inPin of to, with the output end given as the
    // source; returns null when the pipeline refuses the link.
    CQnCadLink* Connect(CQnCadProcessor* from, int outPin, CQnCadProcessor* to, int inPin)
    {
        SQnCadLinkInfo out{from, outPin, eOutputPin};
        SQnCadLinkInfo in{to, inPin, eInputPin};
        return pipeline.NewLink(&out, &in, false);
    }

    // Returns the texts of every message box the fixture's script recorded, in the order they were
    // shown.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const QnMessageBoxRecord& r : boxes.Records())
            texts.push_back(r.text);
        return texts;
    }

    // Declared before the roster and pipeline, so it is built before them and destroyed after
    // them.
    CQnMessageBoxScript boxes;
    CQnCadProcessorRoster roster;
    CQnCadPipeline pipeline;
};

TEST_F(CadPipeline, IdsStartAt2000And1000AndStartAgainAfterRemoveAll)
{
    CQnCadProcessor* a = Make("TestSource");
    CQnCadProcessor* b = Make("TestSink");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Node ids count up from 2000 and link ids from 1000, and each pipeline keeps its own
    // counters.
    EXPECT_EQ(a->IdNumber(), 2000);
    EXPECT_EQ(b->IdNumber(), 2001);
    EXPECT_EQ(a->DllName(), kPlugin);
    CQnCadLink* link = Connect(a, 0, b, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->IdNumber(), 1000);
    EXPECT_EQ(link->GetColor(), 0x00C8C800u) << "new links take the pipeline's colour";
    // NewLink(true) keeps the link's own id of -1 and uses up no number, so the next numbered link
    // still gets 1001.
    EXPECT_EQ(pipeline.NewLink(true)->IdNumber(), -1) << "kept id";
    EXPECT_EQ(pipeline.NewLink(false)->IdNumber(), 1001);

    EXPECT_TRUE(pipeline.RemoveProcessor(a));
    // Removing the node with id 2000 does not lower the counter, so the third node made gets 2002.
    EXPECT_EQ(Make("TestSource")->IdNumber(), 2002) << "ids are not reused";

    // RemoveAll empties the graph and resets both counters but leaves the roster alone: the
    // plug-in still lists its three classes.
    pipeline.RemoveAll();
    EXPECT_EQ(pipeline.NumberOfProcessor(), 0);
    EXPECT_EQ(pipeline.NumberOfLink(), 0);
    EXPECT_EQ(roster.GetIpDll(kPlugin)->GetAllIpName()->GetSize(), 3);
    EXPECT_EQ(Make("TestSource")->IdNumber(), 2000);
    EXPECT_EQ(pipeline.NewLink(false)->IdNumber(), 1000);
    EXPECT_TRUE(BoxTexts().empty());
}

// Each failed creation returns null and shows exactly one box, and adds no node.
TEST_F(CadPipeline, NodeCreationFailuresShowTheirBoxes)
{
    EXPECT_EQ(pipeline.NewProcessor("NoSuchKey", kPlugin, false), nullptr);
    EXPECT_EQ(pipeline.NewProcessor("TestSource", "NoSuchDll", false), nullptr);
    // The built-in class name is looked up in the same way as a library name, so an unknown key
    // there gives the same message.
    EXPECT_EQ(pipeline.NewProcessor("DummyOrNot", "BuildInIpClass", false), nullptr);
    CQnCadPipeline orphan;
    // A pipeline with no roster cannot create any node.
    EXPECT_EQ(orphan.NewProcessor("TestSource", kPlugin, false), nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"There is no NoSuchKey in QnCadTestNodes dll",
                                                    "There is no TestSource in NoSuchDll dll",
                                                    "There is no DummyOrNot in BuildInIpClass dll",
                                                    "Roster has not been setted"}));
    EXPECT_EQ(pipeline.NumberOfProcessor(), 0);
}

TEST_F(CadPipeline, LinkRulesRefuseWrongEndsAndKeepTheGivenOrder)
{
    CQnCadProcessor* source = Make("TestSource");
    CQnCadProcessor* pass = Make("TestPassThrough");
    CQnCadProcessor* sink = Make("TestSink");
    CMergeNode stranger;
    ASSERT_NE(Connect(source, 0, pass, 0), nullptr);

    // One refused request: the two ends passed to NewLink, and what IsPinLinked prints for them,
    // if anything.
    struct Case {
        const char* what;
        SQnCadLinkInfo a, b;
        const char* stderrText;
    } refused[] = {
        {"same node", {pass, 0, eOutputPin}, {pass, 0, eInputPin}, ""},
        {"input to input", {pass, 0, eInputPin}, {sink, 0, eInputPin}, ""},
        {"output to output", {pass, 0, eOutputPin}, {source, 0, eOutputPin}, ""},
        {"used pin", {source, 0, eOutputPin}, {sink, 1, eInputPin}, ""},
        {"pin out of range", {pass, 0, eOutputPin}, {sink, 2, eInputPin},
         "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo 2 is out of range\n"},
        {"not a pin type", {pass, 0, eResizeHandle}, {sink, 0, eInputPin},
         "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo 0 is out of range\n"},
        {"node not in the graph", {&stranger, 0, eOutputPin}, {sink, 0, eInputPin}, ""},
    };
    // Each refusal leaves only the first link in place. Only a bad pin number or a bad pin type
    // prints anything.
    for (Case& c : refused) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(pipeline.NewLink(&c.a, &c.b, false), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(pipeline.NumberOfLink(), 1);
    }

    SQnCadLinkInfo in{sink, 1, eInputPin};
    SQnCadLinkInfo out{pass, 0, eOutputPin};
    // The input end may be given first. NewLink keeps it as the source instead of swapping the
    // ends, and both pins point at the new link.
    CQnCadLink* backwards = pipeline.NewLink(&in, &out, false);
    ASSERT_NE(backwards, nullptr);
    EXPECT_EQ(backwards->Source()->m_pProcessor, sink);
    EXPECT_EQ(backwards->Source()->m_pinType, eInputPin);
    EXPECT_EQ(backwards->Destination()->m_pProcessor, pass);
    EXPECT_EQ(sink->GetPinLink(eInputPin, 1), backwards);
    EXPECT_EQ(pass->GetPinLink(eOutputPin, 0), backwards);
    // The seven refused requests used no id, so this second link gets 1001.
    EXPECT_EQ(backwards->IdNumber(), 1001);
}

TEST_F(CadPipeline, RemovingANodeDeletesExactlyItsLinksAndFreesTheFarPins)
{
    CQnCadProcessor* s1 = Make("TestSource");
    CQnCadProcessor* s2 = Make("TestSource");
    CQnCadProcessor* s3 = Make("TestSource");
    CQnCadProcessor* sink = Make("TestSink");
    CMergeNode* merge = new CMergeNode;
    pipeline.AddProcessor(merge, false);
    // AddProcessor numbers a node made outside the plug-in too; the four nodes made before it took
    // 2000 to 2003.
    EXPECT_EQ(merge->IdNumber(), 2004);
    ASSERT_NE(Connect(s1, 0, merge, 0), nullptr);
    ASSERT_NE(Connect(s2, 0, merge, 1), nullptr);
    ASSERT_NE(Connect(merge, 0, sink, 0), nullptr);
    CQnCadLink* other = Connect(s3, 0, sink, 1);
    ASSERT_NE(other, nullptr);

    // The merge node's three links are deleted and the pins at their far ends are unlinked, while
    // the link into the sink's pin 1 stays.
    EXPECT_TRUE(pipeline.RemoveProcessor(merge));
    EXPECT_EQ(pipeline.NumberOfLink(), 1);
    EXPECT_EQ(pipeline.GetLink(0), other);
    EXPECT_FALSE(s1->IsPinLinked(eOutputPin, 0));
    EXPECT_FALSE(s2->IsPinLinked(eOutputPin, 0));
    EXPECT_FALSE(sink->IsPinLinked(eInputPin, 0));
    EXPECT_TRUE(sink->IsPinLinked(eInputPin, 1));
    EXPECT_EQ(pipeline.FindProcessor(merge), nullptr);
    // A node that is no longer in the graph cannot be removed a second time.
    EXPECT_FALSE(pipeline.RemoveProcessor(merge));
    // No plug-in claims it, so it was only taken out of the graph.
    delete merge;

    // A node made by the plug-in belongs to it. Removing the node hands it back to be deleted, so
    // the test must not delete s3.
    CQnCadProcessorDll* dll = roster.GetIpDll(kPlugin);
    ASSERT_TRUE(dll->Owns(s3));
    EXPECT_TRUE(pipeline.RemoveProcessor(s3));
    EXPECT_FALSE(dll->Owns(s3)) << "handed back to its plug-in, which deleted it";
    EXPECT_EQ(pipeline.NumberOfLink(), 0);
}

TEST_F(CadPipeline, NodesWinOverLinksAndEarlierNodesOverLater)
{
    CQnCadProcessor* first = Make("TestSink");
    CQnCadProcessor* second = Make("TestSink");
    CQnCadProcessor* source = Make("TestSource");
    CPoint p1(100, 0), p2(120, 10), p3(0, 0);
    first->SetViewPosition(p1);
    second->SetViewPosition(p2);
    source->SetViewPosition(p3);
    // Output pin (30, 0, 40, 10) to second's input pin 0 (120, 10, 130, 20):
    // the curve from (40, 5) to (120, 15) passes (80, 10) halfway.
    ASSERT_NE(Connect(source, 0, second, 0), nullptr);

    // (125, 15) lies inside both sinks; the one created first is reported, ahead of the later one
    // and ahead of any link.
    CPoint overlap(125, 15);
    SQnPointQuery* q = pipeline.QueryPoint(overlap);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_pProcessor, first);
    EXPECT_EQ(pipeline.FindProcessor(overlap), first);

    // (80, 10) lies outside all three nodes, so the query falls through to the link.
    CPoint onLink(80, 10);
    q = pipeline.QueryPoint(onLink);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_area, eLink);
    EXPECT_EQ(q->m_pLink, pipeline.GetLink(0));
    EXPECT_EQ(pipeline.FindLink(onLink), pipeline.GetLink(0));

    CPoint nothing(500, 500);
    // Where nothing is hit, the pipeline returns null instead of a query whose m_bHit is false.
    EXPECT_EQ(pipeline.QueryPoint(nothing), nullptr);
}

// Source (id 2000) -> sink pin 0 (id 2001), next ids 1001 and 2002, all by
// hand from the record tables.
Bytes GoldenRecord()
{
    // The header comes first, in the order Header writes: next link id, next node id, link count,
    // node count and colour.
    Bytes b = {0xE9, 0x03, 0x00, 0x00, 0xD2, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
               0x02, 0x00, 0x00, 0x00, 0x00, 0xC8, 0xC8, 0x00};
    // Each node entry holds its key, its library and its name, then its numbers.
    PutString(b, "TestSource");
    PutString(b, "QnCadTestNodes");
    PutString(b, "TestSource");
    // There are seventeen ints: thirteen fixed fields, with the id third and the input and output
    // pin counts fourth and fifth, then one four-int rectangle for the single output pin.
    PutInts(b, {0, 0, 2000, 0, 1, 0, 0, 40, 20, 0, 0, 0, 0, 30, 0, 40, 10});
    PutString(b, "TestSink");
    PutString(b, "QnCadTestNodes");
    PutString(b, "TestSink");
    // The sink has two inputs and no output, so its thirteen fields and two rectangles make 21
    // ints.
    PutInts(b, {0, 0, 2001, 2, 0, 0, 0, 40, 30, 0, 0, 0, 0, 0, 0, 10, 10, 0, 14, 10, 24});
    // The link entry holds node id, pin number and pin type for the source end, the same three for
    // the destination end, then the three values SetAllLinksParameter sets.
    PutInts(b, {2000, 0, 3, 2001, 0, 2, 10, -1, 100});
    return b;
}

TEST_F(CadPipeline, RecordOfTwoNodesAndOneLinkIsExactAndLoadsBackToTheSameBytes)
{
    CQnCadProcessor* source = Make("TestSource");
    CQnCadProcessor* sink = Make("TestSink");
    ASSERT_NE(Connect(source, 0, sink, 0), nullptr);
    // The saved bytes must match the hand-made record exactly, so any change to the order or width
    // of a field fails here.
    const Bytes saved = ArchiveBytes([&](CArchive& ar) { EXPECT_TRUE(pipeline.SaveSelf(ar)); });
    EXPECT_EQ(saved, GoldenRecord());

    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    // Loading into a second pipeline that shares the roster recreates both nodes through the
    // plug-in.
    LoadBytes(GoldenRecord(), [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    ASSERT_EQ(loaded.NumberOfProcessor(), 2);
    ASSERT_EQ(loaded.NumberOfLink(), 1);
    EXPECT_FALSE(loaded.LoadStoppedEarly());
    EXPECT_EQ(loaded.GetLink(0)->IdNumber(), 1001) << "links get ids from the saved next id";
    EXPECT_EQ(loaded.GetProcessor(1)->GetPinLink(eInputPin, 0), loaded.GetLink(0));
    // Saving the loaded pipeline gives the same bytes except for the next link id, because the
    // load itself made one numbered link.
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { loaded.SaveSelf(ar); }),
              [] {
                  Bytes b = GoldenRecord();
                  b[0] = 0xEA; // one more link id was used by the load
                  return b;
              }());
    EXPECT_TRUE(BoxTexts().empty());
}

// Loading into the same pipeline replaces what it holds; the links are renumbered from the saved
// next id while their parameters and end order are kept.
TEST_F(CadPipeline, ReloadedLinksNumberOnFromTheSavedNextLinkId)
{
    CQnCadProcessor* sink = Make("TestSink");
    CQnCadProcessor* pass = Make("TestPassThrough");
    CQnCadProcessor* source = Make("TestSource");
    Connect(source, 0, pass, 0);
    Connect(pass, 0, sink, 0);
    // This fourth node gets id 2003, so the save stores 2004 as the next node id.
    SQnCadLinkInfo in{sink, 1, eInputPin}, out{Make("TestSource"), 0, eOutputPin};
    ASSERT_NE(pipeline.NewLink(&in, &out, false), nullptr);
    // Sets a maximum size of 3, a wait limit of 7 and a wait of 20 on every link, and each value
    // is written into the link's entry.
    pipeline.SetAllLinksParameter(3, 7, 20);
    const Bytes saved = ArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });

    LoadBytes(saved, [&](CArchive& ar) { pipeline.LoadSelf(ar); });
    ASSERT_EQ(pipeline.NumberOfLink(), 3);
    for (int i = 0; i < 3; ++i) {
        // The three links made before saving took 1000 to 1002, so the save stored 1003, and the
        // reloaded links get 1003, 1004 and 1005.
        EXPECT_EQ(pipeline.GetLink(i)->IdNumber(), 1003 + i);
        EXPECT_EQ(pipeline.GetLink(i)->GetMaxSize(), 3);
        EXPECT_EQ(pipeline.GetLink(i)->GetWaitLimit(), 7);
        EXPECT_EQ(pipeline.GetLink(i)->GetWaitMilliSec(), 20u);
    }
    EXPECT_EQ(pipeline.GetLink(2)->Source()->m_pinType, eInputPin) << "stored order kept";
    // Once the three reloaded links are numbered, the counter stands at 1006.
    EXPECT_EQ(pipeline.NewLink(false)->IdNumber(), 1006);
    EXPECT_EQ(Make("TestSink")->IdNumber(), 2004);
}

// Header of a hand-made document: next ids, counts, colour.
Bytes Header(int links, int nodes)
{
    Bytes b;
    // These go in stored order: next link id 1000, next node id 2100, the two counts, and the link
    // colour.
    PutInts(b, {1000, 2100, links, nodes, 0x00C8C800});
    return b;
}

// Writes a node entry with two inputs, one output and three pin rectangles, using the key again as
// the node's name.
void PutNode(Bytes& b, const char* key, const char* dll, int id)
{
    PutString(b, key);
    PutString(b, dll);
    PutString(b, key);
    PutInts(b, {0, 0, id, 2, 1, 0, 0, 40, 30, 0, 0, 0, 0});
    PutInts(b, {0, 0, 10, 10, 0, 14, 10, 24, 30, 0, 40, 10});
}

// Reading stops at the node whose library is missing. The first node stays, the third is never
// read, and LoadSelf still returns true.
TEST_F(CadPipeline, DocumentNamingAMissingPlugInKeepsTheNodesBeforeIt)
{
    Bytes b = Header(0, 3);
    PutNode(b, "TestPassThrough", kPlugin, 2050);
    PutNode(b, "Ghost", "NoSuchDll", 2051);
    PutNode(b, "TestPassThrough", kPlugin, 2052);
    LoadBytes(b, [&](CArchive& ar) { EXPECT_TRUE(pipeline.LoadSelf(ar)); });
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"There is no Ghost in NoSuchDll dll", "Fail while loading Ghost"}));
    ASSERT_EQ(pipeline.NumberOfProcessor(), 1);
    EXPECT_EQ(pipeline.GetProcessor(0)->IdNumber(), 2050);
    EXPECT_EQ(pipeline.GetProcessor(0)->NumberOfOutputPin(), 1);
    EXPECT_TRUE(pipeline.LoadStoppedEarly());
}

// The key picks the class and the record repeats it as the node's name; a
// save writes the name as the key. Kept, a node whose name a damaged byte
// changed was saved under a key no library has, and that file stopped there.
TEST_F(CadPipeline, NodeRecordNamingItselfOtherThanItsKeyStopsTheLoad)
{
    Bytes b = Header(0, 3);
    PutNode(b, "TestPassThrough", kPlugin, 2050);
    PutString(b, "TestPassThrough");
    PutString(b, kPlugin);
    // This name differs from the key only in its last letter, as a single damaged byte would make
    // it.
    PutString(b, "TestPassThrougi");
    PutInts(b, {0, 0, 2051, 2, 1, 0, 0, 40, 30, 0, 0, 0, 0});
    PutInts(b, {0, 0, 10, 10, 0, 14, 10, 24, 30, 0, 40, 10});
    PutNode(b, "TestPassThrough", kPlugin, 2052);
    testing::internal::CaptureStderr();
    LoadBytes(b, [&](CArchive& ar) { EXPECT_TRUE(pipeline.LoadSelf(ar)); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQnCadPipeline::LoadSelf() the TestPassThrough node's record names it TestPassThrougi\n");
    // The box names the key, not the damaged name.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Fail while loading TestPassThrough"}));
    ASSERT_EQ(pipeline.NumberOfProcessor(), 1) << "the node before it stays, the damaged one is handed back";
    EXPECT_EQ(pipeline.GetProcessor(0)->IdNumber(), 2050);
    EXPECT_EQ(pipeline.GetProcessor(0)->Name(), "TestPassThrough");
    EXPECT_TRUE(pipeline.LoadStoppedEarly());
}

TEST_F(CadPipeline, LinkEntriesToUnknownIdsAreSkippedAndBadOnesStopTheLoad)
{
    struct Case {
        const char* what;
        std::vector<int> entry; // six end fields
        int linksLoaded;
        const char* stderrText;
        bool failBox;
    } cases[] = {
        {"unknown ids", {9999, 0, 3, 2060, 0, 2}, 2, "", false},
        {"one node at both ends", {2061, 0, 3, 2061, 0, 2}, 0, "Fail to add link CQnCadPipeline::LoadSelf(CArchive &ar)\n",
         true},
        {"pin out of range", {2061, 5, 3, 2060, 0, 2}, 0,
         "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo 5 is out of range\n"
         "Fail to add link CQnCadPipeline::LoadSelf(CArchive &ar)\n",
         true},
        {"negative pin", {2061, 0, 3, 2060, -2, 2}, 0,
         "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo -2 is out of range\n"
         "Fail to add link CQnCadPipeline::LoadSelf(CArchive &ar)\n",
         true},
        {"not a pin type", {2061, 0, 7, 2060, 0, 2}, 0,
         "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo 0 is out of range\n"
         "Fail to add link CQnCadPipeline::LoadSelf(CArchive &ar)\n",
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A script made for each case, so Count sees only the boxes of this load.
        CQnMessageBoxScript local;
        // The header announces three links and two nodes, 2060 and 2061. The case's entry follows,
        // then two good entries.
        Bytes b = Header(3, 2);
        PutNode(b, "TestPassThrough", kPlugin, 2060);
        PutNode(b, "TestPassThrough", kPlugin, 2061);
        for (int v : c.entry)
            PutInt(b, v);
        // These are the maximum size, wait limit and wait for the case's entry.
        PutInts(b, {10, -1, 100});
        PutInts(b, {2061, 0, 3, 2060, 0, 2, 4, 5, 6}); // a good entry
        PutInts(b, {2060, 0, 3, 2061, 1, 2, 4, 5, 6}); // and another
        testing::internal::CaptureStderr();
        LoadBytes(b, [&](CArchive& ar) { pipeline.LoadSelf(ar); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        // Each load replaces the fixture pipeline's contents, so every case starts from the same
        // two nodes.
        EXPECT_EQ(pipeline.NumberOfProcessor(), 2);
        EXPECT_EQ(pipeline.NumberOfLink(), c.linksLoaded);
        EXPECT_EQ(pipeline.LoadStoppedEarly(), c.failBox);
        // A bad entry stops the load before the good ones are read and shows one box.
        if (c.failBox) {
            ASSERT_EQ(local.Count(), 1u);
            EXPECT_EQ(local.Records()[0].text, "Fail while loading TestPassThrough");
        } else {
            EXPECT_EQ(local.Count(), 0u);
            // An entry with unknown ids is skipped and uses no link id, so the first good entry
            // becomes link 0, with maximum size 4 and id 1000.
            EXPECT_EQ(pipeline.GetLink(0)->GetMaxSize(), 4);
            EXPECT_EQ(pipeline.GetLink(0)->IdNumber(), 1000);
        }
    }
}

TEST_F(CadPipeline, TruncatedDocumentStopsWithItsMessageAndKeepsTheCompleteEntries)
{
    const Bytes full = GoldenRecord();
    // Ends of the header, of each node entry and of the link's six fields.
    const size_t header = 20;
    // Each string takes one length byte plus its characters: 11 bytes for TestSource and 15 for
    // the library. So firstNode = 20 + 11 + 15 + 11 + 68 = 125.
    const size_t firstNode = header + 11 + 15 + 11 + 17 * 4;
    // TestSink adds 9 + 15 + 9 + 84 bytes, so secondNode = 242; the 36-byte link entry then ends
    // the record at 278.
    const size_t secondNode = firstNode + 9 + 15 + 9 + 21 * 4;
    // Every shorter length is tried, starting at 0. None of them holds the whole link entry, so no
    // link is ever loaded.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "cut at " << length);
        CQnMessageBoxScript local;
        CQnCadPipeline loaded;
        loaded.SetRoster(&roster);
        testing::internal::CaptureStderr();
        LoadBytes(Bytes(full.begin(), full.begin() + length), [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
        testing::internal::GetCapturedStderr();
        // A node counts only once its whole entry has been read: a cut at 124 keeps no node, and a
        // cut at 125 keeps one.
        const int nodes = length >= secondNode ? 2 : length >= firstNode ? 1 : 0;
        EXPECT_EQ(loaded.NumberOfProcessor(), nodes);
        EXPECT_EQ(loaded.NumberOfLink(), 0);
        EXPECT_TRUE(loaded.LoadStoppedEarly());
        ASSERT_EQ(local.Count(), 1u);
        // Cut before a node's name: the memory file has no name either.
        const std::string key =
            length < header + 11 ? "the graph" : length < firstNode + 9 ? "TestSource" : "TestSink";
        EXPECT_EQ(local.Records()[0].text, "Fail while loading " + key);
    }
}

TEST_F(CadPipeline, HugeCountsInADocumentAreNotTrusted)
{
    // Both counts are the largest int, yet only one node follows. The load keeps that node, stops
    // at the end of the data, and shows one box.
    Bytes b = Header(0x7FFFFFFF, 0x7FFFFFFF);
    PutNode(b, "TestPassThrough", kPlugin, 2070);
    LoadBytes(b, [&](CArchive& ar) { pipeline.LoadSelf(ar); });
    EXPECT_EQ(pipeline.NumberOfProcessor(), 1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Fail while loading TestPassThrough"}));
}

// The built-in classes set their own pins: a record with other counts is
// damage. It stops the load like any damaged entry, instead of a node that
// leaks a copy a frame (a duplicator with one output), leaks its second
// input (a trash with two) or finds no slot where it takes a frame.
TEST_F(CadPipeline, BuiltInRecordWithOtherPinCountsStopsTheLoad)
{
    // Each case is a built-in key paired with pin counts other than its class's own.
    struct Case {
        const char* key;
        int nIn, nOut;
    } cases[] = {{"FrameDuplicator", 1, 1}, {"Trash", 2, 0}, {"DisplayOver", 1, 1}, {"FrameCombiner", 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CQnMessageBoxScript local;
        CQnCadPipeline loaded;
        loaded.SetRoster(&roster);
        Bytes b = Header(0, 2);
        PutNode(b, "TestPassThrough", kPlugin, 2080);
        PutString(b, c.key);
        PutString(b, "BuildInIpClass");
        PutString(b, c.key);
        // Writes id 2081 and the case's pin counts, then one rectangle for each pin the record
        // states.
        PutInts(b, {0, 0, 2081, c.nIn, c.nOut, 0, 0, 40, 30, 0, 0, 0, 0});
        for (int i = 0; i < c.nIn + c.nOut; ++i)
            PutInts(b, {0, 0, 10, 10});
        PutInts(b, {0, 0, 0, 0, 0, 0, 0, 0});
        testing::internal::CaptureStderr();
        LoadBytes(b, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
        const std::string err = testing::internal::GetCapturedStderr();
        // The processor's own check prints a line that starts with the key followed by "has".
        EXPECT_NE(err.find("CQnCadProcessor::LoadSelf() " + std::string(c.key) + " has "), std::string::npos) << err;
        ASSERT_EQ(loaded.NumberOfProcessor(), 1) << "the node before it stays, the damaged one is handed back";
        EXPECT_EQ(loaded.GetProcessor(0)->IdNumber(), 2080);
        EXPECT_TRUE(loaded.LoadStoppedEarly());
        ASSERT_EQ(local.Count(), 1u);
        EXPECT_EQ(local.Records()[0].text, std::string("Fail while loading ") + c.key);
    }
}

// After a load the next node id lies above every loaded id, whatever the
// document stored: a new node never takes the id of a loaded one, so links
// saved by id keep their nodes.
TEST_F(CadPipeline, NextNodeIdAfterALoadIsAboveEveryLoadedId)
{
    // storedNext is the header's next node id, ids are the loaded nodes' ids, and next is the id
    // the first new node must get.
    struct Case {
        int storedNext;
        std::vector<int> ids;
        int next;
    } cases[] = {{2000, {2000}, 2001}, {2000, {2005, 2003}, 2006}, {2100, {2005}, 2100}, {-7, {2000, -3}, 2001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedNext);
        CQnCadPipeline loaded;
        loaded.SetRoster(&roster);
        Bytes b;
        PutInts(b, {1000, c.storedNext, 0, static_cast<int>(c.ids.size()), 0x00C8C800});
        for (int id : c.ids)
            PutNode(b, "TestPassThrough", kPlugin, id);
        LoadBytes(b, [&](CArchive& ar) { loaded.LoadSelf(ar); });
        ASSERT_EQ(loaded.NumberOfProcessor(), static_cast<int>(c.ids.size()));
        CQnCadProcessor* added = loaded.NewProcessor("TestPassThrough", kPlugin, false);
        ASSERT_NE(added, nullptr);
        // The new id is the larger of the stored next id and one above the highest loaded id: 2006
        // above 2005, the stored 2100 above 2006, and 2001 when the stored value is -7.
        EXPECT_EQ(added->IdNumber(), c.next);
    }
    // A load that stops early raises the next id over what it kept.
    CQnCadPipeline partial;
    partial.SetRoster(&roster);
    Bytes b;
    PutInts(b, {1000, 2000, 0, 2, 0x00C8C800});
    PutNode(b, "TestPassThrough", kPlugin, 2040);
    PutNode(b, "Ghost", "NoSuchDll", 2041);
    LoadBytes(b, [&](CArchive& ar) { partial.LoadSelf(ar); });
    ASSERT_EQ(partial.NumberOfProcessor(), 1);
    // Only node 2040 was kept, so the next id is 2041 even though the stored value was 2000.
    EXPECT_EQ(partial.NewProcessor("TestPassThrough", kPlugin, false)->IdNumber(), 2041);
}

} // namespace
