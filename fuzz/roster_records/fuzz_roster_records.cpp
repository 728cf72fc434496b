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
#include "qnmfcgui.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Only a file directly in the current folder (the plug-in folder).
BOOL OnlyTestPlugIns(LPCSTR path)
{
    return std::strncmp(path, "./", 2) == 0 && std::strchr(path + 2, '/') == nullptr &&
           std::strcmp(path + 2, "..") != 0 && std::strcmp(path + 2, ".") != 0;
}

template <class Record>
void LoadAndSave(Record& record, const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    bytes.push_back(0);
    CMemFile in(bytes.data(), static_cast<UINT>(size));
    try {
        CArchive ar(&in, CArchive::load);
        record.LoadConfig(ar);
    } catch (CException* e) {
        e->Delete();
    }
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    record.SaveConfig(ar);
    ar.Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (chdir(QN_CAD_TEST_PLUGIN_DIR) != 0)
        abort();
    // The rosters load and free the plug-ins on every input, and the fuzzer
    // keeps reading the coverage counters of every module it has seen: an
    // unmapped plug-in would fault it. One reference held for the process
    // keeps each plug-in mapped (a text file named .so simply fails here).
    if (DIR* dir = opendir(".")) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                dlopen(("./" + name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        }
        closedir(dir);
    }
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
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
