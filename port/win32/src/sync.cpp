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
    init(attached()->objs[idx - 1]);
    if (named) addName(idx, name);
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

// Runs op on the object of a handle of the given kind, under the lock.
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
    return op(static_cast<uint32_t>(i), attached()->objs[i]);
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    return createObject(kEvent, name, [&](Obj& o) {
        o.manual = manualReset ? 1 : 0;
        o.signalled = initialState ? 1 : 0;
    });
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) { return openObject(kEvent, name); }

BOOL SetEvent(HANDLE h)
{
    return withObject(h, kEvent, [](uint32_t i, Obj& o) {
        o.signalled = 1;
        signalObj(i);
        return TRUE;
    });
}

BOOL ResetEvent(HANDLE h)
{
    return withObject(h, kEvent, [](uint32_t, Obj& o) {
        o.signalled = 0;
        return TRUE;
    });
}

BOOL PulseEvent(HANDLE h)
{
    return withObject(h, kEvent, [](uint32_t i, Obj& o) {
        o.signalled = 1;
        signalObj(i);
        o.signalled = 0;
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
        o.count = initialCount;
        o.max = maximumCount;
    });
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) { return openObject(kSemaphore, name); }

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount)
{
    return withObject(h, kSemaphore, [&](uint32_t i, Obj& o) {
        if (releaseCount < 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (releaseCount > o.max - o.count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        LONG previous = o.count;
        o.count += releaseCount;
        signalObj(i);
        if (previousCount) *previousCount = previous;
        return TRUE;
    });
}
