#include "qnmfc/globalmem.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kErrorNotLocked = 158;
constexpr UINT kDiscarded = 0x4000;

enum : std::uint32_t { kFixed = 0x46584431u, kMoveable = 0x4D565431u, kMoveableData = 0x4D564431u };

// Every handle and every data pointer sits just past one of these headers,
// so both kinds of block are recognised from the value the caller holds.
//   fixed block:     [header kFixed, size][data]          handle = data
//   moveable handle: [header kMoveable, size, locks, ref=data]   handle = header + 1
//   moveable data:   [header kMoveableData, ref=handle][data]
struct alignas(16) Header {
    std::uint32_t magic;
    UINT flags;
    SIZE_T size;
    std::atomic<int> locks;
    void* ref;
};

Header* headerOf(LPCVOID p) { return const_cast<Header*>(static_cast<const Header*>(p)) - 1; }

Header* newBlock(std::uint32_t magic, UINT flags, SIZE_T bytes, void* ref)
{
    if (bytes > SIZE_MAX - sizeof(Header))
        return nullptr;
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(Header) + bytes) : std::malloc(sizeof(Header) + bytes);
    if (!raw)
        return nullptr;
    Header* h = new (raw) Header;
    h->magic = magic;
    h->flags = flags;
    h->size = bytes;
    h->locks.store(0, std::memory_order_relaxed);
    h->ref = ref;
    return h;
}

void freeBlock(Header* h)
{
    if (!h)
        return;
    h->magic = 0;
    h->~Header();
    std::free(h);
}

Header* validHandle(HGLOBAL mem)
{
    if (mem) {
        Header* h = headerOf(mem);
        if (h->magic == kFixed || h->magic == kMoveable)
            return h;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Copies what fits into a fresh data block and zero-fills the rest on request.
Header* resizedData(Header* old, SIZE_T oldSize, SIZE_T bytes, UINT flags, std::uint32_t magic, void* ref)
{
    Header* fresh = newBlock(magic, flags, bytes, ref);
    if (!fresh)
        return nullptr;
    if (old)
        std::memcpy(static_cast<void*>(fresh + 1), static_cast<const void*>(old + 1), std::min(oldSize, bytes));
    return fresh;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (!(flags & GMEM_MOVEABLE)) {
        Header* h = newBlock(kFixed, flags, bytes, nullptr);
        if (!h) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return h + 1;
    }
    Header* handle = newBlock(kMoveable, flags, 0, nullptr);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bytes > 0) {
        Header* data = newBlock(kMoveableData, flags, bytes, handle + 1);
        if (!data) {
            freeBlock(handle);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        handle->ref = data;
        handle->size = bytes;
    }
    return handle + 1;
}

LPVOID GlobalLock(HGLOBAL mem)
{
    Header* h = validHandle(mem);
    if (!h)
        return nullptr;
    if (h->magic == kFixed)
        return mem;
    if (!h->ref)
        return nullptr;
    h->locks.fetch_add(1, std::memory_order_acq_rel);
    return static_cast<Header*>(h->ref) + 1;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    Header* h = validHandle(mem);
    if (!h || h->magic == kFixed)
        return FALSE;
    int locks = h->locks.load(std::memory_order_acquire);
    do {
        if (locks == 0) {
            SetLastError(kErrorNotLocked);
            return FALSE;
        }
    } while (!h->locks.compare_exchange_weak(locks, locks - 1, std::memory_order_acq_rel));
    if (locks == 1)
        SetLastError(NO_ERROR);
    return locks > 1;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (!mem)
        return nullptr;
    Header* h = validHandle(mem);
    if (!h)
        return mem;
    if (h->magic == kMoveable)
        freeBlock(static_cast<Header*>(h->ref));
    freeBlock(h);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    Header* h = validHandle(mem);
    return h ? h->size : 0;
}

UINT GlobalFlags(HGLOBAL mem)
{
    Header* h = validHandle(mem);
    if (!h)
        return GMEM_INVALID_HANDLE;
    if (h->magic == kFixed)
        return 0;
    return (static_cast<UINT>(h->locks.load(std::memory_order_acquire)) & GMEM_LOCKCOUNT) | (h->ref ? 0 : kDiscarded);
}

HGLOBAL GlobalHandle(LPCVOID mem)
{
    if (mem) {
        Header* h = headerOf(mem);
        if (h->magic == kFixed)
            return const_cast<LPVOID>(mem);
        if (h->magic == kMoveableData)
            return h->ref;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    Header* h = validHandle(mem);
    if (!h)
        return nullptr;
    if (flags & GMEM_MODIFY)
        return mem;

    if (h->magic == kFixed) {
        if (bytes <= h->size) {
            h->size = bytes;
            return mem;
        }
        if (!(flags & GMEM_MOVEABLE)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        Header* fresh = resizedData(h, h->size, bytes, flags, kFixed, nullptr);
        if (!fresh) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        freeBlock(h);
        return fresh + 1;
    }

    if (h->locks.load(std::memory_order_acquire) > 0 && !(flags & GMEM_MOVEABLE)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Header* oldData = static_cast<Header*>(h->ref);
    if (bytes == 0) {
        freeBlock(oldData);
        h->ref = nullptr;
        h->size = 0;
        return mem;
    }
    Header* fresh = resizedData(oldData, h->size, bytes, flags, kMoveableData, mem);
    if (!fresh) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    freeBlock(oldData);
    h->ref = fresh;
    h->size = bytes;
    return mem;
}
