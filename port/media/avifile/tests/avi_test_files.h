// AVI files for the tests: a small writer of our own (so the tests choose
// every header field, index form and damage), and ffmpeg's reading of any
// file as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avitest {

typedef std::vector<std::uint8_t> Bytes;

struct ChunkSpec {
    std::string id; // "00dc", "00db", "00pc", "01wb"
    Bytes data;
    bool key = true;
};

struct StreamSpec {
    std::string type = "vids";
    std::string handler;     // four characters, or empty
    Bytes format;            // strf
    std::uint32_t start = 0; // dwStart
    std::uint32_t scale = 1, rate = 10;
    std::uint32_t length = 0; // dwLength as written
    std::int16_t frame[4] = {0, 0, 0, 0};
    std::string name;
};

struct FileSpec {
    std::vector<StreamSpec> streams;
    std::vector<ChunkSpec> chunks; // in file order
    std::vector<ChunkSpec> unindexed; // after them in movi, left out of every index
    enum Index { Relative, Absolute, None, OpenDml } index = Relative; // OpenDml: 'indx' + 'ix00', no idx1
    bool recLists = false;         // each chunk inside a 'rec ' list
    int superIndexEntries = 1;     // OpenDml: entries of the super index, all naming the one 'ix00'
    std::uint32_t width = 0, height = 0;
};

Bytes WriteAvi(const FileSpec& spec);
std::string SaveTemp(const std::string& name, const Bytes& bytes);

// A 40-byte BITMAPINFOHEADER (and what follows it).
Bytes BitmapHeader(int width, int height, int bits, std::uint32_t compression, std::uint32_t clrUsed = 0);
void Append(Bytes& to, const Bytes& more);
void Put32(Bytes& to, std::uint32_t v);
void Put16(Bytes& to, std::uint16_t v);
std::string Hex(const Bytes& b);

// Every video frame as ffmpeg decodes it and converts it to bgr24 with
// its default conversion, top row first.
std::vector<Bytes> FfmpegFrames(const std::string& path, int width, int height);
// ImageMagick's reading of an image file as bgr24, top row first.
Bytes MagickBgr(const std::string& path, int width, int height);
// ffmpeg with these arguments writing to a new temporary file.
std::string FfmpegMake(const std::string& file, const std::string& args);
Bytes ReadAll(const std::string& path);

} // namespace avitest
