/*
 * Makes the tests' input files with ffmpeg run through a shell, cached in one temporary folder per
 * process. TempDir creates that folder on first call. ReplayFile and ReferenceBgr name their
 * output from their arguments, reuse a readable file of that name, and otherwise have ffmpeg write
 * a .tmp file that is renamed only if ffmpeg succeeds. ReferenceBgr then splits the raw BGR24
 * output into frames.
 */
#include "replay_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qncaptest {

std::string TempDir()
{
    // Built once per process; if mkdtemp fails the process aborts, since every later path is
    // inside this folder.
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        std::string t = std::string(base && *base ? base : "/tmp") + "/qnavicap.XXXXXX";
        if (!::mkdtemp(t.data()))
            std::abort();
        return t;
    }();
    return dir;
}

std::string Run(const std::string& command, int* status)
{
    std::string out;
    // Only standard output is captured; stderr goes to the test's own stderr.
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose gives a wait status, not the plain exit code.
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

std::string ReplayFile(const std::string& kind, int width, int height, int frames, int rate)
{
    // Every argument is in the name, e.g. y4m422_64x48_6_30.y4m, so different requests never share
    // a cached file.
    const std::string name = TempDir() + "/" + kind + "_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
                             std::to_string(frames) + "_" + std::to_string(rate) + (kind == "mjpeg" ? ".mjpg" : ".y4m");
    if (::access(name.c_str(), R_OK) == 0)
        return name;
    // Any kind other than the two Y4M names becomes MJPEG.
    std::string codec = kind == "y4m422"   ? "-pix_fmt yuv422p -f yuv4mpegpipe"
                        : kind == "y4m420" ? "-pix_fmt yuv420p -f yuv4mpegpipe"
                                           : "-c:v mjpeg -pix_fmt yuvj422p -q:v 3 -f mjpeg";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=" + std::to_string(rate) + " -frames:v " +
                                std::to_string(frames) + " " + codec + " '" + name + ".tmp' && mv '" + name + ".tmp' '" +
                                name + "'";
    // The status is ignored: if ffmpeg fails, the returned name points at no file.
    Run(command);
    return name;
}

std::vector<std::vector<unsigned char>> ReferenceBgr(const std::string& file, int width, int height, bool fullRange)
{
    const std::string raw = file + (fullRange ? ".full.bgr" : ".bgr");
    if (::access(raw.c_str(), R_OK) != 0)
        Run("ffmpeg -nostdin -v error -y " + std::string(file.size() > 5 && file.substr(file.size() - 5) == ".mjpg" ? "-f mjpeg " : "") +
            "-i '" + file + "' " + (fullRange ? "-vf scale=in_range=full:out_range=full " : "") + "-f rawvideo -pix_fmt bgr24 '" + raw + ".tmp' && mv '" + raw + ".tmp' '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<unsigned char>> frames;
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    // A trailing partial frame is dropped, and a missing file gives no frames; 64x48 makes 9216
    // bytes a frame.
    for (std::size_t at = 0; at + size <= all.size(); at += size)
        frames.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + size));
    return frames;
}

} // namespace qncaptest
