// Decode throughput in Mpixel/s of CGif89Reader against giflib on one
// 640x480 animation of 200 frames with a 256-colour table, written by
// giflib's encoder at start-up. Three runs:
//   Qn/GetNextDib       every frame decoded and composed as a 24-bit DIB
//   Giflib/DGifSlurp    every frame decoded to indices (giflib's whole job)
//   Giflib/SlurpCompose DGifSlurp plus the same composition to 24 bits
// The ratios of the CPU times are printed at the end: the machine is shared,
// and all three are single-threaded.
#include "Gif89Reader.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Each iteration decodes kFrames frames of kWidth x kHeight, so one iteration is 640 * 480 * 200 =
// 61,440,000 pixels, the figure SetPixels turns into a rate.
constexpr int kWidth = 640, kHeight = 480, kFrames = 200;
// Set by main before any benchmark runs; all three benchmarks read this one file.
std::string g_file;

// A drifting interference pattern with a little noise: long runs in places,
// busy texture in others, as in a real animation.
bool WriteAnimation(const std::string& path)
{
    int error = 0;
    // The false argument lets giflib overwrite an existing file rather than fail when the path
    // exists.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    GifColorType colours[256];
    // Entry i is (red i, green 3i mod 256, blue 255 - i); for example i = 100 gives (100, 44,
    // 155).
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>((i * 3) & 255),
                      static_cast<GifByteType>(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // GIF89 is needed because each frame is preceded by a graphics control extension.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(kWidth);
    unsigned seed = 12345;
    for (int f = 0; f < kFrames && ok; ++f) {
        // The four graphics control bytes are packed flags 4 (disposal method 1 in bits 2 to 4), a
        // zero delay and transparent index 0.
        const GifByteType gce[4] = {0, 4, 0, 0};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
        for (int y = 0; y < kHeight && ok; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The three terms keep v within -3 to 3, so (v + 3) * 40 lies in 0 to 240; v = 0
                // gives index 120.
                const double v = std::sin((x + 3 * f) * 0.031) + std::cos((y - 2 * f) * 0.023) +
                                 std::sin((x + y + f) * 0.011);
                // The LCG adds noise to about one pixel in eight (bits 16 to 18 all zero), and
                // then only 0 to 3.
                seed = seed * 1103515245u + 12345u;
                const int noise = ((seed >> 16) & 7) == 0 ? static_cast<int>((seed >> 20) & 3) : 0;
                row[x] = static_cast<GifPixelType>((static_cast<int>((v + 3.0) * 40.0) + noise) & 255);
            }
            // A failed line clears ok, which stops both the row loop and the frame loop.
            ok = EGifPutLine(gif, row.data(), kWidth) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    // The file is closed even after a failure so the handle is released; success needs both the
    // close and every write.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

void SetPixels(benchmark::State& state)
{
    // The counter holds all pixels decoded over every iteration; kIsRate divides it by the elapsed
    // time, giving Mpixel/s.
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight *
                                                        kFrames / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void Qn_GetNextDib(benchmark::State& state)
{
    for (auto _ : state) {
        // The reader is built inside the loop, so opening and header parsing are timed in each
        // iteration.
        CGif89Reader reader;
        if (!reader.Open(g_file.c_str())) {
            state.SkipWithError("open failed");
            return;
        }
        for (int f = 0; f < kFrames; ++f) {
            CDib* dib = reader.GetNextDib(0xFFFFFF);
            benchmark::DoNotOptimize(dib);
            // Each DIB is deleted as soon as it is made, so only one frame's DIB is alive at a
            // time.
            delete dib;
        }
    }
    SetPixels(state);
}

GifFileType* Slurp()
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(g_file.c_str(), &error);
    // A failed open returns null directly; a failed slurp closes the handle first, then returns
    // null.
    if (gif && DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    return gif;
}

void Giflib_DGifSlurp(benchmark::State& state)
{
    for (auto _ : state) {
        GifFileType* gif = Slurp();
        // The frame count check catches a decode that stopped early.
        if (!gif || gif->ImageCount != kFrames) {
            state.SkipWithError("DGifSlurp failed");
            return;
        }
        // Using the last frame's raster keeps the compiler from discarding the decode.
        benchmark::DoNotOptimize(gif->SavedImages[kFrames - 1].RasterBits);
        int error = 0;
        DGifCloseFile(gif, &error);
    }
    SetPixels(state);
}

void Giflib_SlurpCompose(benchmark::State& state)
{
    // Rows are padded up to a multiple of 4 bytes; 640 * 3 = 1920 is already one, so the stride is
    // 1920.
    const std::size_t stride = (kWidth * 3 + 3) & ~3;
    std::vector<unsigned char> out(stride * kHeight);
    for (auto _ : state) {
        GifFileType* gif = Slurp();
        if (!gif || gif->ImageCount != kFrames) {
            state.SkipWithError("DGifSlurp failed");
            return;
        }
        for (int f = 0; f < kFrames; ++f) {
            const SavedImage& image = gif->SavedImages[f];
            // A frame's local map wins over the screen map; this file has no local maps, so the
            // global one is used.
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            // Zeroed so that any index beyond ColorCount maps to black.
            unsigned char bgr[256][3] = {};
            for (int i = 0; i < map->ColorCount; ++i) {
                // Each entry is stored in blue, green, red order to match the 24-bit DIB layout.
                bgr[i][0] = map->Colors[i].Blue;
                bgr[i][1] = map->Colors[i].Green;
                bgr[i][2] = map->Colors[i].Red;
            }
            for (int y = 0; y < kHeight; ++y) {
                const GifByteType* src = image.RasterBits + static_cast<std::size_t>(y) * kWidth;
                // Rows are written bottom-up: image row 0 lands at offset 479 * 1920, as in a
                // bottom-up DIB.
                unsigned char* dst = out.data() + (kHeight - 1 - y) * stride;
                for (int x = 0; x < kWidth; ++x)
                    std::memcpy(dst + x * 3, bgr[src[x]], 3);
            }
            benchmark::DoNotOptimize(out.data());
        }
        int error = 0;
        DGifCloseFile(gif, &error);
    }
    SetPixels(state);
}

BENCHMARK(Qn_GetNextDib)->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib_DGifSlurp)->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib_SlurpCompose)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The returned vector has one more entry than the argument count, so that entry is left out of
    // argc.
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty; mkdtemp replaces the XXXXXX in place,
    // which is why dir's buffer is passed.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/gif_bench.XXXXXX";
    if (!mkdtemp(dir.data()))
        return 1;
    g_file = dir + "/anim.gif";
    if (!WriteAnimation(g_file)) {
        std::fprintf(stderr, "bench_gif: cannot write %s\n", g_file.c_str());
        return 1;
    }
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios are printed only when both CPU times are positive, so a skipped or filtered benchmark
    // prints nothing.
    const double ours = reporter.CpuTime("Qn_GetNextDib");
    for (const char* peer : {"Giflib_DGifSlurp", "Giflib_SlurpCompose"}) {
        const double theirs = reporter.CpuTime(peer);
        if (ours > 0 && theirs > 0)
            std::printf("%s / Qn_GetNextDib CPU time: %.2f (above 1: ours is faster)\n", peer, theirs / ours);
    }
    // Removes the animation together with its temporary directory.
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
