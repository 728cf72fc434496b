// Shared pieces of the layer's objects: reference counting with a count of
// live objects for the tests, and the seek counter.
#pragma once

#include "qndshow.h"

#include <atomic>
#include <string>

namespace qndshow {

extern std::atomic<long> g_liveObjects;
extern std::atomic<long> g_seekCount;
extern std::atomic<long> g_countingPasses;

// The reference count every object of the layer carries; the object
// deletes itself when the last reference goes.
class RefCount {
public:
    RefCount() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
    virtual ~RefCount() { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    ULONG Add() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Drop()
    {
        ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

#define QN_DSHOW_REFCOUNT                       \
    ULONG AddRef() override { return Add(); }   \
    ULONG Release() override { return Drop(); }

// Wide path to the bytes the file system takes: characters below 256 are
// bytes as they stand (the movie source widens its path byte by byte, so a
// UTF-8 path comes through unchanged), others are written as UTF-8.
std::string NarrowPath(LPCWSTR path);

// Whether QnDShowFailNext named this call (the hook is then spent).
bool FailsNow(const char* call);

} // namespace qndshow
