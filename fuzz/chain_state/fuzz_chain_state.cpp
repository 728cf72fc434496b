// Arbitrary bytes as a chain editor state file ("QnPipelineState.ini": the
// version, the window rectangle, the chain record) loaded by path into a
// fresh chain through an editor without a window, then saved again. Seeds:
// seeds/*.bin, state files of small chains (built-in items, a test plug-in,
// another version, a missing library). A module load filter refuses every
// path outside the test plug-in folder, so a fuzzed path never loads a real
// library, nor does the scan of the working folder that a damaged or
// foreign file leads to.
// The progress window brings up fontconfig, whose caches are never freed:
// run with LSAN_OPTIONS=suppressions=../port/mfc/gui/tests/lsan.supp.
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnPipelineControlDlg.h"
#include "QnPipelineProcessor.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

BOOL OnlyTestPlugIns(LPCSTR path) { return fuzzhost::Under(path, QN_IP_TEST_PLUGIN_DIR); }

std::string g_in;
std::string g_out;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
    // The scan shows a progress window.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QnGuiInit(*argc, *argv))
        abort();
    const std::string dir = fuzzhost::ScratchFolder("fuzz_chain_state_", {"state.ini", "saved.ini"});
    g_in = dir + "/state.ini";
    g_out = dir + "/saved.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    fuzzhost::WriteInput(g_in, data, size);
    CQnPipelineProcessor chain;
    CQnPipelineControlDlg editor;
    editor.SetPipelineProcessorPtr(&chain);
    editor.LoadState(g_in.c_str());
    editor.SaveState(g_out.c_str());
    chain.RemoveAll(false);
    return 0;
}
