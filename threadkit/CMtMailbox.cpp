/*
 * A fixed ring of equal-sized messages kept in a shared memory block, which a name lets other
 * processes open as the same mailbox. The block starts with a header (count, message size, header
 * size, head, tail), and the slots follow it. A free-count semaphore counts empty slots, a
 * pending-count semaphore counts full ones, and a guard mutex serializes the header and slots. A
 * post takes a free count, then the guard; CopyIn writes at tail, gives back the guard and adds a
 * pending count. A get does the mirror through CopyOut.
 */
#include "MtMailbox.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
// The slots start this many bytes into the block, after the header.
constexpr DWORD kHeaderSize = 20;
// "%s::%s" in 256 characters with the terminator, and the longest kind
// ("MailboxPendingCountSemaphore") with its separator taking 30.
constexpr size_t kNameBuffer = 256;
constexpr size_t kMaxMailboxName = 225;

BOOL NameFits(const char* name) {
    return name != NULL && std::strlen(name) <= kMaxMailboxName;
}

// A NULL or too-long name gives FALSE and leaves the buffer unwritten.
BOOL ComposeName(char* buffer, const char* kind, const char* name) {
    if (!NameFits(name))
        return FALSE;
    std::snprintf(buffer, kNameBuffer, "%s::%s", kind, name);
    return TRUE;
}

// The block size, refusing with 87 what cannot be laid out: no slots, a
// size that does not fit the block's LONG size, or a name whose kernel
// object names would not fit their buffer.
LONG CheckedBlockSize(DWORD count, DWORD msgSize, const char* name) {
    // The size is computed in 64 bits so the product cannot wrap. 8 slots of 64 bytes give 532,
    // while 65536 slots of 65536 bytes exceed INT32_MAX and are refused.
    const unsigned long long size =
        static_cast<unsigned long long>(count) * msgSize + kHeaderSize;
    if (count == 0 || size > static_cast<unsigned long long>(INT32_MAX) ||
        (name != NULL && !NameFits(name)))
        CMtInternalThrowError(ERROR_INVALID_PARAMETER, __FILE__, __LINE__);
    return static_cast<LONG>(size);
}

template <class T>
T* Allocated(T* object) {
    if (object == NULL)
        CMtInternalThrowError(ERROR_OUTOFMEMORY, __FILE__, __LINE__);
    return object;
}
} // namespace

CMtMailbox::CMtMailbox(DWORD count, DWORD msgSize, const char* name,
                       SECURITY_ATTRIBUTES* security)
    : m_sharedMemory(CheckedBlockSize(count, msgSize, name), name, security), m_pHeader(NULL),
      m_pSlots(NULL), m_dwStatus(0), m_bCreator(FALSE) {
    char objectName[kNameBuffer];
    const BOOL named = name != NULL;

    // The guard is asked to be owned on creation. When the name already existed, this object waits
    // for the guard instead and is not the creator. Either way the guard stays held until the
    // header is written and read back, so an opener never reads a half-set header.
    m_guard = Allocated(new (std::nothrow) CMtMutex(
        TRUE, named && CreateGuardMutexName(objectName, name) ? objectName : NULL, security));
    if (m_guard->Status() == ERROR_ALREADY_EXISTS)
        m_guard->Wait(INFINITE);
    else
        m_bCreator = TRUE;

    try {
        m_freeCount = Allocated(new (std::nothrow) CMtSemaphore(
            static_cast<int>(count), static_cast<int>(count),
            named && CreateFreeCountSemaphoreName(objectName, name) ? objectName : NULL,
            security));
        m_pendingCount = Allocated(new (std::nothrow) CMtSemaphore(
            0, static_cast<int>(count),
            named && CreatePendingCountSemaphoreName(objectName, name) ? objectName : NULL,
            security));
    } catch (...) {
        // Leave no other party waiting for a guard this object never gives back.
        m_guard->Release();
        throw;
    }

    BYTE* view = static_cast<BYTE*>(m_sharedMemory.GetPtr());
    m_pHeader = reinterpret_cast<SMtMailboxHeader*>(view);
    m_pSlots = view + kHeaderSize;
    if (!BlockHolds(count, msgSize)) {
        // The name belongs to a smaller block of someone else's.
        m_pHeader = NULL;
        m_pSlots = NULL;
        m_guard->Release();
        m_dwStatus = ERROR_INVALID_PARAMETER;
        CMtInternalThrowError(m_dwStatus, __FILE__, __LINE__);
    }
    m_count = count;
    m_msgSize = msgSize;
    if (m_bCreator) {
        m_pHeader->count = count;
        m_pHeader->msgSize = msgSize;
        m_pHeader->headerSize = kHeaderSize;
        m_pHeader->head = 0;
        m_pHeader->tail = 0;
    }
    // Read under the guard, judged after releasing it. A second party asking for 16 slots of 64
    // bytes from a block made with 8 may pass BlockHolds, which measures the whole mapped region,
    // but is refused here with 87.
    const BOOL sameGeometry = m_pHeader->count == count && m_pHeader->msgSize == msgSize;
    m_guard->Release();

    if (!m_bCreator && !sameGeometry) {
        m_dwStatus = ERROR_INVALID_PARAMETER;
        CMtInternalThrowError(m_dwStatus, __FILE__, __LINE__);
    }
}

// Opens a mailbox by name and takes its geometry from the header. A bad name or header does not
// throw: it leaves m_pHeader NULL and sets the status.
CMtMailbox::CMtMailbox(const char* name)
    : m_sharedMemory(name), m_pHeader(NULL), m_pSlots(NULL), m_dwStatus(0), m_bCreator(FALSE) {
    char objectName[kNameBuffer];
    if (!CreateGuardMutexName(objectName, name)) {
        // Without a header every operation fails as on a missing mailbox.
        m_dwStatus = name != NULL ? ERROR_INVALID_PARAMETER : 0;
        return;
    }
    m_guard = Allocated(new (std::nothrow) CMtMutex(objectName, FALSE, MUTEX_ALL_ACCESS));
    // The result is kept so the guard is released only when this wait actually got it, signaled or
    // abandoned.
    const DWORD guardResult = m_guard->Wait(INFINITE);

    CreateFreeCountSemaphoreName(objectName, name);
    m_freeCount =
        Allocated(new (std::nothrow) CMtSemaphore(objectName, FALSE, SEMAPHORE_ALL_ACCESS));
    CreatePendingCountSemaphoreName(objectName, name);
    m_pendingCount =
        Allocated(new (std::nothrow) CMtSemaphore(objectName, FALSE, SEMAPHORE_ALL_ACCESS));

    BYTE* view = static_cast<BYTE*>(m_sharedMemory.GetPtr());
    if (view != NULL) {
        m_pHeader = reinterpret_cast<SMtMailboxHeader*>(view);
        m_pSlots = view + kHeaderSize;
        // The header must fit before its count is read, and a count of 0 is refused since head and
        // tail wrap modulo it.
        if (BlockHolds(0, 0) && m_pHeader->count != 0 &&
            BlockHolds(m_pHeader->count, m_pHeader->msgSize)) {
            m_count = m_pHeader->count;
            m_msgSize = m_pHeader->msgSize;
        } else {
            m_pHeader = NULL;
            m_pSlots = NULL;
            m_dwStatus = ERROR_INVALID_PARAMETER;
        }
    }
    if (guardResult == WAIT_OBJECT_0 || guardResult == WAIT_ABANDONED_0)
        m_guard->Release();
}

CMtMailbox::~CMtMailbox() {}

DWORD CMtMailbox::Status() const { return m_dwStatus; }

BOOL CMtMailbox::IsCreator() { return m_bCreator; }

BOOL CMtMailbox::GetProperties(DWORD* count, DWORD* msgSize) {
    if (m_pHeader == NULL)
        return FALSE;
    *count = m_count;
    *msgSize = m_msgSize;
    return TRUE;
}

// The region VirtualQuery reports from the header onward must hold the header and every slot, with
// the need computed in 64 bits.
BOOL CMtMailbox::BlockHolds(DWORD count, DWORD msgSize) const {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(m_pHeader, &info, sizeof info) != sizeof info)
        return FALSE;
    return static_cast<unsigned long long>(count) * msgSize + kHeaderSize <= info.RegionSize;
}

// With a count of 4, a head of 3 wraps to 0.
void CMtMailbox::IncrementHead() { m_pHeader->head = (m_pHeader->head + 1) % m_count; }

void CMtMailbox::IncrementTail() { m_pHeader->tail = (m_pHeader->tail + 1) % m_count; }

void* CMtMailbox::GetHeadPtr() { return m_pSlots + static_cast<size_t>(m_pHeader->head) * m_msgSize; }

void* CMtMailbox::GetTailPtr() { return m_pSlots + static_cast<size_t>(m_pHeader->tail) * m_msgSize; }

BOOL CMtMailbox::CreateGuardMutexName(char* buffer, const char* name) {
    return ComposeName(buffer, "MailboxGuardMutex", name);
}

BOOL CMtMailbox::CreateFreeCountSemaphoreName(char* buffer, const char* name) {
    return ComposeName(buffer, "MailboxFreeCountSemaphore", name);
}

BOOL CMtMailbox::CreatePendingCountSemaphoreName(char* buffer, const char* name) {
    return ComposeName(buffer, "MailboxPendingCountSemaphore", name);
}

// The header lives in memory every party can write, so its geometry and
// indices are checked against what this object opened with (and checked
// against the block) before they address a slot.
BOOL CMtMailbox::IndicesValid() const {
    return m_pHeader->count == m_count && m_pHeader->msgSize == m_msgSize &&
           m_pHeader->head < m_count && m_pHeader->tail < m_count;
}

// The caller holds the guard and one free count. On a bad header both go back; otherwise the guard
// is released before the pending count rises, so a woken getter can take the guard.
BOOL CMtMailbox::CopyIn(const void* message) {
    if (!IndicesValid()) {
        m_guard->Release();
        m_freeCount->Release(1, NULL);
        return FALSE;
    }
    std::memcpy(GetTailPtr(), message, m_msgSize);
    IncrementTail();
    m_guard->Release();
    m_pendingCount->Release(1, NULL);
    return TRUE;
}

// Works as CopyIn does, with the free and pending counts swapped and the read taken from head.
BOOL CMtMailbox::CopyOut(void* buffer) {
    if (!IndicesValid()) {
        m_guard->Release();
        m_pendingCount->Release(1, NULL);
        return FALSE;
    }
    std::memcpy(buffer, GetHeadPtr(), m_msgSize);
    IncrementHead();
    m_guard->Release();
    m_freeCount->Release(1, NULL);
    return TRUE;
}

// The timeout applies to each of the two waits, so a post can take up to twice timeoutMs. After an
// abandoned guard the message is still copied, but Post and Get return FALSE. A failed guard wait
// gives the slot count back.
BOOL CMtMailbox::Post(const void* message, DWORD timeoutMs) {
    if (m_pHeader == NULL || m_freeCount->Wait(timeoutMs) != WAIT_OBJECT_0)
        return FALSE;
    const DWORD guard = m_guard->Wait(timeoutMs);
    if (guard == WAIT_OBJECT_0 || guard == WAIT_ABANDONED_0)
        return CopyIn(message) && guard == WAIT_OBJECT_0;
    m_freeCount->Release(1, NULL);
    return FALSE;
}

BOOL CMtMailbox::Get(void* buffer, DWORD timeoutMs) {
    if (m_pHeader == NULL || m_pendingCount->Wait(timeoutMs) != WAIT_OBJECT_0)
        return FALSE;
    const DWORD guard = m_guard->Wait(timeoutMs);
    if (guard == WAIT_OBJECT_0 || guard == WAIT_ABANDONED_0)
        return CopyOut(buffer) && guard == WAIT_OBJECT_0;
    m_pendingCount->Release(1, NULL);
    return FALSE;
}

// Fails when the alert is signaled first or the wait times out. Unlike Post, an abandoned guard
// still returns CopyIn's result.
BOOL CMtMailbox::PostAlertable(const void* message, CMtEvent* alert, DWORD timeoutMs) {
    if (m_pHeader == NULL ||
        alert->WaitForTwo(*m_freeCount, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1)
        return FALSE;
    const DWORD guard = m_guard->Wait(timeoutMs);
    if (guard == WAIT_OBJECT_0 || guard == WAIT_ABANDONED_0)
        return CopyIn(message);
    m_freeCount->Release(1, NULL);
    return FALSE;
}

BOOL CMtMailbox::GetAlertable(void* buffer, CMtEvent* alert, DWORD timeoutMs) {
    if (m_pHeader == NULL ||
        alert->WaitForTwo(*m_pendingCount, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1)
        return FALSE;
    const DWORD guard = m_guard->Wait(timeoutMs);
    if (guard == WAIT_OBJECT_0 || guard == WAIT_ABANDONED_0)
        return CopyOut(buffer);
    m_pendingCount->Release(1, NULL);
    return FALSE;
}

// The free count is the first object, so WAIT_OBJECT_0 means a slot. Any other result, such as a
// signaled alert or WAIT_TIMEOUT, is returned as the wait gave it. A failed guard wait returns the
// guard's result after the count goes back.
DWORD CMtMailbox::PostAlertable(const void* message, const CMtWaitableCollection& alerts,
                                DWORD timeoutMs) {
    if (m_pHeader == NULL)
        return WAIT_FAILED;
    CMtWaitableCollection objects;
    objects.AddObject(m_freeCount.GetHandle());
    objects.AddCollection(alerts);
    const DWORD result = objects.Wait(FALSE, timeoutMs);
    if (result != WAIT_OBJECT_0)
        return result;
    const DWORD guard = m_guard->Wait(timeoutMs);
    if (guard == WAIT_OBJECT_0 || guard == WAIT_ABANDONED_0)
        return CopyIn(message) ? WAIT_OBJECT_0 : WAIT_FAILED;
    m_freeCount->Release(1, NULL);
    return guard;
}

// Mirrors the posting form, using the pending count.
DWORD CMtMailbox::GetAlertable(void* buffer, const CMtWaitableCollection& alerts,
                               DWORD timeoutMs) {
    if (m_pHeader == NULL)
        return WAIT_FAILED;
    CMtWaitableCollection objects;
    objects.AddObject(m_pendingCount.GetHandle());
    objects.AddCollection(alerts);
    const DWORD result = objects.Wait(FALSE, timeoutMs);
    if (result != WAIT_OBJECT_0)
        return result;
    const DWORD guard = m_guard->Wait(timeoutMs);
    if (guard == WAIT_OBJECT_0 || guard == WAIT_ABANDONED_0)
        return CopyOut(buffer) ? WAIT_OBJECT_0 : WAIT_FAILED;
    m_pendingCount->Release(1, NULL);
    return guard;
}
