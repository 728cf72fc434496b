// CMtMonitor and CMtCondition: hand-over order, waiting without blocking
// others, node reuse.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ThreadKit.h"
#include "stdout_capture.h"

// Looks inside a monitor; call only while holding it.
class CMtMonitorTestPeer {
public:
    // Counts conditions queued on the monitor's waiting list, which gives the number of threads
    // currently parked in WaitForCondition.
    static int Waiting(CMtMonitor& m) { return Count(&m.m_waiting); }
    static int Spare(CMtMonitor& m) { return Count(&m.m_free); }
    static DWORD TryTakeLock(CMtMonitor& m) { return m.m_lock.Wait(0); }

private:
    // Walks a circular list from the sentinel's successor back to the sentinel itself, so an empty
    // list, where the sentinel points to itself, counts 0.
    static int Count(CMtMonitor::CMtConditionNode* sentinel) {
        int n = 0;
        for (auto* node = sentinel->m_pNext; node != sentinel; node = node->m_pNext)
            ++n;
        return n;
    }
};

namespace {

// Guarded by the monitor: read by predicates only while it is held.
struct Shared {
    // Predicates compare against this value, and the main thread changes it only while inside the
    // monitor.
    int level = 0;
    std::vector<int> resumed;
};

class AtLeast : public CMtCondition {
public:
    AtLeast(const Shared& shared, int level) : m_shared(shared), m_level(level) {}
    BOOL IsSatisfied() override { return m_shared.level >= m_level; }

private:
    // Holds a reference, so the Shared object must outlive every condition built on it.
    const Shared& m_shared;
    int m_level;
};

// Enters the monitor only to take the count, so a polling caller never reads the list while
// another thread is changing it.
int WaitingNow(CMtMonitor& monitor) {
    monitor.Enter();
    const int n = CMtMonitorTestPeer::Waiting(monitor);
    monitor.Leave();
    return n;
}

} // namespace

TEST(Monitor, LeaveWithoutWaitersFreesIt) {
    CMtMonitor monitor;
    EXPECT_EQ(monitor.Status(), 0u);
    monitor.Enter();
    // The wait fails even on the thread that entered, so the lock is not reentrant for its holder.
    EXPECT_EQ(CMtMonitorTestPeer::TryTakeLock(monitor), WAIT_TIMEOUT) << "held";
    monitor.Leave();
    EXPECT_EQ(CMtMonitorTestPeer::TryTakeLock(monitor), WAIT_OBJECT_0) << "free again";
    // The successful probe above took the lock, so this Leave releases it before a last
    // Enter/Leave pair checks that the monitor still works.
    monitor.Leave();
    monitor.Enter();
    monitor.Leave();
}

TEST(Monitor, TrueConditionReturnsAtOnceStillHolding) {
    CMtMonitor monitor;
    Shared shared;
    shared.level = 1;
    AtLeast one(shared, 1);
    monitor.Enter();
    EXPECT_TRUE(monitor.WaitForCondition(&one));
    // A condition that already holds returns without queuing a node and without giving up the
    // lock.
    EXPECT_EQ(CMtMonitorTestPeer::TryTakeLock(monitor), WAIT_TIMEOUT);
    EXPECT_EQ(CMtMonitorTestPeer::Waiting(monitor), 0);
    monitor.Leave();
}

TEST(Monitor, EarlierWaiterResumesFirstAndHandsOnAtItsLeave) {
    CMtMonitor monitor;
    Shared shared;
    AtLeast first(shared, 1), second(shared, 2);
    auto waiter = [&](AtLeast* condition, int id) {
        monitor.Enter();
        monitor.WaitForCondition(condition);
        // Hand-over: the condition still holds and nobody else is inside.
        EXPECT_TRUE(condition->IsSatisfied());
        shared.resumed.push_back(id);
        monitor.Leave();
    };
    std::thread a(waiter, &first, 1);
    // Thread a must be queued before b starts, so the queue order is a, then b.
    ASSERT_TRUE(WaitUntil([&] { return WaitingNow(monitor) == 1; }));
    std::thread b(waiter, &second, 2);
    ASSERT_TRUE(WaitUntil([&] { return WaitingNow(monitor) == 2; }));

    monitor.Enter();
    // Level 2 satisfies both conditions; this Leave hands over to a, and a's own Leave then hands
    // over to b.
    shared.level = 2;
    monitor.Leave();
    a.join();
    b.join();
    monitor.Enter();
    EXPECT_EQ(shared.resumed, (std::vector<int>{1, 2}));
    EXPECT_EQ(CMtMonitorTestPeer::Waiting(monitor), 0);
    // Both finished waits have returned their nodes to the spare list.
    EXPECT_EQ(CMtMonitorTestPeer::Spare(monitor), 2);
    monitor.Leave();
}

TEST(Monitor, UnsatisfiedWaiterDoesNotBlockOthers) {
    CMtMonitor monitor;
    Shared shared;
    // The level never reaches this value unless the main thread sets it, so the waiter stays
    // parked for the whole run.
    AtLeast never(shared, 1000000);
    std::thread waiter([&] {
        monitor.Enter();
        monitor.WaitForCondition(&never);
        shared.resumed.push_back(1);
        monitor.Leave();
    });
    ASSERT_TRUE(WaitUntil([&] { return WaitingNow(monitor) == 1; }));
    std::vector<std::thread> others;
    for (int t = 0; t < 4; ++t) {
        others.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                monitor.Enter();
                ++shared.level;
                monitor.Leave();
            }
        });
    }
    for (auto& t : others)
        t.join();
    monitor.Enter();
    // Four threads times 200 increments gives 800, which shows that the parked waiter never
    // stopped the others from entering.
    EXPECT_EQ(shared.level, 800);
    EXPECT_EQ(CMtMonitorTestPeer::Waiting(monitor), 1);
    EXPECT_TRUE(shared.resumed.empty());
    // The next Leave finds the waiter's condition true and hands the monitor to it.
    shared.level = 1000000;
    monitor.Leave();
    waiter.join();
    EXPECT_EQ(shared.resumed, (std::vector<int>{1}));
}

// Ping-pong between two threads: every wait needs a node, yet the nodes of
// finished waits are reused.
TEST(Monitor, NodesOfFinishedWaitsAreReused) {
    CMtMonitor monitor;
    Shared shared;
    constexpr int kRounds = 500;
    struct Turn : CMtCondition {
        Turn(const Shared& s, int parity) : shared(s), parity(parity) {}
        // The level starts at 0, so the even player goes first and the turns then alternate on
        // each increment.
        BOOL IsSatisfied() override { return shared.level % 2 == parity; }
        const Shared& shared;
        int parity;
    };
    auto player = [&](int parity) {
        Turn myTurn(shared, parity);
        for (int i = 0; i < kRounds; ++i) {
            monitor.Enter();
            monitor.WaitForCondition(&myTurn);
            ++shared.level;
            monitor.Leave();
        }
    };
    std::thread even(player, 0), odd(player, 1);
    even.join();
    odd.join();
    monitor.Enter();
    EXPECT_EQ(shared.level, 2 * kRounds);
    EXPECT_EQ(CMtMonitorTestPeer::Waiting(monitor), 0);
    // No more than two waits can be pending at once, so reuse keeps the spare list at two nodes or
    // fewer instead of letting it grow with kRounds.
    EXPECT_LE(CMtMonitorTestPeer::Spare(monitor), 2);
    EXPECT_GE(CMtMonitorTestPeer::Spare(monitor), 1);
    monitor.Leave();
}
