// Decode throughput (frames per CPU second, one thread) of LLMpegReader against
// libavcodec in process (one thread) and libmpeg2's mpeg2dec program (its
// default, SIMD build), on MPEG-2 streams of 300 frames (GOP 12, 2 B-frames)
// at 352x288, 720x576 and 1920x1080 made by ffmpeg at start-up. The program's
// start-up is measured on a 10-frame stream of the same size and taken out.
// Ratios ours/anchor (above 1: we are faster) are printed after the run, from
// the medians of three repetitions run in a shuffled order.
#include "LLMpegReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#ifdef QN_BENCH_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

constexpr int kFrames = 300;
constexpr int kBriefFrames = 10;

struct Size {
    const char* name;
    int width, height;
    const char* bitrate;
};
constexpr Size kSizes[] = {{"352x288", 352, 288, "1500k"}, {"720x576", 720, 576, "6M"}, {"1920x1080", 1920, 1080, "15M"}};

// The long and the brief stream of every size, made once in a folder that
// goes with the program.
class Streams {
public:
    Streams()
    {
        char pattern[] = "/tmp/qnbenchmpeg.XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_dir = pattern;
        for (const Size& size : kSizes)
            for (int frames : {kFrames, kBriefFrames}) {
                const std::string path = m_dir + "/" + size.name + "_" + std::to_string(frames) + ".m2v";
                const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" +
                                        std::to_string(size.width) + "x" + std::to_string(size.height) +
                                        ":rate=25 -frames:v " + std::to_string(frames) +
                                        " -c:v mpeg2video -g 12 -bf 2 -b:v " + size.bitrate + " '" + path + "'";
                if (std::system(cmd.c_str()) == 0)
                    m_paths[Key(size.name, frames)] = path;
            }
    }
    ~Streams()
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const char* size, int frames) const
    {
        auto it = m_paths.find(Key(size, frames));
        return it == m_paths.end() ? std::string() : it->second;
    }

private:
    static std::string Key(const char* size, int frames) { return std::string(size) + "/" + std::to_string(frames); }
    std::string m_dir;
    std::map<std::string, std::string> m_paths;
};

const Streams& TheStreams()
{
    static Streams s;
    return s;
}

void Record(benchmark::State& state, int64_t frames)
{
    state.SetItemsProcessed(frames);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state, const char* size)
{
    const std::string path = TheStreams().Path(size, kFrames);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    int64_t frames = 0;
    MpegFramePlanes planes;
    for (auto _ : state) {
        LLMpegReader reader;
        reader.Open(path.c_str());
        while (reader.NextFramePlanes(&planes)) {
            benchmark::DoNotOptimize(planes.plane[0][0]);
            ++frames;
        }
    }
    Record(state, frames);
}

void OursWithDither(benchmark::State& state, const char* size)
{
    const std::string path = TheStreams().Path(size, kFrames);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        LLMpegReader reader;
        reader.Open(path.c_str());
        for (int i = 0; i < kFrames; ++i) {
            benchmark::DoNotOptimize(reader.NextFrameImage());
            ++frames;
        }
    }
    Record(state, frames);
}

#ifdef QN_BENCH_LIBAVCODEC
void Libavcodec(benchmark::State& state, const char* size)
{
    const std::string path = TheStreams().Path(size, kFrames);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    const size_t bytes = data.size();
    data.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec || bytes == 0) {
        state.SkipWithError("no decoder or no stream");
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    for (auto _ : state) {
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVCodecParserContext* parser = av_parser_init(codec->id);
        const uint8_t* p = data.data();
        size_t left = bytes;
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0][0]);
                ++frames;
            }
        };
        while (left > 0) {
            int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, p, static_cast<int>(left),
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            p += used;
            left -= static_cast<size_t>(used);
            if (pkt->size && avcodec_send_packet(ctx, pkt) == 0)
                drain();
        }
        av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (pkt->size)
            avcodec_send_packet(ctx, pkt);
        avcodec_send_packet(ctx, nullptr);
        drain();
        av_parser_close(parser);
        avcodec_free_context(&ctx);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    Record(state, frames);
}
#endif

// CPU time (user + system) of finished children, so a busy machine does not
// skew the program against the in-process runs, which count CPU time too.
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double RunSeconds(const std::string& path)
{
    const double start = ChildrenCpuSeconds();
    if (std::system(("mpeg2dec -o null '" + path + "' >/dev/null 2>&1").c_str()) != 0)
        return -1;
    return ChildrenCpuSeconds() - start;
}

// Each iteration times the long stream and the brief one and keeps the
// difference: the decoding of kFrames - kBriefFrames frames without the
// program's start-up.
void Mpeg2dec(benchmark::State& state, const char* size)
{
    const std::string full = TheStreams().Path(size, kFrames);
    const std::string brief = TheStreams().Path(size, kBriefFrames);
    if (full.empty() || brief.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const double t = RunSeconds(full);
        const double t0 = RunSeconds(brief);
        if (t < 0 || t0 < 0) {
            state.SkipWithError("mpeg2dec failed (Debian package mpeg2dec)");
            return;
        }
        state.SetIterationTime(t > t0 ? t - t0 : t);
        frames += kFrames - kBriefFrames;
    }
    Record(state, frames);
}

void Register()
{
    for (const Size& size : kSizes) {
        const std::string s = size.name;
        benchmark::RegisterBenchmark(("Ours/" + s).c_str(), Ours, size.name)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("OursWithDither/" + s).c_str(), OursWithDither, size.name)
            ->Unit(benchmark::kMillisecond);
#ifdef QN_BENCH_LIBAVCODEC
        benchmark::RegisterBenchmark(("Libavcodec/" + s).c_str(), Libavcodec, size.name)
            ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("Mpeg2decProgram/" + s).c_str(), Mpeg2dec, size.name)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
}

// Collects frames per second of every run to print the ratios afterwards:
// the median of the repetitions where there are several, else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("fps");
            if (it == r.counters.end() || r.error_occurred)
                continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[name] = it->second.value;
            else if (r.run_type == Run::RT_Iteration)
                single[name] = it->second.value;
        }
    }
    // By the start of the name: the program's rows carry their settings.
    double Fps(const std::string& prefix) const
    {
        for (const auto* runs : {&median, &single})
            for (const auto& [name, value] : *runs)
                if (name.rfind(prefix, 0) == 0)
                    return value;
        return 0.0;
    }
    std::map<std::string, double> median, single;
};

}  // namespace

int main(int argc, char** argv)
{
    // On a shared machine the load changes while one row runs after the
    // other, which skews ours/anchor: unless told otherwise, every row is
    // repeated and the repetitions of all rows run in a shuffled order, and
    // the ratios are those of the medians.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    char repetitions[] = "--benchmark_repetitions=3";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(interleave);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const std::string& name) { return reporter.Fps(name); };
    std::printf("\nDecode speed, ours / anchor (frames per CPU second, one thread, MPEG-2; above 1 is faster):\n");
    std::printf("  %-10s %12s %12s %22s\n", "size", "libavcodec", "mpeg2dec", "ours+dither/libavcodec");
    for (const Size& size : kSizes) {
        const std::string s = size.name;
        const double ours = get("Ours/" + s), dither = get("OursWithDither/" + s);
        const double lav = get("Libavcodec/" + s), m2d = get("Mpeg2decProgram/" + s);
        std::printf("  %-10s %12.2f %12.2f %22.2f\n", size.name, lav > 0 ? ours / lav : 0.0, m2d > 0 ? ours / m2d : 0.0,
                    lav > 0 ? dither / lav : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
