// The shape every processor plug-in shares, seen through the math plug-in's
// exports: the key list, the case-sensitive factory, the fixed layout, the
// record, and who owns the frames after ProcessCode.
#include "MathNodes.h"
#include "QnCadProcessorDll.h"
#include "math_test_support.h"
#include "memory_canvas.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"
#include "AutoFont.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

const char* const kKeys[] = {"Negation", "Xor",      "And",     "Or",      "Not",       "Add",
                             "Subtract", "AbsoluteSubtract",    "Multiply", "Divide",   "Modulus",
                             "Greater",  "Less",     "Equal",   "LeftShift", "RightShift", "Scale"};

// The plug-in loaded by path, as the roster loads it.
class MathPlugin : public testing::Test {
protected:
    void SetUp() override
    {
        handle = dlopen(QN_MATH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getName = reinterpret_cast<QnCadGetDllNameFn>(dlsym(handle, "GQnCadGetDllName"));
        getAll = reinterpret_cast<QnCadGetAllClassNameFn>(dlsym(handle, "GQnCadGetAllClassName"));
        newClass = reinterpret_cast<QnCadNewClassFn>(dlsym(handle, "GQnCadNewClass"));
        ASSERT_TRUE(getName && getAll && newClass);
    }
    void TearDown() override
    {
        nodes.clear();
        if (handle != nullptr)
            dlclose(handle);
    }

    CQnCadProcessor* Make(const char* key)
    {
        CQnCadProcessor* node = newClass(key);
        if (node != nullptr)
            nodes.emplace_back(node);
        return node;
    }

    void* handle = nullptr;
    QnCadGetDllNameFn getName = nullptr;
    QnCadGetAllClassNameFn getAll = nullptr;
    QnCadNewClassFn newClass = nullptr;
    std::vector<std::unique_ptr<CQnCadProcessor>> nodes;
};

TEST_F(MathPlugin, ExportsNameTheLibraryAndItsKeysInTreeOrder)
{
    EXPECT_STREQ(getName(), "MathProcessor");
    // Only the three entry points are visible.
    EXPECT_EQ(dlsym(handle, "_ZN23CQnCadNegationProcessorC1Ev"), nullptr);

    // Before the loader's first listing no key matches.
    EXPECT_EQ(newClass("Add"), nullptr);

    CStringArray names;
    names.Add("left over");
    names.Add("from before");
    const std::vector<std::string> expected(std::begin(kKeys), std::end(kKeys));
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(getAll(&names), 17);
        EXPECT_EQ(Strings(names), expected);
    }
}

TEST_F(MathPlugin, FactoryMatchesKeysExactlyAndLaysNodesOut)
{
    CStringArray names;
    getAll(&names);
    for (const char* wrong : {"negation", "Negation ", "", "MathProcessor", "scale"})
        EXPECT_EQ(Make(wrong), nullptr) << wrong;

    struct Case {
        const char* key;
        int inputs;
    } cases[] = {{"Scale", 1}, {"Negation", 1}, {"Not", 1}, {"Xor", 2}, {"Modulus", 2}, {"RightShift", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CQnCadProcessor* node = Make(c.key);
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ((LPCTSTR)node->Name(), c.key);
        EXPECT_EQ(node->NumberOfInputPin(), c.inputs);
        EXPECT_EQ(node->NumberOfOutputPin(), 1);
        EXPECT_FALSE(node->HasConfigDialog());
        EXPECT_FALSE(node->CanMouseResizeViewRect());
        EXPECT_EQ(node->ViewRect(), CRect(0, 0, 42, 24));
        EXPECT_EQ(node->OutputPinRect(0), CRect(34, 8, 42, 16));
        EXPECT_TRUE(node->GetResizeHandleRect().IsRectEmpty());
        if (c.inputs == 1) {
            EXPECT_EQ(node->InputPinRect(0), CRect(0, 8, 8, 16));
        } else {
            EXPECT_EQ(node->InputPinRect(0), CRect(0, 0, 8, 8));
            EXPECT_EQ(node->InputPinRect(1), CRect(0, 16, 8, 24));
            CPoint at(100, 50);
            node->SetViewPosition(at);
            EXPECT_EQ(node->ViewRect(), CRect(100, 50, 142, 74));
            EXPECT_EQ(node->InputPinRect(0), CRect(100, 50, 108, 58));
            EXPECT_EQ(node->InputPinRect(1), CRect(100, 66, 108, 74));
            EXPECT_EQ(node->OutputPinRect(0), CRect(134, 58, 142, 66));
        }
    }
}

TEST_F(MathPlugin, RecordIsTheBaseRecordExactly)
{
    CStringArray names;
    getAll(&names);
    struct Case {
        const char* key;
        Bytes record;
    } cases[] = {
        {"Add", NodeRecord("Add", 2, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 0, 8, 8, 0, 16, 8, 24, 34, 8, 42, 16})},
        {"Scale", NodeRecord("Scale", 1, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CQnCadProcessor* node = Make(c.key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(SavedRecord(*node), c.record);
        // Loading the record into a moved node puts it back.
        CQnCadProcessor* other = Make(c.key);
        CPoint at(7, 9);
        other->SetViewPosition(at);
        LoadBytes(c.record, [&](CArchive& ar) { EXPECT_TRUE(other->LoadSelf(ar)); });
        EXPECT_EQ(SavedRecord(*other), c.record);
    }
}

// The shape's pins are the class's: a record with other counts is damage
// and is refused before anything is sized, instead of a node that draws or
// fills an output pin it does not have, or reads a second input it lacks.
TEST_F(MathPlugin, RecordWithOtherPinCountsIsRefused)
{
    CStringArray names;
    getAll(&names);
    struct Case {
        const char* key;
        int nIn, nOut;
    } cases[] = {{"Negation", 1, 0}, {"Negation", 2, 1}, {"Add", 1, 1}, {"Add", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.nIn << " in, " << c.nOut << " out");
        CQnCadProcessor* node = Make(c.key);
        ASSERT_NE(node, nullptr);
        const Bytes before = SavedRecord(*node);
        Bytes record = NodeRecord(c.key, c.nIn, c.nOut, {0, 0, 42, 24, 0, 0, 0, 0});
        for (int i = 0; i < c.nIn + c.nOut; ++i)
            PutInts(record, {0, 0, 8, 8});
        testing::internal::CaptureStderr();
        const bool refused = LoadRefused(record, [&](CArchive& ar) { node->LoadSelf(ar); });
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(refused);
        EXPECT_EQ(SavedRecord(*node), before);
    }
}

// A class laid out by the base's Setup, as the colour filter is: its view
// follows its name's width in the base's font instead of 42 x 24.
class CSetupLaid : public CQnCadProcessor {
public:
    CSetupLaid() { Setup("ColorFilter", "Replace specify color pixel with black pixel", 1, 1); }

protected:
    bool ProcessCode() override { return false; }
};

TEST(ProcessorShape, SetupLaidClassIsSizedByItsName)
{
    CSetupLaid node;
    qntest::MemoryCanvas canvas(8, 8, 0xFFFFFF);
    CAutoFont font;
    font.SetHeight(20);
    font.SetWeight(15);
    CFont* old = canvas.dc()->SelectObject(&font);
    const CSize extent = canvas.dc()->GetTextExtent(CString("ColorFilter"));
    canvas.dc()->SelectObject(old);
    ASSERT_GT(extent.cx, 42);
    EXPECT_EQ(node.ViewRect(), CRect(0, 0, extent.cx + 5, extent.cy + 10));
}

// Frames after one cycle: the in-place nodes pass the same frame on, the
// two-input nodes delete both inputs, and an input without pixels leaves
// nothing on the output.
TEST(ProcessorShape, FramesBelongToTheNodeAfterProcessCode)
{
    {
        CNodeCycle<CQnCadNegationProcessor> node;
        std::atomic<int> deleted{0};
        CDib* frame = new CTrackedDib(deleted, 4, 3);
        node.Feed(0, frame);
        EXPECT_TRUE(node.ProcessCode());
        CDib* out = node.Take(0);
        EXPECT_EQ(out, frame);
        EXPECT_EQ(deleted.load(), 0);
        delete out;
    }
    struct Case {
        int aw, ah, bw, bh;
        bool output;
    } cases[] = {{4, 3, 4, 3, true}, {5, 2, 3, 4, true}, {0, 0, 4, 3, false}, {4, 3, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aw << "x" << c.ah << " and " << c.bw << "x" << c.bh);
        std::atomic<int> deleted{0};
        CNodeCycle<CQnCadAddProcessor> node;
        CDib* a = c.aw ? new CTrackedDib(deleted, c.aw, c.ah) : new CTrackedDib(deleted, 1, 1);
        CDib* b = c.bw ? new CTrackedDib(deleted, c.bw, c.bh) : new CTrackedDib(deleted, 1, 1);
        // An input without pixels: a frame whose image was freed.
        if (!c.aw)
            a->Free();
        if (!c.bw)
            b->Free();
        node.Feed(0, a);
        node.Feed(1, b);
        EXPECT_TRUE(node.ProcessCode());
        EXPECT_EQ(deleted.load(), 2);
        CDib* out = node.Take(0);
        EXPECT_EQ(out != nullptr, c.output);
        if (out != nullptr) {
            EXPECT_EQ(out->Width(), std::min(c.aw, c.bw));
            EXPECT_EQ(out->Height(), std::min(c.ah, c.bh));
            EXPECT_EQ(out->m_lpbi->biBitCount, 24);
        }
        delete out;
        EXPECT_EQ(node.Input(0), nullptr);
        EXPECT_EQ(node.Input(1), nullptr);
    }
}

} // namespace
