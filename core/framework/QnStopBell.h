// The stop bell: how a runner's stop request reaches handler threads that
// are asleep in an idle wait.
//
// A stop flag is a plain int that no one notifies. A wait that should end
// when its handler is asked to stop registers its lock and condition as a
// listener for as long as it waits, and looks at the flag under that lock
// before it sleeps. A runner stores 1 through QnStoreStopFlag, which then
// takes each listener's lock in turn and wakes it: a waiter either saw the
// 1 under its lock already or is asleep when the bell reaches it, so no
// stop request is slept through. Waits still look at the flag on their own
// now and then, for flags written by code that does not ring.
//
// Lock order: the bell's list, then a listener's lock. A waiter registers
// before it takes its lock and unregisters after it has left it.
#pragma once

#include "QnThreadHandler.h"

#include <condition_variable>
#include <mutex>

class CQnStopListener {
public:
    CQnStopListener(std::mutex& lock, std::condition_variable& wake);
    ~CQnStopListener();
    CQnStopListener(const CQnStopListener&) = delete;
    CQnStopListener& operator=(const CQnStopListener&) = delete;

private:
    friend void QnStoreStopFlag(int& flag, int value);

    std::mutex& m_lock;
    std::condition_variable& m_wake;
    CQnStopListener* m_pPrev;
    CQnStopListener* m_pNext;
};

// A runner's write of its stop flag (relaxed, as every access to it);
// storing 1 also wakes every registered wait, each of which looks at its
// own handler's flag.
void QnStoreStopFlag(int& flag, int value);

// How long an idle wait with the built-in length `milliseconds` lasts
// before it looks at its stop flag on its own (the test hook's length when
// one is set).
DWORD QnIdleWait(DWORD milliseconds);

// Sleeps up to `milliseconds`; returns early once the handler is asked to
// stop.
void QnSleepUnlessStopped(CQnThreadHandler& handler, DWORD milliseconds);
