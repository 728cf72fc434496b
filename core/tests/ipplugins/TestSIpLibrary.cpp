// SIp libraries for the manager tests, one source built several ways: a good
// one with three functions, and ones reporting -1 or 0, lacking the
// copyright or the info export, holding a null run function, or writing
// names that fill their fields without an end.
#include "SIpFunction.h"
#include "qnmfc.h"

#include <cstring>

#ifndef QN_TEST_SIP_GROUP
#define QN_TEST_SIP_GROUP "TestGroup"
#endif

namespace {

int g_inits = 0;

[[maybe_unused]] int Stamp(CDibImage*, CStdioEdit*) { return 11; }
[[maybe_unused]] int Twice(CDibImage*, CStdioEdit*) { return 22; }
[[maybe_unused]] int Third(CDibImage*, CStdioEdit*) { return 33; }
[[maybe_unused]] int CountInit() { return ++g_inits; }

} // namespace

#ifndef QN_TEST_SIP_NO_INFO
QN_SIP_EXPORT int GetSIpFunctionsInfo([[maybe_unused]] SIpFunction* buffer)
{
#if defined(QN_TEST_SIP_COUNT)
    return QN_TEST_SIP_COUNT;
#else
    if (buffer == nullptr)
        return 3;
    buffer[0].Set("Stamp", QN_TEST_SIP_GROUP, &Stamp, &CountInit);
    buffer[1].Set("Twice", QN_TEST_SIP_GROUP, &Twice, nullptr);
    buffer[2].Set("Third", QN_TEST_SIP_GROUP, &Third, nullptr);
#ifdef QN_TEST_SIP_NULL_RUN
    buffer[1].m_pRun = nullptr;
#endif
#ifdef QN_TEST_SIP_LONG_NAMES
    std::memset(buffer[2].m_szFunctionName, 'F', sizeof buffer[2].m_szFunctionName);
    std::memset(buffer[2].m_szDllName, 'D', sizeof buffer[2].m_szDllName);
#endif
    return 3;
#endif
}
#endif

#ifndef QN_TEST_SIP_NO_COPYRIGHT
QN_SIP_EXPORT void GetCopyRightInfo(CString* text) { *text = "(c) test"; }
#endif

// How often the first function's init ran (tests read it through dlsym).
QN_SIP_EXPORT int TestSIpInitCount() { return g_inits; }
