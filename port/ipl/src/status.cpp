#include "internal.h"
#include "qnipl/image.h"

namespace {
// Per thread: processors on different threads must not see each other's
// failures. Every call of the layer writes it (pixel access included), so it
// uses the fast static TLS model; four bytes fit the static TLS reserve even
// when a plug-in pulls this library in through dlopen.
__attribute__((tls_model("initial-exec"))) thread_local IPLStatus tStatus = IPL_StsOk;
} // namespace

namespace qnipl {
void setStatus(IPLStatus status)
{
    tStatus = status;
}
} // namespace qnipl

extern "C" IPLStatus iplGetErrStatus()
{
    return tStatus;
}

extern "C" void iplSetErrStatus(IPLStatus status)
{
    tStatus = status;
}
