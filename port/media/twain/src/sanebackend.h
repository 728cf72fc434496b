// One SANE device inside the scanner host process (qnsanehost): the calls
// into SANE's library that the manager's SaneDevice asks for over the host's
// socket. Private to the host.
//
// Threads: the host's one thread.
#pragma once

#include "sanedevice.h"

#include <sane/sane.h>

#include <string>
#include <vector>

namespace qn::twain {

class SaneBackend {
public:
    ~SaneBackend();

    // False with the backend's status text in `error`.
    bool Open(const std::string& name, std::string& error);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    std::vector<std::string> Modes() const;
    std::vector<int> Depths() const;
    SaneSettings Current() const;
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

std::vector<SaneDeviceInfo> BackendDevices();

} // namespace qn::twain
