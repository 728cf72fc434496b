// Replay-device files made by ffmpeg for the capture tests, and ffmpeg's own
// BGR24 conversion of them as the reference. Files live in one temporary
// folder per test process, made on first use.
#pragma once

#include <string>
#include <vector>

namespace qncaptest {

// "y4m422", "y4m420" or "mjpeg": testsrc2 at width x height, `frames`
// frames at `rate` per second.
std::string ReplayFile(const std::string& kind, int width = 64, int height = 48, int frames = 6, int rate = 30);
// ffmpeg's BGR24 frames of a file, top row first, width*3 bytes a row;
// fullRange reads the file's YUV as full range.
std::vector<std::vector<unsigned char>> ReferenceBgr(const std::string& file, int width, int height,
                                                     bool fullRange = false);
std::string TempDir();
// Runs a shell command; its standard output.
std::string Run(const std::string& command, int* status = nullptr);

} // namespace qncaptest
