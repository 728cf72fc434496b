// Wait-result classification and the library's throw.
#include "MtKernel.h"

BOOL CMtIsValidHandle(void* h) { return h != NULL && h != INVALID_HANDLE_VALUE; }

BOOL CMtWaitSucceeded(DWORD result, DWORD count) { return result < count; }

BOOL CMtWaitAbandoned(DWORD result, DWORD count) {
    // Written as a difference so a huge count cannot wrap 128 + count.
    return result >= 128u && result - 128u < count;
}

BOOL CMtWaitTimeout(DWORD result) { return result == 258u; }

BOOL CMtWaitFailed(DWORD result) { return result == 0xFFFFFFFFu; }

DWORD CMtWaitSucceededIndex(DWORD result) { return result; }

DWORD CMtWaitAbandonedIndex(DWORD result) { return result - 128u; }

void CMtInternalThrowError(DWORD code, const char*, int) {
    throw static_cast<unsigned long>(code);
}
