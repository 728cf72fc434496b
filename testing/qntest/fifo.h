// A named pipe for tests of readers that must refuse one without blocking.
//
// A reader that opens the pipe anyway blocks in open() until some program
// opens the writing end: the fault under test would hang the suite. So once
// `bound` has passed, the writing end is opened and closed again and again
// (every 50 ms) until the object goes; each blocked reader then sees an
// empty stream, the code under test goes on and the test fails on what it
// checks (and on Released()). A reader that refuses the pipe never waits.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qntest {

class BlockingFifo {
public:
    explicit BlockingFifo(std::string path, std::chrono::milliseconds bound = std::chrono::seconds(5))
        : m_path(std::move(path))
    {
        ::unlink(m_path.c_str());
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_releaser = std::thread([this, bound] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_wake.wait_for(lock, bound, [this] { return m_done; }))
                return;
            while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
                // Succeeds only while a reader has the pipe open (or waits
                // in open for a writer).
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    m_released = true;
                }
            }
        });
    }
    ~BlockingFifo()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_releaser.join();
        ::unlink(m_path.c_str());
    }
    BlockingFifo(const BlockingFifo&) = delete;
    BlockingFifo& operator=(const BlockingFifo&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }
    // True when a reader blocked on the pipe and had to be let out.
    bool Released() const { return m_released; }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_released{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_releaser;
};

} // namespace qntest
