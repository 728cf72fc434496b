#include "arena.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace qnwin {

namespace {

// Bumped whenever the arena layout changes, so old and new builds never
// share a block.
constexpr uint64_t kMagic = 0x514E57494E000008ull;

struct Local {
    Arena* a = nullptr;
    uint32_t me = 0;
    std::string key;
    std::string shmName;
    std::unordered_map<uint32_t, ThreadRec*> threads;
    std::vector<ThreadRec*> parked;   // terminated threads keep their record
    std::vector<ThreadRec*> retired;  // to delete once the lock is released
    struct Wake {
        std::atomic<uint32_t>* word;
        bool shared;
    };
    std::vector<Wake> wakes;  // granted waiters to wake then
    std::vector<uint32_t> pinned;  // objects to give back to the lock-free steps then
};

Local& local()
{
    static Local* l = new Local;
    return *l;
}

std::once_flag g_attachOnce;
std::atomic<bool> g_detached{false};
pthread_key_t g_threadKey;
thread_local ThreadRec* t_rec = nullptr;

uint64_t fnv1a(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Start time of a live process (clock ticks since boot), 0 when it is gone
// or a zombie: a killed child nobody reaped yet has ended as well.
uint64_t procStart(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p || p[1] != ' ') return 0;
    char state = p[2];
    if (state == 'Z' || state == 'X' || state == 'x') return 0;
    // Fields after the command: state is field 3, start time field 22.
    int field = 2;
    for (++p; *p && field < 22; ++p) {
        if (*p == ' ') ++field;
    }
    return std::strtoull(p, nullptr, 10);
}

bool procAlive(const Proc& p)
{
    if (::kill(p.pid, 0) != 0 && errno == ESRCH) return false;
    uint64_t s = procStart(p.pid);
    return s != 0 && s == p.start;
}

void controlHandler(int)
{
    int saved = errno;
    ThreadRec* rec = t_rec;
    if (rec) {
        if (rec->inCritical.load()) {
            rec->pending.store(1);
        } else {
            handleControl(rec);
        }
    }
    errno = saved;
}

void threadKeyDestructor(void* p);

void initArena(Arena* a)
{
    pthread_mutexattr_t at;
    pthread_mutexattr_init(&at);
    pthread_mutexattr_setpshared(&at, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&at, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&a->h.lock, &at);
    pthread_mutexattr_destroy(&at);
    a->h.magic.store(kMagic, std::memory_order_release);
}

void cleanupProc(Arena* a, uint32_t p);

void detach();
void unpinIdle();
void unlockAndWake(Arena* a);

struct Detacher {
    ~Detacher() { detach(); }
};

void attach()
{
    Local& l = local();
    const char* dir = std::getenv("QN_WINDOWS_DIR");
    l.key = dir ? dir : "";
    char name[96];
    std::snprintf(name, sizeof name, "/qnwin-%u-%016llx", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(fnv1a(l.key)));
    l.shmName = name;

    pthread_key_create(&g_threadKey, threadKeyDestructor);
    struct sigaction sa {};
    sa.sa_handler = controlHandler;
    sigemptyset(&sa.sa_mask);
    // A suspension must not make the target's own system calls fail.
    sa.sa_flags = SA_RESTART;
    sigaction(controlSignal(), &sa, nullptr);

    for (int attempt = 0; attempt < 1000; ++attempt) {
        bool created = false;
        int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            created = true;
            if (ftruncate(fd, sizeof(Arena)) != 0) {
                ::close(fd);
                shm_unlink(name);
                return;
            }
        } else if (errno == EEXIST) {
            fd = shm_open(name, O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            struct stat st {};
            bool sized = false;
            for (int i = 0; i < 2000 && !sized; ++i) {
                if (fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(sizeof(Arena))) {
                    sized = true;
                } else {
                    usleep(1000);
                }
            }
            if (!sized) {
                ::close(fd);
                shm_unlink(name);  // a creator that died before sizing it
                continue;
            }
        } else {
            return;
        }
        void* m = mmap(nullptr, sizeof(Arena), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (m == MAP_FAILED) return;
        Arena* a = static_cast<Arena*>(m);
        if (created) {
            initArena(a);
        } else {
            bool ready = false;
            for (int i = 0; i < 2000 && !ready; ++i) {
                if (a->h.magic.load(std::memory_order_acquire) == kMagic) {
                    ready = true;
                } else {
                    usleep(1000);
                }
            }
            if (!ready) {
                munmap(m, sizeof(Arena));
                shm_unlink(name);
                continue;
            }
        }
        int r = pthread_mutex_lock(&a->h.lock);
        if (r == EOWNERDEAD) pthread_mutex_consistent(&a->h.lock);
        if (a->h.dead) {
            pthread_mutex_unlock(&a->h.lock);
            munmap(m, sizeof(Arena));
            continue;
        }
        l.a = a;
        sweepDead();
        uint32_t slot = 0;
        for (uint32_t i = 0; i < kMaxProcs; ++i) {
            if (!a->h.procs[i].inUse) {
                slot = i + 1;
                break;
            }
        }
        if (slot == 0) {
            l.a = nullptr;
            pthread_mutex_unlock(&a->h.lock);
            munmap(m, sizeof(Arena));
            return;
        }
        Proc& p = a->h.procs[slot - 1];
        p.inUse = 1;
        p.pid = getpid();
        p.start = procStart(p.pid);
        l.me = slot;
        unlockAndWake(a);
        static Detacher detacher;
        return;
    }
}

void detach()
{
    Local& l = local();
    if (!l.a || g_detached.exchange(true)) return;
    Arena* a = l.a;
    int r = pthread_mutex_lock(&a->h.lock);
    if (r == EOWNERDEAD) pthread_mutex_consistent(&a->h.lock);
    cleanupProc(a, l.me);
    sweepDead();
    bool others = false;
    for (uint32_t i = 0; i < kMaxProcs; ++i) others = others || a->h.procs[i].inUse;
    if (!others) {
        a->h.dead = 1;
        shm_unlink(l.shmName.c_str());
    }
    unlockAndWake(a);
}

void freeWaiter(Arena* a, uint32_t wi)
{
    Waiter& w = a->waiters[wi - 1];
    if (w.queued) dequeue(w);
    w.inUse = 0;
    w.nextFree = a->h.waiterFree;
    a->h.waiterFree = wi;
}

// Drops everything a process held: its handles and views, its waiters, and
// abandons the mutexes its threads own.
void cleanupProc(Arena* a, uint32_t p)
{
    for (uint32_t i = 0; i < a->h.waiterHwm; ++i) {
        Waiter& w = a->waiters[i];
        if (w.inUse && w.proc == p) freeWaiter(a, i + 1);
    }
    for (uint32_t i = 0; i < a->h.objHwm; ++i) {
        Obj& o = a->objs[i];
        if (o.kind == kMutex && o.ownerTid != 0 && o.ownerProc == p) {
            o.ownerTid = 0;
            o.ownerProc = 0;
            o.recursion = 0;
            o.abandoned = 1;
            signalObj(i);
        }
        if (o.kind == kThread && o.threadProc == p && !o.finished) {
            o.finished = 1;
            o.exitCode = 0;
            signalObj(i);
        }
    }
    for (uint32_t i = 0; i < a->h.handleHwm; ++i) {
        HandleSlot& s = a->handles[i];
        if (s.obj && s.proc == p) releaseSlot(i);
    }
    a->h.procs[p - 1].inUse = 0;
}

// Before the lock is released: objects pinned in this step, or whose last
// watching wait went, are given back to the lock-free steps unless a queued
// wait still watches them or they are named.
void unpinIdle()
{
    Local& l = local();
    for (uint32_t i : l.pinned) {
        Obj& o = l.a->objs[i];
        if ((o.kind != kEvent && o.kind != kSemaphore) || o.watchers != 0) continue;
        // A word in the lock's hands is written only by steps holding the
        // lock (the lock-free ones leave it alone, and a pin waits for a
        // lock-free wait-any to let go first), so a plain store gives it
        // back: a wait-all over 64 objects paid 64 locked read-modify-writes
        // here, on the path of every hand-over. An object pinned twice in
        // the step is in the list twice.
        const uint64_t s = o.state.load(std::memory_order_relaxed);
        if ((s & (kStNamed | kStLocked)) == kStLocked) o.state.store(s & ~kStLocked, std::memory_order_release);
    }
    l.pinned.clear();
}

void threadKeyDestructor(void* p)
{
    auto* rec = static_cast<ThreadRec*>(p);
    if (!rec || rec->finished.load()) return;
    finishThread(rec, rec->exitCode);
}

}  // namespace

Arena* arena()
{
    std::call_once(g_attachOnce, attach);
    if (g_detached.load()) return nullptr;
    return local().a;
}

uint32_t myProc() { return local().me; }

Arena* attached() { return local().a; }

const std::string& sessionKey() { return local().key; }

ThreadRec* currentRec()
{
    if (t_rec) return t_rec;
    arena();
    auto* rec = new ThreadRec;
    rec->pt = pthread_self();
    rec->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    rec->started.store(1);
    t_rec = rec;
    pthread_setspecific(g_threadKey, rec);
    return rec;
}

void setCurrentRec(ThreadRec* rec)
{
    arena();
    t_rec = rec;
    pthread_setspecific(g_threadKey, rec);
}

void clearCurrentRec()
{
    t_rec = nullptr;
    pthread_setspecific(g_threadKey, nullptr);
}

void keepParked(ThreadRec* rec) { local().parked.push_back(rec); }

Lock::Lock() : rec_(currentRec())
{
    rec_->inCritical.store(1);
    Arena* a = local().a;
    // Hold times are short: a brief spin saves the holder's wake-up call and
    // our sleep. It reads the lock word and tries only when it looks free,
    // so spinners do not pull the line away from the holder.
    int r = pthread_mutex_trylock(&a->h.lock);
    for (int i = 0; i < 200 && r == EBUSY; ++i) {
        __builtin_ia32_pause();
        if (__atomic_load_n(&a->h.lock.__data.__lock, __ATOMIC_RELAXED) == 0) r = pthread_mutex_trylock(&a->h.lock);
    }
    if (r == EBUSY) r = pthread_mutex_lock(&a->h.lock);
    if (r == EOWNERDEAD) {
        pthread_mutex_consistent(&a->h.lock);
        sweepDead();
    }
    if (rec_->terminated.load()) {
        unpinIdle();
        pthread_mutex_unlock(&a->h.lock);
        parkForever(rec_);
    }
}

Lock::~Lock()
{
    std::vector<ThreadRec*> retired;
    retired.swap(local().retired);
    Local::Wake wakes[64];
    size_t nWakes = 0;
    std::vector<Local::Wake> manyWakes;
    if (local().wakes.size() <= 64) {
        for (const Local::Wake& w : local().wakes) wakes[nWakes++] = w;
        local().wakes.clear();
    } else {
        manyWakes.swap(local().wakes);
    }
    // A finished thread (its control signal already blocked) may lose its
    // record to another thread the moment the lock is free.
    ThreadRec* rec = rec_;
    bool finishing = rec->finished.load();
    if (finishing) rec->inCritical.store(0);
    unpinIdle();
    pthread_mutex_unlock(&local().a->h.lock);
    // Waking after the release spares the woken thread a trip into a held
    // lock. A waiter's word outlives the wake-up: at worst a reused record
    // sees a spurious one.
    for (size_t i = 0; i < nWakes; ++i) futexWake(wakes[i].word, 1, wakes[i].shared);
    for (const Local::Wake& w : manyWakes) futexWake(w.word, 1, w.shared);
    if (!finishing) {
        rec->inCritical.store(0);
        if (rec->pending.exchange(0)) handleControl(rec);
    }
    for (ThreadRec* r : retired) delete r;
}

void Lock::retire(ThreadRec* rec) { local().retired.push_back(rec); }

void wakeAfterUnlock(std::atomic<uint32_t>* word, bool shared) { local().wakes.push_back({word, shared}); }

namespace {

// Releases a lock taken without Lock (attaching, detaching). The wakes are
// collected while the lock is still held: other threads add theirs under it.
void unlockAndWake(Arena* a)
{
    unpinIdle();
    std::vector<Local::Wake> wakes;
    wakes.swap(local().wakes);
    pthread_mutex_unlock(&a->h.lock);
    for (const Local::Wake& w : wakes) futexWake(w.word, 1, w.shared);
}

}  // namespace

uint32_t allocObj(Kind kind)
{
    Arena* a = local().a;
    uint32_t idx = a->h.objFree;
    if (idx) {
        a->h.objFree = a->objs[idx - 1].nextFree;
    } else if (a->h.objHwm < kMaxObjects) {
        idx = ++a->h.objHwm;
    } else {
        return 0;
    }
    Obj& o = a->objs[idx - 1];
    uint32_t gen = o.gen + 1;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.gen = gen;
    o.kind = kind;
    return idx;
}

void maybeFreeObj(uint32_t i)
{
    Arena* a = local().a;
    Obj& o = a->objs[i];
    if (o.kind == kFree || o.refs != 0 || o.waiters != 0 || o.watchers != 0) return;
    // Queued wait-alls count only on their blocker: look for the others.
    for (uint32_t wi = a->h.head; wi; wi = a->waiters[wi - 1].next) {
        if (waitAllNames(a->waiters[wi - 1], i)) return;
    }
    if (o.named) {
        uint32_t b = static_cast<uint32_t>(fnv1a(o.name) % kBuckets);
        uint32_t* link = &a->h.buckets[b];
        while (*link && *link != i + 1) link = &a->objs[*link - 1].nameNext;
        if (*link) *link = o.nameNext;
    }
    if (o.kind == kMapping) shm_unlink(backingName(o.backing).c_str());
    if (o.kind == kThread && o.threadProc == local().me) {
        auto it = local().threads.find(i);
        if (it != local().threads.end()) {
            ThreadRec* rec = it->second;
            local().threads.erase(it);
            if (!rec->terminated.load()) Lock::retire(rec);
        }
    }
    o.kind = kFree;
    o.nextFree = a->h.objFree;
    a->h.objFree = i + 1;
}

Obj* findName(const char* name)
{
    Arena* a = local().a;
    uint32_t b = static_cast<uint32_t>(fnv1a(name) % kBuckets);
    for (uint32_t i = a->h.buckets[b]; i; i = a->objs[i - 1].nameNext) {
        if (std::strcmp(a->objs[i - 1].name, name) == 0) return &a->objs[i - 1];
    }
    return nullptr;
}

Obj* findNamedToOpen(const char* name, Kind kind, DWORD* error)
{
    sweepDead();
    Obj* o = findName(name);
    if (!o) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (o->kind != kind) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return o;
}

void addName(uint32_t idx, const char* name)
{
    Arena* a = local().a;
    Obj& o = a->objs[idx - 1];
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.named = 1;
    uint32_t b = static_cast<uint32_t>(fnv1a(name) % kBuckets);
    o.nameNext = a->h.buckets[b];
    a->h.buckets[b] = idx;
}

HANDLE newHandle(uint32_t idx, bool view, uint32_t* slotOut)
{
    Arena* a = local().a;
    uint32_t s = a->h.handleFree;
    if (s) {
        a->h.handleFree = a->handles[s - 1].nextFree;
    } else if (a->h.handleHwm < kMaxHandles) {
        s = ++a->h.handleHwm;
    } else {
        return nullptr;
    }
    HandleSlot& hs = a->handles[s - 1];
    // Lock-free lookups read the slot (quickObj): its fields change atomically.
    std::atomic_ref<uint32_t>(hs.gen).store(hs.gen + 1 ? hs.gen + 1 : 1, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(hs.proc).store(local().me, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(hs.view).store(view, std::memory_order_relaxed);
    hs.kind = a->objs[idx - 1].kind;
    hs.named = a->objs[idx - 1].named;
    std::atomic_ref<uint32_t>(hs.obj).store(idx, std::memory_order_release);
    a->objs[idx - 1].refs++;
    if (slotOut) *slotOut = s - 1;
    uint64_t v = (static_cast<uint64_t>(hs.gen) << 32) | (static_cast<uint64_t>(s) << 2);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
}

long handleObj(HANDLE h, uint32_t* slotOut)
{
    Arena* a = local().a;
    auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
    if ((v & 3) != 0) return -1;
    uint32_t s = static_cast<uint32_t>(v & 0xFFFFFFFFu) >> 2;
    uint32_t gen = static_cast<uint32_t>(v >> 32);
    if (s == 0 || s > a->h.handleHwm) return -1;
    HandleSlot& hs = a->handles[s - 1];
    if (!hs.obj || hs.gen != gen || hs.proc != local().me || hs.view) return -1;
    if (slotOut) *slotOut = s - 1;
    return static_cast<long>(hs.obj - 1);
}

Obj* quickObj(HANDLE h)
{
    Arena* a = local().a;
    auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
    if ((v & 3) != 0) return nullptr;
    uint32_t s = static_cast<uint32_t>(v & 0xFFFFFFFFu) >> 2;
    uint32_t gen = static_cast<uint32_t>(v >> 32);
    if (s == 0 || s > kMaxHandles) return nullptr;
    HandleSlot& hs = a->handles[s - 1];
    uint32_t obj = std::atomic_ref<uint32_t>(hs.obj).load(std::memory_order_acquire);
    if (!obj || std::atomic_ref<uint32_t>(hs.gen).load(std::memory_order_relaxed) != gen ||
        std::atomic_ref<uint32_t>(hs.proc).load(std::memory_order_relaxed) != local().me ||
        std::atomic_ref<uint8_t>(hs.view).load(std::memory_order_relaxed)) {
        return nullptr;
    }
    // A live handle's object keeps its kind until the last handle goes.
    Obj* o = &a->objs[obj - 1];
    return o->kind == kEvent || o->kind == kSemaphore ? o : nullptr;
}

void pin(uint32_t idx)
{
    Obj& o = local().a->objs[idx];
    if (o.kind != kEvent && o.kind != kSemaphore) return;
    uint64_t s = o.state.load(std::memory_order_acquire);
    if (s & kStNamed) return;
    for (;;) {
        if (s & kStLocked) break;
        if (s & kStBusy) {
            __builtin_ia32_pause();
            s = o.state.load(std::memory_order_acquire);
            continue;
        }
        if (o.state.compare_exchange_weak(s, s | kStLocked, std::memory_order_acq_rel)) break;
    }
    local().pinned.push_back(idx);
}

namespace {

// The spin slots of the process, one cache line each, so that a thread
// taking and giving back its usual slot at every wait touches only a line
// it already holds: with one shared counter two threads handing work to
// each other pulled its line back and forth three times a wait, a good part
// of a round trip's time.
struct alignas(64) SpinSlotLine {
    std::atomic<uint32_t> held{0};
};

int spinSlotCount() { return std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) / 2); }

SpinSlotLine* spinSlots()
{
    static SpinSlotLine* slots = new SpinSlotLine[spinSlotCount()];
    return slots;
}

// Slots held now; read only when the machine's load is looked at.
int spinnersNow()
{
    static const int most = spinSlotCount();
    SpinSlotLine* slots = spinSlots();
    int n = 0;
    for (int i = 0; i < most; ++i) n += slots[i].held.load(std::memory_order_relaxed) != 0;
    return n;
}

// Threads of the whole machine that are running or ready to run, from the
// kernel's /proc/loadavg ("0.52 0.58 0.59 3/621 12345": 3 runnable); -1 when
// it cannot be read.
int readRunnable()
{
    static const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* p = text;
    for (int fields = 0; fields < 3 && p; ++fields) {
        p = std::strchr(p, ' ');
        if (p) ++p;
    }
    return p ? std::atoi(p) : -1;
}

// Spinning pays only while some processor would otherwise idle: when more
// threads want to run than there are processors, a spinner takes its time
// slice from the very thread it waits for (a ping-pong round trip took
// several times a plain futex sleep's under such load). The machine's count
// of runnable threads is looked at every few milliseconds by whichever
// thread comes first; it counts the looking thread and this process's
// spinners too, which are not load that spinning would slow down.
}  // namespace

bool machineBusy()
{
    static const int processors = std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    static std::atomic<uint64_t> nextLook{0};
    // Runnable threads other than the looking one and this process's
    // spinners, both counted at the look.
    static std::atomic<int> others{0};
    constexpr uint64_t kLookEveryNs = 4000000;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const uint64_t now = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    uint64_t next = nextLook.load(std::memory_order_relaxed);
    if (now >= next && nextLook.compare_exchange_strong(next, now + kLookEveryNs, std::memory_order_relaxed))
        others.store(readRunnable() - 1 - spinnersNow(), std::memory_order_relaxed);
    return others.load(std::memory_order_relaxed) >= processors;
}

bool takeSpinSlot(ThreadRec* rec)
{
    static const int most = spinSlotCount();
    if (machineBusy()) return false;
    SpinSlotLine* slots = spinSlots();
    // The slot this thread held last first: it is most likely free and in
    // this processor's cache.
    const uint32_t last = rec->lastSpinSlot != UINT32_MAX ? rec->lastSpinSlot
                                                         : static_cast<uint32_t>(rec->tid.load(std::memory_order_relaxed));
    const uint32_t first = last % static_cast<uint32_t>(most);
    for (int k = 0; k < most; ++k) {
        const uint32_t i = (first + static_cast<uint32_t>(k)) % static_cast<uint32_t>(most);
        uint32_t free = 0;
        if (slots[i].held.load(std::memory_order_relaxed) == 0 &&
            slots[i].held.compare_exchange_strong(free, 1, std::memory_order_relaxed)) {
            rec->lastSpinSlot = i;
            rec->spinSlot.store(i + 1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

void giveSpinSlot(ThreadRec* rec)
{
    const uint32_t slot = rec->spinSlot.exchange(0, std::memory_order_relaxed);
    if (slot) spinSlots()[slot - 1].held.store(0, std::memory_order_relaxed);
}

void deferControl(ThreadRec* rec) { rec->inCritical.store(1); }

void allowControl(ThreadRec* rec)
{
    rec->inCritical.store(0);
    if (rec->pending.exchange(0)) handleControl(rec);
}

void releaseSlot(uint32_t slot)
{
    Arena* a = local().a;
    HandleSlot& hs = a->handles[slot];
    uint32_t idx = hs.obj;
    std::atomic_ref<uint32_t>(hs.obj).store(0, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(hs.view).store(0, std::memory_order_relaxed);
    hs.nextFree = a->h.handleFree;
    a->h.handleFree = slot + 1;
    a->objs[idx - 1].refs--;
    maybeFreeObj(idx - 1);
}

void sweepDead()
{
    Arena* a = local().a;
    for (uint32_t i = 0; i < kMaxProcs; ++i) {
        Proc& p = a->h.procs[i];
        if (p.inUse && i + 1 != local().me && !procAlive(p)) cleanupProc(a, i + 1);
    }
}

void abandonMutexesOf(pid_t tid, uint32_t proc)
{
    Arena* a = local().a;
    for (uint32_t i = 0; i < a->h.objHwm; ++i) {
        Obj& o = a->objs[i];
        if (o.kind == kMutex && o.ownerTid == tid && o.ownerProc == proc) {
            o.ownerTid = 0;
            o.ownerProc = 0;
            o.recursion = 0;
            o.abandoned = 1;
            signalObj(i);
        }
    }
}

ThreadRec* localThread(uint32_t idx)
{
    auto it = local().threads.find(idx);
    return it == local().threads.end() ? nullptr : it->second;
}

void setLocalThread(uint32_t idx, ThreadRec* rec) { local().threads[idx] = rec; }

std::string backingName(uint64_t backing)
{
    char name[128];
    std::snprintf(name, sizeof name, "%s-m%llu", local().shmName.c_str(), static_cast<unsigned long long>(backing));
    return name;
}

void freeThreadWaiter(ThreadRec* rec)
{
    if (rec->waiter) freeWaiter(local().a, rec->waiter);
    rec->waiter = 0;
}

uint32_t allocWaiter()
{
    Arena* a = local().a;
    uint32_t wi = a->h.waiterFree;
    if (wi) {
        a->h.waiterFree = a->waiters[wi - 1].nextFree;
    } else if (a->h.waiterHwm < kMaxWaiters) {
        wi = ++a->h.waiterHwm;
    } else {
        return 0;
    }
    Waiter& w = a->waiters[wi - 1];
    w.inUse = 1;
    w.queued = 0;
    w.proc = local().me;
    return wi;
}

int controlSignal() { return SIGRTMIN + 7; }

[[noreturn]] void parkForever(ThreadRec* rec)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    if (rec) {
        giveSpinSlot(rec);
        rec->parked.store(1);
        futexWake(&rec->parked, INT_MAX, false);
    }
    std::atomic<uint32_t> never{0};
    for (;;) futexWait(&never, 0, nullptr, false);
}

void handleControl(ThreadRec* rec)
{
    for (;;) {
        if (rec->terminated.load()) parkForever(rec);
        uint32_t s = rec->suspend.load();
        if (s == 0) return;
        futexWait(&rec->suspend, s, nullptr, false);
    }
}

long futexWait(std::atomic<uint32_t>* word, uint32_t expected, const struct timespec* rel, bool shared)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, expected,
                   rel, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>* word, int count, bool shared)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

}  // namespace qnwin
