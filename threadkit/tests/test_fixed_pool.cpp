// CMtFixedThreadPool: capacity, dispatch refusal, shutdown, trace lines.
#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pool_jobs.h"

// The pool is sized 100 but runs only 64 workers; with all 64 held at the gate, 64 more jobs fill
// the queue, so of 129 jobs exactly one is refused.
TEST(FixedPool, SixtyFourBusyAndSixtyFourQueuedRefusesTheNext) {
    StdoutCapture out;
    CMtEvent gate(TRUE, FALSE);
    std::vector<std::unique_ptr<RecordingJob>> jobs;
    for (int i = 0; i < 129; ++i)
        jobs.push_back(std::make_unique<RecordingJob>(&gate));
    {
        CMtFixedThreadPool pool(100);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(pool.DispatchThread(jobs[i].get()));
        // Waiting until all 64 have started makes the next 64 dispatches land in the queue rather
        // than on idle workers.
        ASSERT_TRUE(WaitUntil([&] {
            for (int i = 0; i < 64; ++i)
                if (!jobs[i]->m_started.load())
                    return false;
            return true;
        })) << "100 is capped at 64 workers, all of them busy";
        for (int i = 64; i < 128; ++i)
            ASSERT_TRUE(pool.DispatchThread(jobs[i].get())) << i;
        EXPECT_FALSE(pool.DispatchThread(jobs[128].get()));
        gate.Set();
        ASSERT_TRUE(WaitUntil([&] {
            for (int i = 0; i < 128; ++i)
                if (!jobs[i]->m_finished.load())
                    return false;
            return true;
        }));
        // Checked after every accepted job has finished, so the refused job can no longer start
        // late.
        EXPECT_FALSE(jobs[128]->m_started.load());
    }
    const auto lines = out.Lines();
    EXPECT_EQ(CountLine(lines, "CMtFixedThreadPool::ThreadHandlerProc started"), 64);
}

TEST(FixedPool, TraceLinesAndPerWorkerJobCounts) {
    StdoutCapture out;
    std::vector<std::unique_ptr<RecordingJob>> jobs;
    for (int i = 0; i < 9; ++i)
        jobs.push_back(std::make_unique<RecordingJob>());
    {
        CMtFixedThreadPool pool(3);
        for (auto& job : jobs) {
            // Three workers and a bounded queue may refuse a dispatch; retrying until it is
            // accepted lets all nine jobs run.
            while (!pool.DispatchThread(job.get()))
                std::this_thread::yield();
        }
        ASSERT_TRUE(WaitUntil([&] {
            for (auto& job : jobs)
                if (!job->m_finished.load())
                    return false;
            return true;
        }));
    }
    const auto lines = out.Lines();
    const std::string me = TracePrefix(GetCurrentThreadId());
    ASSERT_FALSE(lines.empty());
    // The constructor's trace comes first and is written on the test thread.
    EXPECT_EQ(lines.front(), me + " CMtFixedThreadPool::CMtFixedThreadPool");
    // Workers end only once the destructor stops them, and it returns only
    // after every one has ended.
    const auto entered = std::find(lines.begin(), lines.end(),
                                   me + " CMtFixedThreadPool::~CMtFixedThreadPool entered");
    ASSERT_NE(entered, lines.end());
    EXPECT_EQ(lines.back(), me + " CMtFixedThreadPool::~CMtFixedThreadPool returning");

    // ranOn counts jobs per thread prefix as the jobs saw it; reported takes the counts from the
    // workers' done lines, skipping workers that handled none, so the maps match only if each
    // worker's count is right.
    std::map<std::string, int> ranOn;
    for (auto& job : jobs)
        ++ranOn[job->RanOn()];
    std::map<std::string, int> reported;
    int doneLines = 0;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        const std::string& line = *it;
        int count = -1;
        char id[16] = {};
        // %8[0-9a-f] reads the eight hex digits of the id; sscanf returns 2 only when both the id
        // and the count matched.
        if (std::sscanf(line.c_str(),
                        "[0x%8[0-9a-f]] CMtFixedThreadPool::ThreadHandlerProc done, %d jobs "
                        "handled",
                        id, &count) == 2) {
            ++doneLines;
            EXPECT_GT(it, entered) << line;
            if (count > 0)
                reported[std::string("[0x") + id + "]"] = count;
        }
    }
    // Each of the three workers writes one done line, even one that handled no job.
    EXPECT_EQ(doneLines, 3);
    EXPECT_EQ(reported, ranOn);
    EXPECT_EQ(CountLine(lines, "CMtFixedThreadPool::ThreadHandlerProc started"), 3);
}

TEST(FixedPool, DestructorDropsQueuedJobsAndWaitsForRunningOnes) {
    StdoutCapture out;
    CMtEvent gate(TRUE, FALSE);
    RecordingJob running(&gate);
    RecordingJob queued;
    auto pool = std::make_unique<CMtFixedThreadPool>(1);
    ASSERT_TRUE(pool->DispatchThread(&running));
    ASSERT_TRUE(WaitUntil([&] { return running.m_started.load(); }));
    ASSERT_TRUE(pool->DispatchThread(&queued));
    EXPECT_FALSE(pool->DispatchThread(&queued)) << "one slot only";

    // The destructor blocks until the running job returns, so it runs on another thread while this
    // one keeps the gate closed.
    std::thread destroyer([&] { pool.reset(); });
    ASSERT_TRUE(WaitUntil([&] {
        return CountLine(out.Lines(), "CMtFixedThreadPool::~CMtFixedThreadPool entered") == 1;
    }));
    // The stop event is set right after that line; give it a moment so the
    // worker finds it when its job returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountLine(out.Lines(), "CMtFixedThreadPool::~CMtFixedThreadPool returning"), 0)
        << "the destructor waits for the running job";
    gate.Set();
    destroyer.join();
    EXPECT_TRUE(running.m_finished.load());
    // The queued job was dropped by the destructor and never started.
    EXPECT_FALSE(queued.m_started.load());
    EXPECT_EQ(CountLine(out.Lines(), "CMtFixedThreadPool::ThreadHandlerProc done, 1 jobs handled"),
              1);
}

TEST(FixedPool, FewerThanOneWorkerIsRefused) {
    for (LONG count : {0, -5}) {
        try {
            // Counts of 0 and below throw ERROR_INVALID_PARAMETER as an unsigned long, so reaching
            // the next line is a failure.
            CMtFixedThreadPool pool(count);
            ADD_FAILURE() << count;
        } catch (unsigned long code) {
            EXPECT_EQ(code, static_cast<unsigned long>(ERROR_INVALID_PARAMETER)) << count;
        }
    }
}
