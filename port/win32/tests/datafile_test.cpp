// Opening data files: only regular files are read, and nothing blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "qnwin.h"
#include "qntest/fifo.h"

namespace {

// The Windows directory of the test environment, used as scratch space for the files each test
// makes.
std::string WindowsDir()
{
    char dir[MAX_PATH];
    GetWindowsDirectoryA(dir, sizeof dir);
    return dir;
}

// A bound Unix socket on `path`, closed and removed with the object.
struct SocketFile {
    explicit SocketFile(const std::string& path) : path(path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // snprintf cuts a path longer than sun_path instead of overflowing it.
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        // bound is true only if both socket and bind succeeded; the test asserts on it before
        // using the path.
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~SocketFile()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
    std::string path;
    int fd = -1;
    bool bound = false;
};

TEST(DataFiles, OnlyRegularFilesOpenAndNothingBlocks)
{
    const std::string dir = WindowsDir();
    // Three bytes, the size every case that opens must report.
    std::ofstream(dir + "/data.bin", std::ios::binary) << "abc";
    ::unlink((dir + "/link.bin").c_str());
    // Old links are removed first, because symlink fails when the link name is left over from an
    // earlier run.
    ASSERT_EQ(::symlink((dir + "/data.bin").c_str(), (dir + "/link.bin").c_str()), 0);
    ::mkdir((dir + "/folder.bin").c_str(), 0700);
    qntest::BlockingFifo fifo(dir + "/pipe.bin");
    ASSERT_TRUE(fifo.Made());
    ::unlink((dir + "/pipelink.bin").c_str());
    ASSERT_EQ(::symlink(fifo.Path().c_str(), (dir + "/pipelink.bin").c_str()), 0);
    SocketFile socketFile(dir + "/socket.bin");
    ASSERT_TRUE(socketFile.bound);

    // error 0 means the path must open; otherwise the errno and why text the opener must give. The
    // backslash link must be translated and followed to the regular file, the link to the pipe is
    // judged by its target, and an empty path fails as missing.
    const struct {
        std::string path;
        int error; // 0: opens
        const char* why;
    } cases[] = {
        {dir + "/data.bin", 0, ""},
        {dir + "\\link.bin", 0, ""},
        {dir + "/none.bin", ENOENT, "No such file or directory"},
        {dir + "/folder.bin", EISDIR, "not a regular file (a folder)"},
        {fifo.Path(), ENODEV, "not a regular file (a named pipe)"},
        {dir + "/pipelink.bin", ENODEV, "not a regular file (a named pipe)"},
        {socketFile.path, ENODEV, "not a regular file (a socket)"},
        {"/dev/zero", ENODEV, "not a regular file (a device)"},
        {"/dev/null", ENODEV, "not a regular file (a device)"},
        {"", ENOENT, "no file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // why and size start at known values so the checks can see which outputs the call wrote.
        std::string why = "unchanged";
        std::uint64_t size = 99;
        // errno is cleared so a failing call must set it itself.
        errno = 0;
        const int fd = QnOpenDataFile(c.path.c_str(), &why, &size);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(size, 3u);
            // A successful open leaves why untouched.
            EXPECT_EQ(why, "unchanged");
            // The descriptor blocks again and is not inherited.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(why, c.why);
            // A failed open leaves size untouched.
            EXPECT_EQ(size, 99u);
        }
        std::FILE* f = QnOpenDataStream(c.path.c_str());
        // The stream opener accepts exactly the paths the descriptor opener accepts.
        EXPECT_EQ(f != nullptr, c.error == 0);
        if (f)
            std::fclose(f);
    }
    // Checked only after every case, including the pipe and the link to it, has been tried.
    EXPECT_FALSE(fifo.Released());
}

// A library path (documents and settings name them) that is not a regular
// file is refused before dlopen could wait on it; files that are not
// libraries still fail as missing ones do.
TEST(DataFiles, LibraryPathsThatAreNotRegularFilesAreRefusedWithoutWaiting)
{
    const std::string dir = WindowsDir();
    std::ofstream(dir + "/notalib.so", std::ios::binary) << "abc";
    ::mkdir((dir + "/folder.so").c_str(), 0700);
    qntest::BlockingFifo fifo(dir + "/pipe.so");
    ASSERT_TRUE(fifo.Made());
    ::unlink((dir + "/pipelink.so").c_str());
    ASSERT_EQ(::symlink(fifo.Path().c_str(), (dir + "/pipelink.so").c_str()), 0);
    // Pipes, devices and folders get the bad-format code; a missing file and a regular file that
    // is no library both report module not found.
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {fifo.Path(), ERROR_BAD_EXE_FORMAT},
        {dir + "\\pipelink.so", ERROR_BAD_EXE_FORMAT},
        {"/dev/zero", ERROR_BAD_EXE_FORMAT},
        {dir + "/folder.so", ERROR_BAD_EXE_FORMAT},
        {dir + "/none.so", ERROR_MOD_NOT_FOUND},
        {dir + "/notalib.so", ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so each check sees the code from this load alone.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(fifo.Released());
}

TEST(DataFiles, WholeFileReadsTheBytesAndRefusesWhatIsTooLarge)
{
    const std::string path = WindowsDir() + "/whole.bin";
    // Built with an explicit length because the bytes include a NUL that would end a C string.
    const std::string bytes("\x00\x01\xFFxyz", 6);
    std::ofstream(path, std::ios::binary) << bytes;

    QnDataBytes got;
    ASSERT_TRUE(QnReadDataFile(path.c_str(), got));
    ASSERT_EQ(got.size, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data.get()), got.size), bytes);
    // A limit equal to the size, 6, is allowed; refusal starts only when the size exceeds the
    // limit.
    EXPECT_TRUE(QnReadDataFile(path.c_str(), got, 6));

    std::string why;
    // With limit 5 the read fails, sets errno to EFBIG and the message below.
    EXPECT_FALSE(QnReadDataFile(path.c_str(), got, 5, &why));
    EXPECT_EQ(why, "file of 6 bytes is larger than the limit of 5 bytes");
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(got.size, 0u);
    // got, filled by the earlier successful read, is emptied rather than left holding old bytes.
    EXPECT_FALSE(got.data);

    // Even with no effective size limit a device is refused for not being a regular file.
    EXPECT_FALSE(QnReadDataFile("/dev/zero", got, UINT64_MAX, &why));
    EXPECT_EQ(why, "not a regular file (a device)");

    // Truncates the file to zero bytes; an empty file still reads successfully, with size 0.
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    ASSERT_TRUE(QnReadDataFile(path.c_str(), got));
    EXPECT_EQ(got.size, 0u);
}

} // namespace
