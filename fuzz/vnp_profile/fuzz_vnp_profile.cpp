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
#include "qnmfcgui.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Only a file directly in the current folder (the test plug-in folder).
BOOL OnlyTestPlugIns(LPCSTR path) {
    return std::strncmp(path, "./", 2) == 0 && std::strchr(path + 2, '/') == nullptr &&
           std::strcmp(path + 2, "..") != 0 && std::strcmp(path + 2, ".") != 0;
}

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
std::string g_dir;
std::string g_in;
std::string g_out;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QnGuiInit(*argc, *argv))
        abort();
    g_canceller = new CCanceller;
    if (!g_canceller->CreateEx(0, nullptr, "VnpCanceller", WS_OVERLAPPED, CRect(0, 0, 1, 1),
                               nullptr, 0) ||
        g_canceller->SetTimer(1, 5, nullptr) == 0)
        abort();
    char dir[] = "/tmp/fuzz_vnp_profile_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    g_dir = dir;
    g_in = g_dir + "/in.vnp";
    g_out = g_dir + "/saved.vnp";
    // Nothing is written to the user's Windows directory; the seeds name
    // the test plug-ins as "./<name>.so".
    setenv("QN_WINDOWS_DIR", g_dir.c_str(), 1);
    if (chdir(QN_CAD_TEST_PLUGIN_DIR) != 0)
        abort();
    // The rosters load and free the plug-ins on every input, and the fuzzer
    // keeps reading the coverage counters of every module it has seen: an
    // unmapped plug-in would fault it. One reference held for the process
    // keeps each plug-in mapped (a text file named .so simply fails here).
    if (DIR* dir = opendir(".")) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                dlopen(("./" + name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        }
        closedir(dir);
    }
    atexit([] {
        unlink(g_in.c_str());
        unlink(g_out.c_str());
        rmdir(g_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    FILE* f = fopen(g_in.c_str(), "wb");
    if (f == nullptr)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    {
        CQnVantor vn;
        CQnVantorControlDlg dlg;
        dlg.SetVantorPtr(&vn);
        dlg.LoadProfile(g_in.c_str());
        dlg.SaveProfile(g_out.c_str());
        vn.PipelineProcessor()->RemoveAll(false);
    }
    // Destroyed windows (list selectors, progress monitors) hand their
    // widgets to deferred deletes, which a program's loop runs between two
    // documents; without that each run would keep them.
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    return 0;
}
