// Guarded calls: machine faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised by
// the calling thread inside the call become a reported failure instead of
// ending the process, the way a structured exception is caught around a
// thread body.
#pragma once

#include <type_traits>

#include "qnwin/types.h"

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u

// Runs fn(arg) on the calling thread. Returns TRUE when it returned
// normally; FALSE after a fault, with the fault's exception code in
// *exceptionCode (when not NULL). After a fault the call is abandoned where
// it stood: destructors of its frames do not run and locks it held stay held.
// Guarded calls nest; a fault outside any guarded call keeps the process's
// usual behaviour. C++ exceptions pass through unchanged.
BOOL QnGuardedCall(void (*fn)(void*), void* arg, DWORD* exceptionCode);

template <class F>
BOOL QnGuarded(F&& f, DWORD* exceptionCode)
{
    return QnGuardedCall([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f, exceptionCode);
}
