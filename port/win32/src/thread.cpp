// Threads started by the layer, and suspension, termination and priorities
// of any thread known to it. Suspension and termination reach the target
// through a real-time control signal; the target defers it while it holds
// the arena lock, so no thread ever stops with the lock held.
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "arena.h"

namespace qnwin {

void finishThread(ThreadRec* rec, unsigned code)
{
    sigset_t ctl;
    sigemptyset(&ctl);
    sigaddset(&ctl, controlSignal());
    pthread_sigmask(SIG_BLOCK, &ctl, nullptr);
    if (arena()) {
        Lock lk;
        rec->finished.store(1);
        abandonMutexesOf(rec->tid.load(), myProc());
        freeThreadWaiter(rec);
        if (rec->obj) {
            uint32_t i = rec->obj - 1;
            Obj& o = attached()->objs[i];
            o.finished = 1;
            o.exitCode = code;
            signalObj(i);
            o.refs--;
            maybeFreeObj(i);
        } else {
            Lock::retire(rec);
        }
    }
    clearCurrentRec();
}

}  // namespace qnwin

using namespace qnwin;

namespace {

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

void applyPriority(pid_t tid, int priority)
{
    // Only lowering works without privileges; raising is kept as the stored
    // value alone.
    int nice = priority <= THREAD_PRIORITY_IDLE ? 19 : priority < 0 ? -priority * 5 : 0;
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void* trampoline(void* p)
{
    auto* rec = static_cast<ThreadRec*>(p);
    rec->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    // The id is published before anything can park the thread: a caller
    // that did not wait for it in _beginthreadex may ask GetThreadId later,
    // also of a thread terminated before it ever ran.
    rec->started.store(1);
    futexWake(&rec->started, INT_MAX, false);
    setCurrentRec(rec);
    // A TerminateThread that came before the record was ours sent its
    // signal to a thread the handler could not name; its flag is seen here.
    if (rec->terminated.load()) parkForever(rec);
    for (uint32_t s = rec->suspend.load(); s != 0; s = rec->suspend.load()) futexWait(&rec->suspend, s, nullptr, false);
    if (rec->terminated.load()) parkForever(rec);
    int prio = rec->priority.load();
    if (prio != THREAD_PRIORITY_NORMAL) applyPriority(rec->tid.load(), prio);
    unsigned code = rec->fn(rec->arg);
    finishThread(rec, code);
    return nullptr;
}

// How long TerminateThread waits for its target to park before it declares
// the thread ended anyway (a target stuck in the kernel, or one that blocked
// the control signal).
constexpr int kParkBoundMs = 5000;

// Ends a terminated thread's object; under the arena lock.
void markTerminated(ThreadRec* rec, DWORD exitCode)
{
    rec->finished.store(1);
    abandonMutexesOf(rec->tid.load(), myProc());
    if (rec->waiter) dequeue(attached()->waiters[rec->waiter - 1]);
    if (rec->obj) {
        uint32_t i = rec->obj - 1;
        Obj& o = attached()->objs[i];
        o.finished = 1;
        o.exitCode = exitCode;
        signalObj(i);
        o.refs--;
        maybeFreeObj(i);
    }
}

// The record of a thread handle of this process (or the calling thread).
ThreadRec* threadOf(HANDLE h)
{
    if (!arena()) return nullptr;
    if (h == kCurrentThread) return currentRec();
    Lock lk;
    long i = handleObj(h);
    if (i < 0 || attached()->objs[i].kind != kThread) return nullptr;
    return localThread(static_cast<uint32_t>(i));
}

}  // namespace

namespace {

pid_t waitForStart(ThreadRec* rec)
{
    while (rec->started.load() == 0) futexWait(&rec->started, 0, nullptr, false);
    return rec->tid.load();
}

}  // namespace

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*startAddress)(void*), void* argList,
                         unsigned initFlag, unsigned* threadId)
{
    if (!startAddress) {
        errno = EINVAL;
        return 0;
    }
    if (!arena()) {
        errno = EAGAIN;
        return 0;
    }
    auto* rec = new ThreadRec;
    rec->fn = startAddress;
    rec->arg = argList;
    rec->suspend.store((initFlag & CREATE_SUSPENDED) ? 1 : 0);
    HANDLE h = nullptr;
    uint32_t idx = 0;
    {
        Lock lk;
        idx = allocObj(kThread);
        if (idx) {
            Obj& o = attached()->objs[idx - 1];
            o.threadProc = myProc();
            o.refs = 1;  // the thread's own, dropped when it ends
            h = newHandle(idx, false);
            if (!h) {
                o.refs = 0;
                maybeFreeObj(idx - 1);
            }
        }
        if (h) {
            rec->obj = idx;
            setLocalThread(idx - 1, rec);
        }
    }
    if (!h) {
        delete rec;
        errno = EAGAIN;
        return 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
    }
    pthread_t pt;
    int err = pthread_create(&pt, &attr, trampoline, rec);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        {
            Lock lk;
            rec->finished.store(1);
            uint32_t slot = 0;
            handleObj(h, &slot);
            attached()->objs[idx - 1].refs--;
            releaseSlot(slot);
        }
        errno = err;
        return 0;
    }
    rec->pt = pt;
    // Only the id needs the thread to have run: waiting for that costs the
    // caller a turn of the scheduler per thread, which on a busy machine is
    // milliseconds, so a caller starting many threads leaves the id for later.
    if (threadId) *threadId = static_cast<unsigned>(waitForStart(rec));
    return reinterpret_cast<uintptr_t>(h);
}

void _endthreadex(unsigned exitCode)
{
    ThreadRec* rec = currentRec();
    rec->exitCode = exitCode;
    pthread_exit(nullptr);
}

namespace {
struct StartBox {
    LPTHREAD_START_ROUTINE fn;
    LPVOID arg;
};

unsigned startBoxed(void* p)
{
    StartBox box = *static_cast<StartBox*>(p);
    delete static_cast<StartBox*>(p);
    return box.fn(box.arg);
}
}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!startAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* box = new StartBox{startAddress, parameter};
    unsigned id = 0;
    uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stackSize), startBoxed, box, creationFlags, &id);
    if (!h) {
        delete box;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = id;
    return reinterpret_cast<HANDLE>(h);
}

void ExitThread(DWORD exitCode) { _endthreadex(exitCode); }

DWORD SuspendThread(HANDLE h)
{
    ThreadRec* rec = threadOf(h);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    DWORD previous;
    {
        Lock lk;
        previous = rec->suspend.fetch_add(1);
        if (previous == 0 && !rec->finished.load() && rec->started.load()) pthread_kill(rec->pt, controlSignal());
    }
    return previous;
}

DWORD ResumeThread(HANDLE h)
{
    ThreadRec* rec = threadOf(h);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    uint32_t s = rec->suspend.load();
    while (s != 0 && !rec->suspend.compare_exchange_weak(s, s - 1)) {
    }
    if (s == 1) futexWake(&rec->suspend, INT_MAX, false);
    return s;
}

BOOL TerminateThread(HANDLE h, DWORD exitCode)
{
    ThreadRec* rec = threadOf(h);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool self = rec == currentRec();
    {
        Lock lk;
        if (rec->finished.load()) return TRUE;
        if (self) {
            rec->terminated.store(1);
            keepParked(rec);
            markTerminated(rec, exitCode);
        } else if (!rec->terminated.exchange(1)) {
            keepParked(rec);
            pthread_kill(rec->pt, controlSignal());
            futexWake(&rec->suspend, INT_MAX, false);
        }
    }
    if (self) parkForever(rec);
    // Waiters on the handle and the next owner of its mutexes must not run
    // beside it: they are released only once the target has parked.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kParkBoundMs / 1000;
    for (uint32_t p = rec->parked.load(); p == 0; p = rec->parked.load()) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (left <= 0) break;
        timespec rel{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        futexWait(&rec->parked, 0, &rel, false);
    }
    Lock lk;
    if (!rec->finished.load()) markTerminated(rec, exitCode);
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode)
{
    if (h == kCurrentThread && exitCode) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    if (!arena()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD code = STILL_ACTIVE;
    {
        Lock lk;
        long i = handleObj(h);
        if (i < 0 || attached()->objs[i].kind != kThread || !exitCode) {
            SetLastError(i < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const Obj& o = attached()->objs[i];
        code = o.finished ? o.exitCode : STILL_ACTIVE;
    }
    // Written without the session lock: a bad pointer must not fault while
    // it is held.
    *exitCode = code;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE h, int priority)
{
    static const int kValid[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                                 THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL,
                                 THREAD_PRIORITY_HIGHEST,      THREAD_PRIORITY_TIME_CRITICAL};
    if (std::find(std::begin(kValid), std::end(kValid), priority) == std::end(kValid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadRec* rec = threadOf(h);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    rec->priority.store(priority);
    Lock lk;
    if (!rec->finished.load() && rec->started.load()) applyPriority(rec->tid.load(), priority);
    return TRUE;
}

int GetThreadPriority(HANDLE h)
{
    ThreadRec* rec = threadOf(h);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return rec->priority.load();
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(currentRec()->tid.load()); }

DWORD GetThreadId(HANDLE h)
{
    ThreadRec* rec = threadOf(h);
    if (!rec) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(waitForStart(rec));
}

HANDLE GetCurrentThread() { return kCurrentThread; }
