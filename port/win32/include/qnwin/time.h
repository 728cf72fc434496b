// Sleeping and clocks.
#pragma once

#include "qnwin/types.h"

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME, *PSYSTEMTIME;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME, *PFILETIME;

// Sleep(0) yields the processor.
void Sleep(DWORD milliseconds);
// No APC source exists here: always returns 0 after the full time.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
// Milliseconds of the monotonic clock, wrapping at 2^32.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
