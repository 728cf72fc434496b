/*
 * Keeps the process-wide list of waits that a stop request must wake. Each CQnStopListener links
 * itself in at the head of a doubly linked list under the bell's mutex, and unlinks itself when it
 * is destroyed. QnStoreStopFlag walks that list whenever it stores 1. QnSleepUnlessStopped wraps a
 * local lock and condition in a listener, and QnIdleWait lets a test shorten idle waits.
 */
#include "QnStopBell.h"

#include <atomic>
#include <chrono>

namespace {

struct SBell {
    std::mutex lock;
    CQnStopListener* head = nullptr;
};

SBell& Bell()
{
    // A function-local static, so it is built on first use even when listeners are created during
    // static initialization.
    static SBell bell;
    return bell;
}

std::atomic<DWORD> g_idleWaitForTest{0};

} // namespace

CQnStopListener::CQnStopListener(std::mutex& lock, std::condition_variable& wake)
    : m_lock(lock), m_wake(wake), m_pPrev(nullptr), m_pNext(nullptr)
{
    SBell& bell = Bell();
    std::lock_guard<std::mutex> g(bell.lock);
    m_pNext = bell.head;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = this;
    bell.head = this;
}

CQnStopListener::~CQnStopListener()
{
    SBell& bell = Bell();
    std::lock_guard<std::mutex> g(bell.lock);
    // Only the head has no predecessor, so removing the head moves the list's head to the next
    // listener.
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    else
        bell.head = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
}

void QnStoreStopFlag(int& flag, int value)
{
    std::atomic_ref<int>(flag).store(value, std::memory_order_relaxed);
    // Only 1 rings the bell; the 0 that a runner stores before it starts wakes nobody.
    if (value != 1)
        return;
    SBell& bell = Bell();
    std::lock_guard<std::mutex> g(bell.lock);
    for (CQnStopListener* l = bell.head; l != nullptr; l = l->m_pNext) {
        // Taking the waiter's lock orders the store before its next look at
        // the flag; a waiter already asleep gets the notification.
        { std::lock_guard<std::mutex> w(l->m_lock); }
        l->m_wake.notify_all();
    }
}

DWORD QnIdleWait(DWORD milliseconds)
{
    // Zero means no test hook is set, so the caller's length is used.
    const DWORD hook = g_idleWaitForTest.load(std::memory_order_relaxed);
    return hook != 0 ? hook : milliseconds;
}

void QnSetIdleWaitForTest(DWORD milliseconds) { g_idleWaitForTest.store(milliseconds, std::memory_order_relaxed); }

void QnSleepUnlessStopped(CQnThreadHandler& handler, DWORD milliseconds)
{
    std::mutex lock;
    std::condition_variable wake;
    CQnStopListener listener(lock, wake);
    std::unique_lock<std::mutex> g(lock);
    // The predicate is checked under the lock before the first sleep and after every wake. A 1
    // stored before this point ends the wait at once, and a later one arrives as a notification.
    wake.wait_for(g, std::chrono::milliseconds(milliseconds), [&] { return handler.RequestStop(); });
}
