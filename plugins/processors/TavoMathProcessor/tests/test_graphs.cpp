// Every math node kind in a tiny graph of the CAD model: frame generators
// into its inputs, a trash after it; run, stop, save the graph and load it
// back into a fresh pipeline with the plug-in loaded.
#include "QnCadPipeline.h"
#include "QnCadProcessorDll.h"
#include "QnCadProcessorRoster.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

namespace {

const char kBuildIn[] = "BuildInIpClass";
const char kMath[] = "MathProcessor";

class MathGraph : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(canvas.Open());
        canvas.pipeline = &pipeline;
        ASSERT_TRUE(roster.LoadDll(QN_MATH_PLUGIN, false));
        pipeline.SetRoster(&roster);
    }
    void TearDown() override
    {
        pipeline.Stop();
        pipeline.RemoveAll();
        canvas.DestroyWindow();
    }

    CQnCadProcessor* Add(CQnCadPipeline& p, const char* key, const char* dll, int x, int y)
    {
        CQnCadProcessor* node = p.NewProcessor(key, dll, false);
        EXPECT_NE(node, nullptr) << key;
        if (node != nullptr) {
            CPoint at(x, y);
            node->SetViewPosition(at);
        }
        return node;
    }

    bool Connect(CQnCadProcessor* from, CQnCadProcessor* to, int inPin)
    {
        SQnCadLinkInfo out{from, 0, eOutputPin};
        SQnCadLinkInfo in{to, inPin, eInputPin};
        return pipeline.NewLink(&out, &in, false) != nullptr;
    }

    CQnMessageBoxScript boxes;
    CCadStopWindow canvas;
    CQnCadProcessorRoster roster;
    CQnCadPipeline pipeline;
};

TEST_P(MathGraph, RunsStopsSavesAndLoadsBack)
{
    const char* key = GetParam();
    CQnCadProcessor* node = Add(pipeline, key, kMath, 120, 40);
    ASSERT_NE(node, nullptr);
    for (int pin = 0; pin < node->NumberOfInputPin(); ++pin) {
        CQnCadProcessor* source = Add(pipeline, "FrameGenerator", kBuildIn, 0, 60 * pin);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(Connect(source, node, pin));
    }
    CQnCadProcessor* trash = Add(pipeline, "Trash", kBuildIn, 220, 40);
    ASSERT_NE(trash, nullptr);
    ASSERT_TRUE(Connect(node, trash, 0));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(pipeline.Run(&canvas));
        const int before = trash->FrameCount();
        EXPECT_TRUE(PumpUntil([&] { return trash->FrameCount() >= before + 3; }));
        pipeline.Stop();
        EXPECT_FALSE(node->IsRunning());
    }

    const Bytes saved = CadArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    CadLoadBytes(saved, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    // Every node comes back with the same record (link ids are new).
    for (int i = 0; CQnCadProcessor* original = pipeline.GetProcessor(i); ++i) {
        CQnCadProcessor* back = loaded.FindProcessor(original->IdNumber());
        ASSERT_NE(back, nullptr) << original->Name();
        EXPECT_EQ(SavedRecord(*back), SavedRecord(*original)) << original->Name();
    }
    EXPECT_STREQ((LPCTSTR)loaded.FindProcessor(node->IdNumber())->Name(), key);
    loaded.RemoveAll();
    EXPECT_EQ(boxes.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, MathGraph,
                         testing::Values("Negation", "Xor", "And", "Or", "Not", "Add", "Subtract",
                                         "AbsoluteSubtract", "Multiply", "Divide", "Modulus", "Greater", "Less",
                                         "Equal", "LeftShift", "RightShift", "Scale"));

} // namespace
