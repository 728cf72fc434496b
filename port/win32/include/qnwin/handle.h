// Kernel handles shared by every waitable object and file mapping.
// Handles are per process: a handle value means nothing in another process;
// named objects are shared by opening the same name.
#pragma once

#include "qnwin/types.h"

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES;

#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// Access rights and inheritance are accepted everywhere and not enforced:
// every object is reachable by every process of the same user session.

// Closes a handle of any kernel kind. The object lives on while another
// handle, a mapped view or a wait still refers to it. Any thread may call
// it, a thread may close its own handle.
BOOL CloseHandle(HANDLE h);

// Works within this process only (both process handles must be
// GetCurrentProcess()); GetCurrentThread() becomes a real thread handle.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);

HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
