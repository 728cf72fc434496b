// Frames through the linear viewer: a producer making a new 640x480 24-bit
// frame per grab, the viewer's input queue, a chain of two built-in Identity
// items (single-thread, then Pervasive), the output queue, and a consumer
// that counts and notes each frame's age. Queues hold 15 frames (the
// viewer's input depth; the output queue is held to the same depth so both
// sides buffer alike). Beside it, GStreamer in the same run:
// fakesrc (a new zero-filled 921600-byte buffer per frame) ! queue (15) !
// identity ! identity ! queue (15) ! fakesink. Prints frames per second of
// each, their ratio, and the median producer-to-consumer latency of ours.
// Then the time Stop takes on an idle viewer (its chain and consumer asleep
// on empty queues) beside the floor of any such stop: three std::threads
// asleep on a condition variable, woken by a flag and joined.
#include "QnVantor.h"

#include "frame_flow.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrameBytes = kWidth * kHeight * 3;
constexpr int kDepth = 15;
constexpr int kFramesPerIteration = 200;

using Clock = std::chrono::steady_clock;

// A frame that knows when it was made.
class CTimedDib : public CDib {
public:
    Clock::time_point made = Clock::now();
};

class CSyntheticProducer : public CQnImageProducer {
public:
    CSyntheticProducer() { Name() = "Synthetic"; }
    bool Config() override { return true; }
    std::atomic<int> toMake{0};

protected:
    CDib* GrabNextImage() override {
        if (toMake.load(std::memory_order_relaxed) <= 0)
            return NULL;
        toMake.fetch_sub(1, std::memory_order_relaxed);
        auto* frame = new CTimedDib;
        frame->Create24Bits(kWidth, kHeight);
        return frame;
    }
};

class CCountingConsumer : public CQnImageConsumer {
public:
    CCountingConsumer() { Name() = "Counting"; }
    std::atomic<long> received{0};

    std::vector<double> TakeLatencies() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<double> out;
        out.swap(m_latencies);
        return out;
    }

protected:
    void OnNewImage(CDib* image) override {
        if (auto* timed = dynamic_cast<CTimedDib*>(image)) {
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - timed->made).count();
            std::lock_guard<std::mutex> lock(m_lock);
            m_latencies.push_back(us);
        }
        received.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::mutex m_lock;
    std::vector<double> m_latencies;
};

void Viewer(benchmark::State& state, bool pervasive) {
    CSyntheticProducer producer;
    CCountingConsumer consumer;
    CQnVantor vn;
    vn.SetImageProducer(&producer, NULL);
    vn.SetImageConsumer(&consumer, NULL);
    vn.SetInputQueueSize(kDepth);
    vn.SetOutputQueueSize(kDepth);
    CQnPipelineProcessor* chain = vn.PipelineProcessor();
    chain->AddImageProcessor("Identity", "BuildInIpClass");
    chain->AddImageProcessor("Identity", "BuildInIpClass");
    if (pervasive) {
        chain->SetInnerQueue(kDepth, -1, 200);
        QnSetProcessorCountForTest(8);
        chain->SetRunMutiThread(true);
        QnSetProcessorCountForTest(0);
    }
    if (!vn.Run()) {
        state.SkipWithError("the viewer did not start");
        chain->RemoveAll(false);
        return;
    }
    auto pass = [&](int frames) {
        const long target = consumer.received.load() + frames;
        producer.toMake.fetch_add(frames);
        while (consumer.received.load() < target)
            std::this_thread::yield();
    };
    pass(8);
    consumer.TakeLatencies();
    for (auto _ : state)
        pass(kFramesPerIteration);
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
    std::vector<double> latencies = consumer.TakeLatencies();
    if (!latencies.empty()) {
        std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2,
                         latencies.end());
        state.counters["median_us"] = latencies[latencies.size() / 2];
    }
    vn.Stop();
    chain->RemoveAll(false);
}

void BM_VantorSingleThread(benchmark::State& state) {
    Viewer(state, false);
}
BENCHMARK(BM_VantorSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_VantorPervasive(benchmark::State& state) {
    Viewer(state, true);
}
BENCHMARK(BM_VantorPervasive)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string GstCommand(int frames) {
    return GstFakeSource(frames, kFrameBytes) + GstQueue(kDepth) + " ! identity ! identity" +
           GstQueue(kDepth) + " ! fakesink sync=false >/dev/null 2>&1";
}

void BM_GStreamer(benchmark::State& state) {
    constexpr int kFrames = 10 * kFramesPerIteration;
    GstTimeRuns(state, GstCommand(kFrames + 10), GstCommand(10), kFrames);
}
BENCHMARK(BM_GStreamer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The viewer runs, passes two frames and goes idle; only the Stop is timed.
void IdleStopOurs(benchmark::State& state) {
    CSyntheticProducer producer;
    CCountingConsumer consumer;
    CQnVantor vn;
    vn.SetImageProducer(&producer, NULL);
    vn.SetImageConsumer(&consumer, NULL);
    CQnPipelineProcessor* chain = vn.PipelineProcessor();
    chain->AddImageProcessor("Identity", "BuildInIpClass");
    chain->AddImageProcessor("Identity", "BuildInIpClass");
    for (auto _ : state) {
        if (!vn.Run()) {
            state.SkipWithError("the viewer did not start");
            break;
        }
        const long target = consumer.received.load() + 2;
        producer.toMake.fetch_add(2);
        while (consumer.received.load() < target)
            std::this_thread::yield();
        const auto start = Clock::now();
        vn.Stop();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    chain->RemoveAll(false);
}

void IdleStopPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable wake;
        bool stop = false;
        std::atomic<int> asleep{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> g(lock);
                asleep.fetch_add(1);
                wake.wait(g, [&] { return stop; });
            });
        while (asleep.load() < 3)
            std::this_thread::yield();
        const auto start = Clock::now();
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_IdleStop/ours", IdleStopOurs)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("BM_IdleStop/peer", IdleStopPeer)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(30);
    QnRatioReporter reporter;
    reporter.AddRatio("single-thread viewer / GStreamer, frames per second",
                      "BM_VantorSingleThread", "BM_GStreamer", "items_per_second",
                      "above 1: the viewer is faster");
    reporter.AddRatio("Pervasive viewer / GStreamer, frames per second", "BM_VantorPervasive",
                      "BM_GStreamer", "items_per_second", "above 1: the viewer is faster");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Stop of an idle run", "three std::threads woken from a condition variable and joined");
    return 0;
}
