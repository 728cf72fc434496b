#include "qnwin/vectors.h"

#include <cstdlib>

namespace {

bool Plain()
{
    // A kernel may be first asked for from a static constructor, before
    // the run-time has read the processor's features.
    __builtin_cpu_init();
    static const bool yes = std::getenv("QN_NO_AVX2") != nullptr;
    return yes;
}

} // namespace

bool QnVectorSsse3()
{
    static const bool yes = !Plain() && __builtin_cpu_supports("ssse3");
    return yes;
}

bool QnVectorSse41()
{
    static const bool yes = !Plain() && __builtin_cpu_supports("sse4.1");
    return yes;
}

bool QnVectorAvx2()
{
    static const bool yes = !Plain() && __builtin_cpu_supports("avx2");
    return yes;
}

bool QnVectorAvx512Vbmi()
{
    static const bool yes = QnVectorAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && !std::getenv("QNIPL_NO_AVX512");
    return yes;
}
