// A chain of four built-in items (Negation four times) on 640x480 24-bit
// frames, run as a pipeline stage between a producing handler (a new frame
// each time) and a consuming handler (deletes it), in single-thread and in
// Pervasive mode, beside OpenCV applying bitwise_not four times to a CV_8UC3
// frame on one thread. The source is kept a few dozen frames ahead of the
// sink, so the chain's rate is the steady one of a live source, not one
// that empties every pass. Prints frames per second of each and the ratios,
// and the latency of one frame through the idle chain in both modes.
#include "QnPipelineProcessor.h"
#include "QnThreadArray.h"
#include "QnThreadHandler.h"

#include "frame_flow.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFramesPerIteration = 50;
// Frames kept asked of the source ahead of those a pass waits for: more than
// the queues of a Pervasive chain hold, so the rate is the steady one of a
// live source, as the OpenCV loop's is, not one that empties the chain and
// fills it again every pass.
constexpr int kLead = 32;

using Clock = std::chrono::steady_clock;

class CSink : public CQnThreadHandler {
public:
    CQnImageQueue* in = nullptr;
    std::atomic<long> received{0};

private:
    unsigned QnProc() override
    {
        while (!RequestStop()) {
            if (CDib* frame = in->Remove(true, this)) {
                delete frame;
                received.fetch_add(1);
            }
        }
        return 0;
    }
};

// The chain between its two handlers, running for the object's life.
struct Rig {
    CQnImageQueue in, out;
    CQnPipelineProcessor chain;
    CFrameSource source{kWidth, kHeight};
    CSink sink;
    CQnThreadArray array;

    // `lead` frames are asked of the source beyond those each Pass waits
    // for, so the chain never runs dry between two passes.
    Rig(bool pervasive, int lead)
    {
        in.SetMaxSize(4);
        out.SetMaxSize(4);
        for (int i = 0; i < 4; ++i)
            chain.AddImageProcessor("Negation", "BuildInIpClass");
        chain.SetInnerQueue(4, -1, 200);
        if (pervasive) {
            QnSetProcessorCountForTest(8);
            chain.SetRunMutiThread(true);
            QnSetProcessorCountForTest(0);
        }
        chain.SetIoQueue(&in, &out);
        source.out = &in;
        sink.in = &out;
        array.Add(&source);
        array.Add(&chain);
        array.Add(&sink);
        array.Run();
        source.toMake.fetch_add(lead);
    }
    ~Rig() { array.Stop(); }

    void Pass(int frames)
    {
        const long target = sink.received.load() + frames;
        source.toMake.fetch_add(frames);
        while (sink.received.load() < target)
            std::this_thread::yield();
    }
};

void Chain(benchmark::State& state, bool pervasive)
{
    Rig rig(pervasive, kLead);
    rig.Pass(8);
    for (auto _ : state)
        rig.Pass(kFramesPerIteration);
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}

void OpenCvFourNots(benchmark::State& state)
{
    for (auto _ : state) {
        for (int f = 0; f < kFramesPerIteration; ++f) {
            cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
            for (int i = 0; i < 4; ++i)
                cv::bitwise_not(frame, frame);
            benchmark::DoNotOptimize(frame.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}

BENCHMARK_CAPTURE(Chain, single, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Chain, pervasive, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCvFourNots)->Unit(benchmark::kMillisecond)->UseRealTime();

// Milliseconds from handing one frame to the idle chain until it arrives.
double LatencyMs(bool pervasive)
{
    Rig rig(pervasive, 0);
    rig.Pass(2);
    double total = 0;
    constexpr int kTries = 20;
    for (int i = 0; i < kTries; ++i) {
        const auto start = Clock::now();
        rig.Pass(1);
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return total / kTries;
}


} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    cv::setNumThreads(1);
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double peer = reporter.Time("OpenCvFourNots/real_time");
    for (const char* mode : {"single", "pervasive"}) {
        const double ours = reporter.Time(std::string("Chain/") + mode + "/real_time");
        if (ours > 0 && peer > 0)
            std::printf("chain %s / OpenCV frame rate: %.2f\n", mode, peer / ours);
    }
    std::printf("latency of one frame, single: %.2f ms, pervasive: %.2f ms\n", LatencyMs(false), LatencyMs(true));
    benchmark::Shutdown();
    return 0;
}
