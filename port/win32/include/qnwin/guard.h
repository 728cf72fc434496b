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
// it stood: destructors of its frames do not run. Locks it took through scope
// objects that record them (below) are given back, newest first, before the
// call returns; any other lock it held stays held. Guarded calls nest; a fault
// outside any guarded call keeps the process's usual behaviour. C++
// exceptions pass through unchanged.
BOOL QnGuardedCall(void (*fn)(void*), void* arg, DWORD* exceptionCode);

// Lock records of the calling thread. A scope object that holds a lock for
// its life records, once it holds it, how to give it back: `release(a, b)`,
// with everything it needs in the two values (never the scope object itself:
// after a fault its frame is gone). It drops the record (the same three
// values) just before it releases the lock itself. Only the faulting thread's
// records of the abandoned guarded call are released.
typedef void (*QnLockRelease)(void* a, void* b);
void QnGuardHoldLock(QnLockRelease release, void* a, void* b);
void QnGuardDropLock(QnLockRelease release, void* a, void* b);

template <class F>
BOOL QnGuarded(F&& f, DWORD* exceptionCode)
{
    return QnGuardedCall([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f, exceptionCode);
}
