// Waits on any or all of up to 64 objects, and the hand-over of signalled
// objects to queued waiters. Every state change that can satisfy a waiter
// runs signalObj under the arena lock, which grants the object to the oldest
// satisfiable waiters at once; a waiter never races to claim what it was
// woken for, so wake-ups cannot be stolen or lost.
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "arena.h"
#include "qnwin/diag.h"

namespace qnwin {
namespace {

bool available(const Obj& o, pid_t tid, uint32_t proc)
{
    switch (o.kind) {
    case kEvent:
        return valueOf(o) != 0;
    case kMutex:
        return o.ownerTid == 0 || (o.ownerTid == tid && o.ownerProc == proc);
    case kSemaphore:
        return valueOf(o) > 0;
    case kThread:
        return o.finished;
    default:
        return false;
    }
}

// Takes one available object for the waiter; true when it was an abandoned
// mutex.
bool take(Obj& o, pid_t tid, uint32_t proc)
{
    switch (o.kind) {
    case kEvent:
        if (!o.manual) setValue(o, 0);
        return false;
    case kMutex:
        if (o.ownerTid == 0) {
            bool wasAbandoned = o.abandoned;
            o.ownerTid = tid;
            o.ownerProc = proc;
            o.recursion = 1;
            o.abandoned = 0;
            return wasAbandoned;
        }
        ++o.recursion;
        return false;
    case kSemaphore:
        setValue(o, valueOf(o) - 1);
        return false;
    default:
        return false;
    }
}

// Lock-free forms of available and take on a state word of an event or a
// semaphore.
bool quickAvailable(uint64_t s) { return (s & kStValue) != 0; }

uint64_t quickTaken(const Obj& o, uint64_t s)
{
    if (o.kind == kSemaphore) return withValue(s, static_cast<uint32_t>(s & kStValue) - 1);
    return o.manual ? s : withValue(s, 0);
}

constexpr long kToTheLock = -1;
constexpr long kNothingYet = -2;

// A wait over unnamed events and semaphores without the lock: the result when
// it took an object, WAIT_TIMEOUT when all were unavailable at one instant
// (only for a zero time-out), kNothingYet when all were unavailable (other
// time-outs), or kToTheLock when the locked step must decide (an object of
// another kind, named or in the lock's hands).
//
// The objects are read in order; the first available one is held (kStBusy)
// while the words read before it are read again. Unchanged words (the
// version changes with every value) mean the objects before it were still
// unavailable while it was held, so taking it is what an atomic wait-any
// would have done.
long quickWait(DWORD count, const HANDLE* handles, DWORD milliseconds)
{
    Obj* objs[kMaxWait];
    for (DWORD i = 0; i < count; ++i) {
        objs[i] = quickObj(handles[i]);
        if (!objs[i]) return kToTheLock;
    }
    uint64_t seen[kMaxWait];
    for (int attempt = 0; attempt < 4; ++attempt) {
        long j = -1;
        for (DWORD i = 0; i < count && j < 0; ++i) {
            uint64_t s = objs[i]->state.load(std::memory_order_acquire);
            while ((s & (kStBusy | kStLocked)) == kStBusy) {
                __builtin_ia32_pause();
                s = objs[i]->state.load(std::memory_order_acquire);
            }
            if (s & kStLocked) return kToTheLock;
            seen[i] = s;
            if (quickAvailable(s)) j = static_cast<long>(i);
        }
        if (j < 0) {
            if (milliseconds != 0) return kNothingYet;
            bool same = true;
            for (DWORD i = 0; i < count && same; ++i) same = objs[i]->state.load(std::memory_order_acquire) == seen[i];
            if (same) return WAIT_TIMEOUT;
            continue;
        }
        Obj& o = *objs[j];
        if (j == 0) {
            if (o.state.compare_exchange_strong(seen[0], quickTaken(o, seen[0]), std::memory_order_acq_rel)) {
                return WAIT_OBJECT_0;
            }
            continue;
        }
        ThreadRec* rec = currentRec();
        deferControl(rec);
        uint64_t s = seen[j];
        bool held = o.state.compare_exchange_strong(s, s | kStBusy, std::memory_order_acq_rel);
        bool same = held;
        for (long i = 0; i < j && same; ++i) same = objs[i]->state.load(std::memory_order_acquire) == seen[i];
        if (held) o.state.store(same ? quickTaken(o, seen[j]) : seen[j], std::memory_order_release);
        allowControl(rec);
        if (same) return WAIT_OBJECT_0 + j;
    }
    return kToTheLock;
}

uint64_t nowNs();
uint64_t spinBudget(const ThreadRec* rec);
void learnSpin(ThreadRec* rec, uint64_t elapsed);

// When a spin ends: at its time, or as soon as the thread finds it lost its
// processor for a while (the clock jumped between two looks). Then more
// threads want to run than there are processors, and spinning would take
// time from the thread that is to signal; the thread's estimate is halved.
class SpinTimer {
public:
    SpinTimer(ThreadRec* rec, uint64_t until) : rec_(rec), until_(until), last_(nowNs()) {}
    // Called every few pauses.
    bool over()
    {
        const uint64_t now = nowNs();
        if (now - last_ > kPreemptedNs) {
            rec_->spinEstimate /= 2;
            return true;
        }
        last_ = now;
        return now >= until_;
    }

private:
    static constexpr uint64_t kPreemptedNs = 20000;
    ThreadRec* rec_;
    uint64_t until_;
    uint64_t last_;
};

// Before queueing, a wait that found its unnamed events and semaphores all
// unavailable looks again without the lock for as long as its spin budget
// allows, reading only their words until one changes; a signal meanwhile is
// then one compare-and-swap on each side. It stops as soon as an object is
// in the lock's hands (a queued wait watches it, and must be served first)
// or the time-out would pass. Returns as quickWait does.
long spinQuick(ThreadRec* rec, DWORD count, const HANDLE* handles, DWORD milliseconds, uint64_t start)
{
    const uint64_t budget = spinBudget(rec);
    if (milliseconds != INFINITE && static_cast<uint64_t>(milliseconds) * 1000000ull <= budget) return kToTheLock;
    Obj* objs[kMaxWait];
    for (DWORD i = 0; i < count; ++i) {
        objs[i] = quickObj(handles[i]);
        if (!objs[i]) return kToTheLock;
    }
    SpinTimer timer(rec, start + budget);
    for (unsigned round = 1;; ++round) {
        bool any = false;
        for (DWORD i = 0; i < count; ++i) {
            uint64_t s = objs[i]->state.load(std::memory_order_relaxed);
            if (s & kStLocked) return kToTheLock;
            any = any || quickAvailable(s);
        }
        if (any) {
            long r = quickWait(count, handles, milliseconds);
            if (r != kNothingYet) {
                if (r >= 0) learnSpin(rec, nowNs() - start);
                return r;
            }
        }
        __builtin_ia32_pause();
        if (round % 16 == 0 && timer.over()) return kNothingYet;
    }
}

// Wait-all: the position of an object the waiter cannot take now, looking
// round the set downwards from position `from`; -1 when it can take them
// all. Downwards, because sets usually come in the order of the set: the
// last object missing is then the one to watch.
//
// Only the object found is pinned (and read again pinned); the others are
// read as they are, since until the blocker is signalled their values do not
// matter. When none is missing, all are pinned and read again before the
// caller takes them.
long blockerOf(const uint32_t* objs, uint32_t n, uint32_t from, pid_t tid, uint32_t proc)
{
    Obj* table = attached()->objs;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = from >= k ? from - k : from + n - k;
        if (available(table[objs[i]], tid, proc)) continue;
        pin(objs[i]);
        if (!available(table[objs[i]], tid, proc)) return i;
    }
    for (uint32_t i = 0; i < n; ++i) pin(objs[i]);
    for (uint32_t i = 0; i < n; ++i) {
        if (!available(table[objs[i]], tid, proc)) return i;
    }
    return -1;
}

// Wait-all, every object available: takes them all.
long takeAll(const uint32_t* objs, uint32_t n, pid_t tid, uint32_t proc)
{
    Obj* table = attached()->objs;
    long abandoned = -1;
    for (uint32_t i = 0; i < n; ++i) {
        if (take(table[objs[i]], tid, proc) && abandoned < 0) abandoned = i;
    }
    return abandoned >= 0 ? WAIT_ABANDONED_0 + abandoned : WAIT_OBJECT_0;
}

// The wait result when the wait can be satisfied now (taking what it needs),
// or -1; a wait-all that cannot be leaves the position of an object it
// cannot take in *blocker.
long tryTake(const uint32_t* objs, uint32_t n, bool all, pid_t tid, uint32_t proc, uint32_t* blocker)
{
    Obj* table = attached()->objs;
    if (!all) {
        for (uint32_t i = 0; i < n; ++i) {
            Obj& o = table[objs[i]];
            if (available(o, tid, proc)) return take(o, tid, proc) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
        }
        return -1;
    }
    long b = blockerOf(objs, n, n - 1, tid, proc);
    if (b >= 0) {
        *blocker = static_cast<uint32_t>(b);
        return -1;
    }
    return takeAll(objs, n, tid, proc);
}

bool freeToTake(const Obj& o)
{
    return o.kind == kMutex ? o.ownerTid == 0 : available(o, 0, 0);
}

struct timespec toTimespec(uint64_t ns)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
    return ts;
}

uint64_t nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Spinning before sleeping. A futex sleep and wake-up costs the waker a
// system call and the sleeper a trip through the scheduler (several
// microseconds each on a virtual machine), while hand-overs between running
// threads take well under a microsecond. A waiter therefore spins for about
// as long as its recent waits took when that was short enough to catch
// (between kMinSpinNs and kMaxSpinNs), and not at all beyond kMinSpinNs when
// its waits are long, so an idle thread goes to sleep at once.
constexpr uint64_t kMinSpinNs = 2000;
constexpr uint64_t kMaxSpinNs = 100000;

uint64_t spinBudget(const ThreadRec* rec)
{
    return std::clamp<uint64_t>(rec->spinEstimate, kMinSpinNs, kMaxSpinNs);
}

// A spin slot for the life of a spin (see takeSpinSlot).
class SpinSlot {
public:
    explicit SpinSlot(ThreadRec* rec) : rec_(rec), held_(takeSpinSlot(rec)) {}
    ~SpinSlot()
    {
        if (held_) giveSpinSlot(rec_);
    }
    SpinSlot(const SpinSlot&) = delete;
    SpinSlot& operator=(const SpinSlot&) = delete;
    bool held() const { return held_; }

private:
    ThreadRec* rec_;
    bool held_;
};

// A wait that ended after `elapsed` ns: one that spinning could have caught
// pulls the estimate half way towards half again its length; a longer one
// lowers it by an eighth, so a thread that goes idle soon stops spinning
// while one preemption of the other side does not undo a steady rate.
void learnSpin(ThreadRec* rec, uint64_t elapsed)
{
    const int64_t now = rec->spinEstimate;
    const int64_t next = elapsed <= kMaxSpinNs ? now + (static_cast<int64_t>(elapsed + elapsed / 2) - now) / 2 : now - now / 8;
    rec->spinEstimate = static_cast<uint32_t>(std::clamp<int64_t>(next, 0, kMaxSpinNs));
}

// A dead process is noticed by polling only: a wait that involves a mutex
// looks this often whether the mutex's owner process still lives.
constexpr uint64_t kSweepSliceNs = 50ull * 1000000ull;

bool waitsOnForeignMutex(const Waiter& w)
{
    const Obj* table = attached()->objs;
    for (uint32_t i = 0; i < w.n; ++i) {
        const Obj& o = table[w.obj[i]];
        if (o.kind == kMutex && o.ownerTid != 0 && o.ownerProc != myProc()) return true;
    }
    return false;
}

}  // namespace

void dequeue(Waiter& w)
{
    Arena* a = attached();
    if (!w.queued) return;
    uint32_t self = static_cast<uint32_t>(&w - a->waiters) + 1;
    if (w.prev) {
        a->waiters[w.prev - 1].next = w.next;
    } else {
        a->h.head = w.next;
    }
    if (w.next) {
        a->waiters[w.next - 1].prev = w.prev;
    } else {
        a->h.tail = w.prev;
    }
    (void)self;
    w.prev = w.next = 0;
    w.queued = 0;
    for (uint32_t i = 0; i < w.n; ++i) {
        if ((!w.waitAll || i == w.blocker) && --a->objs[w.obj[i]].watchers == 0) pin(w.obj[i]);
        if (!w.waitAll) a->objs[w.obj[i]].waiters--;
        maybeFreeObj(w.obj[i]);
    }
}

namespace {

// The first wait-any from `from` on in the queue that names object `idx`
// and sleeps: the next to be granted that object. The granted thread wakes
// it once it runs (relay), so that it spins when its own grant
// comes and the signalling thread, which may be dispatching work at a high
// rate, pays no wake-up call. Index + 1, or 0.
uint32_t nextAsleep(uint32_t from, uint32_t idx)
{
    Arena* a = attached();
    for (uint32_t wi = from; wi;) {
        const Waiter& w = a->waiters[wi - 1];
        if (!w.waitAll) {
            for (uint32_t i = 0; i < w.n; ++i) {
                if (w.obj[i] == idx) return w.word.load(std::memory_order_relaxed) >= kSleeping ? wi : 0;
            }
        }
        wi = w.next;
    }
    return 0;
}

}  // namespace

void signalObj(uint32_t idx)
{
    Arena* a = attached();
    // Only watched objects can complete a queued wait.
    if (a->objs[idx].watchers == 0) return;
    for (uint32_t wi = a->h.head; wi;) {
        Waiter& w = a->waiters[wi - 1];
        uint32_t next = w.next;
        wi = next;
        long r = -1;
        if (w.waitAll) {
            // Until its blocker is signalled a wait-all cannot complete,
            // whatever else is set: one compare instead of a scan of its set.
            if (w.obj[w.blocker] != idx) continue;
            long b = blockerOf(w.obj, w.n, w.blocker, w.tid, w.proc);
            if (b >= 0) {
                if (--a->objs[idx].watchers == 0) pin(idx);
                w.blocker = static_cast<uint32_t>(b);
                a->objs[w.obj[b]].watchers++;
                continue;
            }
            r = takeAll(w.obj, w.n, w.tid, w.proc);
        } else {
            bool names = false;
            for (uint32_t i = 0; i < w.n && !names; ++i) names = w.obj[i] == idx;
            if (!names) continue;
            r = tryTake(w.obj, w.n, false, w.tid, w.proc, nullptr);
            if (r < 0) continue;
        }
        w.result = static_cast<uint32_t>(r);
        dequeue(w);
        w.relay = nextAsleep(next, idx);
        if (w.word.exchange(kGranted, std::memory_order_acq_rel) >= kSleeping) wakeAfterUnlock(&w.word, w.shared);
        if (!freeToTake(a->objs[idx])) return;
    }
}

}  // namespace qnwin

using namespace qnwin;

namespace {

// The result of a granted wait; a relay the grant asked for is done first.
// The relay only wakes, it never changes the other waiter's word: that
// waiter may have been granted, timed out or reused its record (in any
// process) since, and a wake-up that reaches a sleeper it was not meant for
// is a spurious one, which every sleeper tolerates.
DWORD granted(const Waiter& w)
{
    if (w.relay) {
        std::atomic<uint32_t>& word = attached()->waiters[w.relay - 1].word;
        const uint32_t v = word.load(std::memory_order_relaxed);
        if (v >= kSleeping) futexWake(&word, 1, v == kSleepingShared);
    }
    return w.result;
}

// A sleeper woken while its wait still stands (early, by a relay, or
// spuriously) spins once more as long as a spin may last, announcing it
// (kSpinning) so that its grant, which is likely near, needs no wake-up call.
void spinAfterWake(ThreadRec* rec, Waiter& w, uint32_t asleep)
{
    SpinSlot slot(rec);
    if (!slot.held()) return;
    uint32_t v = asleep;
    if (!w.word.compare_exchange_strong(v, kSpinning, std::memory_order_acq_rel)) return;
    SpinTimer timer(rec, nowNs() + kMaxSpinNs);
    for (unsigned i = 1; w.word.load(std::memory_order_acquire) == kSpinning; ++i) {
        __builtin_ia32_pause();
        if (i % 16 == 0 && timer.over()) return;
    }
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > kMaxWait || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (!arena()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The caller's array is read once, here: a bad pointer then faults
    // before any state of the session is held (a fault under the session
    // lock would leave it held for every process).
    HANDLE copy[kMaxWait];
    std::copy(handles, handles + count, copy);
    handles = copy;
    ThreadRec* rec = currentRec();
    uint64_t start = 0;
    if (!waitAll || count == 1) {
        long r = quickWait(count, handles, milliseconds);
        if (r >= 0) return static_cast<DWORD>(r);
        if (r == kNothingYet) {
            start = nowNs();
            SpinSlot slot(rec);
            if (slot.held()) {
                r = spinQuick(rec, count, handles, milliseconds, start);
                if (r >= 0) return static_cast<DWORD>(r);
            }
        }
    }
    pid_t tid = rec->tid.load();
    if (!start) start = nowNs();
    uint64_t deadline = milliseconds == INFINITE ? 0 : start + static_cast<uint64_t>(milliseconds) * 1000000ull;
    Waiter* w = nullptr;
    bool sweep = false;
    {
        Lock lk;
        Arena* a = attached();
        uint32_t objs[kMaxWait];
        bool shared = false;
        for (DWORD i = 0; i < count; ++i) {
            uint32_t slot = 0;
            long o = handleObj(handles[i], &slot);
            const HandleSlot& hs = a->handles[slot];
            if (o < 0 || hs.kind == kMapping) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            objs[i] = static_cast<uint32_t>(o);
            // Only a named object can reach another process.
            shared = shared || hs.named;
            sweep = sweep || hs.kind == kMutex;
            // A wait-all pins what it looks at itself (blockerOf).
            if (!waitAll) pin(objs[i]);
        }
        if (waitAll && count > 1) {
            // One object twice in a wait-all is refused. Sorted, so 64
            // objects cost a few hundred compares under the lock, not 2016.
            uint32_t sorted[kMaxWait];
            std::copy(objs, objs + count, sorted);
            std::sort(sorted, sorted + count);
            if (std::adjacent_find(sorted, sorted + count) != sorted + count) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
        uint32_t blocker = 0;
        long r = tryTake(objs, count, waitAll, tid, myProc(), &blocker);
        if (r >= 0) return static_cast<DWORD>(r);
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (!rec->waiter) rec->waiter = allocWaiter();
        if (!rec->waiter) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return WAIT_FAILED;
        }
        w = &a->waiters[rec->waiter - 1];
        w->tid = tid;
        w->n = count;
        w->waitAll = waitAll ? 1 : 0;
        w->blocker = blocker;
        w->shared = shared ? 1 : 0;
        for (DWORD i = 0; i < count; ++i) {
            w->obj[i] = objs[i];
            // A wait-all touches only its blocker's record: the others are
            // set and taken by other threads without the lock meanwhile, and
            // a write to each of their records (or a read of them) would pull
            // all of them away from the signalling thread at every wait.
            if (!waitAll) {
                a->objs[objs[i]].waiters++;
                a->objs[objs[i]].watchers++;
            } else if (i == blocker) {
                a->objs[objs[i]].watchers++;
            }
        }
        w->word.store(kSpinning, std::memory_order_relaxed);
        w->next = 0;
        w->prev = a->h.tail;
        if (a->h.tail) {
            a->waiters[a->h.tail - 1].next = rec->waiter;
        } else {
            a->h.head = rec->waiter;
        }
        a->h.tail = rec->waiter;
        w->queued = 1;
    }
    const bool shared = w->shared;
    const uint32_t asleep = shared ? kSleepingShared : kSleeping;
    // The spin catches the hand-over from a thread running on another
    // processor without a sleep and a wake-up call.
    {
        SpinSlot slot(rec);
        const uint64_t now = nowNs();
        // On a busy machine without a slot the wait goes to sleep at once:
        // even a few pauses there are taken from the thread to signal.
        const uint64_t until = slot.held() ? start + spinBudget(rec) : machineBusy() ? now : now + kMinSpinNs;
        SpinTimer timer(rec, until);
        for (unsigned i = 1; until > now; ++i) {
            if (w->word.load(std::memory_order_acquire) == kGranted) {
                learnSpin(rec, nowNs() - start);
                return granted(*w);
            }
            __builtin_ia32_pause();
            if (i % 16 == 0 && timer.over()) break;
        }
    }
    for (;;) {
        uint32_t v = w->word.load(std::memory_order_acquire);
        if (v == kGranted) {
            learnSpin(rec, nowNs() - start);
            return granted(*w);
        }
        uint64_t slice = UINT64_MAX;
        if (deadline) {
            uint64_t now = nowNs();
            if (now >= deadline) {
                Lock lk;
                if (w->word.load(std::memory_order_acquire) == kGranted) return w->result;
                dequeue(*w);
                return WAIT_TIMEOUT;
            }
            slice = deadline - now;
        }
        if (sweep && slice > kSweepSliceNs) slice = kSweepSliceNs;
        // From here a grant must wake us with a system call.
        if (v == kSpinning && !w->word.compare_exchange_strong(v, asleep, std::memory_order_acq_rel)) continue;
        if (slice == UINT64_MAX) {
            if (futexWait(&w->word, asleep, nullptr, shared) == 0) spinAfterWake(rec, *w, asleep);
        } else {
            struct timespec ts = toTimespec(slice);
            long rc = futexWait(&w->word, asleep, &ts, shared);
            const bool timedOut = rc != 0 && errno == ETIMEDOUT;
            if (rc == 0) spinAfterWake(rec, *w, asleep);
            if (timedOut && sweep) {
                Lock lk;
                if (w->queued && waitsOnForeignMutex(*w)) sweepDead();
            }
        }
    }
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

DWORD WaitForSingleObjectEx(HANDLE h, DWORD milliseconds, BOOL) { return WaitForSingleObject(h, milliseconds); }

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL)
{
    return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

LONG QnWaiterCount(HANDLE h)
{
    if (!arena()) return -1;
    Lock lk;
    long i = handleObj(h);
    if (i < 0) return -1;
    const Arena* a = attached();
    LONG n = static_cast<LONG>(a->objs[i].waiters);
    for (uint32_t wi = a->h.head; wi; wi = a->waiters[wi - 1].next) {
        if (waitAllNames(a->waiters[wi - 1], static_cast<uint32_t>(i))) ++n;
    }
    return n;
}
