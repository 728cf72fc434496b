/*
 * Starts minThreads workers up front. When a dispatch finds no idle worker, it starts another, up
 * to maxThreads. A worker above the minimum exits after waiting m_dwIdleTimeout without a job.
 * m_idle counts workers free to take a job, and m_jobsPending counts the jobs queued in m_jobs.
 * m_nThreadCount, the records and m_threadList change under m_poolLock. Each record ties a thread
 * id to its CMtThread, so an exiting worker can find and remove itself.
 */
#include <new>

#include "MtAutoLock.h"
#include "MtThreadPool.h"
#include "MtTrace.h"
#include "MtWaitableCollection.h"

namespace {
// Workers are joined this many at a time, with one collection wait per batch.
constexpr int kMaxJoinBatch = 64;
}

CMtGrowableThreadPool::CMtGrowableThreadPool(LONG minThreads, LONG maxThreads,
                                             DWORD idleTimeoutMs)
    : m_exitEvent(TRUE, FALSE), m_dwIdleTimeout(idleTimeoutMs), m_pRecords(NULL),
      m_nRecords(maxThreads), m_jobsPending(0, maxThreads), m_nMinThreads(minThreads),
      m_nMaxThreads(maxThreads), m_nThreadCount(0), m_idle(0, maxThreads) {
    // The semaphores above already refuse a max below 1. A min above max
    // would start more workers than there are records and idle counts.
    if (minThreads > maxThreads)
        CMtInternalThrowError(ERROR_INVALID_PARAMETER, __FILE__, __LINE__);
    // The () zero-fills the records, so every inUse starts FALSE.
    m_pRecords = new (std::nothrow) SThreadRecord[static_cast<size_t>(maxThreads)]();
    if (m_pRecords == NULL)
        CMtInternalThrowError(ERROR_OUTOFMEMORY, __FILE__, __LINE__);

    MtTrace("[0x%08lx] CMtGrowableThreadPool::CThreadPool\n", MtTraceThreadId());
    try {
        CMtAutoLock lock(m_poolLock);
        while (m_nThreadCount < m_nMinThreads) {
            StartWorker();
            ++m_nThreadCount;
        }
        // Each started worker counts as idle until a dispatch takes its count. With a minimum of
        // 3, three counts go in at once; with a minimum of 0, none do.
        if (m_nThreadCount > 0)
            m_idle.Release(m_nThreadCount, NULL);
    } catch (...) {
        // Started workers run on this object: join them before it goes.
        StopAndJoinWorkers();
        delete[] m_pRecords;
        throw;
    }
}

CMtGrowableThreadPool::~CMtGrowableThreadPool() {
    MtTrace("[0x%08lx] CMtGrowableThreadPool::~CThreadPool entered\n", MtTraceThreadId());
    StopAndJoinWorkers();
    MtTrace("[0x%08lx] CMtGrowableThreadPool::~CThreadPool returning\n", MtTraceThreadId());
    delete[] m_pRecords;
}

// The list is emptied and the exit event set within one hold of m_poolLock. A worker that times
// out afterwards no longer finds itself in m_threadList, so it gets NULL from RemoveSelf and
// leaves its object to this method.
void CMtGrowableThreadPool::StopAndJoinWorkers() {
    CMtLinkedList<CMtThread*> workers;
    {
        CMtAutoLock lock(m_poolLock);
        CMtThread* thread;
        while (m_threadList.Get(thread, 0))
            workers.Append(thread);
        m_exitEvent.Set();
    }
    while (!workers.IsEmpty()) {
        CMtKernelAutoPtrT<CMtThread> owners[kMaxJoinBatch];
        CMtWaitableCollection batch;
        CMtThread* thread;
        for (int n = 0; n < kMaxJoinBatch && workers.Get(thread, 0); ++n) {
            owners[n] = thread;
            batch.AddObject(thread);
        }
        // The owners leave scope only after this wait, so each thread object is deleted once its
        // thread has ended.
        batch.Wait(TRUE, INFINITE);
    }
}

// Callers hold m_poolLock. The thread is made suspended and resumed only once it is on the list
// and in a record, so RemoveSelf can find it when it exits.
void CMtGrowableThreadPool::StartWorker() {
    CMtThread* thread = new (std::nothrow) CMtThread(this, CREATE_SUSPENDED, NULL, 0);
    if (thread == NULL)
        CMtInternalThrowError(ERROR_OUTOFMEMORY, __FILE__, __LINE__);
    try {
        m_threadList.Append(thread);
    } catch (...) {
        // Never resumed, so it never touches the pool.
        delete thread;
        throw;
    }
    for (LONG i = 0; i < m_nRecords; ++i) {
        if (!m_pRecords[i].inUse) {
            m_pRecords[i].inUse = TRUE;
            m_pRecords[i].threadId = thread->GetThreadId();
            m_pRecords[i].thread = thread;
            break;
        }
    }
    thread->Resume();
}

// Called by an exiting worker with m_poolLock held. It clears each record whose id is the caller's
// and returns the object the caller must delete, or NULL.
CMtThread* CMtGrowableThreadPool::RemoveSelf() {
    const DWORD self = GetCurrentThreadId();
    CMtThread* thread = NULL;
    for (LONG i = 0; i < m_nRecords; ++i) {
        if (m_pRecords[i].inUse && m_pRecords[i].threadId == self) {
            if (thread == NULL)
                thread = m_pRecords[i].thread;
            m_pRecords[i].inUse = FALSE;
        }
    }
    // Absent once the destructor has taken the list: it then owns the object.
    if (thread == NULL || !m_threadList.Remove(thread))
        return NULL;
    return thread;
}

BOOL CMtGrowableThreadPool::DispatchThread(CMtThreadHandler* job) {
    MtTrace("[0x%08lx] CMtGrowableThreadPool::Dispatch called\n", MtTraceThreadId());
    // Taking an idle count without waiting reserves a free worker. A worker started here comes
    // with no idle count, since this job uses it. With a maximum of 4 and four busy workers, the
    // dispatch returns FALSE.
    if (m_idle.Wait(0) != WAIT_OBJECT_0) {
        CMtAutoLock lock(m_poolLock);
        if (m_nThreadCount < m_nMaxThreads) {
            MtTrace("[0x%08lx] CMtGrowableThreadPool::Dispatch thread creating new thread\n",
                    MtTraceThreadId());
            StartWorker();
            ++m_nThreadCount;
        } else {
            MtTrace("[0x%08lx] CMtGrowableThreadPool::Dispatch hit max threads\n",
                    MtTraceThreadId());
            return FALSE;
        }
    }
    {
        CMtAutoLock lock(m_poolLock);
        m_jobs.Append(job);
    }
    // The count rises only after the job is on m_jobs, so a worker woken by it finds the job.
    if (m_jobsPending.Release(1, NULL))
        MtTrace("Signaled jobs pending.\n");
    else
        MtTrace("Failed to signaled jobs pending.\n");
    return TRUE;
}

DWORD CMtGrowableThreadPool::ThreadHandlerProc() {
    MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc started\n", MtTraceThreadId());
    int jobs = 0;
    for (;;) {
        // The exit event is first, so it wins over pending jobs when both are signaled.
        DWORD result = m_exitEvent.WaitForTwo(m_jobsPending, FALSE, m_dwIdleTimeout);
        if (result == WAIT_OBJECT_0 + 1) {
            MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc have a job to do\n",
                    MtTraceThreadId());
            CMtThreadHandler* job = NULL;
            if (m_jobs.Get(job, INFINITE) && job != NULL) {
                job->ThreadHandlerProc();
                ++jobs;
            }
            // Finishing a job makes the worker idle again.
            m_idle.Release(1, NULL);
        } else if (result == WAIT_OBJECT_0) {
            MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc exit signaled\n",
                    MtTraceThreadId());
            break;
        } else if (result == WAIT_TIMEOUT) {
            MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc timed out\n",
                    MtTraceThreadId());
            CMtAutoLock lock(m_poolLock);
            if (m_nThreadCount > m_nMinThreads) {
                // The idle count leaves with the thread. When there is none to
                // take, a dispatch has just promised a job to an idle thread,
                // so this one stays for it.
                if (m_idle.Wait(0) != WAIT_OBJECT_0)
                    continue;
                // The count drops under the lock, so a dispatch sees room for a new worker at
                // once.
                --m_nThreadCount;
                CMtThread* self = RemoveSelf();
                // NULL here means StopAndJoinWorkers has taken the list and deletes the object
                // itself.
                if (self != NULL) {
                    MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc exiting\n",
                            MtTraceThreadId());
                    delete self;
                }
                break;
            }
            MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc min threads hit\n",
                    MtTraceThreadId());
        } else {
            MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc other failure\n",
                    MtTraceThreadId());
            // A failed wait ends the worker at any thread count. It gives up an idle count if one
            // is free, and delete on a NULL from RemoveSelf does nothing.
            CMtAutoLock lock(m_poolLock);
            m_idle.Wait(0);
            --m_nThreadCount;
            delete RemoveSelf();
            break;
        }
    }
    MtTrace("[0x%08lx] CMtGrowableThreadPool::ThreadHandlerProc done, %d jobs handled\n",
            MtTraceThreadId(), jobs);
    return 0;
}
