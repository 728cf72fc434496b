/*
 * Builds AVI files byte by byte in memory, and runs ffmpeg and ImageMagick to make movies and to
 * read any file back as raw bgr24 frames. Put16, Put32, PutTag, Chunk and List append
 * little-endian RIFF pieces to a Bytes vector. WriteAvi stacks them in file order: header, then
 * movi, then index. While it builds movi it remembers each chunk's offset, so idx1, the OpenDML
 * standard index and the super index entries patched into the header can point at it. The RIFF
 * size is written last, once the whole file exists. MagickBgr and FfmpegMake throw
 * std::runtime_error when a tool fails or its output has the wrong size.
 */
#include "avi_test_files.h"

#include "movie_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace avitest {

// Little-endian, lowest byte first: 0x00000100 appends 00 01 00 00.
void Put32(Bytes& to, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        to.push_back(std::uint8_t(v >> (8 * i)));
}

void Put16(Bytes& to, std::uint16_t v)
{
    to.push_back(std::uint8_t(v));
    to.push_back(std::uint8_t(v >> 8));
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A shorter tag is padded with spaces ("ab" becomes "ab  "), and characters past the fourth are
// dropped.
static void PutTag(Bytes& to, const std::string& tag)
{
    for (int i = 0; i < 4; ++i)
        to.push_back(i < int(tag.size()) ? std::uint8_t(tag[std::size_t(i)]) : ' ');
}

// The size field counts the data only, and an odd size gets one zero pad byte after the data, so a
// 5-byte body takes 14 bytes in all.
static Bytes Chunk(const std::string& id, const Bytes& data)
{
    Bytes c;
    PutTag(c, id);
    Put32(c, std::uint32_t(data.size()));
    Append(c, data);
    if (data.size() & 1)
        c.push_back(0);
    return c;
}

// The list type is the first four bytes of the LIST chunk's data, so its size field is the body
// size plus 4.
static Bytes List(const std::string& type, const Bytes& body)
{
    Bytes data;
    PutTag(data, type);
    Append(data, body);
    return Chunk("LIST", data);
}

// Fields in BITMAPINFOHEADER order: size 40, width, height, one plane, bit count, compression,
// then biSizeImage, both resolutions and biClrImportant left at 0. Callers append colour tables or
// masks after it and patch fields by byte offset (compression at 16, image size at 20).
Bytes BitmapHeader(int width, int height, int bits, std::uint32_t compression, std::uint32_t clrUsed)
{
    Bytes b;
    Put32(b, 40);
    Put32(b, std::uint32_t(width));
    Put32(b, std::uint32_t(height));
    Put16(b, 1);
    Put16(b, std::uint16_t(bits));
    Put32(b, compression);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, clrUsed);
    Put32(b, 0);
    return b;
}

Bytes WriteAvi(const FileSpec& spec)
{
    // Main header of 56 bytes: microseconds a frame, maximum rate, padding, flags, total frames,
    // initial frames, stream count, suggested buffer size, width, height and four reserved words.
    Bytes avih;
    Put32(avih, 100000); // microseconds a frame
    Put32(avih, 0);
    Put32(avih, 0);
    // 0x10 is the has-index flag, set for every index form but None, OpenDml included.
    Put32(avih, spec.index != FileSpec::None ? 0x10 : 0);
    std::uint32_t frames = 0;
    // Frames are the chunks of stream 00 that are not palette changes ('00pc'); unindexed chunks
    // are not counted.
    for (const ChunkSpec& c : spec.chunks)
        frames += c.id.substr(0, 2) == "00" && c.id.substr(2) != "pc";
    Put32(avih, frames);
    Put32(avih, 0);
    Put32(avih, std::uint32_t(spec.streams.size()));
    Put32(avih, 0);
    Put32(avih, spec.width);
    Put32(avih, spec.height);
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);
    Bytes hdrl = Chunk("avih", avih);
    for (const StreamSpec& s : spec.streams) {
        Bytes strh;
        PutTag(strh, s.type);
        // An empty handler is written as a zero code, not as four spaces.
        if (s.handler.empty())
            Put32(strh, 0);
        else
            PutTag(strh, s.handler);
        Put32(strh, 0);                 // flags
        Put16(strh, 0);                 // priority
        Put16(strh, 0);                 // language
        Put32(strh, 0);                 // initial frames
        Put32(strh, s.scale);
        Put32(strh, s.rate);
        Put32(strh, s.start);
        Put32(strh, s.length);
        Put32(strh, 0);                 // suggested buffer size
        Put32(strh, 0xFFFFFFFF);        // quality
        Put32(strh, 0);                 // sample size
        // rcFrame as four 16-bit values: left, top, right, bottom.
        for (int i = 0; i < 4; ++i)
            Put16(strh, std::uint16_t(s.frame[i]));
        Bytes strl = Chunk("strh", strh);
        Append(strl, Chunk("strf", s.format));
        if (spec.index == FileSpec::OpenDml) {
            // A super index whose entries all name the one standard
            // index; their offsets are patched below.
            Bytes indx;
            // Header: four longs an entry, sub-type 0, type 0, entry count, chunk id and three
            // reserved words; then 16 bytes per entry.
            Put16(indx, 4);
            indx.push_back(0);
            indx.push_back(0); // an index of indexes
            Put32(indx, std::uint32_t(spec.superIndexEntries));
            PutTag(indx, "00db");
            for (int i = 0; i < 3; ++i)
                Put32(indx, 0);
            for (int e = 0; e < spec.superIndexEntries; ++e)
                for (int i = 0; i < 4; ++i)
                    Put32(indx, i == 0 ? 0xD1D1D1D1u : 0); // marker where the offset goes
            Append(strl, Chunk("indx", indx));
        }
        if (!s.name.empty()) {
            Bytes name(s.name.begin(), s.name.end());
            name.push_back(0);
            Append(strl, Chunk("strn", name));
        }
        Append(hdrl, List("strl", strl));
    }
    Bytes file;
    PutTag(file, "RIFF");
    // RIFF size placeholder, filled in once the whole file is built.
    Put32(file, 0);
    PutTag(file, "AVI ");
    Append(file, List("hdrl", hdrl));
    // movi: the list header, then the chunks; offsets remembered for idx1.
    Bytes moviBody;
    std::vector<std::uint32_t> offsets; // from the 'movi' type field
    for (const ChunkSpec& c : spec.chunks) {
        Bytes one = Chunk(c.id, c.data);
        if (spec.recLists) {
            // A 'rec ' list header takes 12 bytes (LIST, size, 'rec ') before the chunk, so the
            // offset skips them and points at the chunk itself. Offsets start at 4, the first byte
            // after the 'movi' type.
            offsets.push_back(std::uint32_t(4 + moviBody.size() + 12));
            Append(moviBody, List("rec ", one));
        } else {
            offsets.push_back(std::uint32_t(4 + moviBody.size()));
            Append(moviBody, one);
        }
    }
    for (const ChunkSpec& c : spec.unindexed)
        Append(moviBody, Chunk(c.id, c.data));
    // file holds the RIFF header and hdrl so far, and the movi LIST header takes 8 bytes. In the
    // tiny test that is 12 + 200 = 212, so 'movi' sits at 220.
    const std::uint32_t moviAt = std::uint32_t(file.size() + 8); // its type field
    if (spec.index == FileSpec::OpenDml) {
        // The standard index of stream 0 at the end of movi, offsets from 0.
        Bytes ix;
        // Header: two longs an entry, sub-type 0, type 1, entry count, chunk id, a zero 64-bit
        // base offset and a reserved word.
        Put16(ix, 2);
        ix.push_back(0);
        ix.push_back(1); // an index of chunks
        std::uint32_t n = 0;
        for (const ChunkSpec& c : spec.chunks)
            n += c.id.substr(0, 2) == "00" && c.id.substr(2) != "pc";
        Put32(ix, n);
        PutTag(ix, "00db");
        Put32(ix, 0);
        Put32(ix, 0);
        Put32(ix, 0);
        for (std::size_t i = 0; i < spec.chunks.size(); ++i) {
            const ChunkSpec& c = spec.chunks[i];
            if (c.id.substr(0, 2) != "00" || c.id.substr(2) == "pc")
                continue;
            // With base offset 0, each entry holds the absolute file offset of the chunk data,
            // past its 8-byte header. A clear top bit in the size marks a key frame.
            Put32(ix, moviAt + offsets[i] + 8);
            Put32(ix, std::uint32_t(c.data.size()) | (c.key ? 0 : 0x80000000u));
        }
        // The ix00 chunk will start right after the current body; moviAt + 4 skips the 'movi'
        // type.
        const std::uint32_t ixAt = std::uint32_t(moviAt + 4 + moviBody.size());
        const std::uint32_t ixSize = std::uint32_t(8 + ix.size());
        Append(moviBody, Chunk("ix00", ix));
        // Each marker found in the header so far becomes a 16-byte super index entry: the 64-bit
        // offset of ix00, its whole size with header, and the frame count as duration. The loop
        // then steps past the entry it wrote.
        for (std::size_t at = 0; at + 4 <= file.size(); ++at) {
            if (file[at] == 0xD1 && file[at + 1] == 0xD1 && file[at + 2] == 0xD1 && file[at + 3] == 0xD1) {
                Bytes entry;
                Put32(entry, ixAt);
                Put32(entry, 0);
                Put32(entry, ixSize);
                Put32(entry, n);
                std::copy(entry.begin(), entry.end(), file.begin() + std::ptrdiff_t(at));
                at += entry.size() - 1;
            }
        }
    }
    Append(file, List("movi", moviBody));
    if (spec.index == FileSpec::Relative || spec.index == FileSpec::Absolute) {
        Bytes idx;
        for (std::size_t i = 0; i < spec.chunks.size(); ++i) {
            PutTag(idx, spec.chunks[i].id);
            Put32(idx, spec.chunks[i].key ? 0x10 : 0);
            // Relative offsets count from the 'movi' type, absolute ones from the start of the
            // file; both point at the chunk header.
            Put32(idx, spec.index == FileSpec::Absolute ? offsets[i] + moviAt : offsets[i]);
            Put32(idx, std::uint32_t(spec.chunks[i].data.size()));
        }
        Append(file, Chunk("idx1", idx));
    }
    // The RIFF size counts everything after the 8-byte RIFF header: the tiny test's 264 bytes give
    // 256.
    std::uint32_t riff = std::uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[std::size_t(4 + i)] = std::uint8_t(riff >> (8 * i));
    return file;
}

std::string SaveTemp(const std::string& name, const Bytes& bytes)
{
    std::string path = qntest::TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

static std::vector<Bytes> Split(const std::string& raw, std::size_t frameBytes)
{
    std::vector<Bytes> frames;
    // Only whole frames are kept: trailing bytes short of a frame are dropped, and a frame size of
    // 0 gives no frames.
    for (std::size_t at = 0; frameBytes && at + frameBytes <= raw.size(); at += frameBytes)
        frames.emplace_back(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + frameBytes));
    return frames;
}

std::vector<Bytes> FfmpegFrames(const std::string& path, int width, int height)
{
    // -fps_mode passthrough keeps ffmpeg from duplicating or dropping frames to reach a constant
    // rate, so piece i is the stream's i-th decoded picture. The output is cut into width*height*3
    // pieces, 9216 bytes for 64x48.
    std::string raw = qntest::RunCommand("ffmpeg -nostdin -v error -i '" + path +
                                         "' -map 0:v:0 -fps_mode passthrough -pix_fmt bgr24 -f rawvideo -");
    return Split(raw, std::size_t(width) * std::size_t(height) * 3);
}

Bytes MagickBgr(const std::string& path, int width, int height)
{
    std::string raw = qntest::RunCommand("convert '" + path + "' -depth 8 bgr:-");
    // Any other size means the file was not read as one whole picture of this size.
    if (raw.size() != std::size_t(width) * std::size_t(height) * 3)
        throw std::runtime_error("ImageMagick could not read " + path);
    return Bytes(raw.begin(), raw.end());
}

std::string FfmpegMake(const std::string& file, const std::string& args)
{
    std::string path = qntest::TempDir() + "/" + file;
    int status = 0;
    // -y overwrites a file left by an earlier run, and standard error is merged into the captured
    // output. A nonzero exit status throws.
    qntest::RunCommand("ffmpeg -nostdin -v error -y " + args + " '" + path + "' 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("ffmpeg could not make " + file);
    return path;
}

} // namespace avitest
