// Kernel objects, wait results, collections, scope locks, owning pointers.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ThreadKit.h"

namespace {

// Names carry the process id, so test processes running side by side do not share named objects.
std::string UniqueName(const char* what) {
    return std::string("qn_threadkit_test_") + what + "_" + std::to_string(getpid());
}

unsigned long ThrownCode(void (*raise)()) {
    try {
        raise();
    } catch (unsigned long code) {
        return code;
    }
    // Returned only when raise() threw nothing, so it fails any comparison with a real code.
    return 0xDEADu;
}

} // namespace

TEST(WaitResults, ClassifyEveryKindOfResult) {
    struct Row {
        const char* what;
        BOOL actual;
        BOOL expected;
    };
    // Abandoned results run from 128 to 128 + count - 1: for 64 objects 191 = 128 + 63 is the
    // last, and for 1 object only 128 qualifies.
    const Row rows[] = {
        {"0 of 1 succeeded", CMtWaitSucceeded(0, 1), TRUE},
        {"1 of 1 is past the objects", CMtWaitSucceeded(1, 1), FALSE},
        {"time-out is no success", CMtWaitSucceeded(258, 2), FALSE},
        {"failure is no success", CMtWaitSucceeded(0xFFFFFFFF, 64), FALSE},
        {"128 of 1 abandoned", CMtWaitAbandoned(128, 1), TRUE},
        {"129 of 1 not abandoned", CMtWaitAbandoned(129, 1), FALSE},
        {"191 of 64 abandoned", CMtWaitAbandoned(191, 64), TRUE},
        {"127 below the range", CMtWaitAbandoned(127, 64), FALSE},
        {"258 is the time-out", CMtWaitTimeout(258), TRUE},
        {"0 is no time-out", CMtWaitTimeout(0), FALSE},
        {"all bits set failed", CMtWaitFailed(0xFFFFFFFF), TRUE},
        {"258 did not fail", CMtWaitFailed(258), FALSE},
        {"NULL is no handle", CMtIsValidHandle(NULL), FALSE},
        {"all bits set is no handle", CMtIsValidHandle(INVALID_HANDLE_VALUE), FALSE},
        {"anything else is", CMtIsValidHandle(reinterpret_cast<void*>(0x10)), TRUE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
    EXPECT_EQ(CMtWaitSucceededIndex(5), 5u);
    // The abandoned index subtracts 128: 130 gives 2.
    EXPECT_EQ(CMtWaitAbandonedIndex(130), 2u);
}

TEST(Errors, ThrownAsBareUnsignedLong) {
    // The error arrives as a plain unsigned long, not as an exception class.
    EXPECT_EQ(ThrownCode([] { CMtInternalThrowError(87, __FILE__, __LINE__); }), 87ul);
    // A semaphore whose maximum is below 1 is refused by the system call.
    EXPECT_EQ(ThrownCode([] { CMtSemaphore s(0, 0); }), 87ul);
}

// Builds a CMtKernel that creates no object, to check its state with no handle.
class BareKernel : public CMtKernel {};

TEST(KernelObjects, StatusOfCreatedOpenedAndUnsetObjects) {
    BareKernel bare;
    // With no handle, Status holds a nonzero code rather than 0.
    EXPECT_EQ(bare.Status(), 6u);
    EXPECT_EQ(bare.GetHandle(), nullptr);

    CMtEvent event;
    CMtMutex mutex;
    CMtSemaphore semaphore(0, 1);
    EXPECT_EQ(event.Status(), 0u);
    EXPECT_EQ(mutex.Status(), 0u);
    EXPECT_EQ(semaphore.Status(), 0u);
    EXPECT_TRUE(CMtIsValidHandle(event.GetHandle()));
    // The conversion to void* yields the same handle as GetHandle.
    EXPECT_EQ(static_cast<void*>(event), event.GetHandle());

    const std::string missing = UniqueName("missing");
    // Open-by-name constructors do not throw for a missing name; they leave a null handle and put
    // the error in Status.
    CMtEvent openedEvent(missing.c_str(), FALSE, EVENT_ALL_ACCESS);
    CMtMutex openedMutex(missing.c_str(), FALSE, MUTEX_ALL_ACCESS);
    CMtSemaphore openedSemaphore(missing.c_str(), FALSE, SEMAPHORE_ALL_ACCESS);
    for (CMtKernel* opened : std::initializer_list<CMtKernel*>{&openedEvent, &openedMutex,
                                                                &openedSemaphore}) {
        EXPECT_EQ(opened->GetHandle(), nullptr);
        EXPECT_EQ(opened->Status(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST(KernelObjects, SecondCreatorOfANameSharesTheExistingObject) {
    const std::string name = UniqueName("event");
    CMtEvent first(TRUE, TRUE, name.c_str());
    EXPECT_EQ(first.Status(), 0u);
    // Other creation arguments are ignored for an existing name.
    CMtEvent second(FALSE, FALSE, name.c_str());
    // The second creator gets a nonzero Status marking an existing name, yet holds a working
    // handle.
    EXPECT_EQ(second.Status(), 183u);
    // Both waits succeed, so the object kept the first creator's manual reset and signaled state.
    EXPECT_EQ(second.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(second.Wait(0), WAIT_OBJECT_0) << "still manual reset";
    first.Reset();
    EXPECT_EQ(second.Wait(0), WAIT_TIMEOUT);

    CMtEvent opened(name.c_str(), FALSE, EVENT_ALL_ACCESS);
    EXPECT_EQ(opened.Status(), 0u);
    // A Set through the opened handle is seen through the first.
    opened.Set();
    EXPECT_EQ(first.Wait(0), WAIT_OBJECT_0);
}

TEST(KernelObjects, EventOperations) {
    CMtEvent autoReset;
    // Default construction gives an unsignaled auto-reset event.
    EXPECT_EQ(autoReset.Wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(autoReset.Set());
    EXPECT_EQ(autoReset.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(autoReset.Wait(0), WAIT_TIMEOUT) << "auto reset after one wait";
    EXPECT_TRUE(autoReset.Pulse());
    EXPECT_EQ(autoReset.Wait(0), WAIT_TIMEOUT) << "a pulse with no waiter leaves it reset";
}

TEST(KernelObjects, SemaphoreReleaseReportsPreviousCountOnlyOnSuccess) {
    // Initial count 1, maximum 3: the first release takes it to 2, the second reports 2 and
    // reaches 3, and the third would pass 3 and fails.
    CMtSemaphore semaphore(1, 3);
    EXPECT_TRUE(semaphore.Release(1, NULL));
    LONG previous = -7;
    EXPECT_TRUE(semaphore.Release(1, &previous));
    EXPECT_EQ(previous, 2);
    previous = -7;
    EXPECT_FALSE(semaphore.Release(1, &previous));
    // On failure the previous-count output is left untouched, so it still holds the -7 marker.
    EXPECT_EQ(previous, -7);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
}

TEST(KernelObjects, WaitForTwoNamesWhichObjectFired) {
    CMtEvent self, other;
    other.Set();
    // The result is the index of the signaled object, 0 for this one and 1 for the argument; the
    // wait-all below times out because self is still unset.
    EXPECT_EQ(self.WaitForTwo(other, FALSE, 0), 1u);
    EXPECT_EQ(self.WaitForTwo(other, TRUE, 0), WAIT_TIMEOUT);
    self.Set();
    other.Set();
    EXPECT_EQ(self.WaitForTwo(other, FALSE, 0), 0u) << "the first object wins a tie";
}

TEST(WaitableCollection, HoldsAtMost64Handles) {
    std::vector<CMtEvent> events(64);
    CMtWaitableCollection full;
    for (CMtEvent& e : events)
        ASSERT_TRUE(full.AddObject(e));
    CMtEvent extra;
    // Each of the three AddObject forms (reference, pointer, raw handle) refuses a 65th handle.
    EXPECT_FALSE(full.AddObject(extra));
    EXPECT_FALSE(full.AddObject(&extra));
    EXPECT_FALSE(full.AddObject(extra.GetHandle()));
    EXPECT_EQ(full.GetCount(), 64);

    events[63].Set();
    // 63 is the position of the last event added.
    EXPECT_EQ(full.Wait(FALSE, 0), 63u) << "indices follow the order of adding";

    CMtWaitableCollection sixty, ten;
    for (int i = 0; i < 60; ++i)
        sixty.AddObject(events[i]);
    for (int i = 0; i < 10; ++i)
        ten.AddObject(&events[i]);
    // 60 + 10 exceeds 64, so AddCollection fails, yet the count reaches 64: handles are added up
    // to the limit before it reports failure.
    EXPECT_FALSE(sixty.AddCollection(ten));
    EXPECT_EQ(sixty.GetCount(), 64);

    CMtWaitableCollection copy(sixty);
    EXPECT_EQ(copy.GetCount(), 64);
    events[59].Set();
    // Only event 59 is signaled among the copy's handles, so its index is reported.
    EXPECT_EQ(copy.Wait(FALSE, 0), 59u);
    CMtWaitableCollection assigned;
    assigned = ten;
    EXPECT_EQ(assigned.GetCount(), 10);
}

TEST(WaitableCollection, WaitAllAndEmptyCollection) {
    CMtWaitableCollection empty;
    // An empty collection reports failure at once, even with INFINITE.
    EXPECT_EQ(empty.Wait(FALSE, INFINITE), 0xFFFFFFFFu);

    std::vector<CMtEvent> events(64);
    CMtWaitableCollection all;
    for (CMtEvent& e : events)
        all.AddObject(e);
    for (int i = 0; i < 63; ++i)
        events[i].Set();
    EXPECT_EQ(all.Wait(TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(events[0].Wait(0), WAIT_OBJECT_0) << "a failed wait-all takes nothing";
    // The check above consumed event 0's auto-reset signal, so it is set again before the wait-all
    // that should succeed.
    events[0].Set();
    events[63].Set();
    EXPECT_EQ(all.Wait(TRUE, 0), WAIT_OBJECT_0);
}

// Counts its destructions in the caller's int, so the test sees when the owner deletes it.
class CountedEvent : public CMtEvent {
public:
    explicit CountedEvent(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedEvent() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(KernelAutoPtr, OwnsOneObjectAndKeepsItOnSelfReset) {
    int destroyed = 0;
    {
        CMtKernelAutoPtrT<CMtEvent> owner;
        EXPECT_TRUE(owner.IsNull());
        CountedEvent* first = new CountedEvent(&destroyed);
        owner = first;
        EXPECT_FALSE(owner.IsNull());
        EXPECT_EQ(owner.GetHandle(), first->GetHandle());
        EXPECT_EQ(owner.Status(), 0u);
        // Assigning the pointer it already owns deletes nothing.
        owner = first;
        EXPECT_EQ(destroyed, 0);
        EXPECT_TRUE(owner->Set());
        EXPECT_EQ((*owner).Wait(0), WAIT_OBJECT_0);
        // A new pointer deletes the old one, and leaving the scope deletes the second.
        owner = new CountedEvent(&destroyed);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
}

// Each kind of lock must exclude the other thread: the unguarded counter
// only comes out right (and clean under the thread sanitizer) if it does.
TEST(AutoLock, EveryKindExcludesOtherThreads) {
    CMtMutex mutex;
    CMtMutex handleMutex;
    CRITICAL_SECTION raw;
    InitializeCriticalSection(&raw);
    CMtCriticalSection section;

    struct Kind {
        const char* what;
        std::function<void()> lockedStep;
    };
    long counter = 0;
    const Kind kinds[] = {
        {"mutex handle",
         [&] {
             CMtAutoLock lock(handleMutex.GetHandle());
             ++counter;
         }},
        {"CMtMutex",
         [&] {
             CMtAutoLock lock(mutex);
             ++counter;
         }},
        {"CRITICAL_SECTION*",
         [&] {
             CMtAutoLock lock(&raw);
             ++counter;
         }},
        {"CMtCriticalSection",
         [&] {
             CMtAutoLock lock(section);
             ++counter;
         }},
    };
    for (const Kind& kind : kinds) {
        // Reset for each kind: two threads of 2000 locked steps must give 4000.
        counter = 0;
        auto work = [&] {
            for (int i = 0; i < 2000; ++i)
                kind.lockedStep();
        };
        std::thread a(work), b(work);
        a.join();
        b.join();
        EXPECT_EQ(counter, 4000) << kind.what;
    }
    DeleteCriticalSection(&raw);
}

TEST(AutoLock, ReleaseFailureIsThrownByTheDestructor) {
    // Not a mutex at all: the wait succeeds, the release cannot.
    CMtEvent notAMutex(TRUE, TRUE);
    // The lock's constructor waits on the handle and its destructor releases it; on an event the
    // release fails, so leaving the lambda throws.
    auto scope = [&] { CMtAutoLock lock(notAMutex.GetHandle()); };
    try {
        scope();
        FAIL() << "a failed mutex release must throw";
    } catch (unsigned long code) {
        EXPECT_EQ(code, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    }
}

TEST(AutoLock, EntersAnAbandonedMutex) {
    CMtMutex mutex;
    // The taker thread acquires the mutex and ends without releasing it, which leaves it
    // abandoned.
    struct Taker : CMtThreadHandler {
        CMtMutex* mutex;
        DWORD ThreadHandlerProc() override { return mutex->Wait(INFINITE); }
    } taker;
    taker.mutex = &mutex;
    CMtThread owner(&taker, 0, NULL, 0);
    // Waiting for the thread to end makes sure the mutex is abandoned before the lock is taken.
    ASSERT_EQ(owner.Wait(INFINITE), WAIT_OBJECT_0);
    // The scope is entered although the wait reports abandonment, and the
    // release succeeds because the mutex is now owned here.
    EXPECT_NO_THROW({ CMtAutoLock lock(mutex); });
    // The lock released the mutex at the end of its scope, so this wait takes it again and the
    // release below returns it.
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    mutex.Release();
}
