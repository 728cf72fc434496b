// Arbitrary bytes loaded as a CAD pipeline record (the body of a ".qnc"
// document) into a pipeline whose roster holds the built-in nodes, the test
// plug-ins and the node plug-ins of this build (sources, filters, geometry,
// math, morphology), then shown as QnCAD shows a document: the canvas is
// painted, each node's configuration dialog is painted and closed, the graph
// runs until every node has handled a few frames (at most 50 ms) and stops,
// the canvas is painted again, and the graph is saved. Seeds: seeds/*.bin,
// records of small graphs of the test nodes, one per node kind (<key>.bin
// for the built-in kinds, <plug-in name>.<key>.bin for a plug-in's, made by
// cad_pipeline_make_seeds) and "VNPipeline" graphs with chains (one naming
// a missing library); words: cad_pipeline.dict. Run:
//   QT_QPA_PLATFORM=offscreen bin/fuzz_cad_pipeline -timeout=20 -artifact_prefix=$PWD/ \
//     -dict=../fuzz/cad_pipeline/cad_pipeline.dict corpus ../fuzz/cad_pipeline/seeds
// Chain nodes read and write their shared state file and scan the working
// folder: the process gets a Windows directory of its own, where each
// input runs (give -artifact_prefix an absolute path), and a module
// load filter refuses every library outside the test plug-in folders but the
// node plug-ins loaded here once, so neither a fuzzed chain nor the scan
// ever loads another library.
// The progress window brings up fontconfig, whose caches are never freed:
// run with LSAN_OPTIONS=suppressions=../port/mfc/gui/tests/lsan.supp.
// A document must open, show, run and stop without a crash, a hang or a
// leak whatever the bytes.
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "gui_session.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

CQnCadProcessorRoster* g_roster = nullptr;
std::string g_dir;

// QnCAD's canvas for every input: nodes draw into it while the graph runs
// and post their stop request (WM_USER+1) to it.
class CCanvas : public CWnd {
public:
    std::atomic<bool> stopRequested{false};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 1) {
            stopRequested = true;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

CCanvas* g_canvas = nullptr;
fuzzhost::CDialogCloser* g_closer = nullptr;

// Frames each node handles before the run stops, and the run's bound when
// some node never gets that many (an unfed branch, a source that ends).
const int kFramesPerNode = 3;
const std::chrono::milliseconds kRunBudget(50);

void PaintCanvas(CQnCadPipeline& pipeline)
{
    CClientDC dc(g_canvas);
    pipeline.DrawSelf(&dc);
}

bool EveryNodeHasFrames(CQnCadPipeline& pipeline)
{
    for (int i = 0; i < pipeline.NumberOfProcessor(); ++i)
        if (pipeline.GetProcessor(i)->FrameCount() < kFramesPerNode)
            return false;
    return true;
}

// What a user does with an opened document: looks at it, opens each node's
// dialog, runs it and stops it.
void Show(CQnCadPipeline& pipeline)
{
    PaintCanvas(pipeline);
    for (int i = 0; i < pipeline.NumberOfProcessor(); ++i) {
        CQnCadProcessor* node = pipeline.GetProcessor(i);
        if (node->HasConfigDialog())
            g_closer->Show([node] { node->ConfigSelf(); });
    }
    g_canvas->stopRequested = false;
    if (pipeline.Run(g_canvas)) {
        fuzzhost::PumpUntil([&] { return g_canvas->stopRequested || EveryNodeHasFrames(pipeline); }, kRunBudget);
        pipeline.Stop();
    }
    PaintCanvas(pipeline);
}

// The node plug-ins of this build ('|'-separated paths).
std::vector<std::string> NodePlugIns()
{
    std::vector<std::string> paths;
    std::istringstream list(QN_CAD_PLUGINS);
    for (std::string path; std::getline(list, path, '|');)
        if (!path.empty())
            paths.push_back(path);
    return paths;
}

BOOL OnlyTestPlugIns(LPCSTR path)
{
    if (fuzzhost::Under(path, QN_CAD_TEST_PLUGIN_DIR) || fuzzhost::Under(path, QN_IP_TEST_PLUGIN_DIR))
        return TRUE;
    static const std::vector<std::string> nodePlugIns = NodePlugIns();
    for (const std::string& p : nodePlugIns)
        if (p == path)
            return TRUE;
    return FALSE;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Chain nodes load and free the image-processing test plug-ins on every
    // input.
    fuzzhost::KeepPlugInsMapped(QN_IP_TEST_PLUGIN_DIR);
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
    g_dir = fuzzhost::ScratchFolder("fuzz_cad_pipeline_", {"QnPipelineState.ini"});
    setenv("QN_WINDOWS_DIR", g_dir.c_str(), 1);
    // A chain node's scan shows a progress window.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QnGuiInit(*argc, *argv))
        abort();
    g_canvas = new CCanvas;
    g_closer = new fuzzhost::CDialogCloser;
    if (!g_canvas->CreateEx(0, nullptr, "FuzzCadCanvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480), nullptr, 0) ||
        !g_closer->Open())
        abort();
    g_roster = new CQnCadProcessorRoster;
    const std::string plugin = std::string(QN_CAD_TEST_PLUGIN_DIR) + "/QnCadTestNodes.so";
    if (!g_roster->LoadDll(plugin.c_str(), false))
        abort();
    for (const std::string& path : NodePlugIns())
        if (!g_roster->LoadDll(path.c_str(), false))
            abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The pipeline's failure boxes are answered without showing anything,
    // file choosers are cancelled.
    CQnMessageBoxScript boxes;
    CQnCommonDialogScript choosers;
    fuzzhost::CWorkIn here(g_dir);
    std::vector<BYTE> bytes(data, data + size);
    bytes.push_back(0);
    CMemFile in(bytes.data(), static_cast<UINT>(size));
    {
        CQnCadPipeline pipeline;
        pipeline.SetRoster(g_roster);
        {
            CArchive ar(&in, CArchive::load);
            pipeline.LoadSelf(ar);
        }
        Show(pipeline);
        CMemFile out;
        CArchive ar(&out, CArchive::store);
        pipeline.SaveSelf(ar);
        ar.Close();
    }
    // A morphology node's slider and a scan's progress monitor leave
    // deferred deletes, which QnCAD's loop runs between two documents.
    fuzzhost::RunDeferredDeletes();
    return 0;
}
