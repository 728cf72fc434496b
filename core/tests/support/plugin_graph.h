// The graph check every CAD processor plug-in runs on each of its keys: a
// frame generator into each input pin of the node, the node into a trash,
// run until three frames have passed the node, stopped, saved, and loaded
// back into a second pipeline on the same roster, where the node's record
// must be the one it saved. Header-only; needs core_test_support.cpp and a
// GUI (gui_environment.cpp).
#pragma once

#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"

#include "core_test_support.h"
#include "node_test_support.h"

#include <gtest/gtest.h>

inline void CheckKeyRunsStopsSavesAndLoadsBack(const char* pluginPath, const char* dllName, const char* key)
{
    SCOPED_TRACE(key);
    CQnMessageBoxScript boxes;
    CCadStopWindow canvas;
    ASSERT_TRUE(canvas.Open());
    CQnCadProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(pluginPath, false));
    CQnCadPipeline pipeline;
    canvas.pipeline = &pipeline;
    pipeline.SetRoster(&roster);
    CQnCadProcessor* node = pipeline.NewProcessor(key, dllName, false);
    ASSERT_NE(node, nullptr);
    for (int pin = 0; pin < node->NumberOfInputPin(); ++pin) {
        CQnCadProcessor* source = pipeline.NewProcessor("FrameGenerator", "BuildInIpClass", false);
        ASSERT_NE(source, nullptr);
        SQnCadLinkInfo out{source, 0, eOutputPin}, in{node, pin, eInputPin};
        ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
    }
    CQnCadProcessor* trash = pipeline.NewProcessor("Trash", "BuildInIpClass", false);
    ASSERT_NE(trash, nullptr);
    SQnCadLinkInfo out{node, 0, eOutputPin}, in{trash, 0, eInputPin};
    ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
    ASSERT_TRUE(pipeline.Run(&canvas));
    EXPECT_TRUE(PumpUntil([&] { return trash->FrameCount() >= 3; }));
    pipeline.Stop();
    EXPECT_FALSE(node->IsRunning());
    const Bytes saved = CadArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    CadLoadBytes(saved, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    CQnCadProcessor* back = loaded.FindProcessor(node->IdNumber());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SavedRecord(*back), SavedRecord(*node));
    loaded.RemoveAll();
    pipeline.RemoveAll();
    canvas.DestroyWindow();
    EXPECT_EQ(boxes.Count(), 0u);
}
