// The movie layer beside FFmpeg on the same files, in the same run: CPU time
// of reading every frame in order against FFmpeg's own decode + default
// conversion to bgr0 (the layer's flags), one thread each; the open (frame
// count) of a long MPEG-2 file against `ffprobe -count_frames`; seek
// latency; the CPU an idle movie-reader source uses; open plus first frame
// of hour-long files (indexed ones and MPEG streams) against FFmpeg's. The movies are made in a
// temporary folder of the run's own, removed at the end.
// QN_BENCH_MOVIE_SECONDS sets the length of the long file (default 120).
#include "QnCadMovieFileReader.h"
#include "ffmpeg_peer.h"
#include "qndshow.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the layer gives: bgr0, top row first.
constexpr FfmpegRows kLayerRows{AV_PIX_FMT_BGR0, 4, false};

// The movies of the run, made in a temporary folder of its own that is
// removed at the end.
struct Movie {
    const char* name;
    const char* file;
    const char* args;
};
const Movie kMovies[] = {
    {"mpeg2_720x576", "short.mpg",
     "-f lavfi -i testsrc2=size=720x576:rate=25 -t 10 -c:v mpeg2video -b:v 6M -maxrate 6M -bufsize 2M -g 12 -bf 2 -f vob"},
    {"raw_640x480", "raw.avi", "-f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 60 -c:v rawvideo -pix_fmt bgr24"},
    {"mjpeg_1280x720", "mjpeg.avi", "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 60 -c:v mjpeg -q:v 3"},
    {"mpeg4_720x576", "mpeg4.mp4", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 120 -c:v mpeg4 -q:v 3 -bf 2 -g 12"},
    {"h264_1280x720", "h264.mp4", "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 60 -c:v libx264 -preset fast -g 25"},
};

std::string& Folder()
{
    static std::string folder;
    return folder;
}

std::string MakeMovie(const std::string& file, const std::string& args)
{
    std::string path = Folder() + "/" + file;
    std::string cmd = "ffmpeg -nostdin -v error -y " + args + " '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not make %s\n", path.c_str());
    return path;
}

std::string PathOf(const Movie& m)
{
    return Folder() + "/" + m.file;
}

const std::string& ShortMovie()
{
    static std::string p = PathOf(kMovies[0]);
    return p;
}

int LongSeconds()
{
    const char* s = std::getenv("QN_BENCH_MOVIE_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 120;
}

const std::string& LongMovie()
{
    static std::string p = MakeMovie("long.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -t " +
                                                     std::to_string(LongSeconds()) +
                                                     " -c:v mpeg2video -b:v 6M -maxrate 6M -bufsize 2M -g 12 -bf 2 -f vob");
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

// One iteration: every frame of the movie in order, each through Update
// (decode and conversion into the surface), Lock and Unlock, as the movie
// source reads them. What the source then does with the surface's rows is
// its own: FFmpeg's picture ends in its buffer as ours ends in the surface.
void LayerSequential(benchmark::State& state, const Movie* m)
{
    Layer layer(PathOf(*m));
    if (layer.count <= 0 || !layer.sample) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        layer.mms->Seek(0);
        for (int i = 0; i < layer.count; ++i) {
            layer.sample->Update(0, nullptr, nullptr, 0);
            DDSURFACEDESC d{};
            layer.surface->Lock(nullptr, &d, 0, nullptr);
            benchmark::DoNotOptimize(d.lpSurface);
            layer.surface->Unlock(nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * layer.count);
    state.counters["frames"] = layer.count;
}

// FFmpeg's own demux + decode (one thread) + default conversion to bgr0 of
// every frame (opening and closing untimed).
void FfmpegSequential(benchmark::State& state, const Movie* m)
{
    const std::string path = PathOf(*m);
    long total = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CFfmpegPeer peer;
        if (!peer.Open(path)) {
            state.SkipWithError("cannot open");
            return;
        }
        frames = 0;
        state.ResumeTiming();
        auto drain = [&] {
            while (avcodec_receive_frame(peer.dec, peer.frame) == 0) {
                peer.Convert(kLayerRows);
                ++frames;
                av_frame_unref(peer.frame);
            }
        };
        while (av_read_frame(peer.fmt, peer.pkt) >= 0) {
            if (peer.pkt->stream_index == peer.stream) {
                avcodec_send_packet(peer.dec, peer.pkt);
                drain();
            }
            av_packet_unref(peer.pkt);
        }
        avcodec_send_packet(peer.dec, nullptr);
        drain();
        state.PauseTiming();
        total += frames;
        peer.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(total);
    state.counters["frames"] = double(frames);
}

void BM_LayerOpenLongFile(benchmark::State& state)
{
    const std::string& path = LongMovie(); // made before the clock starts
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Layer layer(path);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.counters["frames"] = layer.count;
    }
}
BENCHMARK(BM_LayerOpenLongFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_FfprobeCountLongFile(benchmark::State& state)
{
    LongMovie();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string cmd = "ffprobe -v error -threads 1 -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                          LongMovie() + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("ffprobe failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_FfprobeCountLongFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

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

// What a user waits for when an hour-long movie is opened: open (with the
// frame count) plus the first frame, against FFmpeg opening the same file
// (stream probing included, as its programs do) and decoding and converting
// its first picture. Low resolution, so the files are small; the indexed
// containers are a minute copied 60 times without re-encoding, quick to
// make; the MPEG elementary stream is encoded whole (copies would start
// their GOP time codes again), the program stream copied from it. The
// layer counts an elementary stream by a pass (it has no time stamps to
// check its time codes against). %F is the run's folder.
struct LongIndexed {
    const char* name;
    const char* file;
    const char* args;
    bool whole; // args make the whole file, not a minute of it
};
const LongIndexed kLongIndexed[] = {
    {"hour_mpeg4_avi", "hour.avi", "-f lavfi -i testsrc2=size=128x96:rate=25 -t 60 -c:v mpeg4 -bf 2 -g 12 -b:v 64k", false},
    {"hour_h264_mp4", "hour.mp4",
     "-f lavfi -i testsrc2=size=128x96:rate=25 -t 60 -c:v libx264 -preset fast -bf 3 -g 25 -b:v 64k", false},
    {"hour_mpeg2_es", "hour.m2v",
     "-f lavfi -i testsrc2=size=128x96:rate=25 -t 3600 -c:v mpeg2video -g 12 -bf 2 -b:v 64k -threads 1 -f mpeg2video",
     true},
    {"hour_mpeg2_ps", "hour.mpg", "-i '%F/hour.m2v' -c copy -f vob", true},
};

std::string MakeLongIndexed(const LongIndexed& m)
{
    const std::string piece = Folder() + "/piece_" + m.file;
    const std::string path = Folder() + "/" + m.file;
    std::string args = m.args;
    for (std::size_t at; (at = args.find("%F")) != std::string::npos;)
        args.replace(at, 2, Folder());
    const std::string cmd =
        m.whole ? "ffmpeg -nostdin -v error -y " + args + " '" + path + "'"
                : "ffmpeg -nostdin -v error -y " + args + " '" + piece + "' && ffmpeg -nostdin -v error -y -stream_loop 59 -i '" +
                      piece + "' -c copy '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not make %s\n", path.c_str());
    return path;
}

void LayerOpenFirstFrame(benchmark::State& state, const LongIndexed* m)
{
    const std::string path = Folder() + "/" + m->file;
    int count = 0;
    for (auto _ : state) {
        Layer layer(path);
        if (layer.count <= 0 || !layer.sample || layer.sample->Update(0, nullptr, nullptr, 0) != S_OK) {
            state.SkipWithError("no first frame");
            return;
        }
        count = layer.count;
    }
    state.counters["frames"] = count;
}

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
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qn_bench_movie.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    Folder() = pattern;
    for (const Movie& m : kMovies) {
        MakeMovie(m.file, m.args);
        benchmark::RegisterBenchmark((std::string(m.name) + "/ours").c_str(), LayerSequential, &m)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(m.name) + "/ffmpeg").c_str(), FfmpegSequential, &m)
            ->Unit(benchmark::kMillisecond);
    }
    for (const LongIndexed& m : kLongIndexed) {
        RegisterOpenFirstFrame(m.name, MakeLongIndexed(m), kLayerRows,
                               [&m](benchmark::State& state) { LayerOpenFirstFrame(state, &m); });
    }
    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nCPU per frame, sequential Update + Lock / FFmpeg decode + default conversion to bgr0 (the same\n"
                "flags as ours), one thread each; above 1: ours costs more (goal <= 1.2)\n");
    for (const Movie& m : kMovies) {
        const double ours = reporter.CpuTime(std::string(m.name) + "/ours");
        const double ff = reporter.CpuTime(std::string(m.name) + "/ffmpeg");
        if (ours > 0 && ff > 0)
            std::printf("  %-16s %.2f\n", m.name, ours / ff);
    }
    const double open = reporter.Time("BM_LayerOpenLongFile/iterations:1/manual_time");
    const double probe = reporter.Time("BM_FfprobeCountLongFile/iterations:1/manual_time");
    if (open > 0 && probe > 0)
        std::printf("open (with the count) of the %d-second MPEG-2 file / ffprobe -count_frames, wall time: %.2f\n",
                    LongSeconds(),
                    open / probe);
    std::vector<std::string> longNames;
    for (const LongIndexed& m : kLongIndexed)
        longNames.push_back(m.name);
    PrintOpenFirstFrame(reporter, longNames);
    std::fflush(stdout);
    std::filesystem::remove_all(Folder());
    return 0;
}
