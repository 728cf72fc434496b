#include "internal.h"
#include "qnipl/image.h"

namespace qnipl {
// Per thread: processors on different threads must not see each other's
// failures. Every call of the layer writes it (pixel access included, inline
// in the callers).
__thread IPLStatus threadStatus = IPL_StsOk;

void setStatus(IPLStatus status)
{
    threadStatus = status;
}
} // namespace qnipl

extern "C" IPLStatus iplGetErrStatus()
{
    return qnipl::threadStatus;
}

extern "C" void iplSetErrStatus(IPLStatus status)
{
    qnipl::threadStatus = status;
}
