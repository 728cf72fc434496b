// The layer's events against raw peers in the same run: a ping-pong between
// two threads, a wait-any over 64 objects where the last one fires, and a
// wait-all over 64 objects set one after another. The ping-pong and the
// wait-all run twice: on a quiet machine (argument 0) and with twice as many
// busy threads as processors (argument 2), where spinning waiters would take
// processor time from the threads they wait for.
// After the runs the program prints each layer/peer time ratio.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qnwin.h"

namespace {

constexpr int kWaitAnyCount = MAXIMUM_WAIT_OBJECTS;

// state.range(0) busy threads per processor for the life of a benchmark run.
class BusyLoad {
public:
    explicit BusyLoad(const benchmark::State& state)
    {
        const int perProcessor = state.range(0);
        const int n = perProcessor * static_cast<int>(std::thread::hardware_concurrency());
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                unsigned x = 1;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 1103515245u + 12345u;
                benchmark::DoNotOptimize(x);
            });
    }
    ~BusyLoad()
    {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// ---- ping-pong -------------------------------------------------------------

void BM_EventPingPong_Qnwin(benchmark::State& state)
{
    BusyLoad load(state);
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            WaitForSingleObject(ping, INFINITE);
            if (stop.load(std::memory_order_relaxed)) return;
            SetEvent(pong);
        }
    });
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    stop = true;
    SetEvent(ping);
    peer.join();
    CloseHandle(ping);
    CloseHandle(pong);
}

long futex(std::atomic<uint32_t>* w, int op, uint32_t v)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(w), op, v, nullptr, nullptr, 0);
}

// An auto-reset flag on a bare futex: the least a kernel-assisted hand-off
// can cost.
struct FutexFlag {
    std::atomic<uint32_t> word{0};
    void set()
    {
        if (word.exchange(1) == 0) futex(&word, FUTEX_WAKE_PRIVATE, 1);
    }
    void wait()
    {
        for (;;) {
            uint32_t expected = 1;
            if (word.compare_exchange_strong(expected, 0)) return;
            futex(&word, FUTEX_WAIT_PRIVATE, 0);
        }
    }
};

// Ping-pong between two threads over two flags of one kind.
template <class Flag> void FlagPingPong(benchmark::State& state)
{
    Flag ping, pong;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            ping.wait();
            if (stop.load(std::memory_order_relaxed)) return;
            pong.set();
        }
    });
    for (auto _ : state) {
        ping.set();
        pong.wait();
    }
    stop = true;
    ping.set();
    peer.join();
}

void BM_EventPingPong_Futex(benchmark::State& state)
{
    BusyLoad load(state);
    FlagPingPong<FutexFlag>(state);
}

// The flag with the usual adaptive touch: a waiter polls for a few
// microseconds before it sleeps on the futex.
struct SpinFutexFlag {
    std::atomic<uint32_t> word{0};  // 0 clear, 1 set, 2 clear with a sleeper
    void set()
    {
        if (word.exchange(1) == 2) futex(&word, FUTEX_WAKE_PRIVATE, 1);
    }
    void wait()
    {
        for (int i = 0; i < 2000; ++i) {
            uint32_t expected = 1;
            if (word.load(std::memory_order_relaxed) == 1 && word.compare_exchange_strong(expected, 0)) return;
            __builtin_ia32_pause();
        }
        for (;;) {
            uint32_t v = word.load();
            if (v == 1) {
                if (word.compare_exchange_strong(v, 0)) return;
                continue;
            }
            if (v == 0 && !word.compare_exchange_strong(v, 2)) continue;
            futex(&word, FUTEX_WAIT_PRIVATE, 2);
        }
    }
};

void BM_EventPingPong_SpinFutex(benchmark::State& state)
{
    BusyLoad load(state);
    FlagPingPong<SpinFutexFlag>(state);
}

struct CondFlag {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    bool on = false;
    void set()
    {
        pthread_mutex_lock(&m);
        on = true;
        pthread_cond_signal(&c);
        pthread_mutex_unlock(&m);
    }
    void wait()
    {
        pthread_mutex_lock(&m);
        while (!on) pthread_cond_wait(&c, &m);
        on = false;
        pthread_mutex_unlock(&m);
    }
};

void BM_EventPingPong_CondVar(benchmark::State& state) { FlagPingPong<CondFlag>(state); }

// ---- wait-any over 64 ------------------------------------------------------

// The peer waits for any of 64 objects; the main thread fires the last one
// and waits for the answer.
void BM_WaitAny64_Qnwin(benchmark::State& state)
{
    HANDLE events[kWaitAnyCount];
    for (HANDLE& h : events) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE answer = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            DWORD r = WaitForMultipleObjects(kWaitAnyCount, events, FALSE, INFINITE);
            if (stop.load(std::memory_order_relaxed)) return;
            benchmark::DoNotOptimize(r);
            SetEvent(answer);
        }
    });
    for (auto _ : state) {
        SetEvent(events[kWaitAnyCount - 1]);
        WaitForSingleObject(answer, INFINITE);
    }
    stop = true;
    SetEvent(events[0]);
    peer.join();
    for (HANDLE h : events) CloseHandle(h);
    CloseHandle(answer);
}

// The usual hand-written equivalent: 64 flags under one mutex and condition.
struct FlagSet {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    bool on[kWaitAnyCount] = {};
    void set(int i)
    {
        pthread_mutex_lock(&m);
        on[i] = true;
        pthread_cond_signal(&c);
        pthread_mutex_unlock(&m);
    }
    int waitAny()
    {
        pthread_mutex_lock(&m);
        for (;;) {
            for (int i = 0; i < kWaitAnyCount; ++i) {
                if (on[i]) {
                    on[i] = false;
                    pthread_mutex_unlock(&m);
                    return i;
                }
            }
            pthread_cond_wait(&c, &m);
        }
    }
};

void BM_WaitAny64_CondVar(benchmark::State& state)
{
    FlagSet flags;
    CondFlag answer;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            int r = flags.waitAny();
            if (stop.load(std::memory_order_relaxed)) return;
            benchmark::DoNotOptimize(r);
            answer.set();
        }
    });
    for (auto _ : state) {
        flags.set(kWaitAnyCount - 1);
        answer.wait();
    }
    stop = true;
    flags.set(0);
    peer.join();
}

// ---- wait-all over 64 ------------------------------------------------------

// The peer waits for all of 64 auto-reset events; the main thread sets them
// in order and waits for the answer. Every set but the last finds the waiter
// still short of one object.
void BM_WaitAll64_Qnwin(benchmark::State& state)
{
    BusyLoad load(state);
    HANDLE events[kWaitAnyCount];
    for (HANDLE& h : events) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE answer = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            DWORD r = WaitForMultipleObjects(kWaitAnyCount, events, TRUE, INFINITE);
            if (stop.load(std::memory_order_relaxed)) return;
            benchmark::DoNotOptimize(r);
            SetEvent(answer);
        }
    });
    for (auto _ : state) {
        for (HANDLE h : events) SetEvent(h);
        WaitForSingleObject(answer, INFINITE);
    }
    stop = true;
    for (HANDLE h : events) SetEvent(h);
    peer.join();
    for (HANDLE h : events) CloseHandle(h);
    CloseHandle(answer);
}

// The least a wait-all can cost: 64 auto-reset flags and a count of those
// still clear, on which the waiter sleeps; only the set that completes the
// count wakes it.
struct FutexAllSet {
    std::atomic<uint32_t> on[kWaitAnyCount] = {};
    std::atomic<uint32_t> missing{kWaitAnyCount};
    void set(int i)
    {
        if (on[i].exchange(1) == 0 && missing.fetch_sub(1) == 1) futex(&missing, FUTEX_WAKE_PRIVATE, 1);
    }
    void waitAll()
    {
        for (uint32_t m; (m = missing.load()) != 0;) futex(&missing, FUTEX_WAIT_PRIVATE, m);
        for (auto& f : on) f.store(0, std::memory_order_relaxed);
        missing.store(kWaitAnyCount);
    }
};

void BM_WaitAll64_Futex(benchmark::State& state)
{
    BusyLoad load(state);
    FutexAllSet flags;
    FutexFlag answer;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            flags.waitAll();
            if (stop.load(std::memory_order_relaxed)) return;
            answer.set();
        }
    });
    for (auto _ : state) {
        for (int i = 0; i < kWaitAnyCount; ++i) flags.set(i);
        answer.wait();
    }
    stop = true;
    for (int i = 0; i < kWaitAnyCount; ++i) flags.set(i);
    peer.join();
}

BENCHMARK(BM_EventPingPong_Qnwin)->Arg(0)->Arg(2)->UseRealTime();
BENCHMARK(BM_EventPingPong_Futex)->Arg(0)->Arg(2)->UseRealTime();
BENCHMARK(BM_EventPingPong_SpinFutex)->Arg(0)->Arg(2)->UseRealTime();
BENCHMARK(BM_EventPingPong_CondVar)->UseRealTime();
BENCHMARK(BM_WaitAny64_Qnwin)->UseRealTime();
BENCHMARK(BM_WaitAny64_CondVar)->UseRealTime();
BENCHMARK(BM_WaitAll64_Qnwin)->Arg(0)->Arg(2)->UseRealTime();
BENCHMARK(BM_WaitAll64_Futex)->Arg(0)->Arg(2)->UseRealTime();

// Remembers each benchmark's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark: a shared
        // machine produces outliers that would drag a mean.
        for (const Run& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && r.iterations > 0)) {
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char* layer, const char* peer) const
    {
        auto a = times_.find(layer);
        auto b = times_.find(peer);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("ratio %-26s / %-26s = %.2f\n", layer, peer, a->second / b->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Repeated runs by default, so the ratios rest on medians.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (char* a : args) repetitionsGiven = repetitionsGiven || std::strstr(a, "--benchmark_repetitions") == a;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregates);
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("(argument 0: a quiet machine; 2: two busy threads per processor; aim: at most 1.0 quiet, 1.2 loaded "
                "against the futex peers)\n");
    for (const char* load : {"0", "2"}) {
        const std::string a = std::string("/") + load + "/real_time";
        reporter.printRatio(("BM_EventPingPong_Qnwin" + a).c_str(), ("BM_EventPingPong_Futex" + a).c_str());
        reporter.printRatio(("BM_EventPingPong_Qnwin" + a).c_str(), ("BM_EventPingPong_SpinFutex" + a).c_str());
        reporter.printRatio(("BM_WaitAll64_Qnwin" + a).c_str(), ("BM_WaitAll64_Futex" + a).c_str());
    }
    reporter.printRatio("BM_EventPingPong_Qnwin/0/real_time", "BM_EventPingPong_CondVar/real_time");
    reporter.printRatio("BM_WaitAny64_Qnwin/real_time", "BM_WaitAny64_CondVar/real_time");
    benchmark::Shutdown();
    return 0;
}
