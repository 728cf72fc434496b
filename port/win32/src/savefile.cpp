#include "qnwin/savefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qnwin/files.h"

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// The file a save of `path` replaces: symbolic links of the last component
// followed, each relative one from its own folder, as the kernel does. A
// name that does not exist (a new file, or the end of a dangling link) is
// the target itself.
bool FollowLinks(std::string path, std::string& target)
{
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            target = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        std::vector<char> link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(link.data(), static_cast<std::size_t>(n));
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        if (next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                next = path.substr(0, slash + 1) + next;
        }
        path = std::move(next);
    }
    errno = ELOOP;
    return false;
}

// The process's file-creation mask, read without changing it (umask() would
// set it, a race with every other thread creating files).
mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
                break;
            }
        std::fclose(f);
    }
    return mask;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int CloseNoEintr(int fd)
{
    // Linux releases the descriptor even when close reports EINTR.
    const int r = ::close(fd);
    return r != 0 && errno == EINTR ? 0 : r;
}

int FsyncNoEintr(int fd)
{
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

QnSaveFile::~QnSaveFile()
{
    const int saved = errno;
    Abandon();
    errno = saved;
}

bool QnSaveFile::Begin(const char* path)
{
    Abandon();
    m_target.clear();
    m_temp.clear();
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return false;
    }
    std::string target;
    if (!FollowLinks(QnPosixPath(path), target))
        return false;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // A unique name made with O_EXCL: whatever lies under a name already
    // taken (a stale temporary, a link planted there) is never opened.
    std::string name = target + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp made it 0600: only now does it get the target's owner and
    // mode, before a byte is written. The owner first, since a change of
    // owner clears set-id bits. Another user's file we may write keeps its
    // group where we are a member of it, and becomes ours otherwise.
    int failure = 0;
    if (exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            failure = errno;
    } else if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
        failure = errno;
    }
    if (failure) {
        ::close(fd);
        ::unlink(name.c_str());
        errno = failure;
        return false;
    }
    m_fd = fd;
    m_target = std::move(target);
    m_temp = std::move(name);
    return true;
}

bool QnSaveFile::Write(const void* data, std::size_t size)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool QnSaveFile::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // The data reaches the disk before the name does: a crash after the
    // rename finds the new bytes, a crash before it the old file.
    int failure = FsyncNoEintr(m_fd) != 0 ? errno : 0;
    if (CloseNoEintr(m_fd) != 0 && !failure)
        failure = errno;
    m_fd = -1;
    if (!failure && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(m_temp.c_str());
        errno = failure;
        return false;
    }
    // The rename itself lasts once the folder is on disk. A file system that
    // cannot flush a folder says EINVAL; the file is in place either way.
    const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)FsyncNoEintr(dir);
        ::close(dir);
    }
    return true;
}

void QnSaveFile::Abandon()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temp.c_str());
}

bool QnSaveWholeFile(const char* path, const void* data, std::size_t size)
{
    QnSaveFile file;
    return file.Begin(path) && file.Write(data, size) && file.Commit();
}

bool QnSaveThroughStream(const char* path, const std::function<bool(std::FILE*)>& write)
{
    QnSaveFile save;
    if (!save.Begin(path))
        return false;
    // The stream writes through its own copy of the descriptor; the save
    // keeps the original to flush and rename.
    const int fd = ::fcntl(save.Fd(), F_DUPFD_CLOEXEC, 0);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        errno = failure;
        return false;
    }
    bool ok = write(f);
    int failure = errno;
    if (ok && (std::fflush(f) != 0 || std::ferror(f))) {
        ok = false;
        failure = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        save.Abandon();
        errno = failure ? failure : EIO;
        return false;
    }
    return save.Commit();
}
