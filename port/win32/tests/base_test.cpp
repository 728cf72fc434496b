// Base services: rand, files and folders, modules, low-level I/O, mappings
// in one process, guarded calls.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qnwin.h"
#include "test_util.h"

namespace {

// QnRand follows x = x * 214013 + 2531011 (mod 2^32) and returns (x >> 16) & 0x7FFF, so a seed
// fixes the whole sequence and every value lies in 0..32767.
TEST(Rand, ClassicRecurrenceFromSeed)
{
    // x1 = 1 * 214013 + 2531011 = 0x0029E2C0, (x1 >> 16) & 0x7FFF = 0x29 = 41.
    QnSrand(1);
    const int expected1[] = {41, 18467, 6334, 26500, 19169};
    // Each call advances the state once; these are the first five outputs after seeding with 1.
    for (int e : expected1) EXPECT_EQ(QnRand(), e);
    QnSrand(0);
    // x1 = 2531011 = 0x00269EC3 -> 0x26 = 38.
    EXPECT_EQ(QnRand(), 38);
    // Seeding on this thread and drawing on a new one must still give the first value for seed 1,
    // so the generator state is shared by all threads rather than kept per thread.
    QnSrand(1);
    int v = 0;
    std::thread([&] { v = QnRand(); }).join();
    EXPECT_EQ(v, 41) << "one generator for the whole process";
}

// Each test gets a fresh folder under the Windows directory holding six files whose contents are
// their own names, plus one subfolder, so wildcard results depend only on these entries.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buf[MAX_PATH];
        ASSERT_GT(GetWindowsDirectoryA(buf, sizeof buf), 0u);
        // counter_ is shared by every fixture instance, so each test in the process gets its own
        // find-N folder even when earlier folders remain.
        dir_ = std::string(buf) + "/find-" + std::to_string(counter_++);
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        // The names mix letter case, extra dots and an extension that only starts like .dll, so
        // the patterns below can tell whole-extension, case-insensitive matching from prefix or
        // case-sensitive matching.
        for (const char* n : {"Alpha.DLL", "beta.dll", "gamma.so", "README", "a.b.c", "x.dllx"}) {
            // Each file holds its own name as text, so README is six bytes long, the size checked
            // later.
            std::ofstream(dir_ + "/" + n) << n;
        }
        // A backslash here, while the files use forward slashes, checks that both separators are
        // accepted.
        ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
    }

    // Runs one FindFirstFileA/FindNextFileA listing of the pattern inside dir_ and returns the
    // names sorted; when nothing matches at all it stores the last error in lastError_ and returns
    // an empty vector.
    std::vector<std::string> list(const std::string& pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir_ + "\\" + pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) {
            lastError_ = GetLastError();
            return names;
        }
        // do-while because FindFirstFileA already filled fd with the first entry; the loop stops
        // only when FindNextFileA returns false.
        do names.emplace_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        // A false from FindNextFileA alone cannot tell the end of the listing from a failure, so
        // the last error must be the specific end-of-listing code.
        EXPECT_EQ(GetLastError(), 18u);
        EXPECT_TRUE(FindClose(h));
        // Enumeration order is not fixed, so names are sorted in byte order; capitals sort before
        // lower case, which is why Alpha.DLL and README come first in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    DWORD lastError_ = 0;
    static inline int counter_ = 0;
};

TEST_F(FolderTest, WildcardsAreCaseInsensitiveAndStarDotStarMatchesAll)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        V names;
    };
    const Case cases[] = {
        {"*.dll", {"Alpha.DLL", "beta.dll"}},
        {"*.DLL", {"Alpha.DLL", "beta.dll"}},
        {"*.*", {".", "..", "Alpha.DLL", "README", "a.b.c", "beta.dll", "gamma.so", "sub", "x.dllx"}},
        {"?eta.*", {"beta.dll"}},
        {"*.c", {"a.b.c"}},
        {"readme", {"README"}},
        {"*a*.so", {"gamma.so"}},
    };
    for (const Case& c : cases) EXPECT_EQ(list(c.pattern), c.names) << c.pattern;
    // A pattern matching nothing yields an empty list, and list() records the last error that the
    // next line checks.
    EXPECT_TRUE(list("*.exe").empty());
    EXPECT_EQ(lastError_, 2u);
    WIN32_FIND_DATAA fd;
    // A missing folder in the path must give a different last error than a pattern that merely
    // matches nothing in an existing folder.
    EXPECT_EQ(FindFirstFileA((dir_ + "/nowhere/*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 3u);
    // Without wildcards the pattern names one entry, so the find data carries that entry's own
    // attributes, here a directory.
    HANDLE h = FindFirstFileA((dir_ + "/sub").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFileA((dir_ + "/README").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Six bytes: SetUp wrote the text README into the file.
    EXPECT_EQ(fd.nFileSizeLow, 6u);
    FindClose(h);
}

TEST(Folders, WindowsDirectoryFollowsTheEnvironment)
{
    const char* env = std::getenv("QN_WINDOWS_DIR");
    // GetWindowsDirectoryA takes its result from QN_WINDOWS_DIR, so the test cannot run without
    // that variable set.
    ASSERT_NE(env, nullptr) << "tests run through scripts/test-env";
    char buf[MAX_PATH];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(env));
    // On success the return value is the string length, not counting the terminator.
    EXPECT_EQ(n, std::strlen(env));
    char tiny[2];
    // When the buffer is too small the call returns the size needed including the terminator: for
    // a 20-character directory it returns 21.
    EXPECT_EQ(GetWindowsDirectoryA(tiny, sizeof tiny), n + 1) << "too small: the size needed";
    EXPECT_GT(GetSystemDirectoryA(buf, sizeof buf), 0u);

    char cwd[MAX_PATH];
    DWORD len = GetCurrentDirectoryA(sizeof cwd, cwd);
    ASSERT_GT(len, 0u);
    // The process id and tick count make the folder name differ between runs and between processes
    // sharing the Windows directory.
    std::string leaf = "cwd-" + std::to_string(getpid()) + "-" + std::to_string(GetTickCount64());
    std::string sub = std::string(env) + "\\" + leaf;
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    // A second create of an existing folder must fail and report its own last error.
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_TRUE(SetCurrentDirectoryA(sub.c_str()));
    char now[MAX_PATH];
    GetCurrentDirectoryA(sizeof now, now);
    // The folder was entered by a backslash path, yet the current directory reads back with a
    // forward slash.
    EXPECT_EQ(std::string(now), std::string(env) + "/" + leaf);
    // A relative path that does not exist must fail.
    EXPECT_FALSE(SetCurrentDirectoryA("no\\such\\folder"));
    // Restores the starting directory so later tests that use relative paths are unaffected.
    EXPECT_TRUE(SetCurrentDirectoryA(cwd));
    // Exactly the directory bit: no other attribute bits are set for a plain folder.
    EXPECT_EQ(GetFileAttributesA(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((sub + "/none").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(LowLevelIo, OpenReadCloseWithBackslashPath)
{
    char dir[MAX_PATH];
    GetWindowsDirectoryA(dir, sizeof dir);
    std::string path = std::string(dir) + "/io.bin";
    const unsigned char bytes[] = {0x00, 0x00, 0x01, 0xB7, 0xFF};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    std::string win = path;
    // The file is written through the forward-slash path and opened through the backslash form, so
    // _open must translate separators.
    std::replace(win.begin(), win.end(), '/', '\\');
    int fd = _open(win.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    unsigned char got[8] = {};
    // Asking for eight bytes from a five-byte file returns the five that exist; the next read at
    // end of file returns 0, not an error.
    EXPECT_EQ(_read(fd, got, sizeof got), 5);
    EXPECT_EQ(std::memcmp(got, bytes, 5), 0);
    EXPECT_EQ(_read(fd, got, sizeof got), 0);
    // _lseek returns the new offset, so seeking to 3 reports 3 and the next one-byte read yields
    // the fourth byte written.
    EXPECT_EQ(_lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(_read(fd, got, 1), 1);
    EXPECT_EQ(got[0], 0xB7);
    EXPECT_EQ(_close(fd), 0);
    // A missing file gives -1 rather than a descriptor.
    EXPECT_EQ(_open((path + ".none").c_str(), _O_RDONLY), -1);
}

TEST(Modules, LoadLookUpAndErrors)
{
    // Clearing the last error first makes sure the check below sees a value set by the failing
    // load itself.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("no\\such\\library.so"), nullptr);
    EXPECT_EQ(GetLastError(), 126u);
    HMODULE m = LoadLibraryA("libm.so.6");
    ASSERT_NE(m, nullptr);
    // GetProcAddress returns an untyped pointer; the cast must match the real signature of cos for
    // the call below to be valid.
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(m, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // An unknown export yields null and a last error distinct from the failed load above.
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);
    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(m, path, sizeof path), 0u);
    EXPECT_NE(std::strstr(path, "libm"), nullptr);
    // A null module means the running executable, whose path names the test binary.
    EXPECT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    EXPECT_NE(std::strstr(path, "qnwin_tests"), nullptr);
    // Counted: a second load needs a second free.
    HMODULE again = LoadLibraryA("libm.so.6");
    // Loading an already loaded library returns the same handle and raises its count, so both
    // FreeLibrary calls below must succeed.
    EXPECT_EQ(again, m);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(Mapping, ZeroedSharedByNameAndKeepsFirstSize)
{
    std::string name = UniqueName("map");
    // INVALID_HANDLE_VALUE as the file means a mapping backed by no file; a fresh name leaves the
    // last error at 0, which the next check relies on.
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10000, name.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // A view size of 0 maps the whole mapping, here all 10000 bytes.
    auto* pa = static_cast<unsigned char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(pa, nullptr);
    EXPECT_TRUE(std::all_of(pa, pa + 10000, [](unsigned char c) { return c == 0; }));
    // The last byte inside the mapping, marked so the second view can show it sees the same
    // memory.
    pa[9999] = 0x5A;

    // The same name with a larger size opens the existing object: the last error says it already
    // existed, and the size stays 10000.
    HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20000, name.c_str());
    EXPECT_EQ(GetLastError(), 183u);
    auto* pb = static_cast<unsigned char*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb[9999], 0x5A);
    // Asking for 10001 bytes, one past the first size, fails with an invalid-parameter error even
    // though this create asked for 20000.
    EXPECT_EQ(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 10001), nullptr) << "the existing size holds";
    EXPECT_EQ(GetLastError(), 87u);

    // A view keeps the mapping (and its name) alive after the handles close.
    CloseHandle(a);
    CloseHandle(b);
    HANDLE c = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(c, nullptr);
    CloseHandle(c);
    EXPECT_TRUE(UnmapViewOfFile(pa));
    EXPECT_TRUE(UnmapViewOfFile(pb));
    // Unmapping the same address a second time fails.
    EXPECT_FALSE(UnmapViewOfFile(pb));
    // With both views unmapped and every handle closed, the mapping and its name are gone.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);

    // A mapping with no file needs a nonzero size; size 0 is refused.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 87u);
}

// One fault scenario: a label for messages, a body run under the guard, and the exception code the
// guard must report.
struct FaultCase {
    const char* what;
    void (*body)(void*);
    DWORD code;
};

// Read through volatile, the address is loaded at run time, so the store in nullWrite is really
// emitted and really faults.
volatile uintptr_t g_unmapped = 16;

void nullWrite(void*)
{
    volatile int* p = reinterpret_cast<volatile int*>(g_unmapped);
    *p = 1;
}
void raiseFpe(void*) { raise(SIGFPE); }
void raiseIll(void*) { raise(SIGILL); }
void raiseBus(void*) { raise(SIGBUS); }
// The one body that does not fault; it writes through its argument so the test can see it ran.
void fine(void* p) { *static_cast<int*>(p) = 5; }

TEST(Guard, FaultsBecomeReportedFailures)
{
    const FaultCase cases[] = {
        {"write to address 16", nullWrite, EXCEPTION_ACCESS_VIOLATION},
        {"SIGFPE", raiseFpe, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"SIGILL", raiseIll, EXCEPTION_ILLEGAL_INSTRUCTION},
        {"SIGBUS", raiseBus, EXCEPTION_IN_PAGE_ERROR},
    };
    for (const FaultCase& c : cases) {
        DWORD code = 0;
        // QnGuardedCall returns false when the body faults and stores the translated exception
        // code through its last argument.
        EXPECT_FALSE(QnGuardedCall(c.body, nullptr, &code)) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    int v = 0;
    DWORD code = 123;
    // A body that returns normally gives true and leaves code untouched, which is why code starts
    // at 123 and must still be 123.
    EXPECT_TRUE(QnGuardedCall(fine, &v, &code));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(code, 123u);
}

TEST(Guard, NestedGuardsAndExceptionsPassThrough)
{
    DWORD inner = 0;
    DWORD outer = 0;
    bool innerReturned = false;
    // The inner guard catches the fault, so the outer body returns normally and the outer call
    // reports success.
    EXPECT_TRUE(QnGuarded(
        [&] {
            innerReturned = !QnGuardedCall(nullWrite, nullptr, &inner);
        },
        &outer));
    EXPECT_TRUE(innerReturned);
    EXPECT_EQ(inner, EXCEPTION_ACCESS_VIOLATION);
    // A C++ exception is not a fault: QnGuarded lets it leave with its type intact, here unsigned
    // long.
    EXPECT_THROW(QnGuarded([] { throw 5ul; }, nullptr), unsigned long);
    // The guard is gone after the throw: the next fault is caught by the next guard.
    EXPECT_FALSE(QnGuardedCall(raiseFpe, nullptr, &outer));
}

TEST(Guard, AThreadBodyThatFaultsLeavesTheProcessRunning)
{
    // The thread entry must be a plain function pointer, so a captureless lambda is used; its
    // return value becomes the thread's exit code.
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, 0,
        [](void*) -> unsigned {
            DWORD code = 0;
            // Returns 0 only if the guarded call succeeds, otherwise the fault code, which the
            // parent reads back as the exit code.
            return QnGuardedCall(nullWrite, nullptr, &code) ? 0u : code;
        },
        nullptr, 0, nullptr));
    // The thread finishing at all shows the fault stayed inside it and the process kept running.
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, EXCEPTION_ACCESS_VIOLATION);
    CloseHandle(t);
}

// A bad pointer handed to the kernel layer faults before or after the
// session lock is held, never while: a fault there would leave the lock held
// and every later call of every thread of the session would block.
TEST(Guard, BadPointersGivenToTheKernelLayerLeaveTheSessionUsable)
{
    // Static so the captureless lambdas in the cases can reach them; they are created only on the
    // first run of this test.
    static HANDLE namedSemaphore = CreateSemaphoreA(nullptr, 0, 10, UniqueName("bad-pointer").c_str());
    static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    static HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, [](void*) -> unsigned { return 3; }, nullptr, 0, nullptr));
    ASSERT_NE(namedSemaphore, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread must have finished so its exit code is final before any case asks for it.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    // The objects outlive one run (the cases are plain functions and reach
    // them as statics): a repeated run starts from an empty semaphore too.
    while (WaitForSingleObject(namedSemaphore, 0) == WAIT_OBJECT_0) {
    }
    struct Case {
        const char* what;
        void (*body)(void*);
    };
    const Case cases[] = {
        {"wait-all over a bad array",
         [](void*) { WaitForMultipleObjects(2, reinterpret_cast<HANDLE*>(g_unmapped), TRUE, 0); }},
        {"wait-any over a bad array",
         [](void*) { WaitForMultipleObjects(2, reinterpret_cast<HANDLE*>(g_unmapped), FALSE, 0); }},
        {"named semaphore, bad previous count",
         [](void*) { ReleaseSemaphore(namedSemaphore, 1, reinterpret_cast<LPLONG>(g_unmapped)); }},
        {"thread exit code into a bad pointer",
         [](void*) { GetExitCodeThread(thread, reinterpret_cast<LPDWORD>(g_unmapped)); }},
        {"duplicate into a bad pointer",
         [](void*) {
             // The new handle would be written to the unmapped address.
             DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), reinterpret_cast<LPHANDLE>(g_unmapped), 0,
                             FALSE, DUPLICATE_SAME_ACCESS);
         }},
    };
    for (const Case& c : cases) {
        DWORD code = 0;
        // Each case must fault with an access violation rather than return an error code.
        EXPECT_FALSE(QnGuardedCall(c.body, nullptr, &code)) << c.what;
        EXPECT_EQ(code, EXCEPTION_ACCESS_VIOLATION) << c.what;
        // Another thread makes, sets and closes a named object (all under
        // the session lock). The test waits on a plain flag: its own calls
        // into the layer would block too if the lock were left held.
        std::atomic<bool> done{false};
        std::thread probe([&] {
            HANDLE e = CreateEventA(nullptr, FALSE, FALSE, UniqueName("after-fault").c_str());
            SetEvent(e);
            CloseHandle(e);
            done = true;
        });
        // Polls the flag every millisecond for about ten seconds at most, without this thread
        // calling into the layer.
        for (int i = 0; i < 10000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!done) {
            // A stuck probe cannot be joined without hanging the test, so it is detached before
            // the failure is reported.
            probe.detach();
            FAIL() << c.what << ": the session lock stayed held after the fault";
        }
        probe.join();
    }
    LONG previous = -1;
    // The semaphore was drained to 0 and only the faulting release ran since, so previous must be
    // 1: that release took effect before its bad pointer was written.
    EXPECT_TRUE(ReleaseSemaphore(namedSemaphore, 1, &previous));
    EXPECT_EQ(previous, 1) << "the faulting release still released one";
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    // Still 3: the faulting GetExitCodeThread left the thread object usable.
    EXPECT_EQ(exitCode, 3u);
}

TEST(Time, TickCountAndLocalTime)
{
    DWORD a = GetTickCount();
    Sleep(20);
    // Unsigned subtraction gives the elapsed ticks even if the counter wraps between the two
    // reads.
    EXPECT_GE(GetTickCount() - a, 20u);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_TRUE(st.wMonth >= 1 && st.wMonth <= 12);
    EXPECT_LE(st.wDayOfWeek, 6);
    EXPECT_LE(st.wMilliseconds, 999);
    OSVERSIONINFOA vi{};
    // GetVersionExA checks dwOSVersionInfoSize first; the zero left by value-initialisation makes
    // it fail.
    EXPECT_FALSE(GetVersionExA(&vi));
    vi.dwOSVersionInfoSize = sizeof vi;
    EXPECT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(vi.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
}

}  // namespace
