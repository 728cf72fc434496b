/*
 * Holds CDib pointers first in first out, in the CList base under a critical section, so producer
 * and consumer threads can share it. Add and Remove try once; their waiting forms retry, sleeping
 * between tries on a condition variable that Changed wakes whenever m_nAdded or m_nRemoved moves.
 * An image in the queue belongs to it (RemoveAll and the destructor delete it), Remove hands it to
 * the caller, and a refused Add leaves it with the caller. Capacity, number of tries and wait per
 * try use -1 for no limit and are edited in a dialog and saved to an archive.
 */
#include "QnImageQueue.h"

#include "MtAutoLock.h"
#include "QnCoreUtil.h"
#include "QnImageQueueConfig.h"
#include "QnStopBell.h"
#include "QnThreadHandler.h"

#include <algorithm>
#include <chrono>

namespace {

// What the settings dialog accepts; a stored value outside it is held to it.
DWORD ClampedInterval(DWORD milliseconds) { return std::clamp<DWORD>(milliseconds, 1, 60000); }

} // namespace

CQnImageQueue::CQnImageQueue()
    : CList<CDib*, CDib*>(10),
      m_nMaxSize(10),
      m_nWaitLimit(-1),
      m_dwWaitMilliSec(100),
      m_nAdded(0),
      m_nRemoved(0),
      m_nWaiters(0)
{
    InitializeCriticalSection(&m_csLock);
}

CQnImageQueue::~CQnImageQueue()
{
    {
        CMtAutoLock lock(&m_csLock);
        while (!IsEmpty())
            delete RemoveHead();
    }
    DeleteCriticalSection(&m_csLock);
}

bool CQnImageQueue::Add(CDib* image)
{
    {
        CMtAutoLock lock(&m_csLock);
        // Example: with a capacity of 10 and 10 queued the image is refused and stays with the
        // caller.
        if (m_nMaxSize != -1 && GetCount() >= m_nMaxSize)
            return false;
        AddTail(image);
    }
    // Waiters are woken outside the list lock.
    Changed(m_nAdded);
    return true;
}

bool CQnImageQueue::Add(CDib* image, bool wait, CQnThreadHandler* handler)
{
    if (!wait)
        return Add(image);
    return Add(image, m_dwWaitMilliSec, m_nWaitLimit, handler);
}

bool CQnImageQueue::Add(CDib* image, DWORD milliseconds, int limit, CQnThreadHandler* handler)
{
    // A limit of 0 means no try at all; -1 never equals the try count, so the loop runs until the
    // image fits or a stop is requested.
    if (limit == 0)
        return false;
    for (int tries = 0;;) {
        // The counter is read before the try, so a removal between a failed try and the wait ends
        // the wait at once instead of sleeping the full interval.
        const std::uint64_t seen = m_nRemoved.load();
        if (Add(image))
            return true;
        WaitForChange(m_nRemoved, seen, milliseconds, handler);
        PumpOneMessage();
        ++tries;
        if (handler != NULL && handler->RequestStop())
            return false;
        if (tries == limit)
            return false;
    }
}

CDib* CQnImageQueue::Remove()
{
    CDib* image;
    {
        CMtAutoLock lock(&m_csLock);
        if (IsEmpty())
            return NULL;
        image = RemoveHead();
    }
    Changed(m_nRemoved);
    return image;
}

CDib* CQnImageQueue::Remove(bool wait, CQnThreadHandler* handler)
{
    if (!wait)
        return Remove();
    return Remove(m_dwWaitMilliSec, m_nWaitLimit, handler);
}

CDib* CQnImageQueue::Remove(DWORD milliseconds, int limit, CQnThreadHandler* handler)
{
    if (limit == 0)
        return NULL;
    for (int tries = 0;;) {
        const std::uint64_t seen = m_nAdded.load();
        CDib* image = Remove();
        // An image without a DIB handle is deleted and counted as a try, so callers only ever get
        // images with data.
        if (image != NULL && image->m_hDib != 0)
            return image;
        if (image != NULL) {
            delete image;
        } else {
            WaitForChange(m_nAdded, seen, milliseconds, handler);
            PumpOneMessage();
        }
        ++tries;
        if (handler != NULL && handler->RequestStop())
            return NULL;
        if (tries == limit)
            return NULL;
    }
}

// Removes nothing; true when something is queued, after at most one wait.
bool CQnImageQueue::WaitForImage(DWORD milliseconds, CQnThreadHandler* handler)
{
    const std::uint64_t seen = m_nAdded.load();
    {
        CMtAutoLock lock(&m_csLock);
        if (!IsEmpty())
            return true;
    }
    WaitForChange(m_nAdded, seen, milliseconds, handler);
    CMtAutoLock lock(&m_csLock);
    return !IsEmpty();
}

void CQnImageQueue::RemoveAll()
{
    {
        CMtAutoLock lock(&m_csLock);
        while (!IsEmpty())
            delete RemoveHead();
    }
    // Signalled as a removal, so adders waiting for room wake up.
    Changed(m_nRemoved);
}

// The hover hint reads the size on the GUI thread while link threads add and
// remove: the count is read under the list's lock.
int CQnImageQueue::Size() const
{
    CMtAutoLock lock(const_cast<CRITICAL_SECTION*>(&m_csLock));
    return static_cast<int>(GetCount());
}

// These setters take values as given; only Config and LoadConfig hold the interval to its range.
void CQnImageQueue::SetMaxSize(int maxSize) { m_nMaxSize = maxSize; }

int CQnImageQueue::GetMaxSize() const { return m_nMaxSize; }

void CQnImageQueue::SetWaitLimit(int limit) { m_nWaitLimit = limit; }

int CQnImageQueue::GetWaitLimit() const { return m_nWaitLimit; }

void CQnImageQueue::SetWaitMilliSec(DWORD milliseconds) { m_dwWaitMilliSec = milliseconds; }

DWORD CQnImageQueue::GetWaitMilliSec() const { return m_dwWaitMilliSec; }

bool CQnImageQueue::Config()
{
    SQnImageQueueSettings settings;
    // With a limit off, the dialog shows 5 queued images and 20 tries; example: capacity -1 shows
    // 5 with no limit ticked and stays -1 if the box is still ticked on OK.
    settings.queueSize = m_nMaxSize == -1 ? 5 : m_nMaxSize;
    settings.tries = m_nWaitLimit == -1 ? 20 : m_nWaitLimit;
    settings.interval = m_dwWaitMilliSec;
    settings.sizeNoLimit = m_nMaxSize == -1;
    settings.waitNoLimit = m_nWaitLimit == -1;
    if (!QnRunImageQueueConfigDlg(settings))
        return false;
    m_nMaxSize = settings.sizeNoLimit ? -1 : settings.queueSize;
    m_nWaitLimit = settings.waitNoLimit ? -1 : settings.tries;
    m_dwWaitMilliSec = ClampedInterval(settings.interval);
    return true;
}

bool CQnImageQueue::SaveConfig(CArchive& ar)
{
    // LoadConfig reads these three values back in this order.
    ar << m_nMaxSize;
    ar << m_nWaitLimit;
    ar << m_dwWaitMilliSec;
    return true;
}

bool CQnImageQueue::LoadConfig(CArchive& ar)
{
    ar >> m_nMaxSize;
    ar >> m_nWaitLimit;
    ar >> m_dwWaitMilliSec;
    // Example: a stored 0 becomes 1 and 100000 becomes 60000.
    m_dwWaitMilliSec = ClampedInterval(m_dwWaitMilliSec);
    return true;
}

// Lets a caller take a mark before checking its own state and then wait only for adds made after
// that mark.
std::uint64_t CQnImageQueue::AddMark() const { return m_nAdded.load(); }

void CQnImageQueue::WaitForAdd(std::uint64_t mark, DWORD milliseconds, CQnThreadHandler* handler)
{
    WaitForChange(m_nAdded, mark, milliseconds, handler);
}

// The counter moves before the waiter count is read, and a waiter counts
// itself before it reads the counter, so either the waiter sees the change
// or the change sees the waiter; the empty locked section orders the
// notification after a waiter that is between its check and its wait.
void CQnImageQueue::Changed(std::atomic<std::uint64_t>& counter)
{
    counter.fetch_add(1);
    // With no waiter the notify is skipped.
    if (m_nWaiters.load() > 0) {
        { std::lock_guard<std::mutex> g(m_waitLock); }
        m_changed.notify_all();
    }
}

// Returns on a change of counter, at the deadline or, with a handler, on a stop request; it
// reports none of these, so callers check the queue again.
void CQnImageQueue::WaitForChange(const std::atomic<std::uint64_t>& counter, std::uint64_t seen,
                                  DWORD milliseconds, CQnThreadHandler* handler)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (handler == NULL) {
        std::unique_lock<std::mutex> g(m_waitLock);
        m_nWaiters.fetch_add(1);
        m_changed.wait_until(g, deadline, [&] { return counter.load() != seen; });
        m_nWaiters.fetch_sub(1);
        return;
    }
    // A runner's stop rings the bell, which wakes this wait at once. A flag
    // written without ringing is still seen within a slice.
    const auto slice = std::chrono::milliseconds(QnIdleWait(10));
    CQnStopListener listener(m_waitLock, m_changed);
    std::unique_lock<std::mutex> g(m_waitLock);
    m_nWaiters.fetch_add(1);
    const auto done = [&] { return counter.load() != seen || handler->RequestStop(); };
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // Each wait is cut to one slice, so the stop flag is checked at least once per slice even
        // when nothing notifies.
        m_changed.wait_for(g, std::min<std::chrono::steady_clock::duration>(deadline - now, slice), done);
    }
    m_nWaiters.fetch_sub(1);
}
