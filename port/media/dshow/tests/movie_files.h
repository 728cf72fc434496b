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

// testsrc2 movies, each made the first time it is asked for:
// "mpeg1_system" (MP2 audio), "mpeg2_program", "mpeg2_elementary" (GOP 12,
// 2 B-frames, open GOPs; 2 s, and 10 s as "mpeg2_program_long" and
// "mpeg2_elementary_long"), "odd_322x242", "three_frames", "one_frame"; and
// files without pictures: "no_frames" (a video stream of no frame),
// "audio_only", "sequence_header_only", "text". Throws when ffmpeg fails.
const MovieFile& Movie(const std::string& name);

// Runs a shell command; its standard output.
std::string RunCommand(const std::string& command, int* status = nullptr);
// ffprobe -count_frames of the first video stream.
int FfprobeFrameCount(const std::string& path);
// Every frame as ffmpeg converts it to bgr0 with its default conversion:
// width x height x 4 bytes a frame, top row first.
std::vector<std::string> FfmpegFramesBgr0(const std::string& path, int width, int height);
std::string TempDir();

} // namespace qntest
