// Named objects between processes: the test binary starts a copy of itself
// that plays one role (chosen by QNWIN_TEST_CHILD) and exits before any test
// runs in it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qnwin.h"
#include "test_util.h"

// posix_spawn below copies the current environment from this.
extern char** environ;

namespace {

// A process started with this variable set runs one role and exits instead of running tests.
constexpr char kRoleVar[] = "QNWIN_TEST_CHILD";

// Roles: "<role> <name>".
int childMain(const std::string& role, const std::string& name)
{
    // Each failure point returns its own exit code, with 99 for an unknown role, so the parent's
    // exit-status check shows where the child stopped.
    if (role == "set-event") {
        HANDLE ev = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
        if (!ev) return 10;
        return SetEvent(ev) ? 0 : 11;
    }
    if (role == "mapping") {
        HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        if (!m) return 20;
        auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!p) return 21;
        // Reads the parent's bytes, answers with their complement.
        for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<unsigned char>(~p[i]);
        UnmapViewOfFile(p);
        CloseHandle(m);
        return 0;
    }
    if (role == "hold-mutex") {
        // Created with initial ownership; a nonzero last error means the name already existed, so
        // this process would not hold a fresh mutex.
        HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
        if (!m || GetLastError() != 0) return 30;
        HANDLE ready = OpenEventA(EVENT_ALL_ACCESS, FALSE, (name + "-ready").c_str());
        if (!ready) return 31;
        // The ready event, made by the parent before spawning, tells it the mutex is now held.
        SetEvent(ready);
        for (;;) pause();  // killed by the parent
    }
    if (role == "create-and-vanish") {
        if (!CreateEventA(nullptr, TRUE, FALSE, name.c_str())) return 40;
        // _exit skips destructors and exit handlers, so the process ends with the named event
        // still open.
        _exit(0);  // no detach, no CloseHandle
    }
    return 99;
}

// Runs during static initialisation, before the test framework's main, so a child picks its role
// and exits without running any test.
const int g_childHook = [] {
    const char* spec = std::getenv(kRoleVar);
    if (!spec) return 0;
    std::string s = spec;
    // Splits at the first space: the role before it, the name after; with no space the name is
    // empty.
    size_t sp = s.find(' ');
    std::exit(childMain(s.substr(0, sp), sp == std::string::npos ? "" : s.substr(sp + 1)));
}();

pid_t spawnChild(const std::string& role, const std::string& name)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Drops any inherited role setting so only the one added below applies; any variable whose
        // text merely starts with the same name is dropped as well.
        if (std::strncmp(*e, kRoleVar, std::strlen(kRoleVar)) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string(kRoleVar) + "=" + role + " " + name);
    std::vector<char*> envp;
    // envp points into env's strings, so env must outlive the spawn call.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Re-executes the running test binary itself.
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t pid = -1;
    // If the spawn fails, pid stays -1.
    EXPECT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);
    return pid;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal yields -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CrossProcess, EventSetByChildWakesParent)
{
    std::string name = UniqueName("xev");
    // Auto-reset, and created before the spawn so the child's OpenEventA finds it.
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(ev, nullptr);
    pid_t child = spawnChild("set-event", name);
    // Returns once the child's SetEvent wakes this process, or times out after 20 seconds.
    EXPECT_EQ(WaitForSingleObject(ev, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(exitStatus(child), 0);
    CloseHandle(ev);
}

TEST(CrossProcess, MappingWrittenByOneIsReadByTheOther)
{
    std::string name = UniqueName("xmap");
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    ASSERT_NE(m, nullptr);
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    const unsigned char out[4] = {0x01, 0x80, 0xFE, 0x3C};
    std::memcpy(p, out, 4);
    EXPECT_EQ(exitStatus(spawnChild("mapping", name)), 0);
    // The complements of the bytes written above: 0x01 becomes 0xFE, 0x80 becomes 0x7F, 0xFE
    // becomes 0x01, 0x3C becomes 0xC3.
    const unsigned char back[4] = {0xFE, 0x7F, 0x01, 0xC3};
    EXPECT_EQ(std::memcmp(p + 4, back, 4), 0);
    UnmapViewOfFile(p);
    CloseHandle(m);
}

TEST(CrossProcess, MutexOfAKilledChildIsAbandoned)
{
    std::string name = UniqueName("xmutex");
    // Manual-reset, and made before spawning so the child can open it.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (name + "-ready").c_str());
    pid_t child = spawnChild("hold-mutex", name);
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(m, nullptr);
    // The child holds the mutex, so a zero-timeout wait fails.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    kill(child, SIGKILL);
    auto t0 = std::chrono::steady_clock::now();
    // Killing the owner must abandon the mutex promptly: the wait returns well before its 5-second
    // limit and gives ownership to this thread with the abandoned result.
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED_0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(ReleaseMutex(m));
    // After the release the mutex is plain again: abandonment is reported only once.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    // Reaps the killed child.
    exitStatus(child);
    CloseHandle(m);
    CloseHandle(ready);
}

TEST(CrossProcess, NamesOfAVanishedProcessAreGone)
{
    std::string name = UniqueName("vanish");
    HANDLE keep = CreateEventA(nullptr, FALSE, FALSE, (name + "-keep").c_str());
    EXPECT_EQ(exitStatus(spawnChild("create-and-vanish", name)), 0);
    SetLastError(0);
    // The child exited without closing its event, yet the name no longer resolves.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);
    HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    // A last error of 0 shows the event was newly created.
    EXPECT_EQ(GetLastError(), 0u) << "a new object, not the dead process's";
    CloseHandle(fresh);
    CloseHandle(keep);
}

}  // namespace
