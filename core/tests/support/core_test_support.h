// Helpers shared by the QnCore tests: waiting on the GUI thread, frames that
// carry a sequence number, a handler whose loop and hooks a test supplies,
// and a count of the messages a call pumps.
#pragma once

#include "QnThreadHandler.h"
#include "qnbase.h"
#include "qnmfcgui.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

// `name` under the test temp folder, made private to this process: ctest
// runs the tests of one fixture side by side, and a shared folder would let
// one test's clean-up delete another's files mid-run.
std::filesystem::path PrivateTempPath(const std::string& name);

// The strings of a CString array, for comparing with expected lists.
std::vector<std::string> Strings(const CStringArray& a);

// Lets the GUI thread run (posted messages, boxes asked by workers) until
// cond() holds; false after the time-out.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 20000);

// A 1x1 frame whose file name carries `sequence`, or one without a DIB
// handle when `valid` is false.
CDib* NewFrame(int sequence, bool valid = true);
int FrameSequence(const CDib* frame);

// A handler made of functions. Unset hooks take the base's behaviour; an
// unset loop runs until the stop flag is 1.
class CTestHandler : public CQnThreadHandler {
public:
    explicit CTestHandler(const char* name = "TestHandler");

    std::function<unsigned(CTestHandler&)> loop;
    std::function<bool()> beforeRun;
    std::function<bool()> afterStop;

    std::atomic<int> loopsEntered{0};
    std::atomic<int> loopsLeft{0};
    std::atomic<int> afterStops{0};

    bool BeforeRun() override;
    bool AfterStop() override;

private:
    unsigned QnProc() override;
};

// Order in which hooks ran, shared by several handlers of one test.
class CCallLog {
public:
    void Add(const std::string& entry);
    std::vector<std::string> Entries() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};

// Runs body on a new thread that has `posted` thread messages waiting, and
// returns how many of them body's PumpOneMessage calls took.
int PumpsDuring(const std::function<void()>& body, int posted = 64);

// While it lives, files this process writes may not grow past `bytes` (a
// full disk, for the tests of what a failed write leaves), and a write past
// that fails rather than ending the process. Set() says whether the limit
// took; the old limit and signal handling come back when it goes.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes);
    ~CFileSizeLimit();
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
    bool Set() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_ERR;  // SIG_ERR: not changed
    bool m_set = false;
};
