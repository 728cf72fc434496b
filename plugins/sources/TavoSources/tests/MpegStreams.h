// Test helpers: MPEG streams made by Debian's ffmpeg in the test run, and
// frames decoded by our reader, by ffmpeg and by libmpeg2's mpeg2dec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpegtest {

// One frame's planes at display size, tightly packed.
struct Yuv {
    int width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
    std::vector<uint8_t> plane[3];
};

// A per-process scratch folder, removed when the process ends.
const std::string& ScratchDir();

// Runs a shell command built only from fixed text and scratch paths.
bool Run(const std::string& command);

// Makes (once per process) <ScratchDir>/<name> with
//   ffmpeg -f lavfi -i <source> <encoderArgs> <name>
// and returns its path, or "" when ffmpeg failed.
std::string MakeStream(const std::string& name, const std::string& source, const std::string& encoderArgs);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Every frame of the stream in display order, through NextFramePlanes.
std::vector<Yuv> DecodeOurs(const std::string& path);
// ffmpeg's decoding as raw planes in pixFmt (yuv420p, yuv422p, yuv444p).
std::vector<Yuv> DecodeFfmpeg(const std::string& path, const std::string& pixFmt, int width, int height);
// mpeg2dec's decoding (4:2:0 only), cropped to width x height.
std::vector<Yuv> DecodeMpeg2dec(const std::string& path, int width, int height);

// The dither formula for one pixel, written out independently of the decoder.
int DitherIndex(int y, int cb, int cr, int x, int row);

struct Difference {
    double minPsnr = 1e9;  // lowest per-plane, per-frame PSNR in dB (1e9: identical)
    int maxDiff = 0;
    int worstFrame = -1;
};
Difference Compare(const std::vector<Yuv>& a, const std::vector<Yuv>& b);

}  // namespace mpegtest
