// One SANE device as the manager's source sees it: the options the source's
// dialog offers, the scan start and the raw reads. Private.
//
// Threads: one thread at a time (the manager hands the device between the
// source thread and the application's thread through posted messages).
#pragma once

#include <sane/sane.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QN_TWAIN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_TWAIN_LEAK_CHECKED 1
#endif
#endif
#ifdef QN_TWAIN_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace qn::twain {

// SANE and its backends keep strings from their start-up that their exit
// never frees, in modules they unload again by the time the leak checker
// reports, so the reports name no module a suppression could match. What
// SANE allocates on this thread while one of these lives is SANE's own and
// is left out of the leak check; everything else stays checked.
struct SaneAllocations {
#ifdef QN_TWAIN_LEAK_CHECKED
    SaneAllocations() { __lsan_disable(); }
    ~SaneAllocations() { __lsan_enable(); }
#else
    SaneAllocations() {}
#endif
    SaneAllocations(const SaneAllocations&) = delete;
    SaneAllocations& operator=(const SaneAllocations&) = delete;
};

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
