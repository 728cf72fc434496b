#include "QnThreadArray.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace {

std::atomic<int> g_roomForTest{-1};

// Threads the system holds back for everything else that must still start
// (the GUI's own helpers, other programs).
constexpr long kReserve = 256;
// What a thread costs beyond its stack's address space: the pages its stack
// and its thread block touch, the system's records, a few frames in flight.
constexpr long kBytesPerThread = 256 * 1024;

long ReadLong(const char* path)
{
    long value = -1;
    if (FILE* f = std::fopen(path, "r")) {
        if (std::fscanf(f, "%ld", &value) != 1)
            value = -1;
        std::fclose(f);
    }
    return value;
}

// Threads of the whole machine: the denominator of /proc/loadavg's fourth
// field ("running/total").
long MachineThreads()
{
    long running = 0, total = -1;
    double a, b, c;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf %ld/%ld", &a, &b, &c, &running, &total) != 5)
            total = -1;
        std::fclose(f);
    }
    return total;
}

long OwnThreads()
{
    long count = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            count += e->d_name[0] != '.';
        ::closedir(d);
    }
    return count;
}

long AvailableBytes()
{
    long kb = -1;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace

int QnThreadRoom()
{
    const int forTest = g_roomForTest.load(std::memory_order_relaxed);
    if (forTest >= 0)
        return forTest;
    long room = INT_MAX;
    const long machine = MachineThreads();
    for (const char* limit : {"/proc/sys/kernel/threads-max", "/proc/sys/kernel/pid_max"}) {
        const long max = ReadLong(limit);
        if (max > 0 && machine >= 0)
            room = std::min(room, max - machine - kReserve);
    }
    rlimit nproc{};
    if (::getrlimit(RLIMIT_NPROC, &nproc) == 0 && nproc.rlim_cur != RLIM_INFINITY && ::geteuid() != 0)
        room = std::min(room, static_cast<long>(nproc.rlim_cur) - OwnThreads() - kReserve);
    const long bytes = AvailableBytes();
    if (bytes >= 0)
        room = std::min(room, bytes / kBytesPerThread);
    return static_cast<int>(std::max(0L, room));
}

void QnSetThreadRoomForTest(int room) { g_roomForTest.store(room, std::memory_order_relaxed); }
