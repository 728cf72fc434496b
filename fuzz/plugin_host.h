// Shared by the fuzz hosts whose records name plug-in libraries: which
// paths a fuzzed record may load, plug-ins kept mapped for the fuzzer, a
// private folder for the files a load reads and a save writes, and a record
// loaded from the fuzzer's bytes and saved again.
#pragma once

#include "qnmfcgui.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzzhost {

// A file directly in the current folder, named "./<file>".
inline BOOL OnlyFilesHere(LPCSTR path) {
    return std::strncmp(path, "./", 2) == 0 && std::strchr(path + 2, '/') == nullptr &&
           std::strcmp(path + 2, "..") != 0 && std::strcmp(path + 2, ".") != 0;
}

// A path below folder that never steps back out of it.
inline bool Under(LPCSTR path, const char* folder) {
    const std::string dir = std::string(folder) + "/";
    return std::strncmp(path, dir.c_str(), dir.size()) == 0 && std::strstr(path, "/../") == nullptr;
}

// The hosts load and free plug-ins on every input, and the fuzzer keeps
// reading the coverage counters of every module it has seen: an unmapped
// plug-in would fault it. One reference held for the process keeps each
// "*.so" of the folder mapped (a text file named .so simply fails here).
inline void KeepPlugInsMapped(const char* folder) {
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                dlopen((std::string(folder) + "/" + name).c_str(),
                       RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        }
        closedir(dir);
    }
}

inline std::vector<std::string> g_scratchFiles;
inline std::string g_scratchFolder;

// Makes a new folder "/tmp/<prefix>XXXXXX" for this process and returns its
// path; at exit the named files in it, then the folder itself, are removed.
// One folder a process.
inline std::string ScratchFolder(const char* prefix, std::initializer_list<const char*> files) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    g_scratchFolder = pattern;
    for (const char* file : files)
        g_scratchFiles.push_back(g_scratchFolder + "/" + file);
    atexit([] {
        for (const std::string& file : g_scratchFiles)
            unlink(file.c_str());
        rmdir(g_scratchFolder.c_str());
    });
    return g_scratchFolder;
}

// Makes `folder` the working folder until the end of the scope. The scan of
// the start-up folder that a damaged chain state leads to then lists a
// few scratch files instead of the build folder, whose listing cost more
// than the rest of an input; libFuzzer's own relative paths (corpus
// folders) still mean the folder it was started in between inputs. Its
// crash and time-out files are written while an input runs: give
// -artifact_prefix an absolute path.
class CWorkIn {
public:
    explicit CWorkIn(const std::string& folder) {
        if (getcwd(m_back, sizeof m_back) == nullptr || chdir(folder.c_str()) != 0)
            abort();
    }
    ~CWorkIn() {
        if (chdir(m_back) != 0)
            abort();
    }
    CWorkIn(const CWorkIn&) = delete;
    CWorkIn& operator=(const CWorkIn&) = delete;

private:
    char m_back[4096];
};

// The input as a file at path, for loaders that read by path.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

// Loads the bytes with `load` from an archive over memory (an archive
// exception ends the load, as it would a document's), then saves with `save`
// into another.
template <class Load, class Save>
void LoadAndSaveRecord(const uint8_t* data, size_t size, Load load, Save save) {
    std::vector<BYTE> bytes(data, data + size);
    bytes.push_back(0);
    CMemFile in(bytes.data(), static_cast<UINT>(size));
    try {
        CArchive ar(&in, CArchive::load);
        load(ar);
    } catch (CException* e) {
        e->Delete();
    }
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    save(ar);
    ar.Close();
}

// Destroyed windows (list selectors, progress monitors, sliders) hand their
// widgets to deferred deletes, which a program's loop runs between two
// documents; without this each input would keep them.
inline void RunDeferredDeletes() {
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

} // namespace fuzzhost
