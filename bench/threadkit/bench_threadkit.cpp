// ThreadKit throughput beside plain peers in the same run:
// - fixed pool dispatch-and-run of empty jobs with 2 and 8 workers, beside
//   a std::mutex + std::condition_variable queue of the same capacity
//   feeding the same number of std::threads;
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
#include <cstdlib>
#include <cstring>
#include <deque>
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

// The caller both pools see: dispatch a batch, retrying a refused job at
// once (the queue holds one job per worker).
template <class TryDispatch>
void DispatchBatch(TryDispatch tryDispatch, long& dispatched) {
    for (int i = 0; i < kJobsPerBatch; ++i) {
        while (!tryDispatch())
            std::this_thread::yield();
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
BENCHMARK(BM_FixedPoolDispatchRun)->Arg(2)->Arg(8)->UseRealTime();

// The peer: a bounded queue of the same capacity as the fixed pool's
// (one slot per worker), refused when full, on std primitives.
class PlainPool {
public:
    explicit PlainPool(int workers) : m_capacity(workers) {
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
            if (static_cast<int>(m_jobs.size()) >= m_capacity)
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

void BM_PlainQueueDispatchRun(benchmark::State& state) {
    EmptyJob job;
    PlainPool pool(static_cast<int>(state.range(0)));
    long dispatched = 0;
    for (auto _ : state) {
        DispatchBatch([&] { return pool.TryDispatch(&job); }, dispatched);
        WaitForCount(job.m_done, dispatched);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}
BENCHMARK(BM_PlainQueueDispatchRun)->Arg(2)->Arg(8)->UseRealTime();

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

} // namespace

BENCHMARK_MAIN();
