/*
 * A fixed ring of job pointers counted by two semaphores: m_free holds one count per empty slot
 * and m_pending one per filled slot, while m_lock guards the indices. TryPut takes a free count
 * without waiting and fails when none is left. Both indices wrap modulo m_nSize.
 */
#include "MtBoundedQueue.h"

#include <new>

#include "MtAutoLock.h"

CMtBoundedQueue::CMtBoundedQueue(LONG size)
    : m_pSlots(NULL), m_pending(0, size), m_free(size, size), m_nHead(0), m_nTail(0),
      m_nSize(size) {
    // The semaphores refuse a size below 1 before any slot memory is asked for.
    m_pSlots = new (std::nothrow) CMtThreadHandler*[static_cast<size_t>(size)]();
    if (m_pSlots == NULL)
        CMtInternalThrowError(ERROR_OUTOFMEMORY, __FILE__, __LINE__);
}

CMtBoundedQueue::~CMtBoundedQueue() { delete[] m_pSlots; }

BOOL CMtBoundedQueue::TryPut(CMtThreadHandler* job) {
    if (m_free.Wait(0) != WAIT_OBJECT_0)
        return FALSE;
    {
        CMtAutoLock lock(m_lock);
        m_pSlots[m_nTail] = job;
        m_nTail = (m_nTail + 1) % m_nSize;
    }
    m_pending.Release(1, NULL);
    return TRUE;
}

// Take does not wait: the caller must already hold a pending count, taken through
// PendingSemaphore.
CMtThreadHandler* CMtBoundedQueue::Take() {
    CMtThreadHandler* job;
    {
        CMtAutoLock lock(m_lock);
        job = m_pSlots[m_nHead];
        m_nHead = (m_nHead + 1) % m_nSize;
    }
    m_free.Release(1, NULL);
    return job;
}

CMtSemaphore& CMtBoundedQueue::PendingSemaphore() { return m_pending; }
