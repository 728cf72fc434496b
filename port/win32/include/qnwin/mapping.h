// Page-file backed memory shared by name between processes of the session.
// Any thread may call these; a view may be used and unmapped from any thread.
#pragma once

#include "qnwin/handle.h"

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Only page-file mappings (file == INVALID_HANDLE_VALUE) are supported; the
// memory starts zeroed. An existing name gives its handle, last error 183, and
// keeps the existing size. A size of 0 fails with 87.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// bytesToMap 0 maps from the offset to the end. A view keeps the mapping
// alive after its handle is closed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);

#define MEM_COMMIT 0x00001000u
#define MEM_MAPPED 0x00040000u

typedef struct _MEMORY_BASIC_INFORMATION {
    PVOID BaseAddress;
    PVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

// Knows only the views this process mapped through MapViewOfFile: for an
// address inside one it describes the view, whose RegionSize is the view's
// exact length in bytes (not rounded up to pages), so a layout can be checked
// against the block it lives in. Other addresses give 0 with last error 87.
SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);

inline HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                                DWORD sizeLow, LPCSTR name)
{
    return CreateFileMappingA(file, sa, protect, sizeHigh, sizeLow, name);
}
inline HANDLE OpenFileMapping(DWORD access, BOOL inherit, LPCSTR name)
{
    return OpenFileMappingA(access, inherit, name);
}
