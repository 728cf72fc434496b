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

inline HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                                DWORD sizeLow, LPCSTR name)
{
    return CreateFileMappingA(file, sa, protect, sizeHigh, sizeLow, name);
}
inline HANDLE OpenFileMapping(DWORD access, BOOL inherit, LPCSTR name)
{
    return OpenFileMappingA(access, inherit, name);
}
