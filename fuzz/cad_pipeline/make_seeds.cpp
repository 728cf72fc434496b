// Writes the seeds of fuzz_cad_pipeline: for every node kind, built in or of
// a plug-in the target loads, the pipeline record of one such node with a
// test source on each of its input pins and a test sink on each output pin,
// as the project's own save writes it. Built-in kinds go to seeds/<key>.bin,
// a plug-in's kinds to seeds/<plug-in name>.<key>.bin. Run it after a node
// kind's record changes:
//   cad_pipeline_make_seeds fuzz/cad_pipeline/seeds
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "qnmfcgui.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

bool WriteSeed(CQnCadProcessorRoster& roster, const CString& dllName, const CString& key, const std::string& path)
{
    CQnCadPipeline pipeline;
    pipeline.SetRoster(&roster);
    CQnCadProcessor* node = pipeline.NewProcessor(key, dllName, false);
    if (node == NULL)
        return false;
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
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite))
        return false;
    CArchive ar(&file, CArchive::store);
    pipeline.SaveSelf(ar);
    ar.Close();
    file.Close();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // Chain nodes keep their editor's state in the Windows directory: unless
    // the caller chose one, it is a folder of this run's, removed at the end.
    std::string ownSettings;
    if (!std::getenv("QN_WINDOWS_DIR")) {
        char folder[] = "/tmp/qnseeds.XXXXXX";
        if (!::mkdtemp(folder))
            return 1;
        ownSettings = folder;
        ::setenv("QN_WINDOWS_DIR", folder, 1);
    }
    struct RemoveSettings {
        const std::string& dir;
        ~RemoveSettings()
        {
            std::error_code ignored;
            if (!dir.empty())
                std::filesystem::remove_all(dir, ignored);
        }
    } removeSettings{ownSettings};
    if (!QnGuiInit(argc, argv))
        return 1;
    CQnMessageBoxScript boxes;
    CQnCadProcessorRoster roster;
    const std::string plugin = std::string(QN_CAD_TEST_PLUGIN_DIR) + "/QnCadTestNodes.so";
    if (!roster.LoadDll(plugin.c_str(), false))
        return 1;
    // The plug-ins the fuzz target loads, '|'-separated paths.
    std::istringstream plugins(QN_CAD_PLUGINS);
    for (std::string path; std::getline(plugins, path, '|');) {
        if (!path.empty() && !roster.LoadDll(path.c_str(), false)) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            return 1;
        }
    }
    const CString builtIn = "BuildInIpClass";
    int written = 0;
    for (int d = 0; d < roster.GetDllCount(); ++d) {
        CString dllName = roster.GetIpDll(d)->GetDllName();
        if (dllName == "QnCadTestNodes")
            continue;
        CStringArray keys;
        roster.GetIpNameByDllName(dllName, keys);
        for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
            std::string name = (LPCTSTR)keys[k];
            if (dllName != builtIn)
                name = std::string((LPCTSTR)dllName) + "." + name;
            const std::string path = std::string(argv[1]) + "/" + name + ".bin";
            if (WriteSeed(roster, dllName, keys[k], path))
                ++written;
            else
                std::fprintf(stderr, "no node for %s in %s\n", (LPCTSTR)keys[k], (LPCTSTR)dllName);
        }
    }
    std::printf("%d seeds written\n", written);
    return written > 0 ? 0 : 1;
}
