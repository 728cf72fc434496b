// Decode throughput (frames per CPU second, one thread) of LLMpegReader against
// FFmpeg and libmpeg2 on the same 720x576 MPEG-2 stream (GOP 12, 2 B-frames,
// 6 Mb/s) made by ffmpeg at start-up. Ratios are printed after the run.
#include "LLMpegReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#ifdef QN_BENCH_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

constexpr int kFrames = 120;

struct Stream {
    std::string dir;
    std::string path;
    Stream()
    {
        char pattern[] = "/tmp/qnbenchmpeg.XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir = pattern;
        path = dir + "/pal.m2v";
        const std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " +
            std::to_string(kFrames) +
            " -c:v mpeg2video -g 12 -bf 2 -b:v 6M -maxrate 6M -bufsize 1835k '" + path + "'";
        if (std::system(cmd.c_str()) != 0)
            path.clear();
    }
    ~Stream()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

const Stream& TheStream()
{
    static Stream s;
    return s;
}

std::map<std::string, double> g_fps;

void Record(benchmark::State& state, const char* name, int64_t frames)
{
    state.SetItemsProcessed(frames);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    (void)name;
}

void BM_LLMpegReader_DecodeOnly(benchmark::State& state)
{
    const std::string& path = TheStream().path;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    LLMpegReader reader;
    reader.Open(path.c_str());
    int64_t frames = 0;
    MpegFramePlanes planes;
    for (auto _ : state) {
        while (reader.NextFramePlanes(&planes)) {
            benchmark::DoNotOptimize(planes.plane[0][0]);
            ++frames;
        }
    }
    Record(state, "ours", frames);
}
BENCHMARK(BM_LLMpegReader_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_LLMpegReader_DecodeAndDither(benchmark::State& state)
{
    const std::string& path = TheStream().path;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    LLMpegReader reader;
    reader.Open(path.c_str());
    int64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            benchmark::DoNotOptimize(reader.NextFrameImage());
            ++frames;
        }
    }
    Record(state, "ours+dither", frames);
}
BENCHMARK(BM_LLMpegReader_DecodeAndDither)->Unit(benchmark::kMillisecond);

#ifdef QN_BENCH_LIBAVCODEC
void BM_Libavcodec_OneThread(benchmark::State& state)
{
    const std::string& path = TheStream().path;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const size_t size = data.size() - AV_INPUT_BUFFER_PADDING_SIZE;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec || size == 0) {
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
        size_t left = size;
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
    Record(state, "libavcodec", frames);
}
BENCHMARK(BM_Libavcodec_OneThread)->Unit(benchmark::kMillisecond);
#endif

// Whole programs, timed by the CPU time of the finished children (user +
// system), so a busy machine does not skew them against the in-process runs,
// which are timed by CPU time too. Includes their start-up, which the long
// stream makes small.
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunProgram(benchmark::State& state, const std::string& command)
{
    const std::string& path = TheStream().path;
    if (path.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const double start = ChildrenCpuSeconds();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(ChildrenCpuSeconds() - start);
        frames += kFrames;
    }
    Record(state, command.c_str(), frames);
}

void BM_FfmpegProgram_Threads1(benchmark::State& state)
{
    RunProgram(state, "ffmpeg -nostdin -v error -threads 1 -i '" + TheStream().path + "' -f null - ");
}
BENCHMARK(BM_FfmpegProgram_Threads1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Mpeg2decProgram_PlainC(benchmark::State& state)
{
    RunProgram(state, "mpeg2dec -c -o null '" + TheStream().path + "' >/dev/null 2>&1");
}
BENCHMARK(BM_Mpeg2decProgram_PlainC)->Unit(benchmark::kMillisecond)->UseManualTime();

// Collects frames per second of every run to print the ratios afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("fps");
            if (it != r.counters.end() && !r.error_occurred && r.run_type == Run::RT_Iteration)
                fps[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> fps;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const std::string& prefix) {
        for (const auto& [name, value] : reporter.fps)
            if (name.rfind(prefix, 0) == 0)
                return value;
        return 0.0;
    };
    const double ours = get("BM_LLMpegReader_DecodeOnly");
    const double dither = get("BM_LLMpegReader_DecodeAndDither");
    std::printf("\nDecode speed ratios (frames per CPU second, one thread, 720x576 MPEG-2):\n");
    const std::pair<const char*, const char*> peers[] = {
        {"libavcodec (in process)", "BM_Libavcodec_OneThread"},
        {"ffmpeg -threads 1 (program)", "BM_FfmpegProgram_Threads1"},
        {"mpeg2dec -c (program, plain C)", "BM_Mpeg2decProgram_PlainC"},
    };
    for (const auto& [label, name] : peers) {
        const double peer = get(name);
        if (peer > 0 && ours > 0)
            std::printf("  decode only / %-32s %.2f   (decode+dither: %.2f)\n", label, ours / peer, dither / peer);
    }
    benchmark::Shutdown();
    return 0;
}
