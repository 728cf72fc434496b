// Page-file mappings: each mapping object owns a POSIX shared-memory block
// named after the session and a counter; views map that block.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "arena.h"

using namespace qnwin;

namespace {

// One view: the bytes mapped and the handle slot the view took on its mapping object, given back
// by UnmapViewOfFile.
struct View {
    size_t length;
    uint32_t slot;
};

// Views of this process by address; guarded by the arena lock.
std::map<uintptr_t, View>& views()
{
    // Allocated once and never destroyed, so it stays usable while static objects are torn down.
    static auto* v = new std::map<uintptr_t, View>;
    return *v;
}

// The pointer difference gives the 0-based object index; newHandle takes it 1-based.
HANDLE mappingHandle(Obj* o) { return newHandle(static_cast<uint32_t>(o - attached()->objs) + 1, false); }

}  // namespace

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCSTR name)
{
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // Joined from two halves: high 1 and low 0 give 4 GiB.
    uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name && std::strlen(name) > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (!arena()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // An empty name counts as no name.
    bool named = name && *name;
    Lock lk;
    if (named) {
        sweepDead();
        if (Obj* o = findName(name)) {
            if (o->kind != kMapping) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // An existing name yields another handle to that object, the size asked for is
            // ignored, and the caller learns of it through ERROR_ALREADY_EXISTS.
            HANDLE h = mappingHandle(o);
            SetLastError(h ? ERROR_ALREADY_EXISTS : ERROR_NOT_ENOUGH_MEMORY);
            return h;
        }
    }
    // The counter is raised under the lock, so each block in the session gets a new name. O_EXCL
    // makes a clash fail instead of reusing a block.
    uint64_t backing = ++attached()->h.backingCounter;
    std::string bname = backingName(backing);
    int fd = shm_open(bname.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The descriptor is closed at once; each view reopens the block by its name.
    bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    uint32_t idx = sized ? allocObj(kMapping) : 0;
    if (!idx) {
        // Sizing or object allocation failed, so the block is unlinked and nothing is left behind.
        shm_unlink(bname.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Obj& o = attached()->objs[idx - 1];
    o.size = size;
    o.backing = backing;
    if (named) addName(idx, name);
    HANDLE h = newHandle(idx, false);
    if (!h) {
        // No handle refers to the new object, so it goes to maybeFreeObj.
        maybeFreeObj(idx - 1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE OpenFileMappingA(DWORD, BOOL, LPCSTR name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!arena()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    Lock lk;
    DWORD error = 0;
    Obj* o = findNamedToOpen(name, kMapping, &error);
    if (!o) {
        SetLastError(error);
        return nullptr;
    }
    HANDLE h = mappingHandle(o);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytesToMap)
{
    if (!arena()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Lock lk;
    long i = handleObj(mapping);
    if (i < 0 || attached()->objs[i].kind != kMapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const Obj& o = attached()->objs[i];
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Checking bytesToMap against size minus offset cannot overflow, since offset is already below
    // size. With size 10000, a 4096-byte page and offset 4096, a bytesToMap of 0 passes and maps
    // 5904 bytes.
    if (offset % page != 0 || offset >= o.size || bytesToMap > o.size - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t length = bytesToMap ? bytesToMap : static_cast<size_t>(o.size - offset);
    // Write access, copy access or FILE_MAP_ALL_ACCESS opens the block for writing.
    bool writable = (desiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0 || desiredAccess == FILE_MAP_ALL_ACCESS;
    int fd = shm_open(backingName(o.backing).c_str(), writable ? O_RDWR : O_RDONLY, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    // Copy access alone gives private copy-on-write pages; all access stays shared.
    int flags = (desiredAccess & FILE_MAP_COPY) && desiredAccess != FILE_MAP_ALL_ACCESS ? MAP_PRIVATE : MAP_SHARED;
    void* p = mmap(nullptr, length, prot, flags, fd, static_cast<off_t>(offset));
    ::close(fd);
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uint32_t slot = 0;
    // The view holds a handle slot of its own on the mapping object, kept in the view record until
    // unmapped.
    if (!newHandle(static_cast<uint32_t>(i) + 1, true, &slot)) {
        munmap(p, length);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    views()[reinterpret_cast<uintptr_t>(p)] = View{length, slot};
    return p;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    if (!arena()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lk;
    // Only the exact base address MapViewOfFile returned is found; an address inside a view fails.
    auto it = views().find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == views().end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    munmap(const_cast<void*>(baseAddress), it->second.length);
    releaseSlot(it->second.slot);
    views().erase(it);
    return TRUE;
}

SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length)
{
    if (!arena() || !buffer || length < sizeof(MEMORY_BASIC_INFORMATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock lk;
    const auto at = reinterpret_cast<uintptr_t>(address);
    // upper_bound followed by prev finds the view with the highest base not above the address.
    // Base 0x1000 with length 0x2000 and address 0x2800 gives a RegionSize of 0x800.
    auto it = views().upper_bound(at);
    if (it == views().begin() || at >= std::prev(it)->first + std::prev(it)->second.length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    --it;
    auto* base = reinterpret_cast<PVOID>(it->first);
    buffer->BaseAddress = reinterpret_cast<PVOID>(at);
    buffer->AllocationBase = base;
    // Each view reports read-write protection, whatever access it was mapped with.
    buffer->AllocationProtect = PAGE_READWRITE;
    buffer->RegionSize = it->second.length - (at - it->first);
    buffer->State = MEM_COMMIT;
    buffer->Protect = PAGE_READWRITE;
    buffer->Type = MEM_MAPPED;
    return sizeof(MEMORY_BASIC_INFORMATION);
}
