/*
 * A set number of worker threads, each made with this object as its handler, take jobs from a
 * bounded queue with one slot per worker. DispatchThread fails rather than waits when every slot
 * holds a job. The manual-reset stop event is set once and ends every worker; the destructor sets
 * it and then waits for all of them.
 */
#include "MtThreadPool.h"
#include "MtTrace.h"
#include "MtWaitableCollection.h"

namespace {
constexpr LONG kMaxWorkers = 64;

// A request above 64 is cut to 64, so 100 gives 64 and 8 stays 8.
LONG CappedCount(LONG requested) { return requested < kMaxWorkers ? requested : kMaxWorkers; }
} // namespace

CMtFixedThreadPool::CMtFixedThreadPool(LONG threadCount)
    : m_queue(CappedCount(threadCount)), m_nThreadCount(CappedCount(threadCount)),
      m_stopEvent(TRUE, FALSE) {
    MtTrace("[0x%08lx] CMtFixedThreadPool::CMtFixedThreadPool\n", MtTraceThreadId());
    try {
        for (LONG i = 0; i < m_nThreadCount; ++i)
            m_threads[i] = new CMtThread(this, 0, NULL, 0);
    } catch (...) {
        // Workers already running use this object: stop and join them
        // before the members they read go away.
        m_stopEvent.Set();
        for (LONG i = 0; i < m_nThreadCount; ++i) {
            if (!m_threads[i].IsNull())
                m_threads[i]->Wait(INFINITE);
        }
        throw;
    }
}

CMtFixedThreadPool::~CMtFixedThreadPool() {
    MtTrace("[0x%08lx] CMtFixedThreadPool::~CMtFixedThreadPool entered\n", MtTraceThreadId());
    CMtWaitableCollection workers;
    // Every handle is gathered before the stop, so the wait covers each worker.
    for (LONG i = 0; i < m_nThreadCount; ++i)
        workers.AddObject(m_threads[i].GetHandle());
    m_stopEvent.Set();
    workers.Wait(TRUE, INFINITE);
    MtTrace("[0x%08lx] CMtFixedThreadPool::~CMtFixedThreadPool returning\n", MtTraceThreadId());
}

BOOL CMtFixedThreadPool::DispatchThread(CMtThreadHandler* job) { return m_queue.TryPut(job); }

DWORD CMtFixedThreadPool::ThreadHandlerProc() {
    MtTrace("[0x%08lx] CMtFixedThreadPool::ThreadHandlerProc started\n", MtTraceThreadId());
    int handled = 0;
    for (;;) {
        // The stop event comes first, so it wins over queued jobs.
        DWORD result = m_stopEvent.WaitForTwo(m_queue.PendingSemaphore(), FALSE, INFINITE);
        // WAIT_OBJECT_0 + 1 means a pending count was taken, so Take finds a filled slot. A stop
        // or a failed wait ends the worker.
        if (result != WAIT_OBJECT_0 + 1)
            break;
        CMtThreadHandler* job = m_queue.Take();
        if (job != NULL) {
            job->ThreadHandlerProc();
            ++handled;
        }
    }
    MtTrace("[0x%08lx] CMtFixedThreadPool::ThreadHandlerProc done, %d jobs handled\n",
            MtTraceThreadId(), handled);
    return 0;
}
