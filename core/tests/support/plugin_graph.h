// The graph check every CAD processor plug-in runs on each of its keys: a
// frame generator into each input pin of the node, the node into a trash;
// run until three more frames have reached the trash and stopped, twice; the
// graph saved and loaded back into a second pipeline on the same roster,
// where every node's record must be the one it saved. Header-only; needs
// core_test_support.cpp and a GUI (gui_environment.cpp).
#pragma once

#include "QnCadPipeline.h"
#include "QnCadProcessorDll.h"
#include "QnCadProcessorRoster.h"

#include "core_test_support.h"
#include "node_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// A CAD processor plug-in opened by path, as the loader opens it: its key
// list filled by GQnCadGetAllClassName (the loader always lists before it
// creates), so NewClass makes nodes. Closed with the object; delete the
// nodes first.
struct CCadPluginLibrary {
    void* handle = nullptr;
    QnCadNewClassFn newClass = nullptr;
    CStringArray keys;

    explicit CCadPluginLibrary(const char* path)
    {
        handle = dlopen(path, RTLD_NOW);
        if (handle == nullptr)
            return;
        auto getAll = reinterpret_cast<QnCadGetAllClassNameFn>(dlsym(handle, "GQnCadGetAllClassName"));
        newClass = reinterpret_cast<QnCadNewClassFn>(dlsym(handle, "GQnCadNewClass"));
        if (getAll != nullptr)
            getAll(&keys);
    }
    ~CCadPluginLibrary()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    bool Usable() const { return newClass != nullptr && keys.GetSize() > 0; }
};

inline CQnCadProcessor* PlaceInGraph(CQnCadPipeline& pipeline, const char* key, const char* dll, int x, int y)
{
    CQnCadProcessor* node = pipeline.NewProcessor(key, dll, false);
    EXPECT_NE(node, nullptr) << key;
    if (node != nullptr) {
        CPoint at(x, y);
        node->SetViewPosition(at);
    }
    return node;
}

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
    CQnCadProcessor* node = PlaceInGraph(pipeline, key, dllName, 120, 40);
    ASSERT_NE(node, nullptr);
    for (int pin = 0; pin < node->NumberOfInputPin(); ++pin) {
        CQnCadProcessor* source = PlaceInGraph(pipeline, "FrameGenerator", "BuildInIpClass", 0, 60 * pin);
        ASSERT_NE(source, nullptr);
        SQnCadLinkInfo out{source, 0, eOutputPin}, in{node, pin, eInputPin};
        ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);
    }
    CQnCadProcessor* trash = PlaceInGraph(pipeline, "Trash", "BuildInIpClass", 220, 40);
    ASSERT_NE(trash, nullptr);
    SQnCadLinkInfo out{node, 0, eOutputPin}, in{trash, 0, eInputPin};
    ASSERT_NE(pipeline.NewLink(&out, &in, false), nullptr);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(pipeline.Run(&canvas));
        const int before = trash->FrameCount();
        EXPECT_TRUE(PumpUntil([&] { return trash->FrameCount() >= before + 3; }));
        pipeline.Stop();
        EXPECT_FALSE(node->IsRunning());
    }

    const Bytes saved = ArchiveBytes([&](CArchive& ar) { pipeline.SaveSelf(ar); });
    CQnCadPipeline loaded;
    loaded.SetRoster(&roster);
    LoadBytes(saved, [&](CArchive& ar) { loaded.LoadSelf(ar); });
    // Every node comes back with the same record (link ids are new).
    for (int i = 0; CQnCadProcessor* original = pipeline.GetProcessor(i); ++i) {
        CQnCadProcessor* back = loaded.FindProcessor(original->IdNumber());
        ASSERT_NE(back, nullptr) << original->Name();
        EXPECT_EQ(SavedRecord(*back), SavedRecord(*original)) << original->Name();
    }
    EXPECT_STREQ((LPCTSTR)loaded.FindProcessor(node->IdNumber())->Name(), key);
    loaded.RemoveAll();
    pipeline.RemoveAll();
    canvas.DestroyWindow();
    EXPECT_EQ(boxes.Count(), 0u);
}
