// Arbitrary bytes loaded as a CAD pipeline record (the body of a ".qnc"
// document) into a pipeline whose roster holds the built-in nodes and the
// test plug-ins, then saved again. Seeds: seeds/*.bin, records of small
// graphs of the test nodes and one per built-in node kind (<key>.bin, made
// by cad_pipeline_make_seeds); words: cad_pipeline.dict. Run:
//   bin/fuzz_cad_pipeline -dict=../fuzz/cad_pipeline/cad_pipeline.dict corpus ../fuzz/cad_pipeline/seeds
// A load must end without a crash, a hang or a leak whatever the bytes.
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "qnmfcgui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

CQnCadProcessorRoster* g_roster = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_roster = new CQnCadProcessorRoster;
    const std::string plugin = std::string(QN_CAD_TEST_PLUGIN_DIR) + "/QnCadTestNodes.so";
    if (!g_roster->LoadDll(plugin.c_str(), false))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The pipeline's failure boxes are answered without showing anything.
    CQnMessageBoxScript boxes;
    std::vector<BYTE> bytes(data, data + size);
    bytes.push_back(0);
    CMemFile in(bytes.data(), static_cast<UINT>(size));
    CQnCadPipeline pipeline;
    pipeline.SetRoster(g_roster);
    {
        CArchive ar(&in, CArchive::load);
        pipeline.LoadSelf(ar);
    }
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    pipeline.SaveSelf(ar);
    ar.Close();
    return 0;
}
