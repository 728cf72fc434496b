// Arbitrary bytes loaded as an image-processor chain record (the roster's
// library list, the items, the queue settings, the items' settings) into a
// fresh chain, then saved again. Seeds: seeds/*.bin, records of small chains
// of built-in items. A module load filter refuses every path outside the
// test plug-in folder, so a fuzzed path never loads a real library.
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnPipelineProcessor.h"
#include "qnmfcgui.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

BOOL OnlyTestPlugIns(LPCSTR path)
{
    const std::string dir = std::string(QN_IP_TEST_PLUGIN_DIR) + "/";
    return std::strncmp(path, dir.c_str(), dir.size()) == 0 && std::strstr(path, "/../") == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    std::vector<BYTE> bytes(data, data + size);
    bytes.push_back(0);
    CMemFile in(bytes.data(), static_cast<UINT>(size));
    CQnPipelineProcessor chain;
    try {
        CArchive ar(&in, CArchive::load);
        chain.LoadConfig(ar);
    } catch (CException* e) {
        e->Delete();
    }
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    chain.SaveConfig(ar);
    ar.Close();
    return 0;
}
