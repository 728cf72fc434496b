// Thread pools running jobs (CMtThreadHandler objects) on worker threads.
//
// A job is owned by the caller: the pool calls its ThreadHandlerProc() once
// on a worker, ignores the result and never deletes it. The job must stay
// alive until it has run or the pool is destroyed; jobs still queued when
// the pool is destroyed are dropped (never run). DispatchThread may be
// called from any thread and never blocks. Jobs run outside every pool lock
// and may run concurrently with each other. Both pools trace to standard
// output, each line prefixed with the calling thread's id.
#pragma once

#include "MtBoundedQueue.h"
#include "MtKernel.h"
#include "MtLinkedList.h"
#include "MtThread.h"

class CMtThreadPool {
public:
    virtual ~CMtThreadPool();
    // TRUE when the job was queued; FALSE when the pool cannot take it now
    // (the caller keeps the job).
    virtual BOOL DispatchThread(CMtThreadHandler* job) = 0;
};

// n workers (the argument capped at 64) fed by a queue of n slots.
// DispatchThread returns FALSE at once when the queue is full. The
// destructor stops the workers after their current job and joins them.
class CMtFixedThreadPool : public CMtThreadPool, public CMtThreadHandler {
public:
    explicit CMtFixedThreadPool(LONG threadCount);
    ~CMtFixedThreadPool() override;

    BOOL DispatchThread(CMtThreadHandler* job) override;

private:
    DWORD ThreadHandlerProc() override;

    CMtBoundedQueue m_queue;
    LONG m_nThreadCount;
    CMtEvent m_stopEvent;
    CMtKernelAutoPtrT<CMtThread> m_threads[64];
};

// Between min and max workers: a dispatch that finds no idle worker starts
// one (up to max, else it returns FALSE); a worker idle for the time-out
// leaves while more than min exist (INFINITE: never). min > max is refused
// with 87. Lock order: pool lock, then a list's lock; no lock is held while
// a job runs or while anything waits.
class CMtGrowableThreadPool : public CMtThreadPool, public CMtThreadHandler {
public:
    CMtGrowableThreadPool(LONG minThreads, LONG maxThreads, DWORD idleTimeoutMs);
    ~CMtGrowableThreadPool() override;

    BOOL DispatchThread(CMtThreadHandler* job) override;

private:
    struct SThreadRecord {
        BOOL inUse;
        DWORD threadId;
        CMtThread* thread;
    };

    DWORD ThreadHandlerProc() override;
    // Both called with the pool lock held.
    void StartWorker();
    CMtThread* RemoveSelf();
    // Stops every worker in the thread list and joins them, 64 at a time.
    void StopAndJoinWorkers();

    // Guards the records, the thread count and the thread list's membership.
    CMtCriticalSection m_poolLock;
    CMtEvent m_exitEvent;
    DWORD m_dwIdleTimeout;
    SThreadRecord* m_pRecords;
    LONG m_nRecords;
    CMtLinkedList<CMtThreadHandler*> m_jobs;
    CMtSemaphore m_jobsPending;
    LONG m_nMinThreads;
    LONG m_nMaxThreads;
    LONG m_nThreadCount;
    CMtLinkedList<CMtThread*> m_threadList;
    // One count per worker that is free to take a job and not yet promised
    // one; a worker that leaves takes its count with it.
    CMtSemaphore m_idle;
};
