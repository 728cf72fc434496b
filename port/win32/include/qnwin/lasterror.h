// The per-thread last-error value every creating or failing call sets.
#pragma once

#include "qnwin/types.h"

// 0 is what creating calls store for a new object; the codes below are the values the layer's
// headers give for failures, such as 183 for an existing name.
#define ERROR_SUCCESS 0u
#define NO_ERROR 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_NOT_OWNER 288u
#define ERROR_TOO_MANY_POSTS 298u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_BAD_EXE_FORMAT 193u

// Reads the calling thread's own value, so it must be read right after the call that set it.
DWORD GetLastError();
void SetLastError(DWORD code);
