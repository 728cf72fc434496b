// One SANE device as the manager's source sees it: the options the source's
// dialog offers, the scan start and the raw reads. Private.
//
// Threads: one thread at a time (the manager hands the device between the
// source thread and the application's thread through posted messages).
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

class SaneDevice {
public:
    ~SaneDevice();

    // False with the backend's status text in `error`.
    bool Open(const std::string& name, std::string& error);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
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
    SANE_Status Read(unsigned char* data, int max, int& got);
    void Cancel();

private:
    int Find(const char* name) const;
    bool GetNumber(const char* name, double& v) const;
    bool SetNumber(const char* name, double v, std::string& error);
    bool SetString(const char* name, const std::string& v, std::string& error);

    SANE_Handle handle_ = nullptr;
    std::string name_;
};

// The devices SANE finds now (name, vendor, model, type).
struct SaneDeviceInfo {
    std::string name, vendor, model, type;
};
std::vector<SaneDeviceInfo> ListDevices();

} // namespace qn::twain
