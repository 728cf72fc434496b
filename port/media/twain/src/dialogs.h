// The source's settings dialog and the manager's source chooser. Private.
// Both run modally on the GUI thread (DoModal from any thread).
#pragma once

#include "sanedevice.h"

#include "qnmfcgui/wintypes.h"

#include <atomic>
#include <string>
#include <vector>

namespace qn::twain {

// Scan: true with the chosen settings; Cancel (or no GUI): false.
// `shown` holds the dialog's window while it is up (null otherwise).
bool RunSourceDialog(const std::string& device, const std::vector<std::string>& modes,
                     const std::vector<int>& depths, SaneSettings& settings, std::atomic<HWND>& shown);
// The index of the chosen device, or -1 for Cancel.
int RunChooser(const std::vector<SaneDeviceInfo>& devices, int current);

} // namespace qn::twain
