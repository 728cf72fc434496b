// FFmpeg as the peer of the movie benchmarks: a file opened as its programs
// open it (stream probing included), the best video stream's decoder on one
// thread, and each picture converted with the default flags (SWS_BICUBIC,
// the layers' flags too) into rows of the layout the layer under test gives.
// Also the rows of what a user waits for when a long movie is opened: open
// plus first frame, ours beside FFmpeg's, and their table.
#pragma once

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The rows a picture is converted into: bytes a pixel (3 for bgr24, 4 for
// bgr0), each row padded to a multiple of 4 bytes, bottom row first or top
// row first.
struct FfmpegRows {
    AVPixelFormat format;
    int bytesPerPixel;
    bool bottomUp;
};

// One open file and its decoder; everything is freed by Close or when it
// goes.
class CFfmpegPeer {
public:
    CFfmpegPeer() = default;
    CFfmpegPeer(const CFfmpegPeer&) = delete;
    CFfmpegPeer& operator=(const CFfmpegPeer&) = delete;
    ~CFfmpegPeer() { Close(); }

    // False when the file, its video stream or its decoder cannot be opened.
    bool Open(const std::string& path)
    {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0)
            return false;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0)
            return false;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
        dec = avcodec_alloc_context3(codec);
        if (!codec || !dec)
            return false;
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
        dec->thread_count = 1;
        pkt = av_packet_alloc();
        frame = av_frame_alloc();
        return avcodec_open2(dec, codec, nullptr) >= 0 && pkt && frame;
    }

    // `frame` into `out`, in the layout given.
    void Convert(const FfmpegRows& rows)
    {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, rows.format, SWS_BICUBIC, nullptr, nullptr, nullptr);
        const int stride = (frame->width * rows.bytesPerPixel + 3) / 4 * 4;
        out.resize(std::size_t(stride) * std::size_t(frame->height));
        std::uint8_t* planes[4] = {rows.bottomUp ? out.data() + std::size_t(frame->height - 1) * std::size_t(stride)
                                                 : out.data()};
        int strides[4] = {rows.bottomUp ? -stride : stride};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    }

    void Close()
    {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        stream = -1;
    }

    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    int stream = -1;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> out;
};

// What a user waits for when FFmpeg opens a file: open plus the first
// picture, decoded and converted. Null, or what went wrong: "cannot open"
// or "no first frame".
inline const char* FfmpegFirstFrame(const std::string& path, const FfmpegRows& rows)
{
    CFfmpegPeer peer;
    if (!peer.Open(path))
        return "cannot open";
    bool got = false;
    while (!got && av_read_frame(peer.fmt, peer.pkt) >= 0) {
        if (peer.pkt->stream_index == peer.stream && avcodec_send_packet(peer.dec, peer.pkt) >= 0)
            got = avcodec_receive_frame(peer.dec, peer.frame) >= 0;
        av_packet_unref(peer.pkt);
    }
    if (!got) {
        avcodec_send_packet(peer.dec, nullptr);
        got = avcodec_receive_frame(peer.dec, peer.frame) >= 0;
    }
    if (!got)
        return "no first frame";
    peer.Convert(rows);
    return nullptr;
}

// "<name>/open_first_frame/ours", one open plus first frame of `path` an
// iteration by `ours`, beside ".../ffmpeg", FFmpeg doing the same into the
// layer's rows.
inline void RegisterOpenFirstFrame(const std::string& name, const std::string& path, const FfmpegRows& rows,
                                   const std::function<void(benchmark::State&)>& ours)
{
    const std::string base = name + "/open_first_frame";
    benchmark::RegisterBenchmark((base + "/ours").c_str(), ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/ffmpeg").c_str(), [path, rows](benchmark::State& state) {
        for (auto _ : state)
            if (const char* error = FfmpegFirstFrame(path, rows)) {
                state.SkipWithError(error);
                return;
            }
    })->Unit(benchmark::kMillisecond);
}

// The table of those rows: wall time, ours / FFmpeg.
inline void PrintOpenFirstFrame(const QnRatioReporter& reporter, const std::vector<std::string>& names)
{
    std::printf("\nOpen plus first frame of an hour-long file, wall time, ours / FFmpeg (goal <= 2)\n");
    for (const std::string& name : names) {
        const std::string base = name + "/open_first_frame";
        const double ours = reporter.Time(base + "/ours"), ffmpeg = reporter.Time(base + "/ffmpeg");
        if (ours > 0 && ffmpeg > 0)
            std::printf("  %-22s %7.2f ms vs %7.2f ms  ratio %.2f\n", name.c_str(), ours, ffmpeg, ours / ffmpeg);
    }
}
