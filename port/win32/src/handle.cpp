/*
 * Gives the process-level handle calls over the session arena. The current process and current
 * thread are fixed pseudo-handle values rather than arena slots. CloseHandle gives a real handle's
 * slot back under the session lock. DuplicateHandle works only within this process: it adds a
 * second handle to the same object.
 */
#include <unistd.h>

#include "arena.h"

using namespace qnwin;

namespace {
// Fixed values that never name a slot: CloseHandle accepts them without the arena, and
// DuplicateHandle resolves the thread one specially.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL CloseHandle(HANDLE h)
{
    // Closing a pseudo-handle succeeds and changes nothing.
    if (h == kCurrentThread || h == kCurrentProcess) return TRUE;
    if (!arena()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Lock lk;
    uint32_t slot = 0;
    if (handleObj(h, &slot) < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    releaseSlot(slot);
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options)
{
    if (sourceProcess != kCurrentProcess || targetProcess != kCurrentProcess || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!arena()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ThreadRec* rec = currentRec();
    HANDLE h = nullptr;
    {
        Lock lk;
        uint32_t idx = 0;
        uint32_t slot = 0;
        // The current-thread pseudo-handle has no slot; it is turned into this thread's own object
        // index.
        if (source == kCurrentThread) {
            if (!rec->obj) {
                // A thread the layer did not start gets its object on demand;
                // it holds a reference of its own until it ends.
                uint32_t o = allocObj(kThread);
                if (!o) {
                    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return FALSE;
                }
                attached()->objs[o - 1].threadProc = myProc();
                attached()->objs[o - 1].refs = 1;
                rec->obj = o;
                setLocalThread(o - 1, rec);
            }
            idx = rec->obj;
        } else {
            long o = handleObj(source, &slot);
            if (o < 0) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            // handleObj gives a 0-based object index and newHandle takes a 1-based one, so object
            // 4 becomes idx 5.
            idx = static_cast<uint32_t>(o) + 1;
        }
        h = newHandle(idx, false);
        if (!h) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        // The source slot goes only after the new handle exists, so a failed newHandle leaves the
        // source open. The thread pseudo-handle has no slot to release.
        if ((options & DUPLICATE_CLOSE_SOURCE) && source != kCurrentThread) releaseSlot(slot);
    }
    // Written without the session lock: a bad pointer must not fault while
    // it is held.
    *target = h;
    return TRUE;
}
