// The "VNPipeline" node: layout and record, the chain run on a frame, and
// the state file it reads when made and writes when destroyed.
#include "QnCadProcessorRoster.h"
#include "QnCadVnPipeProcessor.h"
#include "QnImageProcessorRoster.h"
#include "ip_test_support.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string StateFile() { return CQnPipelineControlDlg::DefaultStateFile().GetString(); }

TEST(VnPipeNode, LayoutDescriptionAndTail)
{
    CQnMessageBoxScript boxes;
    std::remove(StateFile().c_str());
    CQnCadVnPipeProcessor node;
    EXPECT_EQ(CString("VNPipeline"), node.Name());
    EXPECT_EQ(CString("Provided for compatibility with Vantor ImageProcessor, the pipeline can be configured "
                      "with the config button"),
              node.GetDescription());
    EXPECT_EQ(1, node.NumberOfInputPin());
    EXPECT_EQ(1, node.NumberOfOutputPin());
    EXPECT_EQ(CRect(0, 8, 8, 16), node.InputPinRect(0));
    EXPECT_EQ(CRect(34, 8, 42, 16), node.OutputPinRect(0));
    // The tail is the chain's record.
    const Bytes chain = ArchiveBytes([&](CArchive& ar) { node.Chain().SaveConfig(ar); });
    const Bytes whole = ArchiveBytes([&](CArchive& ar) { node.SaveSelf(ar); });
    ASSERT_GT(whole.size(), chain.size());
    EXPECT_EQ(chain, Bytes(whole.end() - static_cast<long>(chain.size()), whole.end()));
}

TEST(VnPipeNode, RunsTheChainOnTheFrame)
{
    CQnMessageBoxScript boxes;
    CNodeCycle<CQnCadVnPipeProcessor> node;
    ASSERT_TRUE(node.Chain().AddImageProcessor("Negation", "BuildInIpClass"));
    node.Feed(0, SolidFrame(4, 3, 0x102030));
    EXPECT_TRUE(node.ProcessCode());
    CDib* out = node.Take(0);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0xEFDFCFu, CDibImage(out).GetPixel(1, 1));
    delete out;
    node.Chain().RemoveAll(false);
}

// A node made with a state file naming a plug-in has it loaded and no
// items; the node's end writes the file again.
TEST(VnPipeNode, StateFileAtBirthAndDeath)
{
    CQnMessageBoxScript boxes;
    {
        CQnPipelineProcessor chain;
        CQnPipelineControlDlg dlg;
        dlg.SetPipelineProcessorPtr(&chain);
        ASSERT_TRUE(chain.ImageProcessorRoster()->LoadDll(IpTestPluginPath("QnIpTest").c_str(), false));
        ASSERT_TRUE(chain.AddImageProcessor("Stamp", "QnIpTest"));
        ASSERT_TRUE(dlg.SaveState(nullptr));
        chain.RemoveAll(false);
    }
    {
        CQnCadVnPipeProcessor node;
        EXPECT_EQ(0, node.Chain().Size());
        EXPECT_NE(nullptr, node.Chain().ImageProcessorRoster()->GetIpDll("QnIpTest"));
        std::remove(StateFile().c_str());
    }
    std::ifstream in(StateFile(), std::ios::binary);
    EXPECT_TRUE(in.good());
}

// Takes the frames at the end of a graph: keeps two pixels of the first one
// and asks the graph to stop after the third.
class CPixelSink : public CQnCadProcessor {
public:
    CPixelSink()
    {
        Name() = "PixelSink";
        SetNumberOfInputOutputPin(1, 0);
        m_viewRect.SetRect(0, 0, 20, 20);
        CRect in(0, 0, 8, 8);
        SetInputPinRect(0, in);
    }
    std::atomic<int> frames{0};
    std::atomic<DWORD> corner{0x01010101}, inside{0x01010101};

protected:
    bool ProcessCode() override
    {
        CDib* frame = GetDibFromInputSlot(0);
        if (frames.load() == 0) {
            CDibImage image(frame);
            corner.store(image.GetPixel(0, 0));
            inside.store(image.GetPixel(image.Width() / 2, image.Height() / 6));
        }
        delete frame;
        if (frames.fetch_add(1) + 1 == 3)
            RequestPipelineToStop();
        return true;
    }
};

class VnPipeGraph : public testing::Test {
protected:
    void SetUp() override
    {
        std::remove(StateFile().c_str());
        ASSERT_TRUE(canvas.Open());
        canvas.pipeline = &pipeline;
        pipeline.SetRoster(&roster);
    }
    void TearDown() override
    {
        pipeline.Stop();
        pipeline.RemoveAll();
        canvas.DestroyWindow();
    }
    CQnCadProcessor* Add(const char* key) { return pipeline.NewProcessor(key, "BuildInIpClass", false); }
    CQnCadLink* Connect(CQnCadProcessor* from, CQnCadProcessor* to)
    {
        SQnCadLinkInfo out{from, 0, eOutputPin};
        SQnCadLinkInfo in{to, 0, eInputPin};
        return pipeline.NewLink(&out, &in, false);
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const QnMessageBoxRecord& r : boxes.Records())
            texts.push_back(r.text);
        return texts;
    }

    CQnMessageBoxScript boxes;
    CPixelSink sink; // the test's own node outlives the pipeline
    CCadStopWindow canvas;
    CQnCadProcessorRoster roster;
    CQnCadPipeline pipeline;
};

// The generator's black corner and white ellipse come out of the chain
// negated, twice over: the graph runs again after its stop.
TEST_F(VnPipeGraph, GeneratorThroughANegationChainToASink)
{
    CQnCadProcessor* generator = Add("FrameGenerator");
    auto* vn = static_cast<CQnCadVnPipeProcessor*>(Add("VNPipeline"));
    ASSERT_TRUE(generator && vn);
    ASSERT_TRUE(vn->Chain().AddImageProcessor("Negation", "BuildInIpClass"));
    pipeline.AddProcessor(&sink, false);
    ASSERT_NE(Connect(generator, vn), nullptr);
    ASSERT_NE(Connect(vn, &sink), nullptr);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        sink.frames.store(0);
        sink.corner.store(0x01010101);
        ASSERT_TRUE(pipeline.Run(&canvas));
        ASSERT_TRUE(PumpUntil([&] { return !pipeline.IsRunning(); }));
        EXPECT_GE(sink.frames.load(), 3);
        EXPECT_EQ(0xFFFFFFu, sink.corner.load());
        EXPECT_EQ(0x000000u, sink.inside.load());
        EXPECT_FALSE(vn->IsRunning());
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// Made, run in a tiny graph, stopped, saved and loaded back: the loaded
// node's record, chain included, is the saved one, and it runs again.
TEST_F(VnPipeGraph, RunsStopsSavesAndLoadsBack)
{
    CQnCadProcessor* generator = Add("FrameGenerator");
    auto* vn = static_cast<CQnCadVnPipeProcessor*>(Add("VNPipeline"));
    CQnCadProcessor* trash = Add("Trash");
    ASSERT_TRUE(generator && vn && trash);
    ASSERT_TRUE(vn->Chain().AddImageProcessor("Negation", "BuildInIpClass"));
    ASSERT_TRUE(vn->Chain().AddImageProcessor("Identity", "BuildInIpClass"));
    ASSERT_NE(Connect(generator, vn), nullptr);
    ASSERT_NE(Connect(vn, trash), nullptr);
    ASSERT_TRUE(pipeline.Run(&canvas));
    ASSERT_TRUE(PumpUntil([&] { return trash->FrameCount() >= 3; }));
    pipeline.Stop();
    EXPECT_FALSE(vn->IsRunning());
    const Bytes saved = ArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });

    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    canvas.pipeline = &loaded;
    LoadBytes(saved, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    EXPECT_FALSE(loaded.LoadStoppedEarly());
    auto* back = static_cast<CQnCadVnPipeProcessor*>(loaded.FindProcessor(vn->IdNumber()));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(SavedRecord(*vn), SavedRecord(*back));
    EXPECT_EQ(2, back->Chain().Size());
    CQnCadProcessor* trashBack = loaded.FindProcessor(trash->IdNumber());
    ASSERT_NE(nullptr, trashBack);
    ASSERT_TRUE(loaded.Run(&canvas));
    ASSERT_TRUE(PumpUntil([&] { return trashBack->FrameCount() >= 3; }));
    loaded.Stop();
    loaded.RemoveAll();
    canvas.pipeline = &pipeline;
    EXPECT_TRUE(BoxTexts().empty());
}

// A document whose chain names a library that is gone: the load stops at
// that node with the chain's and the model's messages, keeps the node read
// before it and never reads the rest as nodes; last, the document names the
// library it lacks.
TEST_F(VnPipeGraph, DocumentWithAChainItemOfAMissingPlugIn)
{
    const std::string gone = std::string(getenv("QN_WINDOWS_DIR")) + "/gone";
    std::filesystem::create_directories(gone);
    const std::string copy = gone + "/QnIpTest.so";
    std::filesystem::copy_file(IpTestPluginPath("QnIpTest"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    CQnCadProcessor* generator = Add("FrameGenerator");
    auto* vn = static_cast<CQnCadVnPipeProcessor*>(Add("VNPipeline"));
    CQnCadProcessor* trash = Add("Trash");
    ASSERT_TRUE(generator && vn && trash);
    ASSERT_TRUE(vn->Chain().ImageProcessorRoster()->LoadDll(copy.c_str(), false));
    ASSERT_TRUE(vn->Chain().AddImageProcessor("Stamp", "QnIpTest"));
    ASSERT_NE(Connect(generator, vn), nullptr);
    ASSERT_NE(Connect(vn, trash), nullptr);
    const Bytes document = ArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
    pipeline.RemoveAll();
    std::filesystem::remove_all(gone);

    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    CaptureStderr();
    LoadBytes(document, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    const std::string err = GetCapturedStderr();
    EXPECT_TRUE(loaded.LoadStoppedEarly());
    ASSERT_EQ(1, loaded.NumberOfProcessor());
    EXPECT_EQ(CString("FrameGenerator"), loaded.GetProcessor(0)->Name());
    EXPECT_EQ(0, loaded.NumberOfLink());
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ("CQnPipelineProcessor::AddImageProcessor(Stamp, QnIpTest)\nreturns false;\n", texts[texts.size() - 4]);
    EXPECT_EQ("Stamp from QnIpTest was not restored;\nthe items after it keep their initial settings.",
              texts[texts.size() - 3]);
    EXPECT_EQ("Fail while loading VNPipeline", texts[texts.size() - 2]);
    EXPECT_EQ(0u, texts.back().find("This document uses libraries that are not loaded here:\n" + copy + "\n"))
        << texts.back();
    EXPECT_NE(std::string::npos, err.find("cannot load " + copy)) << err;
}

// Whether the library at path is loaded in this process (asked without
// loading it).
bool IsLoaded(const std::string& path)
{
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        ::dlclose(h);
    return h != nullptr;
}

Bytes Archived(const std::string& text)
{
    Bytes b;
    PutString(b, text.c_str());
    return b;
}

// A document from elsewhere names its chains' libraries by path. A library
// of no name loaded here (nor in the program's folder) is not loaded at all,
// so its code never runs; the graph loads without it and the document says
// once, at the end, which library it lacks and how to load it. With a library
// of that file name loaded, the document uses that one, wherever its own
// path pointed.
TEST_F(VnPipeGraph, DocumentLoadsOnlyLibrariesAlreadyHereAndNamesTheOthersOnce)
{
    const std::string received = std::string(getenv("QN_WINDOWS_DIR")) + "/received";
    std::filesystem::create_directories(received);
    const std::string stranger = received + "/QnIpStranger.so";
    std::filesystem::copy_file(IpTestPluginPath("QnIpTest"), stranger,
                               std::filesystem::copy_options::overwrite_existing);
    auto* first = static_cast<CQnCadVnPipeProcessor*>(Add("VNPipeline"));
    auto* second = static_cast<CQnCadVnPipeProcessor*>(Add("VNPipeline"));
    ASSERT_TRUE(first && second);
    for (CQnCadVnPipeProcessor* vn : {first, second})
        ASSERT_TRUE(vn->Chain().ImageProcessorRoster()->LoadDll(stranger.c_str(), false));
    ASSERT_TRUE(first->Chain().AddImageProcessor("Negation", "BuildInIpClass"));
    const Bytes document = ArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
    pipeline.RemoveAll();
    // The chain state, the user's own, would load it again at the next node.
    std::remove(StateFile().c_str());
    ASSERT_FALSE(IsLoaded(stranger));

    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    LoadBytes(document, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    EXPECT_FALSE(IsLoaded(stranger)) << "the document's library was loaded";
    EXPECT_FALSE(loaded.LoadStoppedEarly());
    ASSERT_EQ(2, loaded.NumberOfProcessor());
    auto* back = static_cast<CQnCadVnPipeProcessor*>(loaded.GetProcessor(0));
    EXPECT_EQ(1, back->Chain().Size());
    EXPECT_EQ(nullptr, back->Chain().ImageProcessorRoster()->GetIpDll("QnIpTest"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"This document uses libraries that are not loaded here:\n" + stranger +
                                                   "\nThey were not loaded: a library runs its code as soon as it "
                                                   "loads.\nIf you trust them, load them with Load DLL and open the "
                                                   "document again."});
    loaded.RemoveAll();
    std::remove(StateFile().c_str());

    // The user loads it (here through a roster of the test's own); the same
    // document, now naming it somewhere else, uses the loaded one.
    CQnImageProcessorRoster users;
    ASSERT_TRUE(users.LoadDll(stranger.c_str(), false));
    Bytes moved = document;
    const Bytes from = Archived(stranger);
    const Bytes to = Archived("../../elsewhere/QnIpStranger.so");
    for (auto at = std::search(moved.begin(), moved.end(), from.begin(), from.end()); at != moved.end();
         at = std::search(moved.begin(), moved.end(), from.begin(), from.end())) {
        at = moved.erase(at, at + static_cast<long>(from.size()));
        moved.insert(at, to.begin(), to.end());
    }
    const std::size_t boxesBefore = boxes.Count();
    LoadBytes(moved, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    EXPECT_FALSE(loaded.LoadStoppedEarly());
    ASSERT_EQ(2, loaded.NumberOfProcessor());
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(nullptr, static_cast<CQnCadVnPipeProcessor*>(loaded.GetProcessor(i))
                               ->Chain()
                               .ImageProcessorRoster()
                               ->GetIpDll("QnIpTest"));
    EXPECT_EQ(boxesBefore, boxes.Count()) << BoxTexts().back();
    loaded.RemoveAll();
    std::remove(StateFile().c_str());
}

} // namespace
