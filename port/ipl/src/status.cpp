#include "internal.h"
#include "qnipl/image.h"

namespace {
// Per thread: processors on different threads must not see each other's
// failures.
thread_local IPLStatus tStatus = IPL_StsOk;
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
