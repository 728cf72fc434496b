// One SANE device as the manager's source sees it: the options the source's
// dialog offers, the scan start and the raw reads. Private.
//
// SANE itself runs in a process of its own (qnsanehost, sanehost.cpp): a
// backend's reader thread that SANE cancels at the wrong moment can leave
// that process waiting for ever, and then only that process is lost. Every
// call here has a deadline (two minutes for a start and a read, which a
// scanner warming its lamp may need; ten seconds for a cancel or a close;
// thirty for the rest); a host that misses one is killed, the call fails
// (SANE_STATUS_IO_ERROR, or false with "The scanner stopped answering."),
// and the next SaneInit starts a fresh host.
//
// The host outlives a session: SaneExit ends SANE in it and the next
// SaneInit starts SANE there again (starting a host took as long as a whole
// page from SANE's test backend). It ends with the program: its end of the
// socket closes when the manager's statics go at exit (the library, linked
// to stay once loaded, is never unloaded before), and a host gone meanwhile
// is replaced by the next SaneInit.
//
// Threads: one thread at a time (the manager hands the device between the
// source thread and the application's thread through posted messages); the
// host connection itself is locked.
#pragma once

#include <sane/sane.h>

#include <string>
#include <vector>

namespace qn::twain {

struct SaneSettings {
    std::string mode;     // "Gray", "Color", "Lineart", ...
    int depth = 8;        // bits per sample
    double resolution = 0; // dots per inch
    double left = 0, top = 0, width = 0, height = 0; // millimetres
};

// The devices SANE finds now (name, vendor, model, type).
struct SaneDeviceInfo {
    std::string name, vendor, model, type;
};

// Starts the host if none runs and initialises SANE in it.
SANE_Status SaneInit();
// Ends SANE in the host (killing the host when it does not end SANE in
// time); the host waits for the next SaneInit.
void SaneExit();
std::vector<SaneDeviceInfo> ListDevices();

class SaneDevice {
public:
    ~SaneDevice();

    // False with the backend's status text in `error`.
    bool Open(const std::string& name, std::string& error);
    void Close();
    bool IsOpen() const { return open_; }
    const std::string& Name() const { return name_; }

    // What the device offers and holds now.
    std::vector<std::string> Modes() const;
    std::vector<int> Depths() const;
    SaneSettings Current() const;
    // Each setting the device has an option for; false with a message for
    // the first one it refuses.
    bool Apply(const SaneSettings& s, std::string& error);

    SANE_Status Start();
    SANE_Status Parameters(SANE_Parameters& p);
    // Up to max bytes of the frame in one request (the host reads until it
    // has them): GOOD with all max bytes, else the status that ended the
    // read (EOF at the frame's end) with the bytes read before it.
    SANE_Status Read(unsigned char* data, int max, int& got);
    void Cancel();

private:
    bool open_ = false;
    std::string name_;
};

} // namespace qn::twain
