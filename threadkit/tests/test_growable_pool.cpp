// CMtGrowableThreadPool: growth to max, shrinking after idle time-out with
// a truthful idle count, joining more than 64 workers, trace lines.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "pool_jobs.h"

namespace {

const char kStarted[] = "CMtGrowableThreadPool::ThreadHandlerProc started";
const char kCreating[] = "CMtGrowableThreadPool::Dispatch thread creating new thread";
const char kHitMax[] = "CMtGrowableThreadPool::Dispatch hit max threads";
const char kDispatch[] = "CMtGrowableThreadPool::Dispatch called";
const char kTimedOut[] = "CMtGrowableThreadPool::ThreadHandlerProc timed out";
const char kExiting[] = "CMtGrowableThreadPool::ThreadHandlerProc exiting";
const char kMinHit[] = "CMtGrowableThreadPool::ThreadHandlerProc min threads hit";
const char kExitSignaled[] = "CMtGrowableThreadPool::ThreadHandlerProc exit signaled";
const char kHaveJob[] = "CMtGrowableThreadPool::ThreadHandlerProc have a job to do";

int CountExact(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

bool AllFinished(const std::vector<std::unique_ptr<RecordingJob>>& jobs) {
    for (const auto& job : jobs)
        if (!job->m_finished.load())
            return false;
    return true;
}

} // namespace

TEST(GrowablePool, GrowsToMaxThenShrinksBackToMin) {
    StdoutCapture out;
    const std::string me = TracePrefix(GetCurrentThreadId());
    CMtEvent gate(TRUE, FALSE);
    std::vector<std::unique_ptr<RecordingJob>> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.push_back(std::make_unique<RecordingJob>(&gate));
    {
        // Minimum 2, maximum 4, and the third argument is the idle time-out in milliseconds.
        CMtGrowableThreadPool pool(2, 4, 1000);
        // The two minimum workers start at construction, before any job is dispatched.
        ASSERT_TRUE(WaitUntil([&] { return CountLine(out.Lines(), kStarted) == 2; }));
        EXPECT_EQ(out.Lines().front(), me + " CMtGrowableThreadPool::CThreadPool");

        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(pool.DispatchThread(jobs[i].get())) << i;
        ASSERT_TRUE(WaitUntil([&] {
            return std::all_of(jobs.begin(), jobs.begin() + 4,
                               [](const auto& j) { return j->m_started.load(); });
        }));
        // All four workers are held at the gate and the maximum is 4, so the fifth dispatch is
        // refused.
        EXPECT_FALSE(pool.DispatchThread(jobs[4].get()));
        auto lines = out.Lines();
        EXPECT_EQ(CountExact(lines, me + " " + kCreating), 2) << "two idle, two new";
        EXPECT_EQ(CountExact(lines, me + " " + kHitMax), 1);
        // The refused call also logs a Dispatch line, beside its hit-max line: 4 accepted plus 1
        // refused gives 5.
        EXPECT_EQ(CountExact(lines, me + " " + kDispatch), 5);
        // This line carries no id prefix, hence CountExact; one is written per accepted job.
        EXPECT_EQ(CountExact(lines, "Signaled jobs pending."), 4);
        EXPECT_EQ(CountLine(lines, kHaveJob), 4);
        EXPECT_EQ(CountLine(lines, kStarted), 4);

        // Only what follows the release counts: a stalled machine may have
        // let the first two workers time out before the jobs came.
        const size_t released = out.Lines().size();
        gate.Set();
        auto sinceRelease = [&] {
            auto all = out.Lines();
            return std::vector<std::string>(all.begin() + released, all.end());
        };
        // A leaving worker writes its count of jobs after its exit line; a
        // stalled machine can hold it between the two.
        auto doneLine = [](const std::string& id) {
            return id + " CMtGrowableThreadPool::ThreadHandlerProc done, 1 jobs handled";
        };
        ASSERT_TRUE(WaitUntil([&] {
            auto now = sinceRelease();
            // The two workers above the minimum leave after their idle time-out, and each of the
            // two that stay logs hitting the minimum at least once.
            if (CountLine(now, kExiting) != 2 || CountLine(now, kMinHit) < 2)
                return false;
            // The check also waits for each leaving worker's done line.
            for (const std::string& id : IdsOfLine(now, kExiting))
                if (CountExact(now, doneLine(id)) == 0)
                    return false;
            return true;
        }));
        lines = sinceRelease();
        const auto exiting = IdsOfLine(lines, kExiting);
        const auto timedOut = IdsOfLine(lines, kTimedOut);
        const auto minHit = IdsOfLine(lines, kMinHit);
        // A worker that left must have timed out first, never logged the minimum, and handled
        // exactly one job.
        for (const std::string& id : exiting) {
            EXPECT_NE(std::find(timedOut.begin(), timedOut.end(), id), timedOut.end());
            EXPECT_EQ(std::find(minHit.begin(), minHit.end(), id), minHit.end())
                << id << " left, so it cannot hit the minimum";
            EXPECT_EQ(CountExact(lines, doneLine(id)), 1);
        }
        EXPECT_EQ(std::set<std::string>(minHit.begin(), minHit.end()).size(), 2u);

        // Exactly two idle workers remain: two jobs start no thread, a third
        // blocking one does.
        gate.Reset();
        std::vector<std::unique_ptr<RecordingJob>> more;
        for (int i = 0; i < 3; ++i)
            more.push_back(std::make_unique<RecordingJob>(&gate));
        const int creatingBefore = CountExact(out.Lines(), me + " " + kCreating);
        ASSERT_TRUE(pool.DispatchThread(more[0].get()));
        ASSERT_TRUE(pool.DispatchThread(more[1].get()));
        // Both jobs go to the two idle workers, so no thread is created.
        ASSERT_TRUE(WaitUntil([&] { return more[0]->m_started && more[1]->m_started; }));
        EXPECT_EQ(CountExact(out.Lines(), me + " " + kCreating), creatingBefore);
        ASSERT_TRUE(pool.DispatchThread(more[2].get()));
        // Checked right after the call without waiting: the creation line carries this thread's
        // prefix, so it is written before DispatchThread returns.
        EXPECT_EQ(CountExact(out.Lines(), me + " " + kCreating), creatingBefore + 1);
        gate.Set();
        ASSERT_TRUE(WaitUntil([&] { return AllFinished(more); }));
    }
    const auto lines = out.Lines();
    EXPECT_EQ(CountExact(lines, me + " CMtGrowableThreadPool::~CThreadPool entered"), 1);
    EXPECT_EQ(lines.back(), me + " CMtGrowableThreadPool::~CThreadPool returning");
}

TEST(GrowablePool, WorkerLeavingOnTimeOutTakesItsIdleCountWithIt) {
    StdoutCapture out;
    // Minimum 0 and a 20 ms time-out make each worker leave soon after its job, so each round's
    // job finishes only if the dispatch reaches a live worker rather than counting the departed
    // one as idle.
    CMtGrowableThreadPool pool(0, 2, 20);
    for (int round = 0; round < 3; ++round) {
        RecordingJob job;
        ASSERT_TRUE(pool.DispatchThread(&job));
        ASSERT_TRUE(WaitUntil([&] { return job.m_finished.load(); })) << "round " << round;
        // Waiting for this round's worker to leave means the next round always starts with no
        // worker in the pool.
        ASSERT_TRUE(WaitUntil([&] { return CountLine(out.Lines(), kExiting) == round + 1; }));
    }
}

// Dispatches racing the idle time-out: no job may be queued for a worker
// that has just left.
TEST(GrowablePool, EveryJobRunsWhileWorkersComeAndGo) {
    StdoutCapture out;
    // At most one worker and a 1 ms idle time-out, so workers leave between many of the 300 jobs.
    CMtGrowableThreadPool pool(0, 1, 1);
    for (int i = 0; i < 300; ++i) {
        RecordingJob job;
        while (!pool.DispatchThread(&job))
            std::this_thread::yield();
        ASSERT_TRUE(WaitUntil([&] { return job.m_finished.load(); })) << "job " << i;
        // Only a finished worker can leave; let some of them do so.
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 2));
    }
}

TEST(GrowablePool, RefusesMinAboveMaxAndMaxBelowOne) {
    struct Row {
        LONG min, max;
    };
    // Rows cover a minimum above the maximum, and a maximum of 0 or below with a minimum of 0 or
    // 1.
    for (const Row& row : {Row{5, 4}, Row{1, 0}, Row{0, 0}, Row{0, -3}}) {
        try {
            CMtGrowableThreadPool pool(row.min, row.max, 100);
            ADD_FAILURE() << row.min << ", " << row.max;
        } catch (unsigned long code) {
            EXPECT_EQ(code, static_cast<unsigned long>(ERROR_INVALID_PARAMETER))
                << row.min << ", " << row.max;
        }
    }
}

TEST(GrowablePool, DestructorJoinsMoreThan64Workers) {
    StdoutCapture out;
    {
        // 70 workers, more than the 64 handles one CMtWaitableCollection holds; with INFINITE idle
        // time all of them stay until the destructor.
        CMtGrowableThreadPool pool(70, 70, INFINITE);
        ASSERT_TRUE(WaitUntil([&] { return CountLine(out.Lines(), kStarted) == 70; }));
    }
    const auto lines = out.Lines();
    const auto started = IdsOfLine(lines, kStarted);
    // Distinct ids show that 70 separate workers started.
    EXPECT_EQ(std::set<std::string>(started.begin(), started.end()).size(), 70u);
    // Every worker leaves because it was told to exit, not through a time-out.
    EXPECT_EQ(CountLine(lines, kExitSignaled), 70);
    // Every worker has ended before the destructor's last line.
    EXPECT_EQ(CountLine(lines, "CMtGrowableThreadPool::ThreadHandlerProc done, 0 jobs handled"),
              70);
    EXPECT_EQ(lines.back(),
              TracePrefix(GetCurrentThreadId()) + " CMtGrowableThreadPool::~CThreadPool returning");
    EXPECT_EQ(CountLine(lines, kTimedOut), 0) << "INFINITE never times out";
}
