// Arbitrary bytes as a chain editor state file ("QnPipelineState.ini": the
// version, the window rectangle, the chain record) loaded by path into a
// fresh chain through the chain editor's window, then shown as the viewer
// shows a chain: the editor is painted, each item's configuration dialog is
// painted and closed, the chain runs on its own thread (single or Pervasive,
// as the record says) over a few small frames and stops, and the state is
// saved again. Seeds: seeds/*.bin, state files of small chains (built-in
// items, a test plug-in, another version, a missing library). A module load
// filter refuses every path outside the test plug-in folder, so a fuzzed
// path never loads a real library. The scan of the working folder that a
// damaged or foreign file leads to meets the process's scratch folder,
// where each input runs.
// The editor's window is made once and shows each input's chain. Run:
//   QT_QPA_PLATFORM=offscreen bin/fuzz_chain_state -timeout=20 -artifact_prefix=$PWD/ \
//     corpus ../fuzz/chain_state/seeds
// The progress window brings up fontconfig, whose caches are never freed:
// run with LSAN_OPTIONS=suppressions=<source>/port/mfc/gui/tests/lsan.supp.
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnPipelineControlDlg.h"
#include "QnPipelineProcessor.h"
#include "QnThreadArray.h"
#include "gui_session.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

BOOL OnlyTestPlugIns(LPCSTR path) { return fuzzhost::Under(path, QN_IP_TEST_PLUGIN_DIR); }

std::string g_dir;
std::string g_in;
std::string g_out;
// The editor between two inputs holds this empty chain.
CQnPipelineProcessor* g_idle = nullptr;
CQnPipelineControlDlg* g_editor = nullptr;
fuzzhost::CDialogCloser* g_closer = nullptr;

const int kFrames = 3;
const std::chrono::milliseconds kRunBudget(50);

CDib* SmallFrame()
{
    CDib* frame = new CDib;
    frame->Create24Bits(16, 12);
    return frame;
}

// Frames through the chain on its own thread, as the viewer runs it: they
// wait in its input when it starts, and the stop wakes the chain wherever
// it idles.
void RunBriefly(CQnPipelineProcessor& chain)
{
    CQnImageQueue in;
    CQnImageQueue out;
    out.SetMaxSize(kFrames * 4);
    for (int i = 0; i < kFrames; ++i) {
        CDib* frame = SmallFrame();
        if (!in.Add(frame))
            delete frame;
    }
    chain.SetIoQueue(&in, &out);
    CQnThreadArray runner;
    runner.SetSize(1);
    runner.SetAt(0, &chain);
    if (runner.Run()) {
        fuzzhost::PumpUntil([&] { return out.Size() >= kFrames; }, kRunBudget);
        runner.Stop();
    }
    runner.SetSize(0);
    in.RemoveAll();
    out.RemoveAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QnGuiInit(*argc, *argv))
        abort();
    g_dir = fuzzhost::ScratchFolder("fuzz_chain_state_", {"state.ini", "saved.ini"});
    g_in = g_dir + "/state.ini";
    g_out = g_dir + "/saved.ini";
    g_idle = new CQnPipelineProcessor;
    g_editor = new CQnPipelineControlDlg;
    g_editor->SetPipelineProcessorPtr(g_idle);
    g_closer = new fuzzhost::CDialogCloser;
    if (!g_editor->DoModeless(nullptr) || !g_closer->Open())
        abort();
    g_editor->ShowWindow(SW_SHOW);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Boxes are answered and file choosers cancelled without showing anything.
    CQnMessageBoxScript boxes;
    CQnCommonDialogScript choosers;
    fuzzhost::WriteInput(g_in, data, size);
    fuzzhost::CWorkIn here(g_dir);
    {
        CQnPipelineProcessor chain;
        g_editor->SetPipelineProcessorPtr(&chain);
        g_editor->LoadState(g_in.c_str());
        fuzzhost::PaintShownWindows();
        for (int i = 0; i < chain.Size(); ++i)
            if (CQnImageProcessor* item = chain.ImageProcessor(i))
                g_closer->Show([item] { item->Config(); });
        RunBriefly(chain);
        g_editor->SaveState(g_out.c_str());
        chain.RemoveAll(false);
        g_editor->SetPipelineProcessorPtr(g_idle);
        g_editor->RefreshAll();
    }
    fuzzhost::RunDeferredDeletes();
    return 0;
}
