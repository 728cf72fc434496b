// Shared by the benchmarks that push frames through handlers and queues:
// a producing handler that makes a new frame for every one asked of it, and
// the GStreamer peer, gst-launch-1.0 (Debian package gstreamer1.0-tools) run
// as a whole process, whose own start-up is taken out of the times.
#pragma once

#include "QnImageQueue.h"
#include "QnThreadHandler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// Makes a new width x height 24-bit frame for every one added to toMake and
// adds it to `out` (waiting there while the queue is full). A frame the
// queue refuses on stop is deleted.
class CFrameSource : public CQnThreadHandler {
public:
    CFrameSource(int width, int height) : m_width(width), m_height(height) {}

    CQnImageQueue* out = nullptr;
    std::atomic<int> toMake{0};

private:
    unsigned QnProc() override {
        while (!RequestStop()) {
            if (toMake.load() <= 0) {
                std::this_thread::yield();
                continue;
            }
            CDib* frame = new CDib;
            frame->Create24Bits(m_width, m_height);
            if (out->Add(frame, true, this))
                toMake.fetch_sub(1);
            else
                delete frame;
        }
        return 0;
    }

    const int m_width;
    const int m_height;
};

// The start of a gst-launch command: a fakesrc making `frames` new
// zero-filled buffers of `bytes` each.
inline std::string GstFakeSource(int frames, int bytes) {
    return "gst-launch-1.0 -q fakesrc num-buffers=" + std::to_string(frames) +
           " sizetype=fixed sizemax=" + std::to_string(bytes) + " filltype=zero";
}

// A queue element bounded by `depth` buffers only, as our image queues are.
inline std::string GstQueue(int depth) {
    return " ! queue max-size-buffers=" + std::to_string(depth) +
           " max-size-bytes=0 max-size-time=0";
}

// Seconds the command took as a whole, or -1 when it failed.
inline double GstRunSeconds(const std::string& cmd) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The body of a GStreamer benchmark with manual time: each iteration times
// the `full` run and the `brief` one (the same pipeline with a few frames)
// and keeps the difference; `frames` is how many more the full run makes.
inline void GstTimeRuns(benchmark::State& state, const std::string& full, const std::string& brief,
                        int frames) {
    for (auto _ : state) {
        const double t = GstRunSeconds(full);
        const double t0 = GstRunSeconds(brief);
        if (t < 0 || t0 < 0) {
            state.SkipWithError("gst-launch-1.0 failed (Debian package gstreamer1.0-tools)");
            return;
        }
        state.SetIterationTime(t > t0 ? t - t0 : t);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
