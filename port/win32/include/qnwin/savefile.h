// QnSaveFile: a whole-file save that replaces its target only once every
// byte is on disk. Every save of the system (documents, archive files,
// profiles, Kivo's files) goes through it; see the README for the rules.
//
// Threads: one object belongs to one thread at a time; objects saving
// different files may run at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

class QnSaveFile {
public:
    QnSaveFile() = default;
    // A save not yet committed is abandoned: the temporary goes and the
    // target stays as it was.
    ~QnSaveFile();
    QnSaveFile(const QnSaveFile&) = delete;
    QnSaveFile& operator=(const QnSaveFile&) = delete;

    // Starts saving `path` ('\' taken as '/'). Symbolic links of the last
    // component are followed to the file they name, which is the one
    // replaced; a fresh temporary with a unique name is created exclusively
    // beside it, owned and moded as the target (as a new file when there is
    // none). An existing target that is not a regular file is refused
    // (EISDIR for a folder, EINVAL otherwise). False with errno set, and
    // nothing created, on failure. A save already begun is abandoned first.
    bool Begin(const char* path);
    // The temporary's descriptor while a save is open, else -1. It stays
    // owned by this object: writers may write through it or a duplicate,
    // never close it.
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Writes all of `size` bytes at the descriptor's position. False with
    // errno set when the write fails; the save stays open.
    bool Write(const void* data, std::size_t size);
    // Flushes the temporary to disk, closes it, renames it over the target
    // and flushes the folder. False with errno set when the flush, the close
    // or the rename fails: the temporary is removed and the target untouched.
    bool Commit();
    // Closes and removes the temporary; the target stays as it was. Safe
    // when no save is open.
    void Abandon();

    // The file the save replaces (symbolic links followed), and the
    // temporary; valid from Begin on.
    const std::string& Target() const { return m_target; }
    const std::string& TempPath() const { return m_temp; }

private:
    int m_fd = -1;
    std::string m_target;
    std::string m_temp;
};

// Begin, Write and Commit of `size` bytes in one call. False with errno set.
bool QnSaveWholeFile(const char* path, const void* data, std::size_t size);

// Begin, then `write` through a stdio stream on the temporary, then Commit.
// The save is abandoned, the target untouched, when `write` returns false or
// the stream reports an error. False with errno set.
bool QnSaveThroughStream(const char* path, const std::function<bool(std::FILE*)>& write);
