/*
 * Keeps one message queue per thread, found by thread id through a registry of weak pointers,
 * while a thread_local holder keeps the calling thread's queue alive until the thread ends or
 * releases it. A queue is made either by its own thread on first use of Current, or ahead of time
 * by CreateFor and then adopted by the new thread. Any thread posts under the queue's lock, which
 * wakes blocked takers and calls an optional waker. Take scans items in order and can block on the
 * condition variable.
 */
#include "msgqueue.h"

#include <map>
#include <sys/syscall.h>
#include <unistd.h>

namespace qn::gui {

namespace {

// Never destroyed: a thread may end after main() returns, and its queue
// holder still unregisters itself then.
std::mutex& RegistryLock()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<DWORD, std::weak_ptr<ThreadQueue>>& Registry()
{
    static auto* r = new std::map<DWORD, std::weak_ptr<ThreadQueue>>;
    return *r;
}

// Release erases the registry entry before dropping the pointer, so Find stops returning the
// queue; when the last owner goes, the destructor finishes pending replies.
struct Holder {
    std::shared_ptr<ThreadQueue> q;
    void Release()
    {
        if (!q)
            return;
        {
            std::lock_guard g(RegistryLock());
            Registry().erase(q->ThreadId());
        }
        q.reset();
    }
    ~Holder() { Release(); }
};

Holder& ThisHolder()
{
    static thread_local Holder holder;
    return holder;
}

// Calls and sent messages pass every filter, so a filtered Take still delivers them.
bool Matches(const Item& it, HWND hWnd, UINT min, UINT max)
{
    if (it.call || it.reply)
        return true;
    if (hWnd && it.msg.hwnd != hWnd)
        return false;
    if (min == 0 && max == 0)
        return true;
    return it.msg.message >= min && it.msg.message <= max;
}

} // namespace

DWORD ThisThreadId()
{
    // The kernel's thread id, read once per thread.
    static thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

ThreadQueue::~ThreadQueue()
{
    for (Item& it : q_)
        if (it.reply)
            it.reply->Finish(0);
}

void ThreadQueue::ReleaseCurrent() { ThisHolder().Release(); }

std::shared_ptr<ThreadQueue> ThreadQueue::CreateFor(DWORD tid)
{
    auto q = std::make_shared<ThreadQueue>(tid);
    std::lock_guard g(RegistryLock());
    Registry()[tid] = q;
    return q;
}

void ThreadQueue::AdoptCurrent(std::shared_ptr<ThreadQueue> q)
{
    Holder& holder = ThisHolder();
    // A thread that already has a queue keeps it and ignores q.
    if (!holder.q)
        holder.q = std::move(q);
}

std::shared_ptr<ThreadQueue> ThreadQueue::Current()
{
    Holder& holder = ThisHolder();
    if (!holder.q) {
        holder.q = std::make_shared<ThreadQueue>(ThisThreadId());
        std::lock_guard g(RegistryLock());
        Registry()[holder.q->ThreadId()] = holder.q;
    }
    return holder.q;
}

std::shared_ptr<ThreadQueue> ThreadQueue::Find(DWORD tid)
{
    std::lock_guard g(RegistryLock());
    auto it = Registry().find(tid);
    return it == Registry().end() ? nullptr : it->second.lock();
}

void ThreadQueue::Post(Item item)
{
    std::function<void()> waker;
    {
        std::lock_guard g(m_);
        q_.push_back(std::move(item));
        // The waker is copied under the lock and called outside it, so a waker that posts or
        // replaces the waker cannot deadlock on m_.
        waker = waker_;
    }
    cv_.notify_all();
    if (waker)
        waker();
}

bool ThreadQueue::Take(Item& out, HWND hWnd, UINT min, UINT max, bool remove, bool wait)
{
    std::unique_lock g(m_);
    for (;;) {
        for (auto it = q_.begin(); it != q_.end(); ++it) {
            if (!Matches(*it, hWnd, min, max))
                continue;
            if (remove) {
                out = std::move(*it);
                q_.erase(it);
            } else {
                // A peek copies only the message; the call and reply stay with the queued item.
                out.msg = it->msg;
            }
            return true;
        }
        if (!wait)
            return false;
        // A wakeup, spurious or not, just rescans the whole queue.
        cv_.wait(g);
    }
}

std::size_t ThreadQueue::Size() const
{
    std::lock_guard g(m_);
    return q_.size();
}

void ThreadQueue::SetWaker(std::function<void()> waker)
{
    std::lock_guard g(m_);
    waker_ = std::move(waker);
}

} // namespace qn::gui
