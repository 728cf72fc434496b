// Directories, file listing and the run-time library's low-level file calls.
// Paths may use backslashes; the layer turns them into slashes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "qnwin/handle.h"
#include "qnwin/time.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
// A symbolic link (of a file or a folder), as find results report it.
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA, WIN32_FIND_DATA, *LPWIN32_FIND_DATA;

// The per-user folder standing in for the Windows directory: $QN_WINDOWS_DIR,
// else $XDG_CONFIG_HOME/qn, else $HOME/.config/qn (created when missing).
// These three return the length without the terminator, or the size needed
// (terminator included) when the buffer is too small, or 0 on failure.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// The folder of the system's shared libraries.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetFileAttributesA(LPCSTR fileName);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa);
BOOL DeleteFileA(LPCSTR fileName);

// Patterns match the name case-insensitively with '*' and '?'; "*.*" matches
// every name. "." and ".." are listed as on the original platform. No match
// gives INVALID_HANDLE_VALUE and 2 (3 for a missing folder); the end of the
// list gives FALSE and 18. A search handle belongs to one thread at a time.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE findFile);

inline UINT GetWindowsDirectory(LPSTR buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }
inline UINT GetSystemDirectory(LPSTR buffer, UINT size) { return GetSystemDirectoryA(buffer, size); }
inline DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) { return GetCurrentDirectoryA(size, buffer); }
inline BOOL SetCurrentDirectory(LPCSTR path) { return SetCurrentDirectoryA(path); }
inline DWORD GetFileAttributes(LPCSTR fileName) { return GetFileAttributesA(fileName); }
inline BOOL CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES sa) { return CreateDirectoryA(path, sa); }
inline BOOL DeleteFile(LPCSTR fileName) { return DeleteFileA(fileName); }
inline HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATAA findData)
{
    return FindFirstFileA(fileName, findData);
}
inline BOOL FindNextFile(HANDLE findFile, LPWIN32_FIND_DATAA findData) { return FindNextFileA(findFile, findData); }

// A path as given by system code or a stored file, with '\' turned into '/'.
std::string QnPosixPath(const char* path);

// The run-time library's low-level file calls (binary always; errno set on
// failure, result -1).
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000
#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

int _open(const char* fileName, int oflag, int pmode = _S_IREAD | _S_IWRITE);
int _read(int fd, void* buffer, unsigned count);
int _write(int fd, const void* buffer, unsigned count);
long _lseek(int fd, long offset, int origin);
int _close(int fd);

// Opening a file to read its data: images, media, documents, settings.
// Only a regular file is opened, and the open never blocks: a named pipe
// without a writer, a terminal, a device, a socket or a folder is refused
// (a pipe would hold the caller until some other program writes to it, and
// /dev/zero never ends). The path is looked at first, so a device is not
// opened at all; the open itself is non-blocking and the opened file is
// looked at again, so a path swapped in between is refused too.
// Result: a close-on-exec, blocking descriptor for reading, or -1 with errno
// set (EISDIR for a folder, ENODEV for a pipe, device or socket, else the
// error of the open) and, when `why` is given, the reason in words ("not a
// regular file (a named pipe)", or the system's text of the error). `size`
// (when given) gets the file's size at the open.
int QnOpenDataFile(const char* path, std::string* why = nullptr, std::uint64_t* size = nullptr);

// The same, as a stdio stream opened for reading ("rb"); null on failure.
std::FILE* QnOpenDataStream(const char* path, std::string* why = nullptr);

// A whole data file in memory: the bytes the file held at the open, never
// more (a file that grows while it is read is cut at its size when opened;
// one that shrinks gives what was there). A file larger than `limit` is
// refused before anything is read.
struct QnDataBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};
bool QnReadDataFile(const char* path, QnDataBytes& out, std::uint64_t limit = UINT64_MAX,
                    std::string* why = nullptr);
