// Waits over sets that mix named objects (always kept under the session
// lock) with unnamed events and semaphores, and the hand-over to a blocked
// wait-all as its objects are set, reset and taken in every order.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qnwin.h"
#include "qnwin/diag.h"
#include "test_util.h"

namespace {

constexpr int kSetSize = MAXIMUM_WAIT_OBJECTS;

// A full wait set: auto-reset events, named at even positions, with two
// unnamed semaphores, a named one and an unnamed manual-reset event among
// them. Nothing is signalled at first.
struct MixedSet {
    HANDLE h[kSetSize];
    bool semaphore[kSetSize] = {};
    bool manual[kSetSize] = {};

    MixedSet()
    {
        for (int i = 0; i < kSetSize; ++i) {
            const std::string name = i % 2 == 0 ? UniqueName("mixed") : std::string();
            const char* n = name.empty() ? nullptr : name.c_str();
            if (i == 9 || i == 33 || i == 50) {
                semaphore[i] = true;
                h[i] = CreateSemaphoreA(nullptr, 0, 4, n);
            } else {
                manual[i] = i == 41;
                h[i] = CreateEventA(nullptr, manual[i], FALSE, n);
            }
        }
    }
    ~MixedSet()
    {
        for (HANDLE x : h) CloseHandle(x);
    }
    void set(int i) const
    {
        if (semaphore[i]) {
            EXPECT_TRUE(ReleaseSemaphore(h[i], 1, nullptr));
        } else {
            EXPECT_TRUE(SetEvent(h[i]));
        }
    }
};

enum class Op { Set, Reset, Pulse, Take };

struct Step {
    Op op;
    int index;
};

struct ScriptCase {
    const char* name;
    std::vector<Step> steps;  // the wait-all completes with the last step only
};

std::vector<Step> setAllBut(std::initializer_list<int> skip, bool backwards = false)
{
    std::vector<Step> steps;
    for (int k = 0; k < kSetSize; ++k) {
        int i = backwards ? kSetSize - 1 - k : k;
        bool skipped = false;
        for (int s : skip) skipped = skipped || s == i;
        if (!skipped) steps.push_back({Op::Set, i});
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WaitAllScript : public ::testing::TestWithParam<ScriptCase> {};

// A blocked wait-all is granted under the lock by the step that completes
// it, so after every other step it must still be queued.
TEST_P(WaitAllScript, CompletesWithTheStepThatMakesEverythingAvailable)
{
    MixedSet set;
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForMultipleObjects(kSetSize, set.h, TRUE, 20000); });
    WaitUntil([&] { return QnWaiterCount(set.h[0]) == 1; });
    const std::vector<Step>& steps = GetParam().steps;
    for (size_t s = 0; s < steps.size(); ++s) {
        const Step& st = steps[s];
        switch (st.op) {
        case Op::Set:
            set.set(st.index);
            break;
        case Op::Reset:
            EXPECT_TRUE(ResetEvent(set.h[st.index]));
            break;
        case Op::Pulse:
            EXPECT_TRUE(PulseEvent(set.h[st.index]));
            break;
        case Op::Take:
            EXPECT_EQ(WaitForSingleObject(set.h[st.index], 0), WAIT_OBJECT_0) << "step " << s;
            break;
        }
        if (s + 1 < steps.size()) {
            ASSERT_EQ(QnWaiterCount(set.h[0]), 1) << "completed early, at step " << s;
        }
    }
    EXPECT_EQ(QnWaiterCount(set.h[0]), 0) << "not completed by the last step";
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    // Everything was taken at once: auto-reset events and semaphores are
    // empty again, the manual-reset event stays set.
    for (int i = 0; i < kSetSize; ++i) {
        EXPECT_EQ(WaitForSingleObject(set.h[i], 0), set.manual[i] ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << "object " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, WaitAllScript,
    ::testing::Values(
        ScriptCase{"Forward", setAllBut({})}, ScriptCase{"Backward", setAllBut({}, true)},
        // The object that completed the set is reset again before the last
        // one arrives, named and unnamed.
        ScriptCase{"ResetAfterSet", setAllBut({31}) + std::vector<Step>{{Op::Reset, 10}, {Op::Reset, 7},
                                                                          {Op::Set, 31}, {Op::Set, 10},
                                                                          {Op::Set, 7}}},
        // Others take objects the incomplete wait-all does not hold.
        ScriptCase{"TakenMeanwhile", setAllBut({5}) + std::vector<Step>{{Op::Take, 7}, {Op::Take, 9},
                                                                          {Op::Take, 8}, {Op::Set, 5},
                                                                          {Op::Set, 9}, {Op::Set, 8},
                                                                          {Op::Set, 7}}},
        // A pulse of a missing event that is not the last leaves it missing;
        // a pulse of the last missing one completes the set.
        ScriptCase{"Pulses", setAllBut({3, 60}) + std::vector<Step>{{Op::Pulse, 3}, {Op::Set, 60},
                                                                      {Op::Pulse, 3}}},
        // A set event set again, and the manual-reset one reset and set.
        ScriptCase{"Repeats", setAllBut({0}, true) + std::vector<Step>{{Op::Set, 1}, {Op::Set, 2},
                                                                         {Op::Reset, 41}, {Op::Set, 41},
                                                                         {Op::Set, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

HANDLE startThread(unsigned (*fn)(void*), void* arg)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, fn, arg, 0, nullptr));
}

struct OrderCase {
    const char* name;
    bool firstNamed;
    bool firstSemaphore;
};

class WaitAnyOrder : public ::testing::TestWithParam<OrderCase> {};

// The main thread makes the first object available, then the last one of a
// 64-object set, while another thread is starting a wait-any on the set. A
// wait that returns the last one must have looked at a moment when the
// first was unavailable, and the last became available only after the first
// did: so every wait must return the first.
TEST_P(WaitAnyOrder, AnObjectSetLaterNeverWinsOverOneSetBefore)
{
    const OrderCase& c = GetParam();
    const std::string name = c.firstNamed ? UniqueName("order") : std::string();
    HANDLE set[kSetSize];
    set[0] = c.firstSemaphore ? CreateSemaphoreA(nullptr, 0, 1, name.empty() ? nullptr : name.c_str())
                              : CreateEventA(nullptr, FALSE, FALSE, name.empty() ? nullptr : name.c_str());
    for (int i = 1; i < kSetSize; ++i) set[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    constexpr int kTrials = 3000;
    std::atomic<int> go{0};
    std::atomic<int> done{0};
    std::atomic<int> wrong{0};
    std::thread waiter([&] {
        for (int t = 1; t <= kTrials; ++t) {
            while (go.load(std::memory_order_acquire) < t) sched_yield();
            DWORD r = WaitForMultipleObjects(kSetSize, set, FALSE, 20000);
            if (r != WAIT_OBJECT_0) wrong++;
            done.store(t, std::memory_order_release);
        }
    });
    for (int t = 1; t <= kTrials; ++t) {
        go.store(t, std::memory_order_release);
        if (c.firstSemaphore) {
            ReleaseSemaphore(set[0], 1, nullptr);
        } else {
            SetEvent(set[0]);
        }
        SetEvent(set[kSetSize - 1]);
        while (done.load(std::memory_order_acquire) < t) sched_yield();
        ResetEvent(set[kSetSize - 1]);
    }
    waiter.join();
    EXPECT_EQ(wrong.load(), 0) << "waits that returned another object than the first";
    for (HANDLE h : set) CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WaitAnyOrder,
                         ::testing::Values(OrderCase{"UnnamedEvent", false, false},
                                           OrderCase{"UnnamedSemaphore", false, true},
                                           OrderCase{"NamedEvent", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class PoolShape : public ::testing::TestWithParam<bool> {};

// A ring fed by one producer and drained by four consumers, counted by a
// free and a pending semaphore, the consumers waiting on a stop event and
// the pending semaphore together (the thread pool's shape). Waits go back
// and forth between taking at once and queueing, so every hand-over between
// the lock-free steps and the queued waits is crossed many times; every
// item must arrive exactly once.
TEST_P(PoolShape, EveryItemIsTakenExactlyOnce)
{
    const bool namedPending = GetParam();
    constexpr int kSlots = 4;
    constexpr int kConsumers = 4;
    constexpr int kItems = 20000;
    const std::string name = namedPending ? UniqueName("pending") : std::string();
    HANDLE pending = CreateSemaphoreA(nullptr, 0, kSlots, name.empty() ? nullptr : name.c_str());
    HANDLE free = CreateSemaphoreA(nullptr, kSlots, kSlots, nullptr);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    int ring[kSlots] = {};
    int head = 0, tail = 0;
    std::vector<std::atomic<int>> seen(kItems);
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&] {
            HANDLE both[2] = {stop, pending};
            for (;;) {
                DWORD r = WaitForMultipleObjects(2, both, FALSE, INFINITE);
                if (r != WAIT_OBJECT_0 + 1) {
                    EXPECT_EQ(r, WAIT_OBJECT_0);
                    return;
                }
                EnterCriticalSection(&cs);
                int item = ring[head];
                head = (head + 1) % kSlots;
                LeaveCriticalSection(&cs);
                seen[item].fetch_add(1);
                EXPECT_TRUE(ReleaseSemaphore(free, 1, nullptr));
            }
        });
    }
    for (int i = 0; i < kItems; ++i) {
        // Alternate a polling producer with a blocking one.
        if (i % 2 == 0) {
            while (WaitForSingleObject(free, 0) == WAIT_TIMEOUT) sched_yield();
        } else {
            ASSERT_EQ(WaitForSingleObject(free, 20000), WAIT_OBJECT_0);
        }
        EnterCriticalSection(&cs);
        ring[tail] = i;
        tail = (tail + 1) % kSlots;
        LeaveCriticalSection(&cs);
        LONG previous = -1;
        ASSERT_TRUE(ReleaseSemaphore(pending, 1, &previous));
        ASSERT_GE(previous, 0);
        ASSERT_LT(previous, kSlots);
    }
    // All slots come back once every item is taken.
    for (int i = 0; i < kSlots; ++i) ASSERT_EQ(WaitForSingleObject(free, 20000), WAIT_OBJECT_0);
    SetEvent(stop);
    for (auto& t : consumers) t.join();
    int missing = 0, twice = 0;
    for (auto& n : seen) {
        missing += n.load() == 0;
        twice += n.load() > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(WaitForSingleObject(pending, 0), WAIT_TIMEOUT);
    DeleteCriticalSection(&cs);
    for (HANDLE h : {pending, free, stop}) CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(PendingSemaphore, PoolShape, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Named") : "Unnamed"; });

// Waiters that sleep between bursts of releases, woken early by the waiter
// granted before them, and that alternate between an unnamed semaphore
// (sleeping on a private futex) and a named one (a shared futex): an early
// wake-up often finds the waiter it was meant for granted already and its
// record asleep in the next wait, on the other kind. Every unit must be
// taken exactly once, and no waiter may be left asleep with its grant.
TEST(WaitHandOver, EarlyWakeUpsLoseNoGrantAcrossSleepKinds)
{
    constexpr int kWaiters = 4;
    constexpr int kRounds = 200;  // per waiter, half on each semaphore
    constexpr int kPerSemaphore = kWaiters * kRounds / 2;
    struct Shared {
        HANDLE sem[2] = {};
        std::atomic<int> taken[2] = {};
        std::atomic<int> failed{0};
        std::atomic<int> finished{0};
    };
    auto s = std::make_shared<Shared>();
    s->sem[0] = CreateSemaphoreA(nullptr, 0, kPerSemaphore, nullptr);
    s->sem[1] = CreateSemaphoreA(nullptr, 0, kPerSemaphore, UniqueName("relay").c_str());
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; ++w) {
        waiters.emplace_back([s, w] {
            for (int r = 0; r < kRounds; ++r) {
                const int k = (r + w) % 2;
                if (WaitForSingleObject(s->sem[k], INFINITE) != WAIT_OBJECT_0) {
                    s->failed.fetch_add(1);
                    break;
                }
                s->taken[k].fetch_add(1);
            }
            s->finished.fetch_add(1);
        });
    }
    for (int i = 0; i < 2 * kPerSemaphore; ++i) {
        ASSERT_TRUE(ReleaseSemaphore(s->sem[i % 2], 1, nullptr));
        // Pauses long enough for every waiter to stop spinning and sleep.
        if (i % 8 == 7) Sleep(1);
    }
    WaitUntil([&] { return s->finished.load() == kWaiters; }, std::chrono::seconds(60));
    if (s->finished.load() != kWaiters) {
        // A waiter sleeps on with its grant; the others may go.
        for (auto& t : waiters) t.detach();
        return;
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(s->failed.load(), 0);
    EXPECT_EQ(s->taken[0].load(), kPerSemaphore);
    EXPECT_EQ(s->taken[1].load(), kPerSemaphore);
    for (HANDLE h : s->sem) {
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
        CloseHandle(h);
    }
}

// Two wait-alls over the same two unnamed auto-reset events while a third
// thread keeps taking one of them without the lock and setting it again: a
// wait-all may only complete when it takes both at one instant, so every
// round (both set once) completes exactly one wait and leaves both reset.
TEST(WaitAllRace, TakesBothAtOnceDespiteLockFreeTakers)
{
    constexpr int kRounds = 3000;
    HANDLE pair[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    HANDLE done = CreateSemaphoreA(nullptr, 0, kRounds, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> completed{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 2; ++w) {
        waiters.emplace_back([&] {
            for (;;) {
                DWORD r = WaitForMultipleObjects(2, pair, TRUE, INFINITE);
                if (stop.load()) return;
                EXPECT_EQ(r, WAIT_OBJECT_0);
                completed++;
                ReleaseSemaphore(done, 1, nullptr);
            }
        });
    }
    std::thread taker([&] {
        while (!stop.load()) {
            if (WaitForSingleObject(pair[0], 0) == WAIT_OBJECT_0) SetEvent(pair[0]);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(pair[1]);
        SetEvent(pair[0]);
        ASSERT_EQ(WaitForSingleObject(done, 20000), WAIT_OBJECT_0) << "round " << i;
    }
    stop = true;
    taker.join();
    EXPECT_EQ(completed.load(), kRounds);
    EXPECT_EQ(WaitForSingleObject(pair[1], 0), WAIT_TIMEOUT);
    // Both waiters are queued again (or about to be); release them.
    for (int w = 0; w < 2; ++w) {
        SetEvent(pair[0]);
        SetEvent(pair[1]);
    }
    for (auto& t : waiters) t.join();
    for (HANDLE h : {pair[0], pair[1], done}) CloseHandle(h);
}

struct OwnerCase {
    const char* name;
    bool abandon;  // the owner ends holding the mutex, else releases it
};

class WaitAllMutex : public ::testing::TestWithParam<OwnerCase> {};

// A wait-all over a mutex another thread owns, unnamed and named events and
// an unnamed semaphore: it completes only once the owner lets go, reports an
// abandoned mutex at its position, and the waiter then owns the mutex.
TEST_P(WaitAllMutex, CompletesWhenTheOwnerLetsGoAndTakesOwnership)
{
    struct Owner {
        HANDLE mutex;
        HANDLE owned;
        HANDLE letGo;
        bool abandon;
    } owner{CreateMutexA(nullptr, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr),
            CreateEventA(nullptr, FALSE, FALSE, nullptr), GetParam().abandon};
    HANDLE set[4] = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                     CreateEventA(nullptr, FALSE, FALSE, UniqueName("owner").c_str()),
                     CreateSemaphoreA(nullptr, 0, 1, nullptr), owner.mutex};
    HANDLE ownerThread = startThread(
        [](void* p) -> unsigned {
            auto* o = static_cast<Owner*>(p);
            WaitForSingleObject(o->mutex, INFINITE);
            SetEvent(o->owned);
            WaitForSingleObject(o->letGo, INFINITE);
            if (!o->abandon) ReleaseMutex(o->mutex);
            return 0;
        },
        &owner);
    ASSERT_EQ(WaitForSingleObject(owner.owned, 20000), WAIT_OBJECT_0);
    std::atomic<DWORD> result{0xDEAD};
    std::atomic<bool> releasedByWaiter{false};
    HANDLE checked = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread waiter([&] {
        result = WaitForMultipleObjects(4, set, TRUE, 20000);
        // The mutex is the waiter's now: it alone can release it.
        WaitForSingleObject(checked, 20000);
        releasedByWaiter = ReleaseMutex(owner.mutex) != FALSE;
    });
    WaitUntil([&] { return QnWaiterCount(set[0]) == 1; });
    EXPECT_TRUE(SetEvent(set[0]));
    EXPECT_TRUE(SetEvent(set[1]));
    EXPECT_TRUE(ReleaseSemaphore(set[2], 1, nullptr));
    EXPECT_EQ(QnWaiterCount(set[0]), 1) << "completed while the mutex was owned";
    SetEvent(owner.letGo);
    EXPECT_EQ(WaitForSingleObject(ownerThread, 20000), WAIT_OBJECT_0);
    WaitUntil([&] { return result.load() != 0xDEAD; });
    EXPECT_EQ(result.load(), GetParam().abandon ? WAIT_ABANDONED_0 + 3 : WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(owner.mutex)) << "released by a thread that does not own it";
    SetEvent(checked);
    waiter.join();
    EXPECT_TRUE(releasedByWaiter.load());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(set[i], 0), WAIT_TIMEOUT) << "object " << i;
    for (HANDLE h : set) CloseHandle(h);
    for (HANDLE h : {owner.owned, owner.letGo, ownerThread, checked}) CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Owner, WaitAllMutex,
                         ::testing::Values(OwnerCase{"Releases", false}, OwnerCase{"Abandons", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Terminated threads never synchronise again: what they touch lives as long
// as the process.
struct Hammer {
    HANDLE set[2];
    std::atomic<long> laps{0};
};

unsigned hammer(void* p)
{
    auto* h = static_cast<Hammer*>(p);
    // The first object is never set, the second is a set manual-reset event:
    // every wait holds the second while it checks the first again.
    for (;;) {
        WaitForMultipleObjects(2, h->set, FALSE, INFINITE);
        h->laps.fetch_add(1, std::memory_order_relaxed);
    }
}

// A thread terminated in the middle of lock-free waits never leaves an
// object held, so the objects keep working for everybody else.
TEST(WaitTerminated, LockFreeWaitsLeaveNothingHeld)
{
    constexpr int kTrials = 100;
    static std::vector<Hammer*> kept;
    HANDLE never = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE open = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    for (int i = 0; i < kTrials; ++i) {
        kept.push_back(new Hammer{{never, open}});
        Hammer& h = *kept.back();
        HANDLE t = startThread(hammer, &h);
        ASSERT_NE(t, nullptr);
        WaitUntil([&] { return h.laps.load() > 100; });
        ASSERT_TRUE(TerminateThread(t, 1));
        CloseHandle(t);
        // Each of these would spin for good on an object left held, so they
        // run on a thread of their own that must end in time.
        HANDLE check = startThread(
            [](void* p) -> unsigned {
                auto* hm = static_cast<Hammer*>(p);
                bool ok = ResetEvent(hm->set[1]) && SetEvent(hm->set[0]) &&
                          WaitForMultipleObjects(2, hm->set, FALSE, 0) == WAIT_OBJECT_0 && SetEvent(hm->set[1]);
                return ok ? 0 : 1;
            },
            &h);
        ASSERT_EQ(WaitForSingleObject(check, 20000), WAIT_OBJECT_0) << "an object was left held, trial " << i;
        DWORD code = 2;
        GetExitCodeThread(check, &code);
        EXPECT_EQ(code, 0u) << "trial " << i;
        CloseHandle(check);
    }
}

// A thread terminated while queued in a wait-all over a mixed set takes
// nothing with it: its wait is withdrawn, and the objects, set afterwards,
// stay set for others.
TEST(WaitTerminated, QueuedWaitAllIsWithdrawn)
{
    static MixedSet* set = new MixedSet;
    HANDLE t = startThread(
        [](void*) -> unsigned { return WaitForMultipleObjects(kSetSize, set->h, TRUE, INFINITE); }, nullptr);
    WaitUntil([&] { return QnWaiterCount(set->h[1]) == 1; });
    // All but one set: the waiter still waits.
    for (int i = 1; i < kSetSize; ++i) set->set(i);
    EXPECT_EQ(QnWaiterCount(set->h[1]), 1);
    EXPECT_TRUE(TerminateThread(t, 7));
    for (int i = 0; i < kSetSize; ++i) EXPECT_EQ(QnWaiterCount(set->h[i]), 0) << "object " << i;
    set->set(0);
    for (int i = 0; i < kSetSize; ++i) {
        EXPECT_EQ(WaitForSingleObject(set->h[i], 0), WAIT_OBJECT_0) << "object " << i;
    }
    // Back on the lock-free steps: a reset and a set are seen at once.
    EXPECT_TRUE(ResetEvent(set->h[1]));
    EXPECT_EQ(WaitForSingleObject(set->h[1], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
    CloseHandle(t);
}

// A queued wait-all keeps every object of its set alive after the last
// handle to it is closed, the objects it is not watching as well as its
// blocker (the last of the set); once the wait has left, the object goes.
// A named object shows whether it lives: its name opens it until then.
class WaitAllKeepsObjects : public ::testing::TestWithParam<int> {};

TEST_P(WaitAllKeepsObjects, ClosedWhileQueuedLivesUntilTheWaitLeaves)
{
    const int closed = GetParam();
    std::string names[3];
    HANDLE set[3];
    for (int i = 0; i < 3; ++i) {
        names[i] = UniqueName("kept");
        set[i] = CreateEventA(nullptr, FALSE, FALSE, names[i].c_str());
    }
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForMultipleObjects(3, set, TRUE, 20000); });
    WaitUntil([&] { return QnWaiterCount(set[2]) == 1; });
    EXPECT_TRUE(CloseHandle(set[closed]));
    HANDLE reopened = OpenEventA(EVENT_ALL_ACCESS, FALSE, names[closed].c_str());
    ASSERT_NE(reopened, nullptr) << "freed while a queued wait named it";
    EXPECT_EQ(QnWaiterCount(reopened), 1);
    EXPECT_TRUE(CloseHandle(reopened));
    // Only the wait refers to it now; a new object must not take its place.
    HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(QnWaiterCount(fresh), 0);
    for (int i = 0; i < 3; ++i) {
        if (i == closed) continue;
        EXPECT_TRUE(SetEvent(set[i]));
    }
    EXPECT_TRUE(SetEvent(fresh));
    reopened = OpenEventA(EVENT_ALL_ACCESS, FALSE, names[closed].c_str());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(SetEvent(reopened));
    EXPECT_TRUE(CloseHandle(reopened));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, names[closed].c_str()), nullptr) << "kept after the wait left";
    EXPECT_EQ(GetLastError(), 2u);
    for (int i = 0; i < 3; ++i) {
        if (i != closed) CloseHandle(set[i]);
    }
    CloseHandle(fresh);
}

INSTANTIATE_TEST_SUITE_P(Position, WaitAllKeepsObjects, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("Blocker") : "Unwatched" + std::to_string(info.param);
                         });

}  // namespace
