// Arbitrary bytes loaded as a producer-roster record, a consumer-roster
// record or an image-file grabber record (the first byte picks which), then
// saved again. Seeds: seeds/*.bin, records naming the test plug-ins as
// "./<name>.so"; the fuzzer works in the test plug-in folder, and a module
// load filter refuses every other path, so a fuzzed path never loads a real
// library.
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnImageConsumerRoster.h"
#include "QnImageFileGraber.h"
#include "QnImageProducerRoster.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

template <class Record> void LoadAndSave(Record& record, const uint8_t* data, size_t size)
{
    fuzzhost::LoadAndSaveRecord(
        data, size, [&](CArchive& ar) { record.LoadConfig(ar); }, [&](CArchive& ar) { record.SaveConfig(ar); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (chdir(QN_CAD_TEST_PLUGIN_DIR) != 0)
        abort();
    fuzzhost::KeepPlugInsMapped(".");
    // Only a file directly in the current folder (the plug-in folder).
    QnSetModuleLoadFilter(&fuzzhost::OnlyFilesHere);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Refusal boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    switch (data[0] % 3) {
    case 0: {
        CQnImageProducerRoster roster;
        LoadAndSave(roster, data + 1, size - 1);
        break;
    }
    case 1: {
        CQnImageConsumerRoster roster;
        LoadAndSave(roster, data + 1, size - 1);
        break;
    }
    default: {
        CQnImageFileGraber grabber;
        LoadAndSave(grabber, data + 1, size - 1);
        break;
    }
    }
    return 0;
}
