// Internal to ThreadKit: the fixed pool's job ring. Declared in the exported
// headers only because the pool holds it by value.
//
// Counted by two semaphores (pending: jobs to take, free: slots to fill), so
// TryPut never blocks and Take is called only by a thread that has just
// taken one count of PendingSemaphore(). The slots and indices are guarded
// by the queue's critical section.
#pragma once

#include "MtCriticalSection.h"
#include "MtKernel.h"

class CMtThreadHandler;

class CMtBoundedQueue {
public:
    // Throws the system error when size < 1 (the semaphores cannot be made).
    explicit CMtBoundedQueue(LONG size);
    ~CMtBoundedQueue();

    CMtBoundedQueue(const CMtBoundedQueue&) = delete;
    CMtBoundedQueue& operator=(const CMtBoundedQueue&) = delete;

    // FALSE at once when every slot is full.
    BOOL TryPut(CMtThreadHandler* job);
    CMtThreadHandler* Take();
    CMtSemaphore& PendingSemaphore();

private:
    CMtCriticalSection m_lock;
    CMtThreadHandler** m_pSlots;
    CMtSemaphore m_pending;
    CMtSemaphore m_free;
    LONG m_nHead;
    LONG m_nTail;
    LONG m_nSize;
};
