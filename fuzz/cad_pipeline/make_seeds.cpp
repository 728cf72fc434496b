// Writes the seeds of fuzz_cad_pipeline: for every built-in node kind, the
// pipeline record of one such node with a test source on each of its input
// pins and a test sink on each output pin, as the project's own save writes
// it (seeds/<key>.bin). Run it after a node kind's record changes:
//   cad_pipeline_make_seeds fuzz/cad_pipeline/seeds
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "qnmfcgui.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CQnMessageBoxScript boxes;
    CQnCadProcessorRoster roster;
    const std::string plugin = std::string(QN_CAD_TEST_PLUGIN_DIR) + "/QnCadTestNodes.so";
    if (!roster.LoadDll(plugin.c_str(), false))
        return 1;
    CString builtIn = "BuildInIpClass";
    CStringArray keys;
    roster.GetIpNameByDllName(builtIn, keys);
    int written = 0;
    for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
        CQnCadPipeline pipeline;
        pipeline.SetRoster(&roster);
        CQnCadProcessor* node = pipeline.NewProcessor(keys[k], builtIn, false);
        if (node == NULL)
            continue;
        for (int i = 0; i < node->NumberOfInputPin(); ++i) {
            SQnCadLinkInfo from{pipeline.NewProcessor("TestSource", "QnCadTestNodes", false), 0, eOutputPin};
            SQnCadLinkInfo to{node, i, eInputPin};
            pipeline.NewLink(&from, &to, false);
        }
        for (int i = 0; i < node->NumberOfOutputPin(); ++i) {
            SQnCadLinkInfo from{node, i, eOutputPin};
            SQnCadLinkInfo to{pipeline.NewProcessor("TestSink", "QnCadTestNodes", false), 0, eInputPin};
            pipeline.NewLink(&from, &to, false);
        }
        const std::string path = std::string(argv[1]) + "/" + (LPCTSTR)keys[k] + ".bin";
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite))
            return 1;
        CArchive ar(&file, CArchive::store);
        pipeline.SaveSelf(ar);
        ar.Close();
        file.Close();
        ++written;
    }
    std::printf("%d seeds written\n", written);
    return written > 0 ? 0 : 1;
}
