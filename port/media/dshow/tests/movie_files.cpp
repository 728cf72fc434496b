/*
 * Builds the test movies on demand with ffmpeg in one temporary directory per process, and
 * supplies ffprobe's and ffmpeg's own readings of a file as the reference. Movie looks a name up
 * in the recipe table under a lock. It makes the file the first time, with ffmpeg for recipes that
 * carry arguments and hand-written bytes for the two that do not, then caches the result so later
 * calls return the same object. RunCommand runs every external tool. TempDir creates the directory
 * once and removes it when the process exits.
 */
#include "movie_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>

namespace qntest {

// Reads standard output to the end before pclose; standard error is not captured unless the
// command redirects it. Status is -1 when the child did not exit normally.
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
    // Initialised once on first use, so every caller in the process shares the one directory.
    static std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        // TMPDIR that is unset or empty falls back to /tmp; mkdtemp replaces the XXXXXX and
        // creates the directory.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/qnmovieXXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        // A heap string that is never freed, so the exit handler can still read it. The lambda
        // must capture nothing to convert to the function pointer atexit takes, which is why it
        // reads a static.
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
    // -nostdin keeps ffmpeg off the terminal and -y overwrites an earlier file; stderr goes into
    // the discarded output, so only the exit status is checked.
    RunCommand("ffmpeg -nostdin -v error -y " + args + " '" + path + "' 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("ffmpeg could not make " + file);
    return path;
}

namespace {

struct Recipe {
    const char* name;
    const char* file;
    std::string args; // ffmpeg's arguments; empty for files made here
    bool video;
};

const std::vector<Recipe>& Recipes()
{
    static const std::string src = "-f lavfi -i testsrc2=size=176x144:rate=25 ";
    // GOPs of 12 pictures with 2 B pictures; -flags -cgop clears the closed-GOP flag, so B
    // pictures at a GOP start may refer to the previous GOP.
    static const std::string gop = "-g 12 -bf 2 -flags -cgop ";
    static const std::vector<Recipe> recipes = {
        {"mpeg1_system", "sys.mpg", src + "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1.2 -c:v mpeg1video -b:v 400k " + gop + "-c:a mp2 -f mpeg", true},
        {"mpeg2_program", "prog.mpg", src + "-t 2 -c:v mpeg2video -q:v 4 " + gop + "-f vob", true},
        {"mpeg2_elementary", "elem.m2v", src + "-t 2 -c:v mpeg2video -q:v 4 " + gop + "-f mpeg2video", true},
        // Long enough to be counted from their time codes.
        {"mpeg2_program_long", "prog_long.mpg", src + "-t 10 -c:v mpeg2video -q:v 4 " + gop + "-f vob", true},
        {"mpeg2_elementary_long", "elem_long.m2v", src + "-t 10 -c:v mpeg2video -q:v 4 " + gop + "-f mpeg2video", true},
        {"odd_322x242", "odd.mpg", "-f lavfi -i testsrc2=size=322x242:rate=25 -t 0.6 -c:v mpeg2video -q:v 3 " + gop + "-f vob", true},
        {"three_frames", "three.mpg", src + "-frames:v 3 -c:v mpeg2video -q:v 3 -f vob", true},
        {"one_frame", "one.m2v", src + "-frames:v 1 -c:v mpeg2video -q:v 3 -f mpeg2video", true},
        // Indexed containers: counted from the index, order learnt lazily.
        {"mpeg4_avi_b_frames", "mpeg4.avi", src + "-t 1.6 -c:v mpeg4 -q:v 4 -bf 2 -g 6 -f avi", true},
        {"mjpeg_avi_with_audio", "mjpeg.avi", src + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.8 -c:v mjpeg -q:v 4 -c:a pcm_s16le -f avi", true},
        {"h264_mp4_b_pyramid", "h264.mp4", src + "-t 1.6 -c:v libx264 -preset fast -bf 3 -b-pyramid normal -g 9 -f mp4", true},
        {"h264_mp4_open_gop", "h264_open.mp4", src + "-t 1.6 -c:v libx264 -preset fast -bf 2 -g 10 -x264-params open-gop=1 -f mp4", true},
        {"no_frames", "empty.avi", src + "-frames:v 0 -c:v mpeg2video -f avi", false},
        {"audio_only", "audio.mpg", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a mp2 -f mpeg", false},
        {"sequence_header_only", "seqonly.m2v", "", false},
        {"text", "notes.txt", "", false},
    };
    return recipes;
}

std::mutex s_makeLock;
// A std::map keeps references to its values valid across later inserts, so the references Movie
// returns stay good for the whole run.
std::map<std::string, MovieFile> s_made;

} // namespace

const MovieFile& Movie(const std::string& name)
{
    // The lock is held while ffmpeg runs, so two threads asking for the same new movie make it
    // only once.
    std::lock_guard<std::mutex> hold(s_makeLock);
    auto found = s_made.find(name);
    if (found != s_made.end())
        return found->second;
    for (const Recipe& r : Recipes()) {
        if (name != r.name)
            continue;
        std::string path = TempDir() + "/" + r.file;
        if (!r.args.empty()) {
            Make(r.file, r.args);
        } else if (name == "sequence_header_only") {
            // A sequence header (and an end code) with no picture after it.
            std::string one = Make("seqsrc.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 1 -c:v mpeg2video -f mpeg2video");
            std::ifstream in(one, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Everything before the first GOP start code is kept; if there is none, a fixed
            // 12-byte prefix is kept. An end code is then appended.
            size_t gopAt = all.find(std::string("\x00\x00\x01\xb8", 4));
            std::ofstream out(path, std::ios::binary);
            out << all.substr(0, gopAt == std::string::npos ? 12 : gopAt) << std::string("\x00\x00\x01\xb7", 4);
        } else {
            std::ofstream(path) << "These are some notes, not a movie.\n";
        }
        // An unknown name matches no recipe and falls through to the throw below.
        return s_made.emplace(name, MovieFile{name, path, r.video}).first->second;
    }
    throw std::runtime_error("no movie " + name);
}

int FfprobeFrameCount(const std::string& path)
{
    std::string out = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'");
    // -count_frames decodes the stream to count it; atoi gives 0 for empty or unparsable output.
    return std::atoi(out.c_str());
}

std::vector<std::string> FfmpegFramesBgr0(const std::string& path, int width, int height)
{
    std::string raw = RunCommand("ffmpeg -nostdin -v error -i '" + path +
                                 "' -map 0:v:0 -fps_mode passthrough -pix_fmt bgr0 -f rawvideo -");
    size_t frameBytes = static_cast<size_t>(width) * height * 4;
    std::vector<std::string> frames;
    // A trailing partial frame is dropped, and a zero width or height gives no frames. At 176x144
    // each frame is 176*144*4 = 101376 bytes.
    for (size_t at = 0; frameBytes && at + frameBytes <= raw.size(); at += frameBytes)
        frames.push_back(raw.substr(at, frameBytes));
    return frames;
}

} // namespace qntest
