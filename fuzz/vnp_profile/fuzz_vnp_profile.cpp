// Arbitrary bytes as a viewer profile (".vnp", "QnVantor.ini": signature,
// version, three window rectangles, the queue settings, the producer and
// consumer roster records, the chain editor's state) loaded by path into a
// fresh viewer through a control dialog without windows, then saved again.
// Seeds: seeds/*.bin, profiles of the test producer, the counting consumer
// and small chains of built-in items (another signature and version, and a
// profile restoring no producer, among them). A module load filter refuses
// every path but the test plug-ins, so a
// fuzzed path never loads a real library (the fuzzer works in the test
// plug-in folder and the seeds name "./<name>.so"). A list question (a record that
// restores no producer or consumer) is answered with Cancel by a timer
// window that runs inside its modal loop.
// The progress window brings up fontconfig, whose caches are never freed:
// run with LSAN_OPTIONS=suppressions=<source>/port/mfc/gui/tests/lsan.supp (an
// absolute path: the fuzzer works in the plug-in folder).
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnVantor.h"
#include "QnVantorControlDlg.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Cancels the list selectors a load may ask.
class CCanceller : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER)
            if (HWND h = ::FindWindow(nullptr, "List Selector"))
                ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

CCanceller* g_canceller = nullptr;
std::string g_in;
std::string g_out;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Only a file directly in the current folder (the test plug-in folder).
    QnSetModuleLoadFilter(&fuzzhost::OnlyFilesHere);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QnGuiInit(*argc, *argv))
        abort();
    g_canceller = new CCanceller;
    if (!g_canceller->CreateEx(0, nullptr, "VnpCanceller", WS_OVERLAPPED, CRect(0, 0, 1, 1),
                               nullptr, 0) ||
        g_canceller->SetTimer(1, 5, nullptr) == 0)
        abort();
    const std::string dir = fuzzhost::ScratchFolder("fuzz_vnp_profile_", {"in.vnp", "saved.vnp"});
    g_in = dir + "/in.vnp";
    g_out = dir + "/saved.vnp";
    // Nothing is written to the user's Windows directory; the seeds name
    // the test plug-ins as "./<name>.so".
    setenv("QN_WINDOWS_DIR", dir.c_str(), 1);
    if (chdir(QN_CAD_TEST_PLUGIN_DIR) != 0)
        abort();
    fuzzhost::KeepPlugInsMapped(".");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    fuzzhost::WriteInput(g_in, data, size);
    {
        CQnVantor vn;
        CQnVantorControlDlg dlg;
        dlg.SetVantorPtr(&vn);
        dlg.LoadProfile(g_in.c_str());
        dlg.SaveProfile(g_out.c_str());
        vn.PipelineProcessor()->RemoveAll(false);
    }
    fuzzhost::RunDeferredDeletes();
    return 0;
}
