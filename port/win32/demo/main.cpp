// A short tour of the Win32 layer: a worker thread, an event hand-shake, a
// named mutex and a wait on several objects.
#include <cstdio>

#include "qnwin.h"

namespace {

struct Shared {
    HANDLE ready;
    HANDLE go;
    LONG counter;
};

unsigned worker(void* p)
{
    auto* s = static_cast<Shared*>(p);
    std::printf("worker %lu: started, signalling ready\n", static_cast<unsigned long>(GetCurrentThreadId()));
    SetEvent(s->ready);
    WaitForSingleObject(s->go, INFINITE);
    for (int i = 0; i < 1000; ++i) InterlockedIncrement(&s->counter);
    std::printf("worker: counted to %ld, exiting with 7\n", static_cast<long>(s->counter));
    return 7;
}

}  // namespace

int main()
{
    // ready is auto-reset and unsignalled; go is manual-reset, so it stays signalled after
    // SetEvent, which the later wait-any relies on.
    Shared s{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
    unsigned id = 0;
    // The thread is created suspended; ResumeThread returns the previous suspend count, so the
    // printed value is 1.
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, worker, &s, CREATE_SUSPENDED, &id));
    std::printf("main: created thread %u suspended, resume gives %lu\n", id,
                static_cast<unsigned long>(ResumeThread(thread)));
    WaitForSingleObject(s.ready, INFINITE);
    std::printf("main: worker is ready, setting go\n");
    SetEvent(s.go);
    // A 5000 ms bound; r is WAIT_OBJECT_0 (0) when the worker ended in time, and the exit code is
    // then its return value 7.
    DWORD r = WaitForSingleObject(thread, 5000);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    std::printf("main: wait gave %lu, exit code %lu\n", static_cast<unsigned long>(r), static_cast<unsigned long>(code));

    HANDLE m = CreateMutexA(nullptr, TRUE, "QnWinDemoMutex");
    // The same name gives back the existing mutex and sets the last error to 183.
    HANDLE again = CreateMutexA(nullptr, FALSE, "QnWinDemoMutex");
    std::printf("main: second create of a named mutex sets last error %lu\n", static_cast<unsigned long>(GetLastError()));
    HANDLE sem = CreateSemaphoreA(nullptr, 0, 2, nullptr);
    HANDLE set[3] = {sem, s.go, m};
    // The semaphore has count 0, but go is still signalled, so a zero-timeout wait-any does not
    // time out.
    std::printf("main: wait-any over {empty semaphore, set event, owned mutex} gives %lu\n",
                static_cast<unsigned long>(WaitForMultipleObjects(3, set, FALSE, 0)));
    QnSrand(1);
    // After seed 1: x = 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41, so r1 is 41.
    int r1 = QnRand();
    int r2 = QnRand();
    int r3 = QnRand();
    std::printf("main: 15-bit rand after srand(1): %d %d %d\n", r1, r2, r3);
    // Gives back the ownership taken by initialOwner TRUE; a thread that does not own the mutex
    // gets 288 instead.
    ReleaseMutex(m);
    // m and again refer to one mutex, which lives until both handles are closed.
    for (HANDLE h : {thread, s.ready, s.go, m, again, sem}) CloseHandle(h);
    return 0;
}
