// The AVI layer beside FFmpeg on the same files, in the same run: frames a
// second reading every frame in order, and at random positions, against
// FFmpeg's own demux + decode + conversion to bgr24 (one thread). The
// ratios are printed at the end.
#include "qnavifile.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Movie {
    const char* name;
    const char* args;
};
const Movie kMovies[] = {
    {"rawvideo_640x480", "-f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 30 -c:v rawvideo -pix_fmt bgr24"},
    {"mjpeg_1280x720", "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 60 -c:v mjpeg -q:v 3"},
    {"mpeg4_720x576", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 120 -c:v mpeg4 -q:v 3 -bf 2 -g 12"},
};


std::string Path(const Movie& m)
{
    std::string path = std::string("/tmp/qn_bench_avi_") + m.name + ".avi";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return path;
    }
    std::string cmd = std::string("ffmpeg -nostdin -v error -y ") + m.args + " '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not make %s\n", path.c_str());
    return path;
}

void Layer(benchmark::State& state, const Movie* m, bool random)
{
    std::string path = Path(*m);
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
    const long n = AVIStreamLength(stream);
    std::mt19937 rng(1);
    long i = 0;
    for (auto _ : state) {
        long at = random ? long(rng() % std::uint32_t(n)) : i++ % n;
        benchmark::DoNotOptimize(AVIStreamGetFrame(frames, at));
    }
    state.SetItemsProcessed(state.iterations());
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

// FFmpeg reading the whole file in order, each picture converted to bgr24.
void Ffmpeg(benchmark::State& state, const Movie* m)
{
    std::string path = Path(*m);
    for (auto _ : state) {
        state.PauseTiming();
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0) {
            state.SkipWithError("cannot open");
            return;
        }
        int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[vs]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[vs]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        std::vector<std::uint8_t> out;
        long pictures = 0;
        state.ResumeTiming();
        auto convert = [&] {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGR24,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr,
                                       nullptr, nullptr);
            out.resize(std::size_t(frame->width) * frame->height * 3);
            std::uint8_t* planes[4] = {out.data()};
            int strides[4] = {frame->width * 3};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            ++pictures;
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == vs && avcodec_send_packet(ctx, pkt) >= 0)
                while (avcodec_receive_frame(ctx, frame) >= 0)
                    convert();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(ctx, nullptr);
        while (avcodec_receive_frame(ctx, frame) >= 0)
            convert();
        state.PauseTiming();
        state.counters["pictures"] = double(pictures);
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
        state.SetItemsProcessed(state.items_processed() + pictures);
        state.ResumeTiming();
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                m_rates[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nframes/s of the layer against FFmpeg (demux + decode + bgr24, one thread):\n");
        for (const Movie& m : kMovies) {
            double ff = Rate(std::string("ffmpeg/") + m.name);
            for (const char* kind : {"sequential", "random"}) {
                double us = Rate(std::string(kind) + "/" + m.name);
                if (ff > 0 && us > 0)
                    std::printf("  %-18s %-10s %8.1f vs %8.1f  ratio %.2f\n", m.name, kind, us, ff, us / ff);
            }
        }
    }

private:
    double Rate(const std::string& prefix) const
    {
        for (const auto& [name, rate] : m_rates)
            if (name.rfind(prefix, 0) == 0)
                return rate;
        return 0;
    }
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    for (const Movie& m : kMovies) {
        benchmark::RegisterBenchmark((std::string("sequential/") + m.name).c_str(), Layer, &m, false);
        benchmark::RegisterBenchmark((std::string("random/") + m.name).c_str(), Layer, &m, true);
        benchmark::RegisterBenchmark((std::string("ffmpeg/") + m.name).c_str(), Ffmpeg, &m);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
