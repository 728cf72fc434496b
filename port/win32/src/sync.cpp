// Events, mutexes and semaphores in the session arena.
#include <cstring>

#include "arena.h"

using namespace qnwin;

namespace {

bool nameTooLong(LPCSTR name) { return name && std::strlen(name) > MAX_PATH; }

// Looks up or creates a named object under the lock. Returns the handle, or
// NULL with the last error set. `init` fills a new object.
template <class Init>
HANDLE createObject(Kind kind, LPCSTR name, Init init)
{
    if (!arena()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (nameTooLong(name)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    bool named = name && *name;
    Lock lk;
    if (named) {
        // A process that ended without detaching (_exit, a kill) may still
        // hold the name.
        sweepDead();
        if (Obj* o = findName(name)) {
            if (o->kind != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE h = newHandle(static_cast<uint32_t>(o - attached()->objs) + 1, false);
            SetLastError(h ? ERROR_ALREADY_EXISTS : ERROR_NOT_ENOUGH_MEMORY);
            return h;
        }
    }
    uint32_t idx = allocObj(kind);
    if (!idx) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Obj& o = attached()->objs[idx - 1];
    init(o);
    if (named) {
        addName(idx, name);
        o.state.fetch_or(kStNamed | kStLocked, std::memory_order_relaxed);
    }
    HANDLE h = newHandle(idx, false);
    if (!h) {
        maybeFreeObj(idx - 1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE openObject(Kind kind, LPCSTR name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!arena()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (nameTooLong(name)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    Lock lk;
    DWORD error = 0;
    Obj* o = findNamedToOpen(name, kind, &error);
    if (!o) {
        SetLastError(error);
        return nullptr;
    }
    HANDLE h = newHandle(static_cast<uint32_t>(o - attached()->objs) + 1, false);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// Runs op on the object of a handle of the given kind, under the lock (the
// object pinned).
template <class Op>
BOOL withObject(HANDLE h, Kind kind, Op op)
{
    if (!arena()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Lock lk;
    long i = handleObj(h);
    if (i < 0 || attached()->objs[i].kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pin(static_cast<uint32_t>(i));
    return op(static_cast<uint32_t>(i), attached()->objs[i]);
}

// The lock-free form of a step on an unnamed event or semaphore that no wait
// is queued on: `next` gives the new value for the current one, or false to
// fail the step without a change. Returns -1 when the locked step must run
// (another kind, a bad handle, a named object or one in the lock's hands).
template <class Next>
int quickStep(HANDLE h, Kind kind, Next next)
{
    if (!arena()) return -1;
    Obj* o = quickObj(h);
    if (!o || o->kind != kind) return -1;
    uint64_t s = o->state.load(std::memory_order_acquire);
    for (;;) {
        if (s & kStLocked) return -1;
        if (s & kStBusy) {
            __builtin_ia32_pause();
            s = o->state.load(std::memory_order_acquire);
            continue;
        }
        uint32_t value = static_cast<uint32_t>(s & kStValue);
        if (!next(*o, value)) return FALSE;
        if (o->state.compare_exchange_weak(s, withValue(s, value), std::memory_order_acq_rel)) return TRUE;
    }
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    return createObject(kEvent, name, [&](Obj& o) {
        o.manual = manualReset ? 1 : 0;
        o.state.store(initialState ? 1 : 0, std::memory_order_relaxed);
    });
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) { return openObject(kEvent, name); }

BOOL SetEvent(HANDLE h)
{
    int quick = quickStep(h, kEvent, [](const Obj&, uint32_t& v) {
        v = 1;
        return true;
    });
    if (quick >= 0) return quick;
    return withObject(h, kEvent, [](uint32_t i, Obj& o) {
        setValue(o, 1);
        signalObj(i);
        return TRUE;
    });
}

BOOL ResetEvent(HANDLE h)
{
    int quick = quickStep(h, kEvent, [](const Obj&, uint32_t& v) {
        v = 0;
        return true;
    });
    if (quick >= 0) return quick;
    return withObject(h, kEvent, [](uint32_t, Obj& o) {
        setValue(o, 0);
        return TRUE;
    });
}

BOOL PulseEvent(HANDLE h)
{
    // With no wait queued a pulse releases nobody and leaves the event reset.
    int quick = quickStep(h, kEvent, [](const Obj&, uint32_t& v) {
        v = 0;
        return true;
    });
    if (quick >= 0) return quick;
    return withObject(h, kEvent, [](uint32_t i, Obj& o) {
        setValue(o, 1);
        signalObj(i);
        setValue(o, 0);
        return TRUE;
    });
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    ThreadRec* rec = currentRec();
    return createObject(kMutex, name, [&](Obj& o) {
        if (initialOwner) {
            o.ownerTid = rec->tid.load();
            o.ownerProc = myProc();
            o.recursion = 1;
        }
    });
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) { return openObject(kMutex, name); }

BOOL ReleaseMutex(HANDLE h)
{
    pid_t tid = currentRec()->tid.load();
    return withObject(h, kMutex, [&](uint32_t i, Obj& o) {
        if (o.ownerTid != tid || o.ownerProc != myProc()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--o.recursion == 0) {
            o.ownerTid = 0;
            o.ownerProc = 0;
            signalObj(i);
        }
        return TRUE;
    });
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createObject(kSemaphore, name, [&](Obj& o) {
        o.state.store(static_cast<uint32_t>(initialCount), std::memory_order_relaxed);
        o.max = maximumCount;
    });
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) { return openObject(kSemaphore, name); }

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount)
{
    if (releaseCount >= 1) {
        LONG previous = 0;
        int quick = quickStep(h, kSemaphore, [&](const Obj& o, uint32_t& v) {
            previous = static_cast<LONG>(v);
            if (releaseCount > o.max - previous) return false;
            v = static_cast<uint32_t>(previous + releaseCount);
            return true;
        });
        if (quick == TRUE && previousCount) *previousCount = previous;
        if (quick == FALSE) SetLastError(ERROR_TOO_MANY_POSTS);
        if (quick >= 0) return quick;
    }
    LONG previous = 0;
    const BOOL released = withObject(h, kSemaphore, [&](uint32_t i, Obj& o) {
        if (releaseCount < 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        previous = static_cast<LONG>(valueOf(o));
        if (releaseCount > o.max - previous) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        setValue(o, static_cast<uint32_t>(previous + releaseCount));
        signalObj(i);
        return TRUE;
    });
    // Written after the session lock is given back: a bad pointer must
    // not fault while it is held.
    if (released && previousCount) *previousCount = previous;
    return released;
}
