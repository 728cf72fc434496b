/*
 * Writes trace text to stdout, holding the stream's lock across the write and the flush of each
 * call.
 */
#include "MtTrace.h"

#include <cstdarg>
#include <cstdio>

void MtTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    flockfile(stdout);
    vfprintf(stdout, format, args);
    fflush(stdout);
    funlockfile(stdout);
    va_end(args);
}

unsigned long MtTraceThreadId() { return static_cast<unsigned long>(GetCurrentThreadId()); }
