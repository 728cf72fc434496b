// Arbitrary bytes loaded as an image-processor chain record (the roster's
// library list, the items, the queue settings, the items' settings) into a
// fresh chain, then saved again. Seeds: seeds/*.bin, records of small chains
// of built-in items. A module load filter refuses every path outside the
// test plug-in folder, so a fuzzed path never loads a real library.
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnPipelineProcessor.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <cstdint>

namespace {

BOOL OnlyTestPlugIns(LPCSTR path) { return fuzzhost::Under(path, QN_IP_TEST_PLUGIN_DIR); }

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
    CQnPipelineProcessor chain;
    fuzzhost::LoadAndSaveRecord(
        data, size, [&](CArchive& ar) { chain.LoadConfig(ar); }, [&](CArchive& ar) { chain.SaveConfig(ar); });
    return 0;
}
