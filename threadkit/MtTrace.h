// The pools' trace lines on standard output. Each line is written and
// flushed in one call, so lines of concurrent threads never interleave and
// reach a redirected stdout in the order they were written.
#pragma once

#include "qnwin.h"

void MtTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The calling thread's id as the "[0x%08lx]" prefix expects it.
unsigned long MtTraceThreadId();
