// ShellExecute through xdg-open and PathRelativePathTo.
#include "qnmfcgui/shell.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <cstring>
#include <strings.h>

extern char** environ;

namespace {

// How long ShellExecute waits for the opener to report a failure.
constexpr int kReportMs = 400;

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
        return Code(rc == ENOENT ? SE_ERR_NOASSOC : SE_ERR_ACCESSDENIED);
    // An opener that fails (no handler, no such file) says so at once; one
    // that waits for the program it started must not hold the calling
    // (usually the GUI) thread. So it gets a short time to report, and is
    // then left to a reaper thread that collects it whenever it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReportMs);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return Code(42);
        if (std::chrono::steady_clock::now() >= deadline) {
            std::thread([pid] {
                int ignored = 0;
                while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return Code(42);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return Code(42);
    // xdg-open's codes: 2 the target does not exist, 3 no tool to open it,
    // 4 the opening failed; anything else counts as no association.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return Code(SE_ERR_FNF);
    return Code(SE_ERR_NOASSOC);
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
