// The movie layer beside FFmpeg on the same files, in the same run.
// QN_BENCH_MOVIE_SECONDS sets the length of the long file (default 600).
#include "QnCadMovieFileReader.h"
#include "qndshow.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::map<std::string, double> g_rates; // items per second, by benchmark

std::string MakeMovie(const char* name, int seconds)
{
    std::string path = std::string("/tmp/qn_bench_") + name + ".mpg";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return path;
    }
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t " +
                      std::to_string(seconds) + " -c:v mpeg2video -b:v 6M -maxrate 6M -bufsize 2M -g 12 -bf 2 -f vob '" +
                      path + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not make %s\n", path.c_str());
    return path;
}

const std::string& ShortMovie()
{
    static std::string p = MakeMovie("short", 10);
    return p;
}

const std::string& LongMovie()
{
    static std::string p = [] {
        const char* s = std::getenv("QN_BENCH_MOVIE_SECONDS");
        return MakeMovie(("long" + std::string(s ? s : "600")).c_str(), s ? std::atoi(s) : 600);
    }();
    return p;
}

struct Layer {
    IAMMultiMediaStream* mms = nullptr;
    IMediaStream* primary = nullptr;
    IDirectDrawMediaStream* dds = nullptr;
    IDirectDraw* dd = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
    STREAM_TIME tpf = 0;
    int width = 0, height = 0, count = 0;

    explicit Layer(const std::string& path)
    {
        CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                         reinterpret_cast<void**>(&mms));
        mms->Initialize(STREAMTYPE_READ, 0, nullptr);
        mms->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr);
        std::wstring w(path.begin(), path.end());
        mms->OpenFile(w.c_str(), AMMSF_NOCLOCK);
        mms->GetMediaStream(MSPID_PrimaryVideo, &primary);
        primary->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&dds));
        dds->GetTimePerFrame(&tpf);
        STREAM_TIME duration = 0;
        mms->GetDuration(&duration);
        count = static_cast<int>((duration + tpf / 2) / tpf);
        DDSURFACEDESC desc{};
        dds->GetFormat(&desc, nullptr, nullptr, nullptr);
        width = desc.dwWidth;
        height = desc.dwHeight;
        DirectDrawCreate(nullptr, &dd, nullptr);
        dd->CreateSurface(&desc, &surface, nullptr);
        dds->SetDirectDraw(dd);
        dds->CreateSample(surface, nullptr, 0, &sample);
        mms->SetState(STREAMSTATE_RUN);
    }
    ~Layer()
    {
        for (IUnknown* p : std::initializer_list<IUnknown*>{sample, surface, dd, dds, primary, mms})
            if (p)
                p->Release();
    }
};

void Report(benchmark::State& state, const char* name, double items, double seconds)
{
    state.counters["frames/s"] = items / seconds;
    g_rates[name] = items / seconds;
}

void BM_LayerSequential(benchmark::State& state)
{
    Layer layer(ShortMovie());
    std::vector<unsigned char> out(static_cast<size_t>(layer.width) * layer.height * 4);
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        layer.mms->Seek(0);
        for (int i = 0; i < layer.count; ++i) {
            layer.sample->Update(0, nullptr, nullptr, 0);
            DDSURFACEDESC d{};
            layer.surface->Lock(nullptr, &d, 0, nullptr);
            for (int y = 0; y < layer.height; ++y)
                std::memcpy(&out[static_cast<size_t>(y) * layer.width * 4],
                            static_cast<unsigned char*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch, layer.width * 4);
            layer.surface->Unlock(nullptr);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames += layer.count;
    }
    Report(state, "layer", frames, seconds);
}
BENCHMARK(BM_LayerSequential)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegSequential(benchmark::State& state)
{
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        AVFormatContext* fmt = nullptr;
        avformat_open_input(&fmt, ShortMovie().c_str(), nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[v]->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[v]->codecpar);
        dec->thread_count = 1;
        avcodec_open2(dec, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        std::vector<unsigned char> out;
        auto drain = [&] {
            while (avcodec_receive_frame(dec, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_BGR0,
                                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT,
                                           nullptr, nullptr, nullptr);
                out.resize(static_cast<size_t>(frame->width) * frame->height * 4);
                uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
                int strides[4] = {frame->width * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                frames += 1;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == v) {
                avcodec_send_packet(dec, pkt);
                drain();
            }
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, "ffmpeg", frames, seconds);
}
BENCHMARK(BM_FfmpegSequential)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayerOpenLongFile(benchmark::State& state)
{
    double seconds = 0;
    const std::string& path = LongMovie(); // made before the clock starts
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Layer layer(path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["frames"] = layer.count;
    }
    g_rates["open"] = 1.0 / seconds;
}
BENCHMARK(BM_LayerOpenLongFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FfprobeCountLongFile(benchmark::State& state)
{
    double seconds = 0;
    LongMovie();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string cmd = "ffprobe -v error -threads 1 -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                          LongMovie() + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("ffprobe failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_rates["ffprobe"] = 1.0 / seconds;
}
BENCHMARK(BM_FfprobeCountLongFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LayerSeekLatency(benchmark::State& state)
{
    Layer layer(ShortMovie());
    std::mt19937 rng(1);
    for (auto _ : state) {
        int i = static_cast<int>(rng() % layer.count);
        layer.mms->Seek(i * layer.tpf);
        layer.sample->Update(0, nullptr, nullptr, 0);
    }
}
BENCHMARK(BM_LayerSeekLatency)->Unit(benchmark::kMillisecond);

// A movie-reader source whose frames never read: the CPU its thread uses
// per second of wall time while the base retries.
class CIdleReader : public CQnCadMovieFileReader {
public:
    CDib* ReadFrame(int) override { return nullptr; }
    int NumberOfFrame() override { return 1; }
    bool Cycle() { return ProcessCode(); }
};

void BM_IdleSourceCpu(benchmark::State& state)
{
    CIdleReader reader;
    // The skip lines of a frame that never reads are not the benchmark's.
    std::fflush(stderr);
    int saved = dup(2);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    for (auto _ : state) {
        timespec c0, c1;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1))
            reader.Cycle();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        double cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) * 1e-9;
        state.counters["cpu_s_per_s"] = cpu;
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(devnull);
}
BENCHMARK(BM_IdleSourceCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_rates.count("layer") && g_rates.count("ffmpeg"))
        std::printf("sequential Update+Lock+copy vs FFmpeg decode+bgr0: %.2fx (aim >= 0.9x)\n",
                    g_rates["layer"] / g_rates["ffmpeg"]);
    if (g_rates.count("open") && g_rates.count("ffprobe"))
        std::printf("open (count) of the long file vs ffprobe -count_frames: %.2fx faster\n",
                    g_rates["open"] / g_rates["ffprobe"]);
    return 0;
}
