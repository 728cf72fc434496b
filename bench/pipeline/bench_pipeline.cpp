// Chains of 1, 5, 10 and 20 thread handlers joined by image queues of depth 4,
// carrying 640x480 24-bit frames, beside GStreamer doing the same in the
// same run: fakesrc (one new zero-filled 921600-byte buffer per frame), then
// per stage a queue of 4 buffers and an element on the queue's thread
// (identity; fakesink at the end). Our chain: a producing handler making a
// new CDib per frame, then per stage a queue of 4 and a handler that moves
// the frame on (the last one deletes it). At the end the frame rates and
// their ratio are printed, and the latency of one frame per hop when the
// chain is otherwise idle. Page faults per frame (minor faults of the whole
// process while the chain runs) show whether frames cost fresh pages.
#include "QnImageQueue.h"
#include "QnThreadArray.h"
#include "QnThreadHandler.h"

#include "frame_flow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrameBytes = kWidth * kHeight * 3;
constexpr int kDepth = 4;
constexpr int kFramesPerRun = 3000;

using Clock = std::chrono::steady_clock;

class CStage : public CQnThreadHandler {
public:
    CQnImageQueue* in = nullptr;
    CQnImageQueue* out = nullptr; // null: the sink
    std::atomic<int> received{0};

private:
    unsigned QnProc() override
    {
        while (!RequestStop()) {
            CDib* frame = in->Remove(true, this);
            if (!frame)
                continue;
            if (out == nullptr) {
                delete frame;
                received.fetch_add(1);
            } else if (!out->Add(frame, true, this)) {
                delete frame;
            }
        }
        return 0;
    }
};

struct Chain {
    explicit Chain(int stages) : queues(stages), handlers(stages)
    {
        source.out = &queues[0];
        array.Add(&source);
        for (int i = 0; i < stages; ++i) {
            queues[i].SetMaxSize(kDepth);
            handlers[i].in = &queues[i];
            handlers[i].out = i + 1 < stages ? &queues[i + 1] : nullptr;
            array.Add(&handlers[i]);
        }
        array.Run();
    }
    ~Chain()
    {
        array.Stop();
        for (CQnImageQueue& q : queues)
            q.RemoveAll();
    }
    CStage& Sink() { return handlers.back(); }

    CFrameSource source{kWidth, kHeight};
    std::vector<CQnImageQueue> queues;
    std::vector<CStage> handlers;
    CQnThreadArray array;
};

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_QnCoreChain(benchmark::State& state)
{
    Chain chain(static_cast<int>(state.range(0)));
    const long faultsBefore = MinorFaults();
    for (auto _ : state) {
        const int before = chain.Sink().received.load();
        const auto start = Clock::now();
        chain.source.toMake.fetch_add(kFramesPerRun);
        while (chain.Sink().received.load() - before < kFramesPerRun)
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
    state.counters["faults/frame"] =
        double(MinorFaults() - faultsBefore) / double(std::max<std::int64_t>(1, state.iterations() * kFramesPerRun));
}
BENCHMARK(BM_QnCoreChain)->Arg(1)->Arg(5)->Arg(10)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// One frame at a time through an idle chain: the time a frame needs per hop
// when every stage is waiting for it.
void BM_QnCoreHopLatency(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    Chain chain(stages);
    for (auto _ : state) {
        const int before = chain.Sink().received.load();
        const auto start = Clock::now();
        chain.source.toMake.fetch_add(1);
        while (chain.Sink().received.load() == before)
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / stages);
    }
}
BENCHMARK(BM_QnCoreHopLatency)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

std::string GstCommand(int stages, int frames)
{
    std::string cmd = GstFakeSource(frames, kFrameBytes);
    for (int i = 0; i < stages; ++i)
        cmd += GstQueue(kDepth) + (i + 1 < stages ? " ! identity" : " ! fakesink sync=false");
    return cmd + " >/dev/null 2>&1";
}

void BM_GStreamerChain(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    GstTimeRuns(state, GstCommand(stages, kFramesPerRun + 10), GstCommand(stages, 10), kFramesPerRun);
}
BENCHMARK(BM_GStreamerChain)->Arg(1)->Arg(5)->Arg(10)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each result's frame rate for the closing comparison.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                rates[run.benchmark_name()] = it->second.value;
            auto faults = run.counters.find("faults/frame");
            if (faults != run.counters.end() && !run.error_occurred)
                faultsPerFrame[run.benchmark_name()] = faults->second.value;
            if (run.benchmark_name().rfind("BM_QnCoreHopLatency", 0) == 0 && !run.error_occurred)
                hopMicroseconds = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> faultsPerFrame;
    double hopMicroseconds = -1;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFrames per second, 640x480x24 frames, queues of %d:\n", kDepth);
    for (int stages : {1, 5, 10, 20}) {
        const std::string suffix = "/" + std::to_string(stages) + "/iterations:3/manual_time";
        const std::string ours = "BM_QnCoreChain/" + std::to_string(stages) + "/manual_time";
        const auto qn = reporter.rates.find(ours);
        const auto gst = reporter.rates.find("BM_GStreamerChain" + suffix);
        if (qn == reporter.rates.end() || gst == reporter.rates.end())
            continue;
        std::printf("  %2d stages: QnCore %8.0f  GStreamer %8.0f  ratio %.2fx  (QnCore page faults per frame %.2f)\n",
                    stages, qn->second, gst->second, qn->second / gst->second, reporter.faultsPerFrame[ours]);
    }
    if (reporter.hopMicroseconds >= 0)
        std::printf("Latency per hop through an idle 10-stage chain: %.1f us (polling interval 100000 us)\n",
                    reporter.hopMicroseconds);
    return 0;
}
