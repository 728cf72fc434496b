#include "qnwin/sync.h"

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t at;
    pthread_mutexattr_init(&at);
    pthread_mutexattr_settype(&at, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->Mutex, &at);
    pthread_mutexattr_destroy(&at);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->Mutex); }

// Sections guard a few instructions at a time: a short spin while the holder
// runs on another processor spares both threads a futex sleep and wake-up
// call. The spin only reads the lock word, so spinners do not take its cache
// line from the holder.
void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (pthread_mutex_trylock(&cs->Mutex) == 0) return;
    for (int i = 0; i < 200; ++i) {
        __builtin_ia32_pause();
        if (__atomic_load_n(&cs->Mutex.__data.__lock, __ATOMIC_RELAXED) == 0 && pthread_mutex_trylock(&cs->Mutex) == 0) {
            return;
        }
    }
    pthread_mutex_lock(&cs->Mutex);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return pthread_mutex_trylock(&cs->Mutex) == 0; }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->Mutex); }
