// TavoMorph: the exports, the slider shown at creation, the record (base
// record then the slider's), frames equal to the processor's own result,
// and every key run in a graph, saved and loaded back.
#include "MorphNodes.h"
#include "QnCadPipeline.h"
#include "QnCadProcessorDll.h"
#include "QnCadProcessorPropertiesDlg.h"
#include "QnCadProcessorRoster.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"
#include "support/plugin_graph.h"
#include "support/random_frames.h"
#include "support/step_window.h"
#include "qnmfcgui/shownwindows.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <random>
#include <string>

namespace {

TEST(MorphPlugin, ExportsAndKeys)
{
    void* handle = dlopen(QN_MORPH_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getName = reinterpret_cast<QnCadGetDllNameFn>(dlsym(handle, "GQnCadGetDllName"));
    auto getAll = reinterpret_cast<QnCadGetAllClassNameFn>(dlsym(handle, "GQnCadGetAllClassName"));
    auto newClass = reinterpret_cast<QnCadNewClassFn>(dlsym(handle, "GQnCadNewClass"));
    ASSERT_TRUE(getName && getAll && newClass);
    EXPECT_STREQ(getName(), "Morph");
    CStringArray names;
    ASSERT_EQ(getAll(&names), 4);
    const char* keys[] = {"Erode", "Dilate", "Open", "Close"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ((LPCTSTR)names[i], keys[i]);
    EXPECT_EQ(newClass("erode"), nullptr);
    std::unique_ptr<CQnCadProcessor> node(newClass("Close"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ViewRect(), CRect(0, 0, 42, 24));
    EXPECT_EQ(node->InputPinRect(0), CRect(0, 8, 8, 16));
    node.reset();
    dlclose(handle);
}

// A new node, made as the loader makes it, shows exactly its slider at 1
// (the GUI layer's log of shown windows), and its properties dialog offers
// no configuration: "Config" is disabled.
TEST(MorphPlugin, SliderAtCreationAndNoConfig)
{
    CCadPluginLibrary plugin(QN_MORPH_PLUGIN);
    ASSERT_TRUE(plugin.Usable());
    for (const char* key : {"Erode", "Dilate", "Open", "Close"}) {
        SCOPED_TRACE(key);
        CQnShownWindowLog log;
        std::unique_ptr<CQnCadProcessor> node(plugin.newClass(key));
        ASSERT_NE(node, nullptr);
        const std::vector<QnShownWindow> shown = log.Records();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, std::string(key) + " Iteration Size::1");

        int configEnabled = -1;
        CStepWindow driver;
        driver.step = [&] {
            CWnd* dlg = CWnd::FromHandle(::FindWindow(nullptr, "Processor Properties"));
            if (dlg == nullptr)
                return false;
            configEnabled = dlg->GetDlgItem(CQnCadProcessorPropertiesDlg::IDC_PROC_CONFIG)->IsWindowEnabled() ? 1 : 0;
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDOK)->GetSafeHwnd()));
            return true;
        };
        ASSERT_TRUE(driver.Open());
        node->ShowPropertiesDialog();
        driver.DestroyWindow();
        EXPECT_EQ(configEnabled, 0);
    }
}

// Bytes written as hex text; spaces only separate groups.
Bytes HexBytes(const char* text)
{
    Bytes b;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        b.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return b;
}

template <class Node> void CheckNode(const char* key, const char* title)
{
    SCOPED_TRACE(key);
    CNodeCycle<Node> node;
    EXPECT_STREQ((LPCTSTR)node.Name(), key);
    // No configuration of its own: the properties dialog offers none.
    EXPECT_FALSE(node.HasConfigDialog());
    // The iteration slider is shown at creation, titled, at 1 of 1..10.
    CSliderController& slider = node.GetProcessor().Dialog();
    ASSERT_NE(slider.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(slider.IsWindowVisible());
    CString caption;
    slider.GetWindowText(caption);
    EXPECT_EQ(std::string((LPCTSTR)caption).rfind(title, 0), 0u) << (LPCTSTR)caption;
    EXPECT_EQ(slider.Value().load(), 1);

    // Record: the base record, then the slider's record (rectangle, value,
    // minimum, maximum).
    slider.SetValue(2);
    const Bytes record = SavedRecord(node);
    const Bytes base = NodeRecord(key, 1, 1, {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16});
    ASSERT_EQ(record.size(), base.size() + 28);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), record.begin()));
    Bytes tail;
    PutInts(tail, {2, 1, 10});
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), record.end() - 12));

    // A second node takes the value back from the record.
    CNodeCycle<Node> loaded;
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(loaded.GetProcessor().Dialog().Value().load(), 2);

    // The frame goes through the processor in place.
    std::unique_ptr<CDib> copy(RandomFrame(50, 40, 3));
    CDib* frame = new CDib;
    frame->Copy(*copy);
    typename std::remove_reference<decltype(node.GetProcessor())>::type reference;
    reference.Init();
    reference.Dialog().SetValue(2);
    reference.ProcessImage(copy.get());
    node.Feed(0, frame);
    EXPECT_TRUE(node.ProcessCode());
    CDib* out = node.Take(0);
    EXPECT_EQ(out, frame);
    EXPECT_TRUE(SamePixels(out, copy.get()));
    delete out;
}

TEST(MorphNodes, SliderRecordAndFrames)
{
    CheckNode<CQnCadErodeProcessor>("Erode", "Erode Iteration Size:");
    CheckNode<CQnCadDilateProcessor>("Dilate", "Dilate Iteration Size:");
    CheckNode<CQnCadOpenProcessor>("Open", "Open Iteration Size:");
    CheckNode<CQnCadCloseProcessor>("Close", "Close Iteration Size:");
}

// The whole "Erode" record as a document holds it, written out by hand:
// name, priority, flag, id, pin counts, view, resize handle, pin squares,
// then the slider's window rectangle, value, minimum and maximum.
TEST(MorphNodes, ErodeGoldenRecord)
{
    CNodeCycle<CQnCadErodeProcessor> node;
    node.GetProcessor().Dialog().SetValue(2);
    node.GetProcessor().Dialog().MoveWindow(100, 50, 300, 80);
    EXPECT_EQ(SavedRecord(node), HexBytes("05 45726f6465"
                                          "00000000 00000000 ffffffff 01000000 01000000"
                                          "00000000 00000000 2a000000 18000000 00000000 00000000 00000000 00000000"
                                          "00000000 08000000 08000000 10000000 22000000 08000000 2a000000 10000000"
                                          "64000000 32000000 2c010000 50000000 02000000 01000000 0a000000"));
}

class MorphGraph : public testing::TestWithParam<const char*> {};

TEST_P(MorphGraph, RunsStopsSavesAndLoadsBack)
{
    CheckKeyRunsStopsSavesAndLoadsBack(QN_MORPH_PLUGIN, "Morph", GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryKey, MorphGraph, testing::Values("Erode", "Dilate", "Open", "Close"));

} // namespace
