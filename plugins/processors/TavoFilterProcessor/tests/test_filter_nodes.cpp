// TavoFilterProcessor: the exports, each wrapper's dialog at creation, its
// record (the base record, then its processor's for the configurable ones)
// and its frames against its processor's own result, the grey and colour
// nodes, and every key run in a graph, saved and loaded back.
#include "FilterNodes.h"
#include "QnCadPipeline.h"
#include "QnCadProcessorDll.h"
#include "QnCadProcessorRoster.h"
#include "QnCommonDlgIds.h"
#include "qnmfcgui/shownwindows.h"
#include "support/core_test_support.h"
#include "support/dialog_driver.h"
#include "support/node_test_support.h"
#include "support/plugin_graph.h"
#include "support/random_frames.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <random>
#include <string>

namespace {

const char* const kKeys[] = {"MinFilter",       "MaxFilter",       "MedianFilter",      "MeanFilter",
                             "MaskFilter",      "ThresholdFilter", "RedFilter",         "GreenFilter",
                             "BlueFilter",      "GrayscaleFilter", "HistogramEqualize", "GammaCorrection",
                             "RGBLevel",        "RGBThreshold",    "ColorFilter"};

const std::initializer_list<int> kFixedRects = {0, 0, 42, 24, 0, 0, 0, 0, 0, 8, 8, 16, 34, 8, 42, 16};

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

// The frame handed to the node leaves it changed exactly as the given
// processor changes a copy of it.
template <class Node, class Processor> void CheckFrames(CNodeCycle<Node>& node, Processor& reference)
{
    std::unique_ptr<CDib> copy(RandomFrame(37, 29, 5));
    CDib* frame = new CDib;
    frame->Copy(*copy);
    reference.ProcessImage(copy.get());
    node.Feed(0, frame);
    EXPECT_TRUE(node.ProcessCode());
    CDib* out = node.Take(0);
    EXPECT_EQ(out, frame);
    EXPECT_TRUE(SamePixels(out, copy.get()));
    delete out;
}

TEST(FilterPlugin, ExportsAndKeys)
{
    void* handle = dlopen(QN_FILTER_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getName = reinterpret_cast<QnCadGetDllNameFn>(dlsym(handle, "GQnCadGetDllName"));
    auto getAll = reinterpret_cast<QnCadGetAllClassNameFn>(dlsym(handle, "GQnCadGetAllClassName"));
    auto newClass = reinterpret_cast<QnCadNewClassFn>(dlsym(handle, "GQnCadNewClass"));
    ASSERT_TRUE(getName && getAll && newClass);
    EXPECT_STREQ(getName(), "FilterProcessor");
    CStringArray names;
    ASSERT_EQ(getAll(&names), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ((LPCTSTR)names[i], kKeys[i]);
    EXPECT_EQ(newClass("minfilter"), nullptr);
    std::unique_ptr<CQnCadProcessor> node(newClass("MedianFilter"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ViewRect(), CRect(0, 0, 42, 24));
    EXPECT_EQ(node->InputPinRect(0), CRect(0, 8, 8, 16));
    // The colour node is laid out by the base from its name's width.
    std::unique_ptr<CQnCadProcessor> colour(newClass("ColorFilter"));
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour->ViewRect(), CRect(0, 0, 42, 24));
    EXPECT_GT(colour->ViewRect().Width(), 0);
    node.reset();
    colour.reset();
    dlclose(handle);
}

// What a new node shows, as the GUI layer's log of shown windows sees it:
// the configurable wrappers their processor's dialog (the threshold its
// slider), the others nothing at all; those keep the base record only.
TEST(FilterPlugin, DialogsAtCreation)
{
    const struct {
        const char* key;
        const char* shows; // caption prefix, "" for any caption, null for nothing
        bool baseRecordOnly;
    } cases[] = {
        {"MinFilter", nullptr, true},
        {"MaxFilter", nullptr, true},
        {"MedianFilter", nullptr, true},
        {"MeanFilter", nullptr, true},
        {"MaskFilter", "", false},
        {"ThresholdFilter", "Threshold::", false},
        {"RedFilter", "", false},
        {"GreenFilter", "", false},
        {"BlueFilter", "", false},
        {"GrayscaleFilter", nullptr, true},
        {"HistogramEqualize", "", false},
        {"GammaCorrection", "", false},
        {"RGBLevel", "", false},
        {"RGBThreshold", "", false},
        {"ColorFilter", nullptr, false},
    };
    CCadPluginLibrary plugin(QN_FILTER_PLUGIN);
    ASSERT_TRUE(plugin.Usable());
    ASSERT_EQ(plugin.keys.GetSize(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CQnShownWindowLog log;
        std::unique_ptr<CQnCadProcessor> node(plugin.newClass(c.key));
        ASSERT_NE(node, nullptr);
        const std::vector<QnShownWindow> shown = log.Records();
        if (c.shows == nullptr) {
            EXPECT_TRUE(shown.empty()) << shown.front().caption;
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].caption.rfind(c.shows, 0), 0u) << shown[0].caption;
            EXPECT_TRUE(CWnd::FromHandle(shown[0].hwnd)->IsWindowVisible());
        }
        if (c.baseRecordOnly)
            EXPECT_EQ(SavedRecord(*node), NodeRecord(c.key, 1, 1, kFixedRects));
    }
}

// Min, max, median and mean: no dialog, no settings, base record only.
template <class Node> void CheckPlainWrapper(const char* key, const char* description)
{
    SCOPED_TRACE(key);
    CNodeCycle<Node> node;
    EXPECT_STREQ((LPCTSTR)node.Name(), key);
    EXPECT_STREQ((LPCTSTR)node.GetDescription(), description);
    EXPECT_FALSE(node.HasConfigDialog());
    EXPECT_EQ(SavedRecord(node), NodeRecord(key, 1, 1, kFixedRects));
    typename std::remove_reference<decltype(node.GetProcessor())>::type reference;
    CheckFrames(node, reference);
}

TEST(FilterNodes, PlainWrappers)
{
    CheckPlainWrapper<CQnCadMinFilter>("MinFilter", "3x3 min filter");
    CheckPlainWrapper<CQnCadMaxFilter>("MaxFilter", "3x3 max filter");
    CheckPlainWrapper<CQnCadMedianFilter>("MedianFilter", "3x3 median filter");
    CheckPlainWrapper<CQnCadMeanFilter>("MeanFilter", "3x3 mean filter");
}

// The configurable wrappers: the processor's dialog at creation, the record
// = base record + the processor's record, a second node loads it back, and
// frames equal a processor set up the same way.
template <class Node> void CheckConfigurableWrapper(const char* key, const char* description)
{
    SCOPED_TRACE(key);
    CNodeCycle<Node> node;
    EXPECT_STREQ((LPCTSTR)node.Name(), key);
    EXPECT_STREQ((LPCTSTR)node.GetDescription(), description);
    EXPECT_TRUE(node.HasConfigDialog());

    const Bytes record = SavedRecord(node);
    const Bytes base = NodeRecord(key, 1, 1, kFixedRects);
    const Bytes own = ArchiveBytes([&](CArchive& ar) { node.GetProcessor().SaveConfig(ar); });
    ASSERT_EQ(record.size(), base.size() + own.size());
    EXPECT_TRUE(std::equal(base.begin(), base.end(), record.begin()));
    EXPECT_TRUE(std::equal(own.begin(), own.end(), record.begin() + base.size()));

    CNodeCycle<Node> loaded;
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(SavedRecord(loaded), record);

    typename std::remove_reference<decltype(node.GetProcessor())>::type reference;
    reference.Init();
    CheckFrames(node, reference);
}

TEST(FilterNodes, ConfigurableWrappers)
{
    CheckConfigurableWrapper<CQnCadMaskFilter>("MaskFilter", "3x3 mask filter");
    CheckConfigurableWrapper<CQnCadThresholdFilter>("ThresholdFilter", "Threshold");
    CheckConfigurableWrapper<CQnCadRedFilter>("RedFilter", "try to remove other colors except Red tone");
    CheckConfigurableWrapper<CQnCadGreenFilter>("GreenFilter", "try to remove other colors except Green tone");
    CheckConfigurableWrapper<CQnCadBlueFilter>("BlueFilter", "try to remove other colors except Blue tone");
    CheckConfigurableWrapper<CQnCadHistogramEqualizeFilter>("HistogramEqualize",
                                                            "Perform Histogram Equalization on the Input image");
    CheckConfigurableWrapper<CQnCadGammaCorrectionFilter>("GammaCorrection",
                                                          "Perform Gamma Correction on the Input image");
    CheckConfigurableWrapper<CQnCadRgbLevelFilter>("RGBLevel", "Adjusting RGB level on the input Image");
    CheckConfigurableWrapper<CQnCadRgbThresholdFilter>("RGBThreshold", "Separate RGB channel Threshold");
}

TEST(FilterNodes, ThresholdShowsItsSliderAtCreation)
{
    CNodeCycle<CQnCadThresholdFilter> node;
    CSliderController& slider = node.GetProcessor().Slider();
    ASSERT_NE(slider.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(slider.IsWindowVisible());
    CString caption;
    slider.GetWindowText(caption);
    EXPECT_EQ(std::string((LPCTSTR)caption).rfind("Threshold", 0), 0u) << (LPCTSTR)caption;
    // A new value shows in the frames at once.
    slider.SetValue(200);
    CQnThresholdProcessor reference;
    reference.Init();
    reference.Slider().SetValue(200);
    CheckFrames(node, reference);
}

TEST(FilterNodes, GammaRecordAndLoadBack)
{
    CNodeCycle<CQnCadGammaCorrectionFilter> node;
    node.GetProcessor().Slider().SetValue(30);
    const Bytes record = SavedRecord(node);
    const Bytes base = NodeRecord("GammaCorrection", 1, 1, kFixedRects);
    // Base record, then the slider's: window rectangle, value, minimum, maximum.
    ASSERT_EQ(record.size(), base.size() + 28);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), record.begin()));
    Bytes tail;
    PutInts(tail, {30, 1, 100});
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), record.end() - 12));

    CNodeCycle<CQnCadGammaCorrectionFilter> loaded;
    EXPECT_EQ(loaded.GetProcessor().Slider().Value().load(), 10);
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(loaded.GetProcessor().Slider().Value().load(), 30);
}

// The whole record as a document holds it, written out by hand: name,
// priority, flag, id, pin counts, view, resize handle, pin squares, then the
// gamma slider's window rectangle, value, minimum and maximum.
TEST(FilterNodes, GammaGoldenRecord)
{
    CNodeCycle<CQnCadGammaCorrectionFilter> node;
    node.GetProcessor().Slider().SetValue(30);
    node.GetProcessor().Slider().MoveWindow(100, 50, 300, 80);
    EXPECT_EQ(SavedRecord(node), HexBytes("0f 47616d6d61436f7272656374696f6e"
                                          "00000000 00000000 ffffffff 01000000 01000000"
                                          "00000000 00000000 2a000000 18000000 00000000 00000000 00000000 00000000"
                                          "00000000 08000000 08000000 10000000 22000000 08000000 2a000000 10000000"
                                          "64000000 32000000 2c010000 50000000 1e000000 01000000 64000000"));
}

TEST(FilterNodes, GrayscaleEqualsQnbaseGrey)
{
    CNodeCycle<CQnCadGrayscaleFilter> node;
    EXPECT_STREQ((LPCTSTR)node.GetDescription(), "Convert Input Image to GrayScale Image");
    EXPECT_FALSE(node.HasConfigDialog());
    EXPECT_EQ(SavedRecord(node), NodeRecord("GrayscaleFilter", 1, 1, kFixedRects));
    std::unique_ptr<CDib> copy(RandomFrame(23, 17, 9));
    CDib* frame = new CDib;
    frame->Copy(*copy);
    CDibImage(copy.get()).ConvertToGrayScale();
    node.Feed(0, frame);
    EXPECT_TRUE(node.ProcessCode());
    CDib* out = node.Take(0);
    EXPECT_EQ(out, frame);
    EXPECT_TRUE(SamePixels(out, copy.get()));
    delete out;
}

TEST(FilterNodes, ColorFilterBlackensExactMatchesOnly)
{
    struct Case {
        DWORD colour;
        DWORD in;
        DWORD out;
    };
    const Case cases[] = {
        {0, 0x000000, 0x000000},        // the default changes nothing visible
        {0, 0x123456, 0x123456},
        {0x0000FF, 0x0000FF, 0x000000}, // red 255 turns black
        {0x0000FF, 0x0001FF, 0x0001FF}, // one green step off is kept
        {0x0000FF, 0xFF0000, 0xFF0000},
        {0x00FF00, 0x00FF00, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        CNodeCycle<CQnRgbColorFilter> node;
        node.SetColour(c.colour);
        CDib* frame = SolidFrame(5, 4, c.in);
        CDibImage(frame).SetPixel(7, 0x777777);
        node.Feed(0, frame);
        EXPECT_TRUE(node.ProcessCode());
        CDib* out = node.Take(0);
        ASSERT_EQ(out, frame);
        CDibImage pixels(out);
        for (int i = 0; i < pixels.GetPixelCount(); ++i)
            ASSERT_EQ(pixels.GetPixel(i), i == 7 ? 0x777777u : c.out) << i;
        delete out;
    }
}

// The row kernel against the per-pixel loop it replaces, on frames of odd
// sizes in each layout the node takes, where a third of the pixels are the
// colour and a third miss it by one step in one channel. Runs again with
// QN_NO_AVX2 set for the plain form.
TEST(FilterNodes, ColorFilterByRowsIsThePerPixelRule)
{
    struct Layout {
        int bits;
        bool topDown;
    };
    const Layout layouts[] = {{24, false}, {24, true}, {32, false}, {32, true}, {8, false}, {16, false}};
    const std::pair<int, int> sizes[] = {{37, 29}, {1, 1}, {101, 3}, {16, 2}};
    const DWORD colour = 0x4080C0;
    unsigned seed = 1;
    for (const Layout& l : layouts)
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(l.bits) + (l.topDown ? " top-down " : " bottom-up ") + std::to_string(w) +
                         "x" + std::to_string(h));
            CDib* frame = RandomLayoutFrame(l.bits, l.topDown, w, h, ++seed);
            {
                std::mt19937 random(seed);
                CDibImage pixels(frame);
                for (int i = 0; i < w * h; ++i) {
                    const unsigned pick = random() % 3;
                    if (pick < 2)
                        pixels.SetPixel(i, pick == 0 ? colour : colour ^ (1u << (8 * (random() % 3))));
                }
            }
            std::unique_ptr<CDib> expected(new CDib);
            expected->Copy(*frame);
            CDibImage reference(expected.get());
            for (int i = 0; i < reference.GetPixelCount(); ++i)
                if (reference.GetPixel(i) == colour)
                    reference.SetPixel(i, 0);
            CNodeCycle<CQnRgbColorFilter> node;
            node.SetColour(colour);
            node.Feed(0, frame);
            EXPECT_TRUE(node.ProcessCode());
            std::unique_ptr<CDib> out(node.Take(0));
            ASSERT_EQ(out.get(), frame);
            EXPECT_EQ(PackedBytesOf(out.get()), PackedBytesOf(expected.get()));
        }
}

TEST(FilterNodes, ColorFilterRecordAndDialog)
{
    CQnMessageBoxScript boxes;
    CNodeCycle<CQnRgbColorFilter> node;
    EXPECT_STREQ((LPCTSTR)node.Name(), "ColorFilter");
    EXPECT_STREQ((LPCTSTR)node.GetDescription(), "Replace specify color pixel with black pixel");
    EXPECT_TRUE(node.HasConfigDialog());
    EXPECT_EQ(node.Colour(), 0u);

    // Red 255 typed and OK: the colour becomes 0x000000FF.
    ASSERT_TRUE(AnswerDialog(
        "RGB Color",
        [](CWnd* dlg) {
            dlg->SetDlgItemText(IDC_CC_RED, "255");
            dlg->SetDlgItemText(IDC_CC_GREEN, "2");
            dlg->SetDlgItemText(IDC_CC_BLUE, "3");
            PressButton(dlg, IDOK);
        },
        [&] { EXPECT_TRUE(node.ConfigSelf()); }));
    EXPECT_EQ(node.Colour(), 0x0302FFu);
    // Cancel changes nothing.
    ASSERT_TRUE(AnswerDialog(
        "RGB Color",
        [](CWnd* dlg) {
            dlg->SetDlgItemText(IDC_CC_RED, "9");
            PressButton(dlg, IDCANCEL);
        },
        [&] { EXPECT_TRUE(node.ConfigSelf()); }));
    EXPECT_EQ(node.Colour(), 0x0302FFu);

    // Record tail: the colour as one int; a second node takes it back.
    const Bytes record = SavedRecord(node);
    Bytes tail;
    PutInts(tail, {0x0302FF});
    ASSERT_GT(record.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), record.end() - 4));
    CNodeCycle<CQnRgbColorFilter> loaded;
    LoadBytes(record, [&](CArchive& ar) { EXPECT_TRUE(loaded.LoadSelf(ar)); });
    EXPECT_EQ(loaded.Colour(), 0x0302FFu);
    EXPECT_EQ(SavedRecord(loaded), record);
    EXPECT_EQ(boxes.Count(), 0u);
}

class FilterGraph : public testing::TestWithParam<const char*> {};

TEST_P(FilterGraph, RunsStopsSavesAndLoadsBack)
{
    CheckKeyRunsStopsSavesAndLoadsBack(QN_FILTER_PLUGIN, "FilterProcessor", GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryKey, FilterGraph, testing::ValuesIn(kKeys));

} // namespace
