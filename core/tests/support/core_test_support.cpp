/*
 * Supplies the shared QnCore test helpers: waiting on the GUI thread, frames that carry a sequence
 * number in their file name, a thread handler built from std::function hooks, a call log and a
 * scoped limit on file growth. CTestHandler counts each entry into and exit from its loop and
 * every AfterStop, so a test can check how the handler base drove it. CFileSizeLimit undoes, when
 * destroyed, only what its constructor managed to set.
 */
#include "core_test_support.h"

#include "QnCoreUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

std::filesystem::path PrivateTempPath(const std::string& name)
{
    return std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
}

std::vector<std::string> Strings(const CStringArray& a)
{
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back((LPCTSTR)a[i]);
    return out;
}

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The condition is tested before the deadline, so a condition that holds on the last pass
        // still returns true.
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpOneMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

CDib* NewFrame(int sequence, bool valid)
{
    CDib* frame = new CDib;
    if (valid)
        frame->Create24Bits(1, 1);
    frame->m_fileName.Format("%d", sequence);
    return frame;
}

int FrameSequence(const CDib* frame) { return std::atoi((LPCTSTR)frame->m_fileName); }

CTestHandler::CTestHandler(const char* name) { Name() = name; }

bool CTestHandler::BeforeRun() { return beforeRun ? beforeRun() : CQnThreadHandler::BeforeRun(); }

bool CTestHandler::AfterStop()
{
    // Counted before the hook runs, so a failing hook is still counted.
    afterStops.fetch_add(1);
    return afterStop ? afterStop() : CQnThreadHandler::AfterStop();
}

unsigned CTestHandler::QnProc()
{
    loopsEntered.fetch_add(1);
    unsigned code = 0;
    if (loop) {
        code = loop(*this);
    } else {
        while (!RequestStop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loopsLeft.fetch_add(1);
    return code;
}

void CCallLog::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.push_back(entry);
}

std::vector<std::string> CCallLog::Entries() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_entries;
}

int PumpsDuring(const std::function<void()>& body, int posted)
{
    int taken = 0;
    // GetCurrentThreadId inside the lambda is the worker's own id, so the messages wait in the
    // worker's queue for body to pump.
    std::thread worker([&] {
        for (int i = 0; i < posted; ++i)
            PostThreadMessage(GetCurrentThreadId(), WM_USER + 50, 0, 0);
        body();
        MSG msg;
        int left = 0;
        while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE))
            ++left;
        // For example, 64 posted and 60 drained afterwards gives 4 taken.
        taken = posted - left;
    });
    worker.join();
    return taken;
}

CFileSizeLimit::CFileSizeLimit(rlim_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    // Ignoring SIGXFSZ makes a write past the limit fail instead of ending the process.
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit stays as it was.
    rlimit small = m_saved;
    small.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

CFileSizeLimit::~CFileSizeLimit()
{
    if (m_set)
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
    if (m_oldHandler != SIG_ERR)
        ::signal(SIGXFSZ, m_oldHandler);
}
