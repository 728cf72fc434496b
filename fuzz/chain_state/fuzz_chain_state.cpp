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
#include "qnmfcgui.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

BOOL OnlyTestPlugIns(LPCSTR path)
{
    const std::string dir = std::string(QN_IP_TEST_PLUGIN_DIR) + "/";
    return std::strncmp(path, dir.c_str(), dir.size()) == 0 && std::strstr(path, "/../") == nullptr;
}

std::string g_dir;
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
    char dir[] = "/tmp/fuzz_chain_state_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    g_dir = dir;
    g_in = g_dir + "/state.ini";
    g_out = g_dir + "/saved.ini";
    atexit([] {
        unlink(g_in.c_str());
        unlink(g_out.c_str());
        rmdir(g_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    FILE* f = fopen(g_in.c_str(), "wb");
    if (f == nullptr)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    CQnPipelineProcessor chain;
    CQnPipelineControlDlg editor;
    editor.SetPipelineProcessorPtr(&chain);
    editor.LoadState(g_in.c_str());
    editor.SaveState(g_out.c_str());
    chain.RemoveAll(false);
    return 0;
}
