// Decode throughput (frames per CPU second, one thread) of LLMpegReader against
// libavcodec in process (one thread) and libmpeg2's mpeg2dec program (its
// default, SIMD build), and what the MPEG source node gets (decode + dither to
// its 8-bit image) against libavcodec + swscale to BGR24 (FFmpeg's default
// bicubic flags), on MPEG-2 streams of 300 frames (GOP 12, 2 B-frames) at
// 352x288, 720x576 and 1920x1080 made by ffmpeg at start-up, of three kinds:
// clean test pictures (few coefficients, easy on a decoder), the same with
// film grain (many coefficients at twice the bit rate) and interlaced (field
// pictures merged from a 50 Hz source, coded with field DCT and field
// prediction). The program's start-up is measured on a 10-frame stream of the
// same kind and size and taken out. Ratios ours/anchor (above 1: we are
// faster) are printed after the run, from the medians of three repetitions
// run in a shuffled order.
#include "LLMpegReader.h"
#include "ratio_reporter.h"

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
#include <libswscale/swscale.h>
}
#endif

namespace {

constexpr int kFrames = 300;
constexpr int kBriefFrames = 10;

struct Size {
    const char* name;
    int width, height;
    int kbps;
};
constexpr Size kSizes[] = {{"352x288", 352, 288, 1500}, {"720x576", 720, 576, 6000}, {"1920x1080", 1920, 1080, 15000}};

struct Kind {
    const char* name;
    const char* rate;     // of the test source
    const char* filter;   // ffmpeg -vf, or empty
    const char* flags;    // encoder options beyond GOP and B-frames
    int bitrateFactor;
};
constexpr Kind kKinds[] = {
    {"clean", "25", "", "", 1},
    {"grain", "25", "noise=alls=20:allf=t", "", 2},
    {"interlaced", "50", "tinterlace=mode=merge", "-flags +ildct+ilme -top 1 -alternate_scan 1", 1},
};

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
        for (const Kind& kind : kKinds)
            for (const Size& size : kSizes)
                for (int frames : {kFrames, kBriefFrames}) {
                    const std::string name = std::string(kind.name) + "/" + size.name;
                    const std::string path =
                        m_dir + "/" + kind.name + "_" + size.name + "_" + std::to_string(frames) + ".m2v";
                    const std::string filter = *kind.filter ? std::string(" -vf ") + kind.filter : std::string();
                    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" +
                                            std::to_string(size.width) + "x" + std::to_string(size.height) +
                                            ":rate=" + kind.rate + filter + " -frames:v " + std::to_string(frames) +
                                            " -c:v mpeg2video -g 12 -bf 2 " + kind.flags + " -b:v " +
                                            std::to_string(size.kbps * kind.bitrateFactor) + "k '" + path + "'";
                    if (std::system(cmd.c_str()) == 0)
                        m_paths[Key(name, frames)] = path;
                }
    }
    ~Streams()
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    // stream: "<kind>/<size>"
    std::string Path(const std::string& stream, int frames) const
    {
        auto it = m_paths.find(Key(stream, frames));
        return it == m_paths.end() ? std::string() : it->second;
    }

private:
    static std::string Key(const std::string& stream, int frames) { return stream + "/" + std::to_string(frames); }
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

void Ours(benchmark::State& state, const std::string& size)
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

void OursWithDither(benchmark::State& state, const std::string& size)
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
// toBgr: every frame also goes through swscale to packed BGR24 (one thread,
// FFmpeg's default bicubic flags), as a player that shows the frame does.
void Libavcodec(benchmark::State& state, const std::string& size, bool toBgr)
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
    SwsContext* sws = nullptr;
    std::vector<uint8_t> bgr;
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
                if (toBgr) {
                    sws = sws_getCachedContext(sws, frame->width, frame->height,
                                               static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                               AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
                    const int stride = (frame->width * 3 + 31) / 32 * 32;
                    bgr.resize(static_cast<size_t>(stride) * frame->height);
                    uint8_t* dst[4] = {bgr.data(), nullptr, nullptr, nullptr};
                    const int dstStride[4] = {stride, 0, 0, 0};
                    if (!sws || sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0)
                        break;
                    benchmark::DoNotOptimize(bgr[0]);
                }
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
    sws_freeContext(sws);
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
void Mpeg2dec(benchmark::State& state, const std::string& size)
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

// Rows "<what>/<kind>/<size>".
void Register(QnRatioReporter& reporter)
{
    for (const Kind& kind : kKinds)
        for (const Size& size : kSizes) {
            const std::string s = std::string(kind.name) + "/" + size.name;
            benchmark::RegisterBenchmark(("Ours/" + s).c_str(), Ours, s)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("OursWithDither/" + s).c_str(), OursWithDither, s)
                ->Unit(benchmark::kMillisecond);
#ifdef QN_BENCH_LIBAVCODEC
            benchmark::RegisterBenchmark(("Libavcodec/" + s).c_str(), Libavcodec, s, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("LibavcodecSwscale/" + s).c_str(), Libavcodec, s, true)
                ->Unit(benchmark::kMillisecond);
#endif
            benchmark::RegisterBenchmark(("Mpeg2decProgram/" + s).c_str(), Mpeg2dec, s)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
        }
    // Grouped by what is compared; above 1: ours is faster.
    for (const Kind& kind : kKinds)
        for (const Size& size : kSizes) {
            const std::string s = std::string(kind.name) + "/" + size.name;
            reporter.AddRatio("node path " + s + ": decode+dither / libavcodec+swscale BGR24, frames per CPU second",
                              "OursWithDither/" + s, "LibavcodecSwscale/" + s, "fps", "aim >= 0.9");
        }
    for (const Kind& kind : kKinds)
        for (const Size& size : kSizes) {
            const std::string s = std::string(kind.name) + "/" + size.name;
            reporter.AddRatio("decoder " + s + ": ours / libavcodec, frames per CPU second", "Ours/" + s,
                              "Libavcodec/" + s, "fps", "above 1: ours is faster");
        }
    for (const Kind& kind : kKinds)
        for (const Size& size : kSizes) {
            const std::string s = std::string(kind.name) + "/" + size.name;
            reporter.AddRatio("decoder " + s + ": ours / mpeg2dec program, frames per CPU second", "Ours/" + s,
                              "Mpeg2decProgram/" + s, "fps", "above 1: ours is faster");
        }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    QnRatioReporter reporter;
    Register(reporter);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
