// A scanner without hardware for the tests: SANE's "test" backend alone
// (a private SANE_CONFIG_DIR whose dll.conf names only it, so nothing probes
// the network or real devices), the source manager copied into the test's
// Windows directory, and its dialogs answered by a script.
#pragma once

#include "qnmfcgui.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Lets Qt and the layer run on this (GUI) thread until cond() holds; false
// after the timeout.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 20000);

struct SaneOptions {
    std::string mode = "Gray";
    int depth = 8;
    std::string picture = "Solid black";
    int resolution = 50;
    bool handScanner = false;
    std::string readStatus = "Default";
};

// A PNM image as scanimage writes it: width, height, samples per pixel,
// bits per sample and the raw rows (P4 bits, P5/P6 bytes, 16-bit
// big-endian).
struct Pnm {
    int width = 0, height = 0, channels = 1, depth = 8;
    std::vector<unsigned char> data;
};

class SaneTestScanner {
public:
    SaneTestScanner();
    ~SaneTestScanner();

    // Writes the backend's settings: the next open of the manager reads them.
    void Configure(const SaneOptions& o);
    // The manager in the Windows directory (true) or absent (false).
    void InstallManager(bool present);
    // What scanimage gives for the same options.
    Pnm Reference(const SaneOptions& o, const std::string& device = "test:0");

    // Answers, in order, for the source dialog (IDOK = Scan, IDCANCEL) and
    // the chooser (a row, or -1 for Cancel); Scan / row 0 once spent.
    void PushSourceAnswer(int answer);
    void PushChooserAnswer(int row);
    int SourceDialogsShown() const;
    // Run on the GUI thread while the next source dialog is up, before it
    // is answered.
    std::function<void()> whileSourceDialogUp;

    std::string configDir;

private:
    static void Hook(int kind, HWND dialog, void* self);
    std::string windowsDir_;
    void* manager_ = nullptr; // our own reference, so the hook outlives each scan's unload
    mutable std::mutex m_;
    std::deque<int> source_, chooser_;
    int shown_ = 0;
};
