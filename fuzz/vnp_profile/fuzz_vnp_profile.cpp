// Arbitrary bytes as a viewer profile (".vnp", "QnVantor.ini": signature,
// version, three window rectangles, the queue settings, the producer and
// consumer roster records, the chain editor's state) loaded by path into a
// fresh viewer through a control dialog without windows, then shown as the
// viewer shows it: the chain editor's window (made once, shown with each
// input's chain) is painted, the producer's,
// the consumer's and each chain item's configuration dialogs are painted
// and closed, the viewer runs until a few frames have passed the chain (at
// most 50 ms) and stops, and the profile is saved again.
// Seeds: seeds/*.bin, profiles of the test producer, the counting consumer
// and small chains of built-in items (another signature and version, and a
// profile restoring no producer, among them). A module load filter refuses
// every path but the test plug-ins, so a
// fuzzed path never loads a real library (the fuzzer works in the test
// plug-in folder and the seeds name "./<name>.so"). A list question (a record that
// restores no producer or consumer) is painted and cancelled by its close
// box from inside its modal loop.
// The progress window brings up fontconfig, whose caches are never freed:
// run with LSAN_OPTIONS=suppressions=<source>/port/mfc/gui/tests/lsan.supp.
// Run (absolute paths: the fuzzer works in the plug-in folder):
//   QT_QPA_PLATFORM=offscreen bin/fuzz_vnp_profile -timeout=20 -artifact_prefix=$PWD/ \
//     $PWD/corpus <source>/fuzz/vnp_profile/seeds
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnPipelineControlDlg.h"
#include "QnVantor.h"
#include "QnVantorControlDlg.h"
#include "gui_session.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

fuzzhost::CDialogCloser* g_closer = nullptr;
// The chain editor's window is the costliest window a viewer makes: one made
// at start-up shows each input's chain, and holds this empty chain between
// two inputs.
CQnPipelineProcessor* g_idle = nullptr;
CQnPipelineControlDlg* g_editor = nullptr;

const long kFrames = 3;
const std::chrono::milliseconds kRunBudget(50);

// What a user does with a loaded profile: looks at the chain, opens each
// configuration dialog, runs the viewer and stops it.
void Show(CQnVantor& vn)
{
    CQnPipelineProcessor* chain = vn.PipelineProcessor();
    g_editor->SetPipelineProcessorPtr(chain);
    g_editor->RefreshAll();
    fuzzhost::PaintShownWindows();
    if (CQnImageProducer* producer = vn.ImageProducer())
        g_closer->Show([producer] { producer->Config(); });
    if (CQnImageConsumer* consumer = vn.ImageConsumer())
        g_closer->Show([consumer] { consumer->Config(); });
    for (int i = 0; i < chain->Size(); ++i)
        if (CQnImageProcessor* item = chain->ImageProcessor(i))
            g_closer->Show([item] { item->Config(); });
    if (vn.Run()) {
        // As the viewer greys its own editor while the chain runs.
        g_editor->EnableControls(FALSE);
        // A Pervasive chain's count starts again at each read.
        long frames = 0;
        const bool pervasive = chain->IsRunningMultiThread();
        fuzzhost::PumpUntil(
            [&] {
                frames = pervasive ? frames + chain->FrameCount() : chain->FrameCount();
                return frames >= kFrames || vn.Status() == 1;
            },
            kRunBudget);
        vn.Stop();
        g_editor->EnableControls(TRUE);
    }
    fuzzhost::PaintShownWindows();
}
std::string g_in;
std::string g_out;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Only a file directly in the current folder (the test plug-in folder).
    QnSetModuleLoadFilter(&fuzzhost::OnlyFilesHere);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QnGuiInit(*argc, *argv))
        abort();
    g_closer = new fuzzhost::CDialogCloser;
    g_idle = new CQnPipelineProcessor;
    g_editor = new CQnPipelineControlDlg;
    g_editor->SetPipelineProcessorPtr(g_idle);
    if (!g_closer->Open() || !g_editor->DoModeless(nullptr))
        abort();
    g_editor->DisableCloseButton();
    g_editor->ShowWindow(SW_SHOW);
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
    // Boxes are answered and file choosers cancelled without showing anything.
    CQnMessageBoxScript boxes;
    CQnCommonDialogScript choosers;
    fuzzhost::WriteInput(g_in, data, size);
    {
        CQnVantor vn;
        CQnVantorControlDlg dlg;
        dlg.SetVantorPtr(&vn);
        // A list question (a record that restores no producer or
        // consumer) is cancelled by its close box.
        g_closer->Show([&] { dlg.LoadProfile(g_in.c_str()); });
        Show(vn);
        dlg.SaveProfile(g_out.c_str());
        g_editor->SetPipelineProcessorPtr(g_idle);
        g_editor->RefreshAll();
        vn.PipelineProcessor()->RemoveAll(false);
    }
    fuzzhost::RunDeferredDeletes();
    return 0;
}
