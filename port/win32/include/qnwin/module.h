// Run-time loaded libraries over dlopen. Loads are reference counted: each
// successful LoadLibraryA needs one FreeLibrary.
#pragma once

#include "qnwin/types.h"

typedef void* HMODULE;
typedef void* HINSTANCE;
typedef void (*FARPROC)();

// Backslashes in the path become slashes. A failed load gives NULL and 126;
// a path that names something other than a regular file (a FIFO, a device,
// a folder) is refused without being opened: NULL and 193.
HMODULE LoadLibraryA(LPCSTR fileName);
// A missing symbol gives NULL and 127.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// NULL means the program itself; returns the path length, 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// NULL gives the program itself; a name gives the library when it is loaded.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Test hook (fuzzers, tests): when a filter is set, LoadLibraryA asks it
// with the path (slashes already) before opening anything; FALSE refuses the
// load as a missing file would (NULL, 126). Null removes the filter. Returns
// the previous filter. May be set from any thread.
typedef BOOL (*QnModuleLoadFilter)(LPCSTR path);
QnModuleLoadFilter QnSetModuleLoadFilter(QnModuleLoadFilter filter);

inline HMODULE LoadLibrary(LPCSTR fileName) { return LoadLibraryA(fileName); }
inline DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size)
{
    return GetModuleFileNameA(module, fileName, size);
}
inline HMODULE GetModuleHandle(LPCSTR moduleName) { return GetModuleHandleA(moduleName); }
