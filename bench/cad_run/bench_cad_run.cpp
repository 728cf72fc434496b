// Run and Stop of a CAD graph of N built-in nodes (N/2 FrameGenerator ->
// Trash pairs) with one thread per node, as the GUI thread sees them: Run
// returns once every node's thread exists and has been let go, Stop once
// every one has ended. The peer starts N std::threads that wait on a
// condition, and for the Run + Stop row wakes and joins them: the least a
// thread per node can cost. Printed at the end: ours / peer per row and N
// (medians of the repetitions).
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "qnmfcgui.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class CGraph {
public:
    explicit CGraph(int nodes)
    {
        m_pipeline.SetRoster(&m_roster);
        for (int i = 0; i < nodes / 2; ++i) {
            CQnCadProcessor* source = m_pipeline.NewProcessor("FrameGenerator", "BuildInIpClass", false);
            CQnCadProcessor* sink = m_pipeline.NewProcessor("Trash", "BuildInIpClass", false);
            SQnCadLinkInfo out{source, 0, eOutputPin};
            SQnCadLinkInfo in{sink, 0, eInputPin};
            if (m_pipeline.NewLink(&out, &in, false) == nullptr)
                std::abort();
        }
    }
    CQnCadPipeline& Pipeline() { return m_pipeline; }

private:
    CQnCadProcessorRoster m_roster;
    CQnCadPipeline m_pipeline;
};

void Ours(benchmark::State& st, int nodes, bool withStop)
{
    CGraph graph(nodes);
    for (auto _ : st) {
        const auto t0 = Clock::now();
        if (!graph.Pipeline().Run(nullptr)) {
            st.SkipWithError("Run refused the graph");
            return;
        }
        const auto t1 = Clock::now();
        graph.Pipeline().Stop();
        const auto t2 = Clock::now();
        st.SetIterationTime(Seconds((withStop ? t2 : t1) - t0));
    }
}

void Peer(benchmark::State& st, int nodes, bool withStop)
{
    for (auto _ : st) {
        std::mutex m;
        std::condition_variable cv;
        bool stop = false;
        std::vector<std::thread> threads;
        threads.reserve(static_cast<size_t>(nodes));
        const auto t0 = Clock::now();
        for (int i = 0; i < nodes; ++i)
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return stop; });
            });
        const auto t1 = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        for (std::thread& t : threads)
            t.join();
        const auto t2 = Clock::now();
        st.SetIterationTime(Seconds((withStop ? t2 : t1) - t0));
    }
}

void Register()
{
    for (int nodes : {100, 500, 1000}) {
        for (bool withStop : {false, true}) {
            const std::string row = std::string(withStop ? "RunStop" : "Run");
            const std::string n = "/" + std::to_string(nodes);
            benchmark::RegisterBenchmark((row + "/ours" + n).c_str(),
                                         [=](benchmark::State& st) { Ours(st, nodes, withStop); })
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((row + "/peer" + n).c_str(),
                                         [=](benchmark::State& st) { Peer(st, nodes, withStop); })
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char qtName[] = "bench_cad_run";
    static char* qtArgv[] = {qtName, nullptr};
    int qtArgc = 1;
    if (!QnGuiInit(qtArgc, qtArgv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    Register();
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Run (and Run + Stop) of N nodes, target: Run of 1000 within 2 s", "std::threads");
    return 0;
}
