// Threads as kernel objects: a thread handle is signalled when the thread
// ends and carries its exit code. Thread handles are valid in the creating
// process only. Thread ids are the Linux thread ids (unique system-wide while
// the thread lives).
#pragma once

#include "qnwin/handle.h"

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define THREAD_TERMINATE 0x0001u
#define THREAD_SUSPEND_RESUME 0x0002u
#define THREAD_QUERY_INFORMATION 0x0040u
#define THREAD_SET_INFORMATION 0x0020u
#define THREAD_ALL_ACCESS 0x001FFFFFu

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);

// The run-time library's thread start. Returns the thread handle, or 0 with
// errno set. *threadId (when not NULL) holds the new thread's id on return,
// equal to GetCurrentThreadId() inside it; filling it waits until the new
// thread has run, so with NULL the call returns without waiting (the id is
// then GetThreadId's). With CREATE_SUSPENDED the start routine does not run
// before ResumeThread.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*startAddress)(void*), void* argList,
                         unsigned initFlag, unsigned* threadId);
// Ends the calling thread with the code; C++ destructors of its frames run.
[[noreturn]] void _endthreadex(unsigned exitCode);

// The same start with the Win32 signature; failure gives NULL and the last
// error.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
[[noreturn]] void ExitThread(DWORD exitCode);

// Previous suspend count, 0xFFFFFFFF on failure. Suspension takes effect
// asynchronously at the target's next instruction outside the layer's own
// short critical regions.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);

// Stops the thread at once: it never runs user code again, its handle becomes
// signalled with the exit code and the mutexes it owns are abandoned. As on
// the original platform, nothing of the thread is cleaned up: locks it held
// in user code (malloc's included) stay held.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
// STILL_ACTIVE (259) until the thread ends.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// The Win32 value is stored and returned as given; it is applied to the
// Linux thread on a best-effort basis only.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

DWORD GetCurrentThreadId();
// The id of a thread of this process (waits until it has run, if it has not
// yet); 0 with 6 for a handle that is not one.
DWORD GetThreadId(HANDLE thread);
// A pseudo-handle meaning "the calling thread" to the thread functions.
HANDLE GetCurrentThread();
