// Per-thread message queues. Private.
// Thread-safe: any thread posts; only the owning thread takes.
#pragma once

#include "qnmfcgui/wintypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qn::gui {

DWORD ThisThreadId();

// Completion of a message sent from another thread, or of a call run on
// the GUI thread for a waiting caller.
struct Reply {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;
    void Finish(LRESULT r)
    {
        std::lock_guard g(m);
        result = r;
        done = true;
        cv.notify_all();
    }
    LRESULT Wait()
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return done; });
        return result;
    }
};

// A posted or sent message, or a call to run on the owning thread.
struct Item {
    MSG msg{};
    std::function<void()> call;
    std::shared_ptr<Reply> reply;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD tid) : tid_(tid) {}
    // Finishes every pending reply, so no sender waits for a dead thread.
    ~ThreadQueue();

    // The calling thread's queue, made on first use; it lives until the
    // thread ends.
    static std::shared_ptr<ThreadQueue> Current();
    // A queue for a thread that is about to start, registered at once so
    // messages can be posted to it; the thread adopts it.
    static std::shared_ptr<ThreadQueue> CreateFor(DWORD tid);
    static void AdoptCurrent(std::shared_ptr<ThreadQueue> q);
    // Ends the calling thread's queue now (a thread that is about to report
    // its end); pending replies are finished.
    static void ReleaseCurrent();
    // Null when that thread has no queue.
    static std::shared_ptr<ThreadQueue> Find(DWORD tid);

    void Post(Item item);
    // First item for hWnd (any when null) with a message in [min, max]
    // (all when both are 0); calls and sent messages always match.
    bool Take(Item& out, HWND hWnd, UINT min, UINT max, bool remove, bool wait);
    std::size_t Size() const;
    // Called after every post, on the posting thread (the GUI thread's queue
    // uses it to wake Qt's event loop).
    void SetWaker(std::function<void()> waker);
    DWORD ThreadId() const { return tid_; }

private:
    const DWORD tid_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> q_;
    std::function<void()> waker_;
};

} // namespace qn::gui
