// The AVI layer beside FFmpeg on the same files, in the same run, one
// thread each: CPU time of a pass over every frame of a file, in order and
// at random positions, against FFmpeg's own demux + decode + default
// conversion (`SWS_BICUBIC`, what `ffmpeg -pix_fmt bgr24` does, also the
// layer's flags) into the same layout (bgr24, bottom-up rows of 4-byte
// multiples). The movies are made in a temporary folder of the run's own,
// removed at the end. Ratios (medians of the repetitions) are printed last.
// Last, open plus first frame of hour-long files against FFmpeg's.
#include "ffmpeg_peer.h"
#include "qnavifile.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// What the layer gives: bgr24, bottom-up rows of 4-byte multiples.
constexpr FfmpegRows kLayerRows{AV_PIX_FMT_BGR24, 3, true};

struct Movie {
    const char* name;
    const char* args;
    int frames;
};
const Movie kMovies[] = {
    {"raw_640x480", "-f lavfi -i testsrc2=size=640x480:rate=25 -c:v rawvideo -pix_fmt bgr24", 30},
    {"mjpeg_1280x720", "-f lavfi -i testsrc2=size=1280x720:rate=25 -c:v mjpeg -q:v 3", 60},
    {"mpeg4_720x576", "-f lavfi -i testsrc2=size=720x576:rate=25 -c:v mpeg4 -q:v 3 -bf 2 -g 12", 120},
    {"h264_1280x720", "-f lavfi -i testsrc2=size=1280x720:rate=25 -c:v libx264 -preset fast -g 25", 60},
};

std::string& Folder()
{
    static std::string folder;
    return folder;
}

std::string Path(const Movie& m)
{
    return Folder() + "/" + m.name + ".avi";
}

bool MakeMovies()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qn_bench_avifile.XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    Folder() = pattern;
    for (const Movie& m : kMovies) {
        std::string cmd = std::string("ffmpeg -nostdin -v error -y ") + m.args + " -frames:v " +
                          std::to_string(m.frames) + " '" + Path(m) + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "could not make %s\n", Path(m).c_str());
            return false;
        }
    }
    return true;
}

// One iteration: every frame of the file, in order or at random positions.
void Layer(benchmark::State& state, const Movie* m, bool random)
{
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpen(&file, Path(*m).c_str(), OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
    const long n = AVIStreamLength(stream);
    std::mt19937 rng(1);
    for (auto _ : state) {
        for (long i = 0; i < n; ++i) {
            const long at = random ? long(rng() % std::uint32_t(n)) : i;
            if (!AVIStreamGetFrame(frames, at))
                state.SkipWithError("frame failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

// FFmpeg reading the whole file in order, each picture converted with the
// default flags into bottom-up bgr24 rows (opening and closing untimed).
void Ffmpeg(benchmark::State& state, const Movie* m)
{
    const std::string path = Path(*m);
    long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CFfmpegPeer peer;
        if (!peer.Open(path)) {
            state.SkipWithError("cannot open");
            return;
        }
        state.ResumeTiming();
        auto convert = [&] {
            peer.Convert(kLayerRows);
            ++total;
        };
        while (av_read_frame(peer.fmt, peer.pkt) >= 0) {
            if (peer.pkt->stream_index == peer.stream && avcodec_send_packet(peer.dec, peer.pkt) >= 0)
                while (avcodec_receive_frame(peer.dec, peer.frame) >= 0)
                    convert();
            av_packet_unref(peer.pkt);
        }
        avcodec_send_packet(peer.dec, nullptr);
        while (avcodec_receive_frame(peer.dec, peer.frame) >= 0)
            convert();
        state.PauseTiming();
        peer.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(total);
}

// ---------------------------------------------------------------------------
// What a user waits for when a long movie is opened: open plus the first
// frame, against FFmpeg opening the same file (stream probing included, as
// its programs do) and decoding and converting its first picture. The
// hour-long files are a minute of low-resolution video copied 60 times
// without re-encoding, quick to make.

struct LongMovie {
    const char* name;
    const char* args;
};
const LongMovie kLongMovies[] = {
    {"long_mpeg4_b_frames", "-f lavfi -i testsrc2=size=128x96:rate=25 -t 60 -c:v mpeg4 -bf 2 -g 12 -b:v 64k"},
    {"long_h264_b_frames", "-f lavfi -i testsrc2=size=128x96:rate=25 -t 60 -c:v libx264 -preset fast -bf 3 -g 25 -b:v 64k"},
};
constexpr int kLongRepeats = 60;

std::string LongPath(const LongMovie& m)
{
    return Folder() + "/" + m.name + ".avi";
}

bool MakeLongMovies()
{
    for (const LongMovie& m : kLongMovies) {
        const std::string piece = Folder() + "/" + m.name + "_piece.avi";
        std::string cmd = std::string("ffmpeg -nostdin -v error -y ") + m.args + " '" + piece + "' && " +
                          "ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(kLongRepeats - 1) + " -i '" +
                          piece + "' -c copy '" + LongPath(m) + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "could not make %s\n", LongPath(m).c_str());
            return false;
        }
    }
    return true;
}

void LayerOpenFirstFrame(benchmark::State& state, const LongMovie* m)
{
    long length = 0;
    for (auto _ : state) {
        PAVIFILE file = nullptr;
        PAVISTREAM stream = nullptr;
        if (AVIFileOpen(&file, LongPath(*m).c_str(), OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK ||
            AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
            state.SkipWithError("cannot open");
            return;
        }
        PGETFRAME frames = AVIStreamGetFrameOpen(stream, AVIGETFRAMEF_BESTDISPLAYFMT);
        length = AVIStreamLength(stream);
        if (!frames || !AVIStreamGetFrame(frames, 0))
            state.SkipWithError("no first frame");
        if (frames)
            AVIStreamGetFrameClose(frames);
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
    state.counters["frames"] = double(length);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    if (!MakeMovies()) {
        if (!Folder().empty())
            std::filesystem::remove_all(Folder());
        return 1;
    }
    for (const Movie& m : kMovies) {
        const std::string base = m.name;
        benchmark::RegisterBenchmark((base + "/sequential/ours").c_str(), Layer, &m, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/random/ours").c_str(), Layer, &m, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/ffmpeg").c_str(), Ffmpeg, &m)->Unit(benchmark::kMillisecond);
    }
    if (!MakeLongMovies()) {
        std::filesystem::remove_all(Folder());
        return 1;
    }
    for (const LongMovie& m : kLongMovies)
        RegisterOpenFirstFrame(m.name, LongPath(m), kLayerRows,
                               [&m](benchmark::State& state) { LayerOpenFirstFrame(state, &m); });
    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nCPU per frame, ours / FFmpeg decode + default conversion to bottom-up bgr24 (the same flags as ours),\n"
                "one thread each; above 1: ours costs more (goal: sequential <= 1.2)\n");
    for (const Movie& m : kMovies) {
        const double ff = reporter.CpuTime(std::string(m.name) + "/ffmpeg");
        for (const char* kind : {"sequential", "random"}) {
            const double us = reporter.CpuTime(std::string(m.name) + "/" + kind + "/ours");
            if (ff > 0 && us > 0)
                std::printf("  %-16s %-10s %7.2f ms vs %7.2f ms a frame  ratio %.2f\n", m.name, kind, us / m.frames,
                            ff / m.frames, us / ff);
        }
    }
    std::vector<std::string> longNames;
    for (const LongMovie& m : kLongMovies)
        longNames.push_back(m.name);
    PrintOpenFirstFrame(reporter, longNames);
    std::fflush(stdout);
    std::filesystem::remove_all(Folder());
    return 0;
}
