// Events, mutexes, semaphores and waits inside one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qnwin.h"
#include "qnwin/diag.h"
#include "test_util.h"

namespace {

// Creates a named manual-reset event that starts unsignalled, then tries the same name with each
// create and open call. Every call must return a handle or null, and must also leave its own
// last-error code. For successful calls that code may be zero, so the test cannot rely on whatever
// value was set before.
TEST(NamedObjects, CreateOpenAndKindRules)
{
    std::string base = UniqueName("named");
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, base.c_str());
    ASSERT_NE(ev, nullptr);
    // A name not yet in use creates a new object, and the call must report zero rather than leave
    // an earlier value.
    EXPECT_EQ(GetLastError(), 0u);

    // Each case pairs a call on the shared name with whether a handle should come back and the
    // exact code expected. The lambdas capture nothing, so they convert to the plain function
    // pointer in call.
    struct Case {
        const char* what;
        HANDLE (*call)(const char*);
        bool ok;
        DWORD error;
    };
    const Case cases[] = {
        {"create event again", [](const char* n) { return CreateEventA(nullptr, FALSE, TRUE, n); }, true, 183},
        {"open event", [](const char* n) { return OpenEventA(EVENT_ALL_ACCESS, FALSE, n); }, true, 0},
        {"create mutex on event name", [](const char* n) { return CreateMutexA(nullptr, FALSE, n); }, false, 6},
        {"create semaphore on event name", [](const char* n) { return CreateSemaphoreA(nullptr, 0, 1, n); }, false, 6},
        {"open mutex on event name", [](const char* n) { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, n); }, false, 6},
        {"create mapping on event name",
         [](const char* n) { return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, n); },
         false, 6},
    };
    for (const Case& c : cases) {
        // The sentinel 12345 matches no expected code, so a call that writes no error code fails
        // its check.
        SetLastError(12345);
        HANDLE h = c.call(base.c_str());
        EXPECT_EQ(h != nullptr, c.ok) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // Each returned handle is closed at once, so ev stays the only handle that outlives the
        // loop. The first case passes TRUE for the initial state, so a zero-timeout wait that
        // times out shows the existing unsignalled event was returned.
        if (h) {
            // The existing object's state wins over the creation arguments.
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << c.what;
            CloseHandle(h);
        }
    }

    // The name was never created. All four open calls, whatever kind they ask for, fail with null
    // and the same code.
    std::string missing = UniqueName("missing");
    SetLastError(0);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);

    // The name dies with the last handle.
    CloseHandle(ev);
    // Every handle from the loop is already closed, so closing ev leaves none. Opening by name
    // then fails with the same code as a name never used.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, base.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 2u);
}

// A create without a name still overwrites the 99 with zero.
TEST(NamedObjects, UnnamedCreateSetsZeroAndLastErrorIsPerThread)
{
    SetLastError(99);
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // The new thread starts with last error zero. Its own SetLastError(5) must stay inside that
    // thread.
    std::thread([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(5);
    }).join();
    // The join orders the other thread's write of 5 before this read. If the value were shared
    // across threads, 5 would show here instead of 77.
    SetLastError(77);
    std::thread([] { SetLastError(5); }).join();
    EXPECT_EQ(GetLastError(), 77u);
    CloseHandle(h);
}

// Every accepted pair has 0 <= initial <= maximum and a maximum of at least 1. Each refused pair
// breaks one of these: for example {6, 5} starts above the maximum, and {0, 0} has no room at all.
// All refusals share one code, and success must set zero.
TEST(Semaphore, CreationLimits)
{
    struct Case {
        LONG initial, maximum;
        bool ok;
    };
    const Case cases[] = {{0, 1, true}, {1, 1, true}, {5, 10, true}, {0, 0, false},
                          {1, 0, false}, {-1, 5, false}, {6, 5, false}, {0, -3, false}};
    for (const Case& c : cases) {
        SetLastError(0);
        HANDLE h = CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr);
        EXPECT_EQ(h != nullptr, c.ok) << c.initial << "/" << c.maximum;
        EXPECT_EQ(GetLastError(), c.ok ? 0u : 87u) << c.initial << "/" << c.maximum;
        if (h) CloseHandle(h);
    }
}

// The count starts at 2 of 3. Releasing 2 would make 4, which is over 3, so it fails. Releasing 0
// is refused as a bad argument. Releasing 1 then succeeds and reports 2 as the previous count.
TEST(Semaphore, ReleaseOverMaximumChangesNothing)
{
    HANDLE s = CreateSemaphoreA(nullptr, 2, 3, nullptr);
    LONG previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(GetLastError(), 298u);
    EXPECT_EQ(previous, -1) << "the previous count is written only on success";
    EXPECT_FALSE(ReleaseSemaphore(s, 0, &previous));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 2);
    // Exactly three immediate takes bring the count from 3 to 0, and a fourth times out. So the
    // refused releases added nothing to the count.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
    CloseHandle(s);
}

// The mutex is created owned by this thread, and the wait at once raises its recursion to 2.
// Another thread can neither take nor release it. The owner must release once per acquisition
// before anyone else gets it.
TEST(Mutex, RecursionAndOwnerCheckedRelease)
{
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion 2
    std::thread([m] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), 288u);
    }).join();
    EXPECT_TRUE(ReleaseMutex(m));
    // After one release the recursion is 1, so the mutex is still held and the other thread's wait
    // still times out.
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); }).join();
    EXPECT_TRUE(ReleaseMutex(m));
    // A release at recursion zero fails with the same code as a release by a thread that never
    // owned the mutex.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), 288u);
    std::thread([m] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    }).join();
    CloseHandle(m);
}

// The helper thread takes the mutex and ends without releasing it. The wait-any over {unsignalled
// event, m} then reports index 1 through WAIT_ABANDONED_0 + 1. The index is added to that base in
// the same way as to WAIT_OBJECT_0.
TEST(Mutex, AbandonedWhenOwningThreadEnds)
{
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    HANDLE set[2] = {other, m};
    EXPECT_EQ(WaitForMultipleObjects(2, set, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    // Now owned normally by this thread.
    EXPECT_TRUE(ReleaseMutex(m));
    // After the release the mutex is ordinary again. A new wait succeeds with WAIT_OBJECT_0 and
    // does not report abandonment a second time.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    CloseHandle(other);
}

// Every bad call passes INFINITE, so the check must fail before any blocking. A check made only
// after blocking would hang the test instead of failing it.
TEST(Wait, FailsAtOnceOnBadArguments)
{
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    HANDLE dup = nullptr;
    // dup is a second handle to the same semaphore, so a wait-all has to find repeats by object,
    // not by handle value.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), sem, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    // A full wait-all whose first and last handles name the same event; all
    // are set, so only the check stands between it and success.
    std::vector<HANDLE> fullSet;
    // This makes 63 distinct signalled manual-reset events. The appended copy of the first one
    // brings the list to 64 entries, and the repeat sits as far apart as possible.
    for (int i = 0; i < MAXIMUM_WAIT_OBJECTS - 1; ++i) fullSet.push_back(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The last entry is not a new event. The cleanup therefore closes only the first size - 1
    // entries.
    fullSet.push_back(fullSet.front());

    struct Case {
        const char* what;
        std::vector<HANDLE> handles;
        BOOL all;
        DWORD error;
    };
    const Case cases[] = {
        {"NULL handle", {nullptr}, FALSE, 6},
        {"closed handle", {ev, closed}, FALSE, 6},
        {"INVALID_HANDLE_VALUE", {INVALID_HANDLE_VALUE}, FALSE, 6},
        {"mapping is not waitable", {mapping}, FALSE, 6},
        {"same handle twice in wait-all", {ev, sem, ev}, TRUE, 87},
        {"duplicated handle in wait-all", {sem, dup}, TRUE, 87},
        {"first and last of 64 the same in wait-all", fullSet, TRUE, 87},
        {"no handles", {}, FALSE, 87},
        {"65 handles", std::vector<HANDLE>(65, ev), FALSE, 87},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        // If a wait went ahead with these arguments, WAIT_FAILED would not come back and the test
        // would block forever.
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.all, INFINITE),
                  WAIT_FAILED)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Duplicates are fine in a wait-any; nothing was taken by the failures.
    HANDLE anyDup[2] = {sem, dup};
    // The semaphore still has its single count, so none of the failed wait-alls took it. In a
    // wait-any the duplicate handle is allowed, and the lowest index, 0, wins.
    EXPECT_EQ(WaitForMultipleObjects(2, anyDup, FALSE, 0), WAIT_OBJECT_0);
    // A closed handle makes even an INFINITE wait fail at once. Closing it again fails with the
    // same code as the invalid-handle cases above.
    EXPECT_EQ(WaitForSingleObject(closed, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), 6u);
    for (HANDLE h : {ev, sem, dup, mapping}) CloseHandle(h);
    for (size_t i = 0; i + 1 < fullSet.size(); ++i) CloseHandle(fullSet[i]);
}

// a is an unsignalled auto-reset event, b is a semaphore holding 1, and c is a signalled
// auto-reset event. The first wait-any takes b (index 1) and leaves c alone. The second takes c,
// and the third finds nothing. With both a and c set, index 0 wins and c stays signalled, so a
// wait-any consumes only its winner.
TEST(Wait, LowestSatisfiableIndexWinsAndTakesOnlyThat)
{
    HANDLE a = CreateEventA(nullptr, FALSE, FALSE, UniqueName("lowest").c_str());
    HANDLE b = CreateSemaphoreA(nullptr, 1, 5, nullptr);
    HANDLE c = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE set[3] = {a, b, c};
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(c);
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
    for (HANDLE h : set) CloseHandle(h);
}

TEST(Wait, WaitAllTakesNothingUntilItCanTakeEverything)
{
    HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE set[3] = {sem, m, ev};
    // ev is unsignalled, so the wait-all times out. It must not keep the semaphore or the mutex it
    // could have taken.
    EXPECT_EQ(WaitForMultipleObjects(3, set, TRUE, 0), WAIT_TIMEOUT);
    // The semaphore and the mutex are still free for others.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    }).join();

    // 0xDEAD is not a value the wait returns, so while result holds it the waiter has not come
    // back.
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForMultipleObjects(3, set, TRUE, 10000); });
    // Waiting until one waiter is counted on ev ensures the next steps happen while the wait-all
    // is blocked.
    WaitUntil([&] { return QnWaiterCount(ev) == 1; });
    // Taking the semaphore meanwhile is allowed: the blocked wait-all holds
    // nothing.
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    // The semaphore is now empty, so the wait-all cannot finish. The auto-reset event therefore
    // stays signalled for this thread's zero-timeout wait, which resets it again.
    SetEvent(ev);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0) << "the event must not be held by the incomplete wait-all";
    // ev is set again while the semaphore is still empty, so the waiter must still be blocked.
    // Releasing the semaphore afterwards makes all three objects available at once.
    SetEvent(ev);
    EXPECT_EQ(result.load(), 0xDEADu);
    EXPECT_TRUE(ReleaseSemaphore(sem, 1, nullptr));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    // All three were taken at once: the event is reset, the semaphore is
    // empty and the mutex belongs to the (finished) waiter, so it is abandoned.
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0);
    ReleaseMutex(m);
    for (HANDLE h : set) CloseHandle(h);
}

// The flag chooses a manual- or auto-reset event. expectReleased is how many of the four waiters
// one pulse should free: all four for manual reset, one for auto reset.
struct PulseCase {
    BOOL manual;
    int expectReleased;
};

class PulseEventTest : public ::testing::TestWithParam<PulseCase> {};

// Four threads wait on the event with a 3000 ms limit. Once all four are queued, a single pulse
// must free expectReleased of them and leave the event reset. The rest are freed one at a time by
// SetEvent, and none may time out.
TEST_P(PulseEventTest, ReleasesCurrentWaitersThenResets)
{
    const PulseCase& c = GetParam();
    HANDLE ev = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    constexpr int kWaiters = 4;
    std::atomic<int> released{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&] {
            DWORD r = WaitForSingleObject(ev, 3000);
            (r == WAIT_OBJECT_0 ? released : timedOut)++;
        });
    }
    WaitUntil([&] { return QnWaiterCount(ev) == kWaiters; });
    EXPECT_TRUE(PulseEvent(ev));
    // The pulse hands the event over at once: whoever is still queued was not
    // released.
    EXPECT_EQ(QnWaiterCount(ev), kWaiters - c.expectReleased);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT) << "a pulse leaves the event reset";
    WaitUntil([&] { return released.load() == c.expectReleased; });
    // Only the auto-reset case enters this loop, for k = 1 to 3. Each set frees one waiter, and
    // the loop waits for that before the next set. Two sets on an already signalled auto-reset
    // event would count only once.
    for (int k = c.expectReleased; k < kWaiters; ++k) {
        SetEvent(ev);
        WaitUntil([&] { return released.load() == k + 1; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_EQ(timedOut.load(), 0);
    CloseHandle(ev);
}

// The third argument names the instances "Manual" and "Auto" from the flag.
INSTANTIATE_TEST_SUITE_P(ManualAndAuto, PulseEventTest,
                         ::testing::Values(PulseCase{TRUE, 4}, PulseCase{FALSE, 1}),
                         [](const auto& info) { return info.param.manual ? std::string("Manual") : "Auto"; });

TEST(Wait, SemaphoreReleasedByNServesWaitersInArrivalOrder)
{
    HANDLE sem = CreateSemaphoreA(nullptr, 0, 10, nullptr);
    constexpr int kWaiters = 5;
    std::vector<std::thread> threads;
    std::vector<int> order;
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // gate counts waiters that have recorded their index. The main thread waits on it for exactly
    // three instead of polling order.
    HANDLE gate = CreateSemaphoreA(nullptr, 0, kWaiters, nullptr);
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&, i] {
            // Each thread is queued only after the one before it is counted, so thread i is the
            // (i+1)th arrival.
            EXPECT_EQ(WaitForSingleObject(sem, 10000), WAIT_OBJECT_0);
            EnterCriticalSection(&cs);
            order.push_back(i);
            LeaveCriticalSection(&cs);
            ReleaseSemaphore(gate, 1, nullptr);
        });
        // Queue them one after the other so arrival order is known.
        WaitUntil([&] { return QnWaiterCount(sem) == i + 1; });
    }
    // Releasing 3 with five queued frees three at once. QnWaiterCount shows the two left straight
    // away, before any freed thread has run.
    EXPECT_TRUE(ReleaseSemaphore(sem, 3, nullptr));
    EXPECT_EQ(QnWaiterCount(sem), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(gate, 10000), WAIT_OBJECT_0);
    EnterCriticalSection(&cs);
    std::vector<int> firstThree(order.begin(), order.end());
    LeaveCriticalSection(&cs);
    // The three freed threads may record in any order. Only which threads were served is fixed,
    // namely the first three to arrive: 0, 1 and 2.
    std::sort(firstThree.begin(), firstThree.end());
    EXPECT_EQ(firstThree, (std::vector<int>{0, 1, 2}));
    // The last two counts free threads 3 and 4, so every join returns.
    EXPECT_TRUE(ReleaseSemaphore(sem, 2, nullptr));
    for (auto& t : threads) t.join();
    EXPECT_EQ(order.size(), 5u);
    DeleteCriticalSection(&cs);
    CloseHandle(sem);
    CloseHandle(gate);
}

TEST(Wait, TimeoutReturnsAfterTheTimeAndLeavesNoWaiterBehind)
{
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD start = GetTickCount();
    // The alertable variant, with a 30 ms limit, must not return early. The unsigned tick
    // difference stays correct even if the counter wraps between the two reads.
    EXPECT_EQ(WaitForSingleObjectEx(ev, 30, TRUE), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - start, 30u);
    // A later signal stays for the next waiter instead of going to the one
    // that gave up.
    SetEvent(ev);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    CloseHandle(ev);
}

// Four threads each make 2000 increments through their own handles. The read and the write of
// counter are separate steps, so the total comes to exactly 8000 only if every handle opened by
// name reaches the one mutex created here.
TEST(Wait, NamedMutexKeepsACounterExactUnderContention)
{
    std::string name = UniqueName("counter");
    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread uses a handle of its own to the same named mutex.
            HANDLE mine = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
            for (int i = 0; i < kRounds; ++i) {
                // An ASSERT inside the lambda returns only from that thread's function.
                ASSERT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_OBJECT_0);
                long v = counter;
                counter = v + 1;
                ASSERT_TRUE(ReleaseMutex(mine));
            }
            CloseHandle(mine);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    CloseHandle(m);
}

TEST(Wait, WaitAllOnNeighbouringMutexesNeverDeadlocks)
{
    // Five threads each take two neighbouring mutexes of a ring with one
    // wait-all. Taking them one by one would deadlock; an atomic wait-all
    // cannot.
    constexpr int kSeats = 5;
    constexpr int kMeals = 300;
    HANDLE forks[kSeats];
    for (HANDLE& f : forks) f = CreateMutexA(nullptr, FALSE, nullptr);
    std::atomic<int> meals{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kSeats; ++s) {
        threads.emplace_back([&, s] {
            // Seat s takes fork s and fork s + 1, wrapping around. Seat 4 pairs fork 4 with fork
            // 0, which closes the ring.
            HANDLE pair[2] = {forks[s], forks[(s + 1) % kSeats]};
            for (int i = 0; i < kMeals; ++i) {
                // The 20000 ms limit turns a deadlock into a failed assertion instead of a hang.
                ASSERT_EQ(WaitForMultipleObjects(2, pair, TRUE, 20000), WAIT_OBJECT_0);
                meals++;
                ASSERT_TRUE(ReleaseMutex(pair[0]));
                ASSERT_TRUE(ReleaseMutex(pair[1]));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(meals.load(), kSeats * kMeals);
    for (HANDLE f : forks) CloseHandle(f);
}

// The owner may enter again without blocking. Another thread's try fails while the section is
// held, even at depth two. Only after two leaves, matching two entries, can another thread get it.
TEST(CriticalSection, ReentrantAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        EXPECT_TRUE(TryEnterCriticalSection(&cs));
        LeaveCriticalSection(&cs);
    }).join();
    DeleteCriticalSection(&cs);
}

}  // namespace
