#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "qnwin.h"

namespace {

std::atomic<QnModuleLoadFilter> g_loadFilter{nullptr};

// dlopen opens a path named with a slash and reads it: a FIFO there blocks
// the caller until some writer comes, and a device can hand out endless
// bytes. Only a regular file (after symbolic links) is a library; stat
// looks without opening. A name without a slash is a search of the
// system's folders, left to dlopen.
bool NotARegularFile(const std::string& path)
{
    struct stat st;
    return path.find('/') != std::string::npos && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace

QnModuleLoadFilter QnSetModuleLoadFilter(QnModuleLoadFilter filter) { return g_loadFilter.exchange(filter); }

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = QnPosixPath(fileName);
    const QnModuleLoadFilter filter = g_loadFilter.load();
    if (filter && !filter(path.c_str())) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (NotARegularFile(path)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return h;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (!module || !procName) {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    dlerror();
    void* p = dlsym(module, procName);
    if (!p) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(p);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char path[PATH_MAX];
    if (!module) {
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n < 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        path[n] = 0;
    } else {
        struct link_map* lm = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_name || !*lm->l_name) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        std::snprintf(path, sizeof path, "%s", lm->l_name);
    }
    size_t len = std::strlen(path);
    if (len >= size) {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path, len + 1);
    return static_cast<DWORD>(len);
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // A name dlopen does not know yet is opened to compare it with the
    // loaded ones, so the same refusal as for a load applies.
    if (moduleName && NotARegularFile(QnPosixPath(moduleName))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* h = moduleName ? dlopen(QnPosixPath(moduleName).c_str(), RTLD_NOW | RTLD_NOLOAD) : dlopen(nullptr, RTLD_NOW);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The original does not count a reference here.
    if (moduleName) dlclose(h);
    return h;
}
