// ThreadKit throughput beside plain peers in the same run:
// - fixed pool dispatch-and-run of empty jobs with 1, 2, 4 and 8 workers,
//   beside two std::mutex + std::condition_variable pools with as many
//   std::threads: one whose queue has the fixed pool's capacity (a refused
//   job is retried), and the usual form with an unbounded queue;
// - mailbox post/get round trips to a second process (a child copy of this
//   program echoing every message), beside a process-shared pthread mutex +
//   condition variable ring doing the same echo.
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ThreadKit.h"

extern char** environ;

namespace {

constexpr int kJobsPerBatch = 2000;

class EmptyJob : public CMtThreadHandler {
public:
    DWORD ThreadHandlerProc() override {
        m_done.fetch_add(1, std::memory_order_release);
        return 0;
    }
    std::atomic<long> m_done{0};
};

void WaitForCount(const std::atomic<long>& counter, long target) {
    while (counter.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

// The caller all pools see: dispatch a batch, retrying a refused job (a
// bounded queue holds one job per worker). A slot frees within microseconds
// while the workers run, so the caller looks again at once for a while and
// only then gives up its processor: on a loaded machine a yield can keep it
// away for a whole time slice.
template <class TryDispatch>
void DispatchBatch(TryDispatch tryDispatch, long& dispatched) {
    for (int i = 0; i < kJobsPerBatch; ++i) {
        for (int refused = 0; !tryDispatch(); ++refused) {
            if (refused < 200)
                __builtin_ia32_pause();
            else
                std::this_thread::yield();
        }
        ++dispatched;
    }
}

void BM_FixedPoolDispatchRun(benchmark::State& state) {
    const LONG workers = static_cast<LONG>(state.range(0));
    EmptyJob job;
    // The pool traces to stdout; keep it out of the benchmark report.
    std::fflush(stdout);
    const int savedStdout = dup(1);
    freopen("/dev/null", "w", stdout);
    {
        CMtFixedThreadPool pool(workers);
        long dispatched = 0;
        for (auto _ : state) {
            DispatchBatch([&] { return pool.DispatchThread(&job); }, dispatched);
            WaitForCount(job.m_done, dispatched);
        }
    }
    std::fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}
BENCHMARK(BM_FixedPoolDispatchRun)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// The peers on std primitives: a queue of the same capacity as the fixed
// pool's (one slot per worker), refused when full, or an unbounded one
// (capacity 0).
class PlainPool {
public:
    PlainPool(int workers, int capacity) : m_capacity(capacity) {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Run(); });
    }
    ~PlainPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    bool TryDispatch(CMtThreadHandler* job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_capacity > 0 && static_cast<int>(m_jobs.size()) >= m_capacity)
                return false;
            m_jobs.push_back(job);
        }
        m_cv.notify_one();
        return true;
    }

private:
    void Run() {
        for (;;) {
            CMtThreadHandler* job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            job->ThreadHandlerProc();
        }
    }

    int m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CMtThreadHandler*> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

void PlainDispatchRun(benchmark::State& state, bool bounded) {
    EmptyJob job;
    const int workers = static_cast<int>(state.range(0));
    PlainPool pool(workers, bounded ? workers : 0);
    long dispatched = 0;
    for (auto _ : state) {
        DispatchBatch([&] { return pool.TryDispatch(&job); }, dispatched);
        WaitForCount(job.m_done, dispatched);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}

void BM_PlainQueueDispatchRun(benchmark::State& state) { PlainDispatchRun(state, true); }
BENCHMARK(BM_PlainQueueDispatchRun)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_UnboundedQueueDispatchRun(benchmark::State& state) { PlainDispatchRun(state, false); }
BENCHMARK(BM_UnboundedQueueDispatchRun)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// ---- between two processes ----

const char kEchoVariable[] = "QN_THREADKIT_BENCH_ECHO";

// Kernel objects live in one arena per user and QN_WINDOWS_DIR; without a
// folder of its own this run would share its arena lock with every other
// program of the user. The echo child inherits the folder, so both
// processes meet in the same arena.
const bool g_ownSession = [] {
    if (std::getenv("QN_WINDOWS_DIR") != nullptr)
        return false;
    static char dir[] = "/tmp/qn_threadkit_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return false;
    setenv("QN_WINDOWS_DIR", dir, 1);
    std::atexit([] { rmdir(dir); });
    return true;
}();
constexpr DWORD kSlots = 16;
constexpr long kStopMessage = -1;

// The echo child: takes every message from "<name>.req" and posts it to
// "<name>.rsp" until the stop message.
const bool g_echoChild = [] {
    const char* name = std::getenv(kEchoVariable);
    if (name == nullptr)
        return false;
    CMtMailbox requests((std::string(name) + ".req").c_str());
    CMtMailbox responses((std::string(name) + ".rsp").c_str());
    long value = 0;
    for (;;) {
        if (!requests.Get(&value, INFINITE))
            _exit(2);
        if (value == kStopMessage)
            _exit(0);
        responses.Post(&value, INFINITE);
    }
}();

pid_t SpawnEcho(const std::string& name) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kEchoVariable) + "=" + name);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data());
    return pid;
}

void BM_MailboxRoundTrip(benchmark::State& state) {
    const std::string name = "qn_threadkit_bench_" + std::to_string(getpid());
    CMtMailbox requests(kSlots, sizeof(long), (name + ".req").c_str(), NULL);
    CMtMailbox responses(kSlots, sizeof(long), (name + ".rsp").c_str(), NULL);
    const pid_t child = SpawnEcho(name);
    if (child <= 0) {
        state.SkipWithError("cannot start the echo process");
        return;
    }
    long value = 0;
    for (auto _ : state) {
        ++value;
        long echoed = 0;
        // A bounded wait, so an echo process that died ends the run with
        // its status instead of hanging it.
        if (!requests.Post(&value, 10000) || !responses.Get(&echoed, 10000)) {
            int status = 0;
            const bool ended = waitpid(child, &status, WNOHANG) == child;
            const std::string why =
                ended ? "echo process ended, wait status " + std::to_string(status)
                      : std::string("no echo within 10 s");
            state.SkipWithError(why.c_str());
            if (!ended) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            return;
        }
        if (echoed != value) {
            state.SkipWithError("echo out of order");
            break;
        }
    }
    const long stop = kStopMessage;
    requests.Post(&stop, INFINITE);
    waitpid(child, nullptr, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MailboxRoundTrip)->UseRealTime();

// The peer: one ring per direction in anonymous shared memory, each under a
// process-shared pthread mutex with two condition variables; the echo side
// is a forked child.
struct SharedRing {
    pthread_mutex_t mutex;
    pthread_cond_t notEmpty;
    pthread_cond_t notFull;
    unsigned head, tail, count;
    long slots[kSlots];

    void Init() {
        pthread_mutexattr_t ma;
        pthread_mutexattr_init(&ma);
        pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
        pthread_mutex_init(&mutex, &ma);
        pthread_condattr_t ca;
        pthread_condattr_init(&ca);
        pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
        pthread_cond_init(&notEmpty, &ca);
        pthread_cond_init(&notFull, &ca);
        head = tail = count = 0;
    }
    void Put(long v) {
        pthread_mutex_lock(&mutex);
        while (count == kSlots)
            pthread_cond_wait(&notFull, &mutex);
        slots[tail] = v;
        tail = (tail + 1) % kSlots;
        ++count;
        pthread_cond_signal(&notEmpty);
        pthread_mutex_unlock(&mutex);
    }
    long Take() {
        pthread_mutex_lock(&mutex);
        while (count == 0)
            pthread_cond_wait(&notEmpty, &mutex);
        long v = slots[head];
        head = (head + 1) % kSlots;
        --count;
        pthread_cond_signal(&notFull);
        pthread_mutex_unlock(&mutex);
        return v;
    }
};

void BM_PlainSharedRingRoundTrip(benchmark::State& state) {
    void* block = mmap(nullptr, 2 * sizeof(SharedRing), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        state.SkipWithError("no shared memory");
        return;
    }
    SharedRing* requests = static_cast<SharedRing*>(block);
    SharedRing* responses = requests + 1;
    requests->Init();
    responses->Init();
    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            long v = requests->Take();
            if (v == kStopMessage)
                _exit(0);
            responses->Put(v);
        }
    }
    long value = 0;
    for (auto _ : state) {
        ++value;
        requests->Put(value);
        if (responses->Take() != value) {
            state.SkipWithError("echo out of order");
            break;
        }
    }
    requests->Put(kStopMessage);
    waitpid(child, nullptr, 0);
    munmap(block, 2 * sizeof(SharedRing));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSharedRingRoundTrip)->UseRealTime();

// Keeps each run's jobs per second (the median when repeated) and prints
// the pool's figures beside its peers at the end.
class PoolReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(median || r.run_type == Run::RT_Iteration))
                continue;
            const auto rate = r.counters.find("items_per_second");
            if (rate != r.counters.end())
                m_rates[r.run_name.function_name + "/" + r.run_name.args] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintPoolTable() const {
        std::printf("\nfixed pool, jobs per second (ours / peer: 1 or above is at least as fast)\n");
        std::printf("  %7s %12s %12s %12s %14s %16s\n", "workers", "ours", "bounded", "unbounded",
                    "ours/bounded", "ours/unbounded");
        for (const char* n : {"1", "2", "4", "8"}) {
            const double ours = Rate("BM_FixedPoolDispatchRun", n);
            const double bounded = Rate("BM_PlainQueueDispatchRun", n);
            const double unbounded = Rate("BM_UnboundedQueueDispatchRun", n);
            if (ours <= 0)
                continue;
            std::printf("  %7s %12.0f %12.0f %12.0f %14.2f %16.2f\n", n, ours, bounded, unbounded,
                        bounded > 0 ? ours / bounded : 0, unbounded > 0 ? ours / unbounded : 0);
        }
        const double two = Rate("BM_FixedPoolDispatchRun", "2"), eight = Rate("BM_FixedPoolDispatchRun", "8");
        if (two > 0 && eight > 0)
            std::printf("ours at 8 workers / ours at 2 workers = %.2f (target >= 1)\n", eight / two);
        std::fflush(stdout);
    }

private:
    double Rate(const std::string& function, const std::string& args) const {
        const auto it = m_rates.find(function + "/" + args);
        return it == m_rates.end() ? 0 : it->second;
    }

    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv) {
    // Three repetitions by default: a shared machine produces outliers, and
    // the table rests on the medians.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (char* a : args)
        repetitionsGiven = repetitionsGiven || std::strstr(a, "--benchmark_repetitions") == a;
    static char repetitions[] = "--benchmark_repetitions=3";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregates);
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PoolReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPoolTable();
    benchmark::Shutdown();
    return 0;
}
