// The plug-in's exports: NewImageProducer only.
#include "QnImageProducerDll.h"
#include "QnTwainGraber.h"

#include <dlfcn.h>

namespace {

// The library's module handle, taken when it is loaded.
HINSTANCE ThisModule()
{
    static HINSTANCE module = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void*>(&ThisModule), &info) ? static_cast<HINSTANCE>(info.dli_fbase)
                                                                    : HINSTANCE{};
    }();
    return module;
}

const HINSTANCE g_attached = ThisModule();

} // namespace

QN_PRODUCER_PLUGIN_EXPORT CQnImageProducer* NewImageProducer() { return new CQnTwainGraber(g_attached); }
