// The capture node on a 640x480 YUYV replay device at 30 frames a second:
// frames delivered per second and the node thread's CPU time per 100
// frames, for the node's waiting grab beside a spinning one (what the grab
// did before it waited on an event); and the cost of converting one frame,
// libv4lconvert's YUYV to BGR24 (the layer's path) and qnbase's YUY2
// decoder beside libswscale on the same frames, as ratios of their times.
#include "QnCadVfwFrameCapture.h"
#include "QnCoreUtil.h"
#include "QnThreadHandler.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>

#include <cerrno>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every buffer size below is derived from these: a YUYV frame is 640 × 480 × 2 = 614400 bytes, and
// a BGR24 frame is 640 × 480 × 3 = 921600 bytes.
constexpr int kW = 640, kH = 480;

std::string ReplayFile()
{
    // The lambda runs once per process, on the first call. An existing file at the path is reused
    // as it is. When ffmpeg fails, the path is still returned after the message is printed.
    static const std::string path = [] {
        std::string p = "/tmp/qn_bench_capture_640x480.y4m";
        if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            return p;
        }
        std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v 30 "
                          "-pix_fmt yuv422p -f yuv4mpegpipe '" + p + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not make %s\n", p.c_str());
        return p;
    }();
    return path;
}

// One YUYV frame from the Y4M file (the first), packed as the device gives it.
std::vector<unsigned char> YuyvFrame()
{
    std::ifstream in(ReplayFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The Y4M header ends where the first frame's data begins, 6 bytes after "FRAME\n". With no
    // marker the data is read from offset 0.
    std::size_t pos = bytes.find("FRAME\n");
    pos = pos == std::string::npos ? 0 : pos + 6;
    std::vector<unsigned char> out(static_cast<std::size_t>(kW) * kH * 2);
    // A file shorter than one full frame yields an all-zero frame of the right size, so the
    // benchmarks still run.
    if (bytes.size() < pos + static_cast<std::size_t>(kW) * kH * 2)
        return out;
    const auto* y = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
    // yuv422p is planar: a full-size Y plane, then U and V planes of kW/2 × kH bytes each.
    const auto* u = y + kW * kH;
    const auto* v = u + kW / 2 * kH;
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW / 2; ++c) {
            // Each pixel pair becomes Y0 U Y1 V. For row 0, c = 1, the output offset is (0 + 2) ×
            // 2 = 4, Y comes from indexes 2 and 3, and U and V come from index 1.
            unsigned char* o = out.data() + (static_cast<std::size_t>(r) * kW + 2 * c) * 2;
            o[0] = y[r * kW + 2 * c];
            o[1] = u[r * kW / 2 + c];
            o[2] = y[r * kW + 2 * c + 1];
            o[3] = v[r * kW / 2 + c];
        }
    return out;
}

// This counts only the calling thread's CPU, so the node thread measures its own cost and not that
// of the thread pumping events.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Each pass waits up to 20 ms for events on this thread before checking `done` again.
void Pump(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The grab as it was: arm, then pump this thread's queue until the frame
// is there, with no wait in the loop.
class CSpinningDevice : public CQnVfwCaptureDevice {
public:
    CDib* SpinGrab()
    {
        // The captured frame is cleared before arming, so a stale pointer is never returned. The
        // release store publishes that reset to whoever moves the state to eCaptured.
        m_capturedFrame = NULL;
        m_state.store(eArmed, std::memory_order_release);
        // PumpOneMessage is called back to back until the state changes, with no wait between
        // calls.
        while (m_state.load(std::memory_order_acquire) != eCaptured)
            PumpOneMessage();
        CDib* frame = m_capturedFrame;
        // The caller owns the returned frame. The member is cleared so the next grab starts empty.
        m_capturedFrame = NULL;
        m_state.store(eIdle, std::memory_order_relaxed);
        return frame;
    }
};

struct Canvas : CWnd {
    Canvas() { CreateEx(0, nullptr, "bench canvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 200), nullptr, 0); }
    ~Canvas() { DestroyWindow(); }
};

template <bool Spin>
void BM_NodeGrab(benchmark::State& state)
{
    ::setenv("QN_CAPTURE_REPLAY", ("Bench=" + ReplayFile()).c_str(), 1);
    QnCapRescanDevices();
    Canvas canvas;
    CSpinningDevice device;
    CRect box(0, 0, 64, 48);
    // The device opens against the canvas window with a 64x48 box.
    if (!device.Open(&canvas, 0, &box)) {
        state.SkipWithError("the replay device did not open");
        return;
    }
    const int frames = 60;
    double cpu = 0, wall = 0;
    long total = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        double threadCpu = 0;
        const auto start = std::chrono::steady_clock::now();
        // The node grabs on its own thread and deletes each frame. threadCpu is written before
        // `done` is set, and it is read only after join.
        std::thread node([&] {
            const double before = ThreadCpuSeconds();
            for (int i = 0; i < frames; ++i)
                delete (Spin ? device.SpinGrab() : device.GrabFrame(nullptr));
            threadCpu = ThreadCpuSeconds() - before;
            done = true;
        });
        // This thread keeps processing events until the node finishes its 60 grabs.
        Pump([&] { return done.load(); });
        node.join();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadCpu;
        total += frames;
    }
    device.Close();
    // For example, 2 iterations × 60 = 120 frames over 4 s of wall time give 30 frames/s. 0.6 s of
    // node CPU gives 0.6 × 100 / 120 = 0.5 s per 100 frames.
    state.counters["frames_per_s"] = total / wall;
    state.counters["node_cpu_s_per_100_frames"] = cpu * 100 / total;
}
BENCHMARK(BM_NodeGrab<false>)->Name("NodeGrab/waiting")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeGrab<true>)->Name("NodeGrab/spinning_as_before")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- conversion of one frame -------------------------------------------------

// Seconds a frame, the figure the ratios compare.
void SetFrameTime(benchmark::State& state)
{
    // A counter of 1 marked as an iteration-invariant rate becomes iterations per second, and
    // kInvert turns that into seconds per iteration. For example, 1000 iterations in 2 s give
    // 500/s, reported as 0.002 s a frame.
    state.SetItemsProcessed(state.iterations());
    state.counters["s_per_frame"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A device of one format for libv4lconvert to look at: 640x480 YUYV.
int FakeIoctl(void*, int, unsigned long request, void* arg)
{
    // Only the capability query and index 0 of the format and frame-size enumerations succeed.
    // Every other request fails with EINVAL, which ends each enumeration after one entry.
    if (request == VIDIOC_QUERYCAP) {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = v4l2_capability{};
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    if (request == VIDIOC_ENUM_FMT && static_cast<v4l2_fmtdesc*>(arg)->index == 0) {
        static_cast<v4l2_fmtdesc*>(arg)->pixelformat = V4L2_PIX_FMT_YUYV;
        return 0;
    }
    if (request == VIDIOC_ENUM_FRAMESIZES && static_cast<v4l2_frmsizeenum*>(arg)->index == 0) {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = kW;
        s->discrete.height = kH;
        return 0;
    }
    errno = EINVAL;
    return -1;
}
// Reads and writes always fail, so libv4lconvert gets no frames from this device. It only converts
// buffers it is handed.
ssize_t NoIo(void*, int, void*, size_t) { return -1; }
ssize_t NoWrite(void*, int, const void*, size_t) { return -1; }
const libv4l_dev_ops kFakeOps = {nullptr, nullptr, FakeIoctl, NoIo, NoWrite, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr};

void BM_Libv4lconvert(benchmark::State& state)
{
    const std::vector<unsigned char> src = YuyvFrame();
    std::vector<unsigned char> dst(static_cast<std::size_t>(kW) * kH * 3);
    // The fd of -1 is never used by these ops, which answer from constants.
    v4lconvert_data* data = v4lconvert_create_with_dev_ops(-1, nullptr, &kFakeOps);
    if (!data) {
        state.SkipWithError("libv4lconvert refused");
        return;
    }
    v4l2_format sf{}, df{};
    sf.type = df.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    sf.fmt.pix.width = df.fmt.pix.width = kW;
    sf.fmt.pix.height = df.fmt.pix.height = kH;
    sf.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    // Source lines are 640 × 2 = 1280 bytes and destination lines are 640 × 3 = 1920 bytes. Each
    // sizeimage matches the buffer it describes.
    sf.fmt.pix.bytesperline = kW * 2;
    sf.fmt.pix.sizeimage = kW * kH * 2;
    df.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    df.fmt.pix.bytesperline = kW * 3;
    df.fmt.pix.sizeimage = kW * kH * 3;
    for (auto _ : state) {
        // Keeping n through DoNotOptimize prevents the compiler from discarding the conversion.
        int n = v4lconvert_convert(data, &sf, &df, const_cast<unsigned char*>(src.data()), static_cast<int>(src.size()),
                                   dst.data(), static_cast<int>(dst.size()));
        benchmark::DoNotOptimize(n);
    }
    v4lconvert_destroy(data);
    SetFrameTime(state);
}
BENCHMARK(BM_Libv4lconvert)->Name("Convert/libv4lconvert_yuyv_bgr24");

void BM_DibDecoder(benchmark::State& state)
{
    const std::vector<unsigned char> src = YuyvFrame();
    CDibDecoder decoder;
    // The header describes packed YUY2 at 16 bits a pixel with a positive height.
    decoder.Open(QN_FOURCC('Y', 'U', 'Y', '2'));
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kW;
    h.biHeight = kH;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = QN_FOURCC('Y', 'U', 'Y', '2');
    h.biSizeImage = kW * kH * 2;
    for (auto _ : state)
        delete decoder.Decode(&h, src.data(), h.biSizeImage);
    SetFrameTime(state);
}
BENCHMARK(BM_DibDecoder)->Name("Convert/qnbase_yuy2_decoder");

void BM_Swscale(benchmark::State& state)
{
    const std::vector<unsigned char> src = YuyvFrame();
    std::vector<unsigned char> dst(static_cast<std::size_t>(kW) * kH * 3);
    // The context is built once, outside the timing. SWS_POINT selects the simplest scaling
    // filter, with sizes unchanged.
    SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_YUYV422, kW, kH, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                     nullptr);
    const uint8_t* in[1] = {src.data()};
    const int inStride[1] = {kW * 2};
    uint8_t* out[1] = {dst.data()};
    const int outStride[1] = {kW * 3};
    // Every iteration converts all kH rows starting at slice 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(sws, in, inStride, 0, kH, out, outStride));
    sws_freeContext(sws);
    SetFrameTime(state);
}
BENCHMARK(BM_Swscale)->Name("Convert/libswscale_yuyv_bgr24");

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform is set only if none is already chosen. The GUI must exist before any
    // benchmark opens a window.
    if (!QnGuiInit(argc, argv))
        return 1;
    std::vector<char*> args = QnBenchArgs(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    // Initialize consumes the benchmark flags it recognises and updates count to match.
    benchmark::Initialize(&count, args.data());
    QnRatioReporter reporter;
    reporter.AddRatio("qnbase YUY2 decoder / libswscale YUYV to BGR24, time a 640x480 frame",
                      "Convert/qnbase_yuy2_decoder", "Convert/libswscale_yuyv_bgr24", "s_per_frame",
                      "aim <= 1.5, ideally <= 1.0");
    reporter.AddRatio("libv4lconvert (the capture layer's path) / libswscale, time a 640x480 frame",
                      "Convert/libv4lconvert_yuyv_bgr24", "Convert/libswscale_yuyv_bgr24", "s_per_frame",
                      "above 1: slower than libswscale");
    // The reporter prints each run as the console reporter does, then the two ratios registered
    // above.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
