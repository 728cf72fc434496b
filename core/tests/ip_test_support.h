// Helpers of the image-processor tests: where the test Ip plug-ins are, and
// records as bytes.
#pragma once

#include "support/record_bytes.h"

#include <string>

inline std::string IpTestPluginPath(const char* name)
{
    return std::string(QN_IP_TEST_PLUGIN_DIR) + "/" + name + ".so";
}
