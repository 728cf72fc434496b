/*
 * Starts external programs without a shell and collects their standard output through a pipe, and
 * finds ImageMagick's convert binary by asking dpkg which files two package names install. The
 * tool path is worked out once per process and then cached. Convert and MagickRgb are both built
 * on Run with that path. ReadBytes and WriteBytes move whole files, and TempDir makes a unique
 * directory under TMPDIR or /tmp and deletes it, with all its contents, when it goes out of scope.
 */
#include "imagemagick.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qntest {

bool Run(const std::vector<std::string>& argv, std::vector<std::uint8_t>* out)
{
    // An empty program name can't be started; an empty ConvertTool() result ends here.
    if (argv.empty() || argv[0].empty())
        return false;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end; both original ends are then
    // closed there, so only descriptor 1 refers to the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: argv[0] is used as a path exactly, with no PATH search.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or read would never see end-of-file while
    // this process still held a writer.
    close(pipeFd[1]);
    std::vector<std::uint8_t> data;
    if (rc == 0) {
        std::uint8_t buf[65536];
        ssize_t n;
        // All output is read before waitpid, so a child that fills the pipe cannot block forever
        // waiting for a reader.
        while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
            data.insert(data.end(), buf, buf + n);
    }
    close(pipeFd[0]);
    if (rc != 0)
        return false;
    int status = 0;
    // Output is handed back even when the exit status turns out non-zero; MagickRgb relies on that
    // for its despiteWarning case.
    if (out)
        *out = std::move(data);
    if (waitpid(pid, &status, 0) != pid)
        return false;
    // Only a normal exit with status 0 counts; a child killed by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string& ConvertTool()
{
    // A function-local static: the dpkg lookup runs once, on first use, and every later call
    // returns the same string.
    static const std::string tool = [] {
        std::vector<std::uint8_t> listing;
        for (const char* package : {"imagemagick-6.q16", "imagemagick-6.q16hdri"}) {
            // If dpkg fails for the first package name, the second is tried.
            if (!Run({"/usr/bin/dpkg", "-L", package}, &listing))
                continue;
            std::istringstream lines(std::string(listing.begin(), listing.end()));
            std::string line;
            while (std::getline(lines, line))
                if (line.size() > 17 && line.find("/bin/convert-im6") != std::string::npos)
                    return line;
        }
        // Neither package lists the binary: the empty result makes every later Run with it fail at
        // once.
        return std::string();
    }();
    return tool;
}

bool Convert(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{ConvertTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

std::vector<std::uint8_t> MagickRgb(const std::filesystem::path& file, bool despiteWarning)
{
    std::vector<std::uint8_t> rgb;
    // "-depth 8 rgb:-" makes convert write raw 8-bit RGB bytes to standard output; on failure the
    // bytes are dropped unless despiteWarning keeps them.
    if (!Run({ConvertTool(), file.string(), "-depth", "8", "rgb:-"}, &rgb) && !despiteWarning)
        rgb.clear();
    return rgb;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file)
{
    // A missing or unreadable file gives an empty vector.
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qnbase.XXXXXX";
    // mkdtemp fills in the XXXXXX in place; on failure m_path stays empty, so operator/ gives back
    // the bare name.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

} // namespace qntest
