/*
 * Maps a Windows-style file API onto POSIX calls. Backslashes in paths become slashes, results are
 * copied out Windows-style, and errno outcomes become Windows error codes set with SetLastError.
 * FindFirstFileA reads and sorts every matching name of a folder at once and hands out the Search
 * itself as the handle. It keeps that Search in a mutex-guarded set, so FindNextFileA and
 * FindClose accept only handles still in it. QnOpenDataStream and QnReadDataFile both open through
 * QnOpenDataFile, which opens only regular files, read-only, and reports refusals through a reason
 * text and errno.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "qnwin.h"

// A null path gives an empty string; only separators change, so drive letters and case stay as
// given.
std::string QnPosixPath(const char* path)
{
    std::string s = path ? path : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

namespace {

// When buffer is null or too small, returns the length needed including the terminating zero; on
// success, returns the copied length without it. For "/usr/lib" (8 characters), a size of 8
// returns 9 and copies nothing, and a size of 9 copies and returns 8.
UINT copyOut(const std::string& s, LPSTR buffer, UINT size)
{
    if (!buffer || s.size() + 1 > size) return static_cast<UINT>(s.size() + 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<UINT>(s.size());
}

// Case-insensitive '*' and '?' matching with backtracking on the last '*'.
bool wildMatch(const char* pat, const char* name)
{
    // starP is where the pattern resumes after the last '*', and starN is the name position that
    // '*' was last tried against. For "a*c" against "abc": 'a' matches, '*' sets starP to "c" and
    // starN to "bc", 'c' fails on 'b', so the '*' absorbs one more character and 'c' then matches
    // "c".
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pat == '*') {
            starP = ++pat;
            starN = name;
        } else if (*pat == '?' ||
                   std::tolower(static_cast<unsigned char>(*pat)) == std::tolower(static_cast<unsigned char>(*name))) {
            ++pat;
            ++name;
        } else if (starP) {
            pat = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    // Once the name is used up, only trailing stars may remain in the pattern.
    return *pat == 0;
}

bool patternMatches(const std::string& pattern, const char* name)
{
    // These match every entry readdir returns, including "." and "..".
    if (pattern == "*.*" || pattern == "*") return true;
    // A trailing ".*" also matches names without any dot, as "*.*" does.
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && !std::strchr(name, '.') &&
        wildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name)) {
        return true;
    }
    return wildMatch(pattern.c_str(), name);
}

// One search: the matching names sorted at FindFirstFileA, the index of the next one to report,
// and the folder they came from, needed to stat each name as it is reported.
struct Search {
    std::vector<std::string> names;
    size_t next = 0;
    std::string dir;
};

// Guards g_searches, the set of live searches; a handle is looked up in it before use or freeing,
// so an unknown or closed handle gets ERROR_INVALID_HANDLE.
std::mutex g_searchLock;
std::set<Search*> g_searches;

void toFileTime(const struct timespec& ts, FILETIME* ft)
{
    // 100 ns units since 1601-01-01.
    uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
                 static_cast<uint64_t>(ts.tv_nsec) / 100;
    ft->dwLowDateTime = static_cast<DWORD>(t);
    ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

void fill(const std::string& dir, const std::string& name, LPWIN32_FIND_DATAA data)
{
    // Zeroed first, so a failing stat leaves the size and times at zero.
    std::memset(data, 0, sizeof *data);
    std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
    struct stat st {};
    // stat follows links, so a link reports its target's type and size. When stat fails (a
    // dangling link, or an entry removed since the listing), the entry is reported as a normal
    // file.
    if (stat((dir + "/" + name).c_str(), &st) != 0) {
        data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        return;
    }
    DWORD attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means the owner lacks write permission; group and other bits are not consulted.
    if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
    struct stat link {};
    // lstat sees the link itself, so a link to a folder is reported as both a directory and a
    // reparse point.
    if (lstat((dir + "/" + name).c_str(), &link) == 0 && S_ISLNK(link.st_mode)) attr |= FILE_ATTRIBUTE_REPARSE_POINT;
    data->dwFileAttributes = attr ? attr : FILE_ATTRIBUTE_NORMAL;
    auto size = static_cast<uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
    data->nFileSizeLow = static_cast<DWORD>(size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    toFileTime(st.st_mtim, &data->ftLastWriteTime);
    toFileTime(st.st_atim, &data->ftLastAccessTime);
    toFileTime(st.st_ctim, &data->ftCreationTime);
}

std::string windowsDir()
{
    // The folder is chosen in this order: QN_WINDOWS_DIR, then qn under XDG_CONFIG_HOME, then
    // ~/.config/qn, then /tmp/qn; an empty variable counts as unset.
    const char* env = std::getenv("QN_WINDOWS_DIR");
    std::string dir;
    if (env && *env) {
        dir = env;
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        dir = std::string(xdg) + "/qn";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = std::string(home) + "/.config/qn";
    } else {
        dir = "/tmp/qn";
    }
    // Each prefix ending before a slash, and then the whole path, is created with mode 0700, and
    // failures such as an existing folder are ignored. Starting at 1 skips the empty prefix of an
    // absolute path: "/h/u" tries "/h" then "/h/u".
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') mkdir(dir.substr(0, pos).c_str(), 0700);
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Trailing slashes were trimmed, but a lone "/" is kept.
    return dir;
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return copyOut(windowsDir(), buffer, size); }

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return copyOut("/usr/lib", buffer, size); }

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    // A working folder longer than this buffer makes getcwd fail, which is reported as
    // ERROR_PATH_NOT_FOUND.
    char path[4096];
    if (!getcwd(path, sizeof path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return copyOut(path, buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    if (!path || chdir(QnPosixPath(path).c_str()) != 0) {
        // Only ENOENT maps to ERROR_FILE_NOT_FOUND; any other failure reports
        // ERROR_PATH_NOT_FOUND.
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    struct stat st {};
    if (!fileName || stat(QnPosixPath(fileName).c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // Unlike fill, there is no reparse-point check: stat follows links, so a link reports its
    // target.
    DWORD attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
    return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES)
{
    // The 0777 mode is reduced by the process umask, and only the last path component is created.
    if (!path || mkdir(QnPosixPath(path).c_str(), 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName || unlink(QnPosixPath(fileName).c_str()) != 0) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData)
{
    if (!fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = QnPosixPath(fileName);
    size_t cut = path.rfind('/');
    std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    std::string pattern = cut == std::string::npos ? path : path.substr(cut + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* s = new Search;
    s->dir = dir;
    while (struct dirent* e = readdir(d)) {
        if (patternMatches(pattern, e->d_name)) s->names.emplace_back(e->d_name);
    }
    closedir(d);
    // Sorted, so entries come back in name order rather than readdir order.
    std::sort(s->names.begin(), s->names.end());
    if (s->names.empty()) {
        delete s;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fill(dir, s->names[0], findData);
    // The first name is reported here, so FindNextFileA starts at the second.
    s->next = 1;
    std::lock_guard<std::mutex> g(g_searchLock);
    g_searches.insert(s);
    return s;
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData)
{
    auto* s = static_cast<Search*>(findFile);
    {
        std::lock_guard<std::mutex> g(g_searchLock);
        if (!g_searches.count(s)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // Running out of names does not free the search; it stays registered until FindClose.
    if (s->next >= s->names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill(s->dir, s->names[s->next++], findData);
    return TRUE;
}

BOOL FindClose(HANDLE findFile)
{
    auto* s = static_cast<Search*>(findFile);
    {
        std::lock_guard<std::mutex> g(g_searchLock);
        if (!g_searches.erase(s)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete s;
    return TRUE;
}

int _open(const char* fileName, int oflag, int pmode)
{
    // O_CLOEXEC is always added, so these descriptors are not inherited by programs started with
    // exec.
    int flags = O_CLOEXEC;
    switch (oflag & (_O_WRONLY | _O_RDWR)) {
    case _O_WRONLY:
        flags |= O_WRONLY;
        break;
    case _O_RDWR:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
    }
    if (oflag & _O_APPEND) flags |= O_APPEND;
    if (oflag & _O_CREAT) flags |= O_CREAT;
    if (oflag & _O_TRUNC) flags |= O_TRUNC;
    if (oflag & _O_EXCL) flags |= O_EXCL;
    // Each of _S_IREAD and _S_IWRITE grants its permission to owner, group and others before the
    // umask applies: both give 0666, and _S_IREAD alone gives 0444.
    mode_t mode = ((pmode & _S_IREAD) ? 0444 : 0) | ((pmode & _S_IWRITE) ? 0222 : 0);
    if (!fileName) {
        errno = EINVAL;
        return -1;
    }
    return ::open(QnPosixPath(fileName).c_str(), flags, mode);
}

int _read(int fd, void* buffer, unsigned count)
{
    ssize_t n;
    do {
        // Retried on EINTR, so an interrupting signal is not reported as a failure; a short count
        // is returned as is.
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int _write(int fd, const void* buffer, unsigned count)
{
    ssize_t n;
    do {
        n = ::write(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

long _lseek(int fd, long offset, int origin) { return static_cast<long>(::lseek(fd, offset, origin)); }

int _close(int fd) { return ::close(fd); }

namespace {

// Words for a file that is not a regular one; empty for a regular file.
const char* KindRefused(mode_t mode, int* err)
{
    // A regular file leaves *err untouched; a folder sets EISDIR and any other kind sets ENODEV.
    if (S_ISREG(mode))
        return "";
    *err = S_ISDIR(mode) ? EISDIR : ENODEV;
    if (S_ISDIR(mode))
        return "not a regular file (a folder)";
    if (S_ISFIFO(mode))
        return "not a regular file (a named pipe)";
    if (S_ISSOCK(mode))
        return "not a regular file (a socket)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file (a device)";
    return "not a regular file";
}

// Fills the reason when one is asked for, sets errno and returns -1, so callers can return its
// result directly.
int Refuse(std::string* why, const char* text, int err)
{
    if (why)
        *why = text;
    errno = err;
    return -1;
}

} // namespace

int QnOpenDataFile(const char* path, std::string* why, std::uint64_t* size)
{
    if (!path || !*path)
        return Refuse(why, "no file name", ENOENT);
    const std::string native = QnPosixPath(path);
    int err = 0;
    // Looking before opening keeps devices from being opened at all (some
    // act on an open); what the path names when it is opened is checked
    // again below.
    struct stat st {};
    // A failing stat is not refused here; the open below then reports the actual errno.
    if (::stat(native.c_str(), &st) == 0) {
        const char* refused = KindRefused(st.st_mode, &err);
        if (*refused)
            return Refuse(why, refused, err);
    }
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging if a named pipe appears at the path after the
        // stat; O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        err = errno;
        return Refuse(why, std::strerror(err), err);
    }
    if (::fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return Refuse(why, std::strerror(err), err);
    }
    // fstat checks what was actually opened, since the path may name something else by now.
    const char* refused = KindRefused(st.st_mode, &err);
    if (*refused) {
        ::close(fd);
        return Refuse(why, refused, err);
    }
    // Blocking reads are restored for the regular file; if F_GETFL fails, the descriptor is left
    // as it is.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The size comes from the fstat of the open descriptor, not from the earlier stat of the path.
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::FILE* QnOpenDataStream(const char* path, std::string* why)
{
    const int fd = QnOpenDataFile(path, why);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and fclose closes it; on failure fd is closed here and nullptr
    // is returned with the reason set.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        Refuse(why, std::strerror(err), err);
    }
    return f;
}

bool QnReadDataFile(const char* path, QnDataBytes& out, std::uint64_t limit, std::string* why)
{
    // out is cleared first, so every failure leaves it empty.
    out.data.reset();
    out.size = 0;
    std::uint64_t size = 0;
    const int fd = QnOpenDataFile(path, why, &size);
    if (fd < 0)
        return false;
    // The SIZE_MAX check keeps the size from being truncated where size_t is narrower than 64
    // bits.
    if (size > limit || size > SIZE_MAX) {
        ::close(fd);
        Refuse(why, ("file of " + std::to_string(size) + " bytes is larger than the limit of " +
                     std::to_string(limit) + " bytes").c_str(),
               EFBIG);
        return false;
    }
    // Not zeroed: every byte handed out is one read from the file.
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size ? size : 1]);
    // The nothrow new yields null instead of throwing, which is reported as ENOMEM; an empty file
    // still gets a one-byte buffer, so out.data is non-null after a successful read.
    if (!data) {
        ::close(fd);
        Refuse(why, std::strerror(ENOMEM), ENOMEM);
        return false;
    }
    std::size_t done = 0;
    // Reads until size bytes are in or the file ends. A file that shrank after the fstat gives
    // fewer bytes, and out.size records how many; bytes added after the fstat are not read.
    while (done < size) {
        const ssize_t n = ::read(fd, data.get() + done, static_cast<std::size_t>(size) - done);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            Refuse(why, std::strerror(err), err);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.data = std::move(data);
    out.size = done;
    return true;
}
