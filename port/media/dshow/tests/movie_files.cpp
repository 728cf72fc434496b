#include "movie_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sys/wait.h>

namespace qntest {

std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string TempDir()
{
    static std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/qnmovieXXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        static const std::string* made = new std::string(buf.data());
        std::atexit([] { std::system(("rm -rf '" + *made + "'").c_str()); });
        return *made;
    }();
    return dir;
}

static std::string Make(const std::string& file, const std::string& args)
{
    std::string path = TempDir() + "/" + file;
    int status = 0;
    RunCommand("ffmpeg -nostdin -v error -y " + args + " '" + path + "' 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("ffmpeg could not make " + file);
    return path;
}

const std::vector<MovieFile>& Movies()
{
    static std::vector<MovieFile> movies = [] {
        const std::string src = "-f lavfi -i testsrc2=size=176x144:rate=25 ";
        const std::string gop = "-g 12 -bf 2 -flags -cgop ";
        std::vector<MovieFile> m;
        m.push_back({"mpeg1_system", Make("sys.mpg", src + "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1.2 -c:v mpeg1video -b:v 400k " + gop + "-c:a mp2 -f mpeg"), true});
        m.push_back({"mpeg2_program", Make("prog.mpg", src + "-t 2 -c:v mpeg2video -q:v 4 " + gop + "-f vob"), true});
        m.push_back({"mpeg2_elementary", Make("elem.m2v", src + "-t 2 -c:v mpeg2video -q:v 4 " + gop + "-f mpeg2video"), true});
        m.push_back({"odd_322x242", Make("odd.mpg", "-f lavfi -i testsrc2=size=322x242:rate=25 -t 0.6 -c:v mpeg2video -q:v 3 " + gop + "-f vob"), true});
        m.push_back({"three_frames", Make("three.mpg", src + "-frames:v 3 -c:v mpeg2video -q:v 3 -f vob"), true});
        m.push_back({"one_frame", Make("one.m2v", src + "-frames:v 1 -c:v mpeg2video -q:v 3 -f mpeg2video"), true});
        m.push_back({"audio_only", Make("audio.mpg", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a mp2 -f mpeg"), false});
        // A sequence header (and its end code) with no picture after it.
        std::string seq = TempDir() + "/seqonly.m2v";
        {
            std::ifstream in(m[5].path, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            size_t gopAt = all.find(std::string("\x00\x00\x01\xb8", 4));
            std::ofstream out(seq, std::ios::binary);
            out << all.substr(0, gopAt == std::string::npos ? 12 : gopAt) << std::string("\x00\x00\x01\xb7", 4);
        }
        m.push_back({"sequence_header_only", seq, false});
        std::string text = TempDir() + "/notes.txt";
        std::ofstream(text) << "These are some notes, not a movie.\n";
        m.push_back({"text", text, false});
        return m;
    }();
    return movies;
}

const MovieFile& Movie(const std::string& name)
{
    for (const MovieFile& m : Movies())
        if (m.name == name)
            return m;
    throw std::runtime_error("no movie " + name);
}

int FfprobeFrameCount(const std::string& path)
{
    std::string out = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'");
    return std::atoi(out.c_str());
}

std::vector<std::string> FfmpegFramesBgr0(const std::string& path, int width, int height)
{
    std::string raw = RunCommand("ffmpeg -nostdin -v error -i '" + path +
                                 "' -map 0:v:0 -fps_mode passthrough -sws_flags accurate_rnd+full_chroma_int+bitexact -pix_fmt bgr0 -f rawvideo -");
    size_t frameBytes = static_cast<size_t>(width) * height * 4;
    std::vector<std::string> frames;
    for (size_t at = 0; frameBytes && at + frameBytes <= raw.size(); at += frameBytes)
        frames.push_back(raw.substr(at, frameBytes));
    return frames;
}

} // namespace qntest
