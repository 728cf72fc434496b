// Movies made with ffmpeg once per test program, in a temporary folder, and
// ffmpeg's own reading of them as the reference.
#pragma once

#include <string>
#include <vector>

namespace qntest {

struct MovieFile {
    std::string name;  // for messages
    std::string path;
    bool video;        // has a video stream ffmpeg can decode
};

// testsrc2 movies: MPEG-1 system stream with MP2 audio, MPEG-2 program and
// elementary streams (GOP 12, 2 B-frames, open GOPs), 322x242, 3 frames,
// 1 frame; and files without pictures. Empty path when ffmpeg is missing.
const std::vector<MovieFile>& Movies();
const MovieFile& Movie(const std::string& name);

// Runs a shell command; its standard output.
std::string RunCommand(const std::string& command, int* status = nullptr);
// ffprobe -count_frames of the first video stream.
int FfprobeFrameCount(const std::string& path);
// Every frame as ffmpeg converts it to bgr0 with the bit-exact scaler:
// width x height x 4 bytes a frame, top row first.
std::vector<std::string> FfmpegFramesBgr0(const std::string& path, int width, int height);
std::string TempDir();

} // namespace qntest
