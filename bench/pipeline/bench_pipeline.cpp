// Chains of 1, 5, 10 and 20 thread handlers joined by image queues of depth 4,
// carrying 640x480 24-bit frames, beside GStreamer doing the same in the
// same run: fakesrc (one new zero-filled 921600-byte buffer per frame), then
// per stage a queue of 4 buffers and an element on the queue's thread
// (identity; fakesink at the end). Our chain: a producing handler making a
// new CDib per frame, then per stage a queue of 4 and a handler that moves
// the frame on (the last one deletes it). At the end the frame rates and
// their ratio are printed, and the latency of one frame per hop when the
// chain is otherwise idle (medians of three shuffled repetitions unless the
// command line says otherwise). Page faults per frame (minor faults of the whole
// process while the chain runs) show whether frames cost fresh pages.
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "QnCoreUtil.h"
#include "QnImageQueue.h"
#include "QnThreadArray.h"
#include "QnThreadHandler.h"
#include "qnmfcgui.h"
#include "ratio_reporter.h"

#include "frame_flow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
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

// ---------------------------------------------------------------------------
// A real file through QnCAD as a user builds it: the AVI source node reading
// a raw 640x480 24-bit AVI, five FrameCounter nodes (no limit: they pass each
// frame on) and Trash, run by the CAD pipeline on a canvas window; beside
// gst-launch-1.0 filesrc ! avidemux ! identity x 5 ! fakesink on the same
// file as a user types it, and with a queue before every identity
// (Debian package gstreamer1.0-plugins-good). Frame rates and
// the CPU of the whole process per frame.

constexpr int kFileFrames = 300;
constexpr int kPassNodes = 5;

std::string& MovieFolder()
{
    static std::string folder;
    return folder;
}

const std::string& RawAvi()
{
    static std::string path = [] {
        std::string p = MovieFolder() + "/raw_640x480.avi";
        std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                          std::to_string(kFileFrames) + " -c:v rawvideo -pix_fmt bgr24 '" + p + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not make %s\n", p.c_str());
        return p;
    }();
    return path;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The canvas the pipeline runs on: it stops the pipeline when a node asks.
class CCanvas : public CWnd {
public:
    CQnCadPipeline* pipeline = nullptr;
    bool Open() { return CreateEx(0, nullptr, "BenchCanvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 30), nullptr, 0); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 1 && pipeline != nullptr) {
            pipeline->Stop();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void BM_QnCadAviPassThrough(benchmark::State& state)
{
    CCanvas canvas;
    CQnCadProcessorRoster roster;
    CQnCadPipeline pipeline;
    if (!canvas.Open() || !roster.LoadDll(QN_PLUGIN_DIR "/TavoSources.so", false)) {
        state.SkipWithError("no canvas or no TavoSources plug-in");
        return;
    }
    canvas.pipeline = &pipeline;
    pipeline.SetRoster(&roster);
    std::vector<CQnCadProcessor*> chain{pipeline.NewProcessor("AviFileReader", "ImageProducer", false)};
    for (int i = 0; i < kPassNodes; ++i)
        chain.push_back(pipeline.NewProcessor("FrameCounter", "BuildInIpClass", false));
    chain.push_back(pipeline.NewProcessor("Trash", "BuildInIpClass", false));
    for (CQnCadProcessor* node : chain)
        if (!node) {
            state.SkipWithError("a node kind is missing");
            return;
        }
    // The file path is the tail of the source's record: set by loading it.
    CMemFile saved;
    {
        CArchive ar(&saved, CArchive::store);
        chain[0]->SaveSelf(ar);
    }
    std::vector<unsigned char> record(static_cast<size_t>(saved.GetLength()));
    saved.SeekToBegin();
    saved.Read(record.data(), static_cast<UINT>(record.size()));
    record.resize(record.size() - 7); // "NoName" with its length byte
    record.push_back(static_cast<unsigned char>(RawAvi().size()));
    record.insert(record.end(), RawAvi().begin(), RawAvi().end());
    CMemFile load(record.data(), static_cast<UINT>(record.size()));
    {
        CArchive ar(&load, CArchive::load);
        chain[0]->LoadSelf(ar);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        SQnCadLinkInfo from{chain[i], 0, eOutputPin}, to{chain[i + 1], 0, eInputPin};
        pipeline.NewLink(&from, &to, false);
    }
    CQnCadProcessor* trash = chain.back();
    if (!pipeline.Run(&canvas)) {
        state.SkipWithError("the pipeline did not run");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const int before = trash->FrameCount();
        const double cpu0 = ProcessCpuSeconds();
        const auto start = Clock::now();
        while (trash->FrameCount() - before < kFileFrames) {
            PumpOneMessage();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpu += ProcessCpuSeconds() - cpu0;
    }
    pipeline.Stop();
    pipeline.RemoveAll();
    canvas.DestroyWindow();
    const double frames = double(state.iterations()) * kFileFrames;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["cpu_ms/frame"] = cpu * 1e3 / frames;
}
BENCHMARK(BM_QnCadAviPassThrough)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Queued: a queue (a thread) before every pass-through element, as our
// nodes each have a thread; plain: the pipeline as a user types it, every
// element on the demuxer's thread.
std::string GstAviCommand(const std::string& path, int buffers, bool queued)
{
    std::string cmd = "gst-launch-1.0 -q filesrc location='" + path + "' ! avidemux ! identity eos-after=" +
                      std::to_string(buffers);
    for (int i = 0; i < kPassNodes; ++i)
        cmd += (queued ? GstQueue(kDepth) : std::string()) + " ! identity";
    return cmd + " ! fakesink sync=false >/dev/null 2>&1";
}

// The whole gst-launch run less a run of 10 buffers (its start-up), and the
// CPU of the children (user + system) likewise.
void GStreamerAviPassThrough(benchmark::State& state, bool queued)
{
    auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const std::string& path = RawAvi();
    double cpu = 0;
    for (auto _ : state) {
        double c0 = childCpu();
        const double t = GstRunSeconds(GstAviCommand(path, kFileFrames + 1, queued));
        double c1 = childCpu();
        const double t0 = GstRunSeconds(GstAviCommand(path, 10, queued));
        double c2 = childCpu();
        if (t < 0 || t0 < 0) {
            state.SkipWithError("gst-launch-1.0 with avidemux failed (gstreamer1.0-plugins-good)");
            return;
        }
        state.SetIterationTime(std::max(1e-6, t - t0));
        cpu += (c1 - c0) - (c2 - c1);
    }
    const double frames = double(state.iterations()) * (kFileFrames - 9);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["cpu_ms/frame"] = cpu * 1e3 / frames;
}
void BM_GStreamerAviPassThrough(benchmark::State& state)
{
    GStreamerAviPassThrough(state, true);
}
BENCHMARK(BM_GStreamerAviPassThrough)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GStreamerAviPlain(benchmark::State& state)
{
    GStreamerAviPassThrough(state, false);
}
BENCHMARK(BM_GStreamerAviPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each result's frame rate for the closing comparison: the median of
// the repetitions (one repetition on a shared machine can be several times
// its neighbours).
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_samples["rate"][name].push_back(it->second.value);
            auto cpu = run.counters.find("cpu_ms/frame");
            if (cpu != run.counters.end())
                m_samples["cpu"][name].push_back(cpu->second.value);
            auto faults = run.counters.find("faults/frame");
            if (faults != run.counters.end())
                m_samples["faults"][name].push_back(faults->second.value);
            if (name.rfind("BM_QnCoreHopLatency", 0) == 0)
                m_samples["hop"]["hop"].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto medians = [this](const char* kind, std::map<std::string, double>& into) {
            for (auto& [name, values] : m_samples[kind]) {
                std::sort(values.begin(), values.end());
                const size_t n = values.size();
                into[name] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
            }
        };
        medians("rate", rates);
        medians("cpu", cpuPerFrame);
        medians("faults", faultsPerFrame);
        std::map<std::string, double> hop;
        medians("hop", hop);
        if (hop.count("hop"))
            hopMicroseconds = hop["hop"];
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> faultsPerFrame;
    std::map<std::string, double> cpuPerFrame;
    double hopMicroseconds = -1;

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> m_samples;
};

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char qtName[] = "bench_pipeline";
    static char* qtArgv[] = {qtName, nullptr};
    int qtArgc = 1;
    if (!QnGuiInit(qtArgc, qtArgv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qn_bench_pipeline.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    MovieFolder() = pattern;
    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(MovieFolder());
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
    const std::string qnAvi = "BM_QnCadAviPassThrough/iterations:5/manual_time";
    const struct {
        const char* run;
        const char* what;
        const char* goal;
    } anchors[] = {{"BM_GStreamerAviPlain/iterations:5/manual_time", "gst-launch as typed (no queues)",
                    "goal: rate >= 0.8x, CPU <= 1.5x"},
                   {"BM_GStreamerAviPassThrough/iterations:5/manual_time", "gst-launch, a queue before each element",
                    "goal: rate >= 1x"}};
    if (reporter.rates.count(qnAvi))
        std::printf("Raw 640x480 AVI -> %d pass-through nodes -> Trash: QnCAD %.0f frames/s, %.2f ms CPU a frame\n",
                    kPassNodes, reporter.rates[qnAvi], reporter.cpuPerFrame[qnAvi]);
    for (const auto& a : anchors)
        if (reporter.rates.count(qnAvi) && reporter.rates.count(a.run))
            std::printf("  beside %s: %.0f frames/s, %.2f ms CPU a frame; frame rate ratio %.2fx, CPU ratio %.2fx "
                        "(%s)\n",
                        a.what, reporter.rates[a.run], reporter.cpuPerFrame[a.run],
                        reporter.rates[qnAvi] / reporter.rates[a.run],
                        reporter.cpuPerFrame[qnAvi] / reporter.cpuPerFrame[a.run], a.goal);
    if (reporter.hopMicroseconds >= 0)
        std::printf("Latency per hop through an idle 10-stage chain: %.1f us (polling interval 100000 us)\n",
                    reporter.hopMicroseconds);
    return 0;
}
