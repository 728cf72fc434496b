// CQnImageQueue: the bounded first-in-first-out channel of CDib pointers
// between the threads of a running pipeline.
//
// Ownership: an image in the queue belongs to the queue. Remove hands it to
// the caller; a failed Add leaves it with the caller, who deletes it.
// RemoveAll and the destructor delete what is still queued.
//
// Threads: any number of threads may Add and Remove at once; every list
// operation holds the queue's critical section for that operation only,
// never while waiting. The waiting forms try, then wait up to one interval
// outside the lock (ending early when an image is added or removed), pump
// one message of the calling thread and check the handler's stop flag, so a
// waiting call made on the GUI thread keeps the user interface alive. The
// three settings are read at the start of a waiting call without the lock
// and are changed only while no pipeline runs. Size() is a hint.
#pragma once

#include "qnbase.h"
#include "qnmfcgui.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CQnThreadHandler;

class AFX_EXT_CLASS CQnImageQueue : public CList<CDib*, CDib*> {
public:
    CQnImageQueue();
    ~CQnImageQueue() override;

    // False when the queue is bounded and full; the image stays the caller's.
    bool Add(CDib* image);
    // wait false: as Add(image); true: the waiting add with the queue's
    // wait limit and interval.
    bool Add(CDib* image, bool wait, CQnThreadHandler* handler);
    // Tries up to `limit` times (-1: until it fits or the handler's stop
    // flag is 1; 0: fails at once), waiting up to `milliseconds` after each
    // failed try; a wait ends early once the handler's stop flag is 1.
    // `handler` may be null.
    bool Add(CDib* image, DWORD milliseconds, int limit, CQnThreadHandler* handler);

    // The head, whatever it holds, or null when empty.
    CDib* Remove();
    CDib* Remove(bool wait, CQnThreadHandler* handler);
    // Like the waiting add; an image without a DIB handle is deleted, counts
    // as one try and is never returned.
    CDib* Remove(DWORD milliseconds, int limit, CQnThreadHandler* handler);

    void RemoveAll();
    int Size() const;
    // Waits up to `milliseconds` until the queue holds an image (returns at
    // once when it already does, early when one is added); true when it
    // holds one then. For callers that poll with the plain Remove and sleep
    // while the queue is empty. With a handler the wait also ends once its
    // stop flag is 1.
    bool WaitForImage(DWORD milliseconds, CQnThreadHandler* handler = NULL);

    // Idle waits of a consumer polling with the plain Remove: take the mark
    // before the Remove that found the queue empty, then wait up to
    // `milliseconds` for an add made after the mark (at once when one came
    // already). With a handler the wait also ends once its stop flag is 1.
    // Any thread; the queue is not locked while waiting.
    std::uint64_t AddMark() const;
    void WaitForAdd(std::uint64_t mark, DWORD milliseconds, CQnThreadHandler* handler = NULL);

    void SetMaxSize(int maxSize);
    int GetMaxSize() const;
    void SetWaitLimit(int limit);
    int GetWaitLimit() const;
    void SetWaitMilliSec(DWORD milliseconds);
    DWORD GetWaitMilliSec() const;

    // The settings dialog; false and nothing changed unless the user
    // confirms.
    bool Config();
    // The three settings as 32-bit little-endian ints: max size, wait limit,
    // wait interval. Loading takes the values as read, except the interval,
    // held to 1..60000 ms as the dialog holds it.
    bool SaveConfig(CArchive& ar);
    bool LoadConfig(CArchive& ar);

private:
    // Counts an add or a removal and wakes the waiting calls.
    void Changed(std::atomic<std::uint64_t>& counter);
    // Waits up to `milliseconds` for `counter` to move past `seen`.
    // Also ends as soon as `handler` (may be null) is asked to stop.
    void WaitForChange(const std::atomic<std::uint64_t>& counter, std::uint64_t seen, DWORD milliseconds,
                       CQnThreadHandler* handler = NULL);

    int m_nMaxSize;
    int m_nWaitLimit;
    DWORD m_dwWaitMilliSec;
    CRITICAL_SECTION m_csLock;

    // Early wake-up of waiting calls: adds wake waiting removes, removals
    // wake waiting adds. The condition has its own mutex and is signalled
    // only when someone waits.
    std::atomic<std::uint64_t> m_nAdded;
    std::atomic<std::uint64_t> m_nRemoved;
    std::atomic<int> m_nWaiters;
    std::mutex m_waitLock;
    std::condition_variable m_changed;
};
