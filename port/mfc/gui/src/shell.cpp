// ShellExecute through xdg-open and PathRelativePathTo.
#include "qnmfcgui/shell.h"

#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <cstring>
#include <strings.h>

extern char** environ;

namespace {

std::mutex g_hookLock;
QnShellExecuteHook g_hook;

HINSTANCE Code(intptr_t v) { return reinterpret_cast<HINSTANCE>(v); }

// The path split into components, '\\' and '/' alike, "." dropped and ".."
// folded where a component before it can be removed.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
        } else if (cur == ".." && !out.empty() && out.back() != "..") {
            out.pop_back();
        } else {
            out.push_back(cur);
        }
        cur.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\')
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

bool IsAbsolute(const char* p) { return p[0] == '/' || p[0] == '\\'; }

} // namespace

void QnSetShellExecuteHook(QnShellExecuteHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}

HINSTANCE ShellExecute(HWND, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       INT nShowCmd)
{
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        if (g_hook)
            return g_hook(lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
    }
    if (lpOperation && *lpOperation && std::strcmp(lpOperation, "open") != 0)
        return Code(SE_ERR_NOASSOC);
    if (!lpFile || !*lpFile)
        return Code(2);
    // The target goes as one argument; parameters are not passed because
    // xdg-open takes exactly one.
    std::string file = lpFile;
    char prog[] = "xdg-open";
    std::vector<char*> argv{prog, file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (lpDirectory && *lpDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, lpDirectory);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return Code(SE_ERR_NOASSOC);
    // xdg-open hands the target to the desktop and ends quickly; reaping it
    // on a detached thread would outlive tests, so a short blocking wait is
    // the lesser evil and leaves no zombie.
    int status = 0;
    waitpid(pid, &status, 0);
    return Code(42);
}

BOOL PathRelativePathTo(LPTSTR pszPath, LPCTSTR pszFrom, DWORD dwAttrFrom, LPCTSTR pszTo, DWORD)
{
    if (!pszPath || !pszFrom || !pszTo)
        return FALSE;
    pszPath[0] = 0;
    if (IsAbsolute(pszFrom) != IsAbsolute(pszTo))
        return FALSE;
    std::vector<std::string> from = Components(pszFrom);
    const std::vector<std::string> to = Components(pszTo);
    if (!(dwAttrFrom & FILE_ATTRIBUTE_DIRECTORY) && !from.empty())
        from.pop_back();
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common] && from[common] != "..")
        ++common;
    // A relative start that climbs out of itself cannot be related without
    // knowing the current directory.
    for (size_t i = common; i < from.size(); ++i)
        if (from[i] == "..")
            return FALSE;
    std::string out;
    if (common == from.size())
        out = ".";
    for (size_t i = common; i < from.size(); ++i)
        out += out.empty() ? ".." : "/..";
    for (size_t i = common; i < to.size(); ++i)
        out += "/" + to[i];
    if (out.size() >= MAX_PATH)
        return FALSE;
    std::strcpy(pszPath, out.c_str());
    return TRUE;
}
