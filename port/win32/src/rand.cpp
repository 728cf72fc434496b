/*
 * A process-wide linear congruential generator returning values from 0 through 32767; seeding
 * replaces its shared state.
 */
#include <atomic>
#include <cstdint>

#include "qnwin/rand.h"

namespace {
std::atomic<uint32_t> g_state{1};
}

int QnRand()
{
    uint32_t x = g_state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // From the starting state 1, the next state is 2745024, which returns 41.
        next = x * 214013u + 2531011u;
    } while (!g_state.compare_exchange_weak(x, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void QnSrand(unsigned seed) { g_state.store(seed, std::memory_order_relaxed); }
