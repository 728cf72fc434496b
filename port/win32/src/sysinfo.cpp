/*
 * Fills the Win32 version and system-information structures from the host. The processor count
 * comes from the calling thread's affinity set, or the online count if that fails, and a test hook
 * can override it process-wide. The page size comes from sysconf, and the other fields are fixed
 * values.
 */
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "qnwin.h"

namespace {

std::atomic<DWORD> g_processorCountForTest{0};

} // namespace

// Returns the previous override so a test can restore it; zero means no override.
DWORD QnSetProcessorCountForTest(DWORD count) { return g_processorCountForTest.exchange(count); }

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 1381;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    std::memset(info, 0, sizeof *info);
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    // A failed sysconf gives -1, so the count falls back to 1.
    info->dwNumberOfProcessors = static_cast<DWORD>(n > 0 ? n : 1);
    if (const DWORD forced = g_processorCountForTest.load(); forced != 0)
        info->dwNumberOfProcessors = forced;
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    info->dwAllocationGranularity = 65536;
    // The mask follows the real count n, not a forced one; for example, n=4 gives 0xF. At 64 or
    // more every bit is set, because shifting by the full width would be undefined.
    info->dwActiveProcessorMask = n >= 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << n) - 1);
    info->dwProcessorType = 586;
    info->wProcessorLevel = 6;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
}
