/*
 * Test helpers for MPEG decoding. MakeStream uses ffmpeg to render a lavfi source into a
 * per-process scratch directory. The same file can then be decoded by LLMpegReader, by ffmpeg as
 * raw planar YUV, and by mpeg2dec as PGM, each into Yuv frames cropped to the visible size.
 * Compare reports the lowest per-plane PSNR and the largest sample difference between two decodes.
 * When a tool fails, the helpers return empty results rather than stopping the test.
 */
#include "MpegStreams.h"

#include "LLMpegReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace mpegtest {
namespace {

struct Scratch {
    std::string path;
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when it is set and non-empty; otherwise /tmp.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qnmpeg.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        // mkdtemp replaces XXXXXX in place and creates the directory. On failure, path stays
        // empty.
        if (mkdtemp(buf.data()))
            path = buf.data();
    }
    ~Scratch()
    {
        if (!path.empty()) {
            std::error_code ec;
            // The error_code overload reports failure without throwing, which matters in a
            // destructor.
            std::filesystem::remove_all(path, ec);
        }
    }
};

}  // namespace

const std::string& ScratchDir()
{
    // Created on the first call and destroyed at program exit, which removes the whole directory.
    static Scratch scratch;
    return scratch.path;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string MakeStream(const std::string& name, const std::string& source, const std::string& encoderArgs)
{
    // The lock is held across the ffmpeg run, so a second caller asking for the same name waits
    // and then gets the cached path. A failure is cached as an empty string and is not retried.
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    const std::string path = ScratchDir() + "/" + name;
    // encoderArgs is inserted unquoted so it can carry several options; the source and the path
    // are single-quoted.
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i '" + source + "' " + encoderArgs + " '" + path + "'";
    std::string result = Run(cmd) ? path : std::string();
    made[name] = result;
    return result;
}

// An unreadable file yields an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<Yuv> DecodeOurs(const std::string& path)
{
    std::vector<Yuv> frames;
    LLMpegReader reader;
    if (!reader.Open(path.c_str()))
        return frames;
    const int w = reader.FrameWidth(), h = reader.FrameHeight();
    MpegFramePlanes p;
    while (reader.NextFramePlanes(&p)) {
        Yuv f;
        f.width = w;
        f.height = h;
        // These follow the MPEG-2 chroma_format values: 1 halves both dimensions, 2 halves the
        // width only, and 3 keeps full size. A width of 175 gives (175+1)>>1 = 88 chroma columns.
        const int sx = p.chromaFormat == 3 ? 0 : 1, sy = p.chromaFormat == 1 ? 1 : 0;
        f.chromaWidth = (w + sx) >> sx;
        f.chromaHeight = (h + sy) >> sy;
        for (int k = 0; k < 3; ++k) {
            const int pw = k ? f.chromaWidth : w, ph = k ? f.chromaHeight : h;
            // The reader's planes use strides from p.width and p.chromaWidth, which are at least
            // the visible size. The copy is done row by row so each Yuv plane is tightly packed.
            const int stride = k ? p.chromaWidth : p.width;
            f.plane[k].resize(static_cast<size_t>(pw) * ph);
            for (int r = 0; r < ph; ++r)
                std::memcpy(&f.plane[k][static_cast<size_t>(r) * pw], p.plane[k] + static_cast<size_t>(r) * stride, pw);
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<Yuv> DecodeFfmpeg(const std::string& path, const std::string& pixFmt, int width, int height)
{
    std::vector<Yuv> frames;
    const std::string out = path + "." + pixFmt + ".yuv";
    if (!Run("ffmpeg -nostdin -v error -y -i '" + path + "' -f rawvideo -pix_fmt " + pixFmt +
             " -fps_mode passthrough '" + out + "'"))
        return frames;
    const std::vector<uint8_t> raw = ReadFile(out);
    const int sx = pixFmt == "yuv444p" ? 0 : 1, sy = pixFmt == "yuv420p" ? 1 : 0;
    const int cw = (width + sx) >> sx, ch = (height + sy) >> sy;
    // For 320x240 yuv420p: cw=160 and ch=120, so a frame is 76800 + 2*19200 = 115200 bytes.
    const size_t frameSize = static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch;
    // A trailing partial frame is ignored.
    for (size_t off = 0; off + frameSize <= raw.size(); off += frameSize) {
        Yuv f;
        f.width = width;
        f.height = height;
        f.chromaWidth = cw;
        f.chromaHeight = ch;
        size_t o = off;
        for (int k = 0; k < 3; ++k) {
            const size_t n = k ? static_cast<size_t>(cw) * ch : static_cast<size_t>(width) * height;
            f.plane[k].assign(raw.begin() + o, raw.begin() + o + n);
            o += n;
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<Yuv> DecodeMpeg2dec(const std::string& path, int width, int height)
{
    std::vector<Yuv> frames;
    const std::string out = path + ".pgm";
    // System streams go through mpeg2dec's program stream demultiplexer.
    const bool system = path.size() > 4 && path.compare(path.size() - 4, 4, ".mpg") == 0;
    if (!Run(std::string("mpeg2dec ") + (system ? "-s " : "") + "-o pgmpipe '" + path + "' > '" + out + "' 2>/dev/null"))
        return frames;
    const std::vector<uint8_t> raw = ReadFile(out);
    size_t pos = 0;
    while (pos < raw.size()) {
        int pw = 0, ph = 0, maxv = 0, used = 0;
        std::string head(reinterpret_cast<const char*>(raw.data() + pos), std::min<size_t>(32, raw.size() - pos));
        // The header is parsed from at most 32 bytes. %n gives the bytes consumed, and the +1
        // skips the single whitespace byte after maxval. A malformed header ends the loop.
        if (std::sscanf(head.c_str(), "P5 %d %d %d%n", &pw, &ph, &maxv, &used) != 3)
            break;
        pos += static_cast<size_t>(used) + 1;
        // Y on top (pw x ph*2/3), then Cb and Cr side by side, half width each.
        const int lumaH = ph * 2 / 3;
        if (pos + static_cast<size_t>(pw) * ph > raw.size())
            break;
        Yuv f;
        f.width = width;
        f.height = height;
        f.chromaWidth = (width + 1) / 2;
        f.chromaHeight = (height + 1) / 2;
        f.plane[0].resize(static_cast<size_t>(width) * height);
        // pw can be larger than the visible width, so only width bytes of each row are copied.
        for (int r = 0; r < height; ++r)
            std::memcpy(&f.plane[0][static_cast<size_t>(r) * width], &raw[pos + static_cast<size_t>(r) * pw], width);
        for (int k = 1; k < 3; ++k) {
            f.plane[k].resize(static_cast<size_t>(f.chromaWidth) * f.chromaHeight);
            for (int r = 0; r < f.chromaHeight; ++r)
                std::memcpy(&f.plane[k][static_cast<size_t>(r) * f.chromaWidth],
                            &raw[pos + static_cast<size_t>(lumaH + r) * pw + (k == 2 ? pw / 2 : 0)],
                            f.chromaWidth);
        }
        pos += static_cast<size_t>(pw) * ph;
        frames.push_back(std::move(f));
    }
    return frames;
}

// Ordered dither with a 4x4 threshold matrix. For y=100, cb=cr=128 at x=0, row=0: t=0, yLevel(92)
// = 5*16 = 80, and both uvLevel(64) = 1. The result is 80 | 4 | 1 = 85.
int DitherIndex(int y, int cb, int cr, int x, int row)
{
    static const int kThreshold[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    auto yLevel = [](int i) { return (i <= 15 ? 1 : (i >= 240 ? 14 : i / 16)) * 16; };
    auto uvLevel = [](int k) { return k < 40 ? 0 : std::min((k - 40) / 16, 3); };
    const int t = kThreshold[row & 3][x & 3];
    return yLevel(y + t - 8) | uvLevel((cb >> 1) + t) * 4 | uvLevel((cr >> 1) + t);
}

Difference Compare(const std::vector<Yuv>& a, const std::vector<Yuv>& b)
{
    Difference d;
    // Only the first min(a, b) frames are compared; extra frames in either list do not count.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const auto& pa = a[i].plane[k];
            const auto& pb = b[i].plane[k];
            // A plane whose sizes differ, or that is empty, counts as the worst result: PSNR 0 and
            // difference 255.
            if (pa.size() != pb.size() || pa.empty()) {
                d.minPsnr = 0;
                d.maxDiff = 255;
                d.worstFrame = static_cast<int>(i);
                continue;
            }
            double sse = 0;
            for (size_t j = 0; j < pa.size(); ++j) {
                const int diff = std::abs(pa[j] - pb[j]);
                sse += static_cast<double>(diff) * diff;
                if (diff > d.maxDiff)
                    d.maxDiff = diff;
            }
            // Identical planes score 1e9. With 100 samples and sse 100 (MSE 1), the PSNR is
            // 10*log10(65025), about 48.1 dB.
            const double psnr = sse == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 * pa.size() / sse);
            if (psnr < d.minPsnr) {
                d.minPsnr = psnr;
                d.worstFrame = static_cast<int>(i);
            }
        }
    }
    return d;
}

}  // namespace mpegtest
