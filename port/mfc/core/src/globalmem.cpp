#include "qnmfc/globalmem.h"

#include <algorithm>
#include <array>
#include <mutex>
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

// Frames travel as large blocks that are freed and made again at the frame
// rate, all of one size. The allocator hands such blocks back to the system
// and takes fresh pages again (a page fault per 4 KiB, for every frame), so
// a few freed large blocks are kept and given to the next request of the
// same size. The sanitizers see every block come and go instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kCacheSlots = 0;
#else
constexpr std::size_t kCacheSlots = 32;
#endif
constexpr std::size_t kCacheMinBytes = 64 * 1024;
constexpr std::size_t kCacheMaxTotal = 64 * 1024 * 1024;

class BlockCache {
public:
    ~BlockCache()
    {
        for (Slot& s : m_slots)
            std::free(s.raw);
    }
    // A kept block of exactly `bytes`, or null.
    void* Take(std::size_t bytes)
    {
        if (kCacheSlots == 0 || bytes < kCacheMinBytes)
            return nullptr;
        std::lock_guard lock(m_lock);
        for (std::size_t i = m_used; i-- > 0;)
            if (m_slots[i].bytes == bytes) {
                void* raw = m_slots[i].raw;
                m_total -= bytes;
                m_slots[i] = m_slots[--m_used];
                return raw;
            }
        return nullptr;
    }
    // Keeps the block when there is room; false leaves it to the caller.
    bool Keep(void* raw, std::size_t bytes)
    {
        if (kCacheSlots == 0 || bytes < kCacheMinBytes || bytes > kCacheMaxTotal)
            return false;
        std::lock_guard lock(m_lock);
        // Room is made by dropping the oldest kept blocks, so a change of
        // frame size soon replaces the blocks of the old size.
        while (m_used > 0 && (m_used == kCacheSlots || m_total + bytes > kCacheMaxTotal)) {
            std::free(m_slots[0].raw);
            m_total -= m_slots[0].bytes;
            std::copy(m_slots.begin() + 1, m_slots.begin() + std::ptrdiff_t(m_used), m_slots.begin());
            --m_used;
        }
        m_slots[m_used++] = Slot{raw, bytes};
        m_total += bytes;
        return true;
    }

private:
    struct Slot {
        void* raw = nullptr;
        std::size_t bytes = 0;
    };
    std::mutex m_lock;
    std::array<Slot, kCacheSlots> m_slots{};
    std::size_t m_used = 0;
    std::size_t m_total = 0;
};

// Never destroyed: blocks may be freed by static destructors after the
// cache would otherwise be gone.
BlockCache& Cache()
{
    static BlockCache* cache = new BlockCache;
    return *cache;
}

Header* newBlock(std::uint32_t magic, UINT flags, SIZE_T bytes, void* ref)
{
    if (bytes > SIZE_MAX - sizeof(Header))
        return nullptr;
    void* raw = Cache().Take(sizeof(Header) + bytes);
    if (raw && (flags & GMEM_ZEROINIT))
        std::memset(raw, 0, sizeof(Header) + bytes);
    if (!raw)
        raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(Header) + bytes) : std::malloc(sizeof(Header) + bytes);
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
    const std::size_t bytes = sizeof(Header) + (h->magic == kMoveable ? 0 : h->size);
    h->magic = 0;
    h->~Header();
    if (!Cache().Keep(h, bytes))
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
