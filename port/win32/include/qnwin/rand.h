// The process-wide 15-bit generator of the original run-time library:
// x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF, seed 1 at start.
// Shared by all threads; safe to call from any of them.
#pragma once

#define QN_RAND_MAX 0x7FFF

int QnRand();
void QnSrand(unsigned seed);
