// The session arena: one shared-memory block per user session holding every
// waitable object, every handle and every blocked waiter of all processes of
// the session, guarded by one robust process-shared mutex. Internal to the
// layer.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "qnwin.h"

namespace qnwin {

constexpr uint32_t kMaxProcs = 256;
constexpr uint32_t kMaxObjects = 16384;
constexpr uint32_t kMaxHandles = 65536;
constexpr uint32_t kMaxWaiters = 4096;
constexpr uint32_t kBuckets = 4096;
constexpr uint32_t kMaxWait = MAXIMUM_WAIT_OBJECTS;

enum Kind : uint8_t { kFree = 0, kEvent, kMutex, kSemaphore, kThread, kMapping };

// The signal state of an event (0 or 1) or a semaphore (its count) is one
// word: the value in the low 32 bits, three flags, and above them a version
// that every change of the value counts up. Unnamed events and semaphores
// are set, released and taken in it without the arena lock while no wait is
// queued on them (see README, "unnamed objects").
constexpr uint64_t kStValue = 0xFFFFFFFFull;
// In the lock's hands: a queued wait watches the object (see Obj::watchers),
// or a step holding the lock is working on it. Lock-free steps leave the
// object alone then.
constexpr uint64_t kStLocked = 1ull << 32;
// Named: always in the lock's hands (kStLocked is never cleared).
constexpr uint64_t kStNamed = 1ull << 33;
// Held for an instant by a lock-free wait-any that checks the objects before
// it; nothing else changes the word meanwhile.
constexpr uint64_t kStBusy = 1ull << 34;
constexpr uint64_t kStVersion = 1ull << 35;

inline uint64_t withValue(uint64_t state, uint32_t value)
{
    return ((state & ~kStValue) + kStVersion) | value;
}

// Links and references inside the arena are index + 1, so 0 means none.
struct Obj {
    uint32_t gen;
    uint8_t kind;
    uint8_t manual;
    uint8_t abandoned;
    uint8_t finished;
    uint8_t named;
    uint32_t refs;     // handles, mapped views and a running thread's own
    // Queued wait-anys naming this object. Queued wait-alls are counted here
    // only through watchers (their blocker); who else names the object is
    // found by walking the queue (waitAllNames), which only freeing and the
    // diagnostics need.
    uint32_t waiters;
    // Queued waits that a change of this object may complete: a wait-any's
    // objects, a wait-all's blocker. Signals of a watched event or semaphore
    // go through the lock.
    uint32_t watchers;
    uint32_t nextFree;
    uint32_t nameNext;
    pid_t ownerTid;
    uint32_t ownerProc;
    uint32_t recursion;
    std::atomic<uint64_t> state;  // events and semaphores, see kStValue
    int32_t max;
    uint32_t exitCode;
    uint32_t threadProc;
    uint64_t size;
    uint64_t backing;
    char name[MAX_PATH + 1];
};

struct HandleSlot {
    uint32_t gen;
    uint32_t obj;
    uint32_t proc;
    uint32_t nextFree;
    uint8_t view;
    // The object's kind and named flag, fixed for its life, copied here so
    // that a wait reads what it needs of its set from the handles without
    // touching the objects (written and read under the lock).
    uint8_t kind;
    uint8_t named;
};

// A waiter's word: it spins while kSpinning, sleeps on the futex only after
// moving it to a sleeping value, so a grant wakes it with a system call only
// then. Only its own thread moves the word to and from a sleeping value; the
// sleeping value tells a thread that wakes it early (a relay, see
// signalObj) which kind of futex wake reaches it.
constexpr uint32_t kSpinning = 0;
constexpr uint32_t kGranted = 1;
constexpr uint32_t kSleeping = 2;        // on a private futex
constexpr uint32_t kSleepingShared = 3;  // on a shared one

// One per thread that ever blocked; kept by its thread until it ends.
struct Waiter {
    std::atomic<uint32_t> word;  // kSpinning, kGranted, kSleeping or kSleepingShared
    uint32_t result;
    uint32_t proc;
    pid_t tid;
    uint8_t inUse;
    uint8_t queued;
    uint8_t waitAll;
    // Set when the wait names an object another process may signal; the
    // futex word is then woken as a shared one, else as a private one.
    uint8_t shared;
    // Wait-all: the position of an object the waiter cannot take (its
    // blocker, the only object it watches). Nothing changes for the waiter
    // until that object is signalled, so its other objects may be set,
    // reset and taken meanwhile without the lock.
    uint32_t blocker;
    // Set with a grant: the next queued waiter for the granted object, found
    // asleep; the granted thread wakes it early (see signalObj).
    uint32_t relay;
    uint32_t n;
    uint32_t prev;
    uint32_t next;
    uint32_t nextFree;
    uint32_t obj[kMaxWait];
};

struct Proc {
    pid_t pid;
    uint8_t inUse;
    uint64_t start;
};

struct Header {
    std::atomic<uint64_t> magic;
    uint32_t dead;
    pthread_mutex_t lock;
    uint32_t objHwm, objFree;
    uint32_t handleHwm, handleFree;
    uint32_t waiterHwm, waiterFree;
    uint32_t head, tail;  // queued waiters, oldest first
    uint64_t backingCounter;
    uint32_t buckets[kBuckets];
    Proc procs[kMaxProcs];
};

struct Arena {
    Header h;
    Obj objs[kMaxObjects];
    HandleSlot handles[kMaxHandles];
    Waiter waiters[kMaxWaiters];
};

// Process-local record of one thread that used the layer.
struct ThreadRec {
    std::atomic<pid_t> tid{0};
    std::atomic<uint32_t> started{0};
    std::atomic<uint32_t> suspend{0};
    std::atomic<uint32_t> inCritical{0};
    std::atomic<uint32_t> pending{0};
    std::atomic<uint32_t> terminated{0};
    std::atomic<uint32_t> parked{0};    // set by the target once it runs no more user code
    std::atomic<uint32_t> finished{0};  // written under the arena lock
    uint32_t waiter = 0;                // index + 1, owned by this thread
    // How long this thread's recent waits took when spinning could have
    // caught them (ns, a running average); owned by the thread.
    uint32_t spinEstimate = 20000;
    std::atomic<uint32_t> spinSlot{0};  // the spin slot it holds, index + 1
    uint32_t lastSpinSlot = UINT32_MAX;  // the one it held last (none yet); owned by the thread
    uint32_t obj = 0;                   // its thread object, index + 1
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
    pthread_t pt{};
    unsigned (*fn)(void*) = nullptr;
    void* arg = nullptr;
    unsigned exitCode = 0;
};

// The arena of this session, attached on first use; NULL after the process
// detached at exit or when it could not be attached.
Arena* arena();
// The attached arena without the exit check, for code running under Lock.
Arena* attached();
uint32_t myProc();
const std::string& sessionKey();

// The calling thread's record, created on first use.
ThreadRec* currentRec();

// Holds the arena lock; control signals (suspend, terminate) that arrive
// meanwhile take effect when it is released. Records retired while held are
// deleted after the release.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    static void retire(ThreadRec* rec);

private:
    ThreadRec* rec_;
};

// All below run under Lock.
uint32_t allocObj(Kind kind);  // index + 1, 0 when full
void maybeFreeObj(uint32_t idx);
Obj* findName(const char* name);
// What an Open by name finds: the live object `name` of `kind`, after
// forgetting dead processes' names; nullptr with the error code otherwise
// (2 for no such name, 6 for a name held by another kind).
Obj* findNamedToOpen(const char* name, Kind kind, DWORD* error);
void addName(uint32_t idx, const char* name);
HANDLE newHandle(uint32_t idx, bool view, uint32_t* slotOut = nullptr);
// Object index of a handle of this process, or -1.
long handleObj(HANDLE h, uint32_t* slotOut = nullptr);
void releaseSlot(uint32_t slot);
// Takes an event or semaphore into the lock's hands for the rest of the
// locked step (waits for a lock-free wait-any to let go of it); any other
// kind is left as it is. Objects without queued waits leave the lock's hands
// again when the lock is released.
void pin(uint32_t idx);
// Under the lock, on a pinned or named object.
inline uint32_t valueOf(const Obj& o) { return static_cast<uint32_t>(o.state.load(std::memory_order_relaxed)); }
inline void setValue(Obj& o, uint32_t v)
{
    o.state.store(withValue(o.state.load(std::memory_order_relaxed), v), std::memory_order_release);
}
// The event or semaphore a handle of this process names, looked up without
// the lock for the lock-free steps; nullptr for anything else (the locked
// step then reports what is wrong).
Obj* quickObj(HANDLE h);
// At most half the processors spin in waits of this process at a time:
// more spinners would take the processors from the threads they wait for
// (and from a thread holding an object busy for an instant); and none while
// the machine has more runnable threads than processors. A thread parked
// for good gives its slot back.
bool takeSpinSlot(ThreadRec* rec);
// True while the machine has more runnable threads than processors (looked
// at every few milliseconds): a spin then only delays the thread to come.
bool machineBusy();
void giveSpinSlot(ThreadRec* rec);
// A lock-free step that must not be cut short by a suspension or
// termination (it holds kStBusy) runs between these.
void deferControl(ThreadRec* rec);
void allowControl(ThreadRec* rec);
void signalObj(uint32_t idx);
// A granted waiter's word, woken once the lock is released.
void wakeAfterUnlock(std::atomic<uint32_t>* word, bool shared);
void abandonMutexesOf(pid_t tid, uint32_t proc);
void dequeue(Waiter& w);
// Whether w is a wait-all whose set holds object idx.
inline bool waitAllNames(const Waiter& w, uint32_t idx)
{
    if (!w.waitAll) return false;
    for (uint32_t k = 0; k < w.n; ++k) {
        if (w.obj[k] == idx) return true;
    }
    return false;
}
void sweepDead();
// This process's thread records by thread object index.
ThreadRec* localThread(uint32_t idx);
void setLocalThread(uint32_t idx, ThreadRec* rec);
std::string backingName(uint64_t backing);

void setCurrentRec(ThreadRec* rec);
void clearCurrentRec();
// A terminated thread's record stays alive: the parked thread still uses it.
void keepParked(ThreadRec* rec);
// Ends the thread's life in the arena: exit code, abandoned mutexes, waiter
// record released, thread object signalled. Takes the lock itself.
void finishThread(ThreadRec* rec, unsigned code);
// Under Lock.
uint32_t allocWaiter();
void freeThreadWaiter(ThreadRec* rec);

// Control-signal handling on the target thread.
void handleControl(ThreadRec* rec);
// Parks the calling thread for good; `rec` (its record) is told first, so a
// TerminateThread waiting for it may go on.
[[noreturn]] void parkForever(ThreadRec* rec);
int controlSignal();

long futexWait(std::atomic<uint32_t>* word, uint32_t expected, const struct timespec* rel, bool shared);
void futexWake(std::atomic<uint32_t>* word, int count, bool shared);

}  // namespace qnwin
