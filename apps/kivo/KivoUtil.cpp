/*
 * Reads the text formats line by line under a byte limit, parses whole-line integers, builds and
 * resolves image paths against the document and working folders, and runs the test hook inside
 * Kivo's dialogs. The path helpers work on '/'-separated strings through the shared Absolute,
 * Components, Normal and RelativeTo steps; only IsFile asks the file system. The dialog hook is
 * one std::function behind a mutex: KivoSetDialogHook replaces it, CKivoDialog::OnInitDialog posts
 * a private message when one is set, and WindowProc copies and calls it once that message arrives.
 */
#include "KivoUtil.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr UINT kDialogShown = WM_APP + 0x4B1;

std::mutex g_hookLock;
KivoDialogHook g_hook;

bool IsBlank(const std::string& s)
{
    return s.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

} // namespace

KivoLine KivoReadLine(FILE* file, std::string& line, int limit)
{
    line.clear();
    bool any = false;
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // The buffer may grow to limit + 1 bytes so that a line of exactly `limit` bytes still has
        // room for its '\r'. With limit 4, "abcd\r\n" stores five bytes, loses the '\r' below and
        // is Ok, while "abcde\n" also stores five, keeps them all and is TooLong.
        if (static_cast<int>(line.size()) <= limit)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    // Only a read that got no byte at all is End; a bare "\n" gives an empty Ok line, and a last
    // line without "\n" is Ok too.
    if (!any)
        return KivoLine::End;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (tooLong || static_cast<int>(line.size()) > limit)
        return KivoLine::TooLong;
    return KivoLine::Ok;
}

KivoLine KivoReadNonBlankLine(FILE* file, std::string& line, int limit)
{
    for (;;) {
        const KivoLine r = KivoReadLine(file, line, limit);
        if (r != KivoLine::Ok || !IsBlank(line))
            return r;
    }
}

namespace {

// Parses one integer at `p`, leaving `p` after it.
bool ParseOne(const char*& p, int& value)
{
    // Only spaces and tabs are skipped here, and the first byte must be a sign or a digit, so
    // strtol never skips newlines itself; "+ 5" still fails because strtol finds no digit after
    // the sign.
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')))
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    p = end;
    return true;
}

bool OnlyBlanksLeft(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == 0;
}

} // namespace

bool KivoParseInt(const std::string& text, int& value)
{
    const char* p = text.c_str();
    return ParseOne(p, value) && OnlyBlanksLeft(p);
}

bool KivoParseIntPair(const std::string& text, int& a, int& b)
{
    const char* p = text.c_str();
    // The numbers need a blank between them: "3 4" gives 3 and 4, "3,4" fails at the comma and
    // "34" fails for want of a second number.
    return ParseOne(p, a) && ParseOne(p, b) && OnlyBlanksLeft(p);
}

bool KivoIsStorableText(const char* text)
{
    if (!text || !*text)
        return false;
    const std::size_t n = std::strlen(text);
    return n <= static_cast<std::size_t>(kKivoMaxText) && !std::strpbrk(text, "\r\n");
}

void KivoMessageBoxPrintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    AfxMessageBox(buffer, MB_OK);
}

CString KivoCurrentDirectory()
{
    std::string buf(PATH_MAX + 1, '\0');
    // getcwd fails when the path needs more than the buffer, among other cases; callers get an
    // empty CString and treat it as no working folder.
    if (!::getcwd(buf.data(), buf.size()))
        return CString();
    return CString(buf.c_str());
}

namespace {

// Joins a relative path onto a directory; absolute paths stay.
std::string Absolute(const std::string& path, const std::string& dir)
{
    if (!path.empty() && path[0] == '/')
        return path;
    if (dir.empty() || dir.back() == '/')
        return dir + path;
    return dir + "/" + path;
}

// The components of an absolute path with "." and ".." folded.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Running to i == size takes the segment after the last '/'; empty segments from "//" or a
    // trailing '/' are dropped, so "/a/./b/../c" gives {"a", "c"}, and a ".." above the root is
    // dropped.
    while (i <= path.size()) {
        const std::size_t j = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    return parts;
}

// `absPath` relative to the absolute directory `dir` ("a/b", "../a"); paths
// of any length (the layer's PathRelativePathTo stops at MAX_PATH).
std::string RelativeTo(const std::string& absPath, const std::string& dir)
{
    if (absPath.empty() || absPath[0] != '/' || dir.empty() || dir[0] != '/')
        return absPath;
    const std::vector<std::string> to = Components(absPath), from = Components(dir);
    std::size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common])
        ++common;
    std::string r;
    for (std::size_t k = common; k < from.size(); ++k)
        r += "../";
    for (std::size_t k = common; k < to.size(); ++k) {
        r += to[k];
        if (k + 1 < to.size())
            r += '/';
    }
    // Equal paths leave nothing, so the absolute path is returned instead of an empty string. With
    // "/x/a/b" and "/x/c" one component is shared and the result is "../a/b".
    return r.empty() ? absPath : r;
}

// An absolute path with "." and ".." folded and no doubled or trailing '/'.
std::string Normal(const std::string& absPath)
{
    std::string r;
    for (const std::string& part : Components(absPath))
        r += "/" + part;
    return r.empty() ? std::string("/") : r;
}

// A regular file this process may read: what an image load can open.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

} // namespace

CString KivoFullPath(LPCTSTR path)
{
    // An absolute path is returned as given, not normalised.
    if (!path || !*path)
        return CString(path ? path : "");
    if (path[0] == '/')
        return CString(path);
    const CString cwd = KivoCurrentDirectory();
    if (cwd.IsEmpty())
        return CString(path);
    return CString(Normal(Absolute(path, cwd.GetString())).c_str());
}

CString KivoFolderOf(LPCTSTR documentPath)
{
    const std::string full = KivoFullPath(documentPath).GetString();
    const std::size_t slash = full.rfind('/');
    if (slash == std::string::npos)
        return KivoCurrentDirectory();
    return CString(slash == 0 ? "/" : full.substr(0, slash).c_str());
}

CString KivoResolveStoredPath(LPCTSTR path, LPCTSTR documentFolder)
{
    if (!path || !*path || path[0] == '/')
        return CString(path ? path : "");
    for (const CString& folder : {CString(documentFolder ? documentFolder : ""), KivoCurrentDirectory()}) {
        if (folder.IsEmpty() || folder[0] != '/')
            continue;
        const std::string full = Normal(Absolute(path, folder.GetString()));
        if (IsFile(full))
            return CString(full.c_str());
    }
    return CString(path);
}

bool KivoCanOpenFile(LPCTSTR path)
{
    return path && *path && IsFile(path);
}

CString KivoStoredPath(LPCTSTR path, LPCTSTR documentFolder)
{
    if (!path || path[0] != '/' || !documentFolder || documentFolder[0] != '/')
        return CString(path ? path : "");
    const std::string folder = Normal(documentFolder);
    const std::string full = Normal(path);
    const std::string prefix = folder == "/" ? folder : folder + "/";
    // The trailing '/' on the prefix keeps "/a/bc/x" out of "/a/b", and the size test keeps the
    // folder itself from becoming an empty path; with folder "/a/b", "/a/b/p/x.bmp" is stored as
    // "p/x.bmp".
    if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0)
        return CString(full.substr(prefix.size()).c_str());
    return CString(path);
}

CString KivoRebasePath(LPCTSTR path, LPCTSTR fromDir, LPCTSTR toDir)
{
    if (!path || !*path || path[0] == '/')
        return CString(path ? path : "");
    // Without fromDir the path stays relative and RelativeTo hands it back as it is. With
    // "img/a.bmp", "/d" and "/d/pics" the absolute form is "/d/img/a.bmp" and the result
    // "../img/a.bmp".
    const std::string abs = Absolute(path, fromDir ? fromDir : "");
    return CString(RelativeTo(abs, toDir ? toDir : "").c_str());
}

void KivoSetDialogHook(KivoDialogHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}

BOOL CKivoDialog::OnInitDialog()
{
    const BOOL r = CDialog::OnInitDialog();
    bool hooked;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hooked = static_cast<bool>(g_hook);
    }
    // The hook runs only when the posted message is dispatched from the dialog's own loop, so
    // whatever a derived OnInitDialog does after this call returns is already done by then.
    if (hooked)
        PostMessage(kDialogShown);
    return r;
}

LRESULT CKivoDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kDialogShown)
        return CDialog::WindowProc(message, wParam, lParam);
    KivoDialogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        // Copied under the lock and called without it, so a hook may itself call KivoSetDialogHook
        // without deadlock, and replacing the hook cannot destroy the copy that is running.
        hook = g_hook;
    }
    if (hook)
        hook(*this);
    return 0;
}

bool KivoWriteFileAtomically(const char* path, const std::function<bool(FILE*)>& write)
{
    return path && *path && QnSaveThroughStream(path, write);
}
