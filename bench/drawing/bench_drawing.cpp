// Drawing into frames through the DC layer, each beside QPainter doing the
// same job in the same run:
// - the FrameGenerator node making a 320x240 frame (a DIB, an ellipse over
//   the whole frame, the frame number in its middle) beside QPainter drawing
//   the same ellipse and number into a QImage and copying that into a new
//   24-bit DIB.
// - a display node showing a 1520x880 frame (a 1080p frame cropped) in an
//   800x480 picture: the frame's Draw stretched into a DC, beside QPainter
//   drawing the same 24-bit pixels into an 800x480 image without smoothing.
// Both sides run on a thread of their own, as a node does, never on the GUI
// thread; the frame is freed outside the timing. Prints ours / QPainter
// (above 1: ours is slower). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include "QnCadImageGeneratorProcessor.h"
#include "qnbase.h"
#include "qnmfcgui.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;

class BenchFrameGenerator : public CQnCadImageGeneratorProcessor {
public:
    BenchFrameGenerator()
    {
        m_width = kWidth;
        m_height = kHeight;
    }
    using CQnCadImageGeneratorProcessor::ProcessCode;
    CDib* Take()
    {
        CDib* frame = m_outputSlot.GetAt(0);
        m_outputSlot.SetAt(0, NULL, false);
        return frame;
    }
};

// The loop runs on a thread of its own, as a node's ProcessCode does.
void OnWorker(benchmark::State& st, const std::function<void(benchmark::State&)>& body)
{
    std::thread worker([&] { body(st); });
    worker.join();
}

void FrameGeneratorOurs(benchmark::State& st)
{
    OnWorker(st, [](benchmark::State& s) {
        BenchFrameGenerator node;
        for (auto _ : s) {
            if (!node.ProcessCode())
                s.SkipWithError("no frame");
            s.PauseTiming();
            delete node.Take();
            s.ResumeTiming();
        }
    });
}

void FrameGeneratorQPainter(benchmark::State& st)
{
    OnWorker(st, [](benchmark::State& s) {
        int number = 0;
        for (auto _ : s) {
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            image.fill(Qt::black);
            {
                QPainter p(&image);
                p.setPen(Qt::black);
                p.setBrush(Qt::white);
                p.drawEllipse(0, 0, kWidth - 1, kHeight - 1);
                p.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, QString::number(number++));
            }
            CDib* frame = new CDib;
            frame->Create24Bits(kWidth, kHeight);
            const int stride = (kWidth * 3 + 3) & ~3;
            BYTE* bits = reinterpret_cast<BYTE*>(frame->GetBits());
            for (int y = 0; y < kHeight; ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                BYTE* dst = bits + static_cast<std::size_t>(kHeight - 1 - y) * stride;
                for (int x = 0; x < kWidth; ++x) {
                    dst[3 * x] = static_cast<BYTE>(qBlue(src[x]));
                    dst[3 * x + 1] = static_cast<BYTE>(qGreen(src[x]));
                    dst[3 * x + 2] = static_cast<BYTE>(qRed(src[x]));
                }
            }
            benchmark::DoNotOptimize(bits);
            s.PauseTiming();
            delete frame;
            s.ResumeTiming();
        }
    });
}

constexpr int kShownWidth = 1520, kShownHeight = 880, kPictureWidth = 800, kPictureHeight = 480;

// A 24-bit frame of varied pixels.
CDib* ShownFrame()
{
    CDib* frame = new CDib;
    frame->Create24Bits(kShownWidth, kShownHeight);
    BYTE* bits = reinterpret_cast<BYTE*>(frame->GetBits());
    const std::size_t size = static_cast<std::size_t>((kShownWidth * 3 + 3) & ~3) * kShownHeight;
    for (std::size_t i = 0; i < size; ++i)
        bits[i] = static_cast<BYTE>(i * 131 + (i >> 9));
    return frame;
}

void DisplayOurs(benchmark::State& st)
{
    OnWorker(st, [](benchmark::State& s) {
        std::unique_ptr<CDib> frame(ShownFrame());
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        {
            CDC screen;
            screen.Attach(::GetDC(nullptr));
            bitmap.CreateCompatibleBitmap(&screen, kPictureWidth, kPictureHeight);
            ::ReleaseDC(nullptr, screen.Detach());
        }
        CBitmap* old = dc.SelectObject(&bitmap);
        CRect picture(0, 0, kPictureWidth, kPictureHeight);
        for (auto _ : s)
            if (!frame->Draw(&dc, picture))
                s.SkipWithError("not drawn");
        dc.SelectObject(old);
    });
}

void DisplayQPainter(benchmark::State& st)
{
    OnWorker(st, [](benchmark::State& s) {
        std::unique_ptr<CDib> frame(ShownFrame());
        // The DIB's rows as they lie (bottom-up: the picture upside down,
        // the same work).
        const QImage source(reinterpret_cast<const uchar*>(frame->GetBits()), kShownWidth, kShownHeight,
                            (kShownWidth * 3 + 3) & ~3, QImage::Format_BGR888);
        QImage target(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
        for (auto _ : s) {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRect(0, 0, kPictureWidth, kPictureHeight), source);
        }
        benchmark::DoNotOptimize(target.constBits());
    });
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    static int qtArgc = 1;
    if (!QnGuiInit(qtArgc, argv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    benchmark::RegisterBenchmark(("FrameGenerator/" + size + "/ours").c_str(), FrameGeneratorOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("FrameGenerator/" + size + "/peer").c_str(), FrameGeneratorQPainter)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const std::string shown = std::to_string(kShownWidth) + "x" + std::to_string(kShownHeight) + "_in_" +
                              std::to_string(kPictureWidth) + "x" + std::to_string(kPictureHeight);
    benchmark::RegisterBenchmark(("Display/" + shown + "/ours").c_str(), DisplayOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Display/" + shown + "/peer").c_str(), DisplayQPainter)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    QnRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Drawing into frames", "QPainter");
    benchmark::Shutdown();
    return 0;
}
