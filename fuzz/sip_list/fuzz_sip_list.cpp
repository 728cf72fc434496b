// Arbitrary bytes as an SIp library list: as a list file by path, as an
// open FILE*, and as the archive form (count, then path strings), each into
// a fresh manager that is then saved again. Seeds: seeds/*, lists naming the
// test SIp libraries (text) and one archive. A module load filter refuses
// every path outside the test plug-in folder, so a fuzzed path never loads a
// real library. No crash, hang or leak, whatever the bytes.
#include "QnIpDllManager.h"
#include "plugin_host.h"
#include "qnmfcgui.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

BOOL OnlyTestPlugIns(LPCSTR path) { return fuzzhost::Under(path, QN_IP_TEST_PLUGIN_DIR); }

std::string g_listPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QnSetModuleLoadFilter(&OnlyTestPlugIns);
    char path[] = "/tmp/fuzz_sip_list_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        abort();
    close(fd);
    g_listPath = path;
    atexit([] { unlink(g_listPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    {
        fuzzhost::WriteInput(g_listPath, data, size);
        CQnIpDllManager manager;
        manager.Load(const_cast<char*>(g_listPath.c_str()));
        FILE* out = tmpfile();
        manager.Save(out);
        fclose(out);
    }
    {
        FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (in != NULL) {
            CQnIpDllManager manager;
            manager.Load(in);
            fclose(in);
        }
    }
    {
        CQnIpDllManager manager;
        fuzzhost::LoadAndSaveRecord(
            data, size, [&](CArchive& ar) { manager.Load(ar); }, [&](CArchive& ar) { manager.Save(ar); });
    }
    return 0;
}
