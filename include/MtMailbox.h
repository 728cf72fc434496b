// A fixed-size message queue shared by name between threads and processes:
// a ring of `count` slots of `msgSize` bytes in a shared block after a
// 20-byte header {count, msgSize, headerSize = 20, head, tail}, a named guard
// mutex over head and tail, and named semaphores counting free slots and
// pending messages ("MailboxGuardMutex::<name>",
// "MailboxFreeCountSemaphore::<name>", "MailboxPendingCountSemaphore::<name>").
//
// Any number of threads and processes may post and get at once; messages
// are delivered first in, first out among all parties. One CMtMailbox object
// is used by one thread at a time, or shared read-only (its fields do not
// change after construction). A name has at most 225 characters; a longer
// one is refused with 87. A NULL name makes a mailbox private to the process.
#pragma once

#include "MtKernel.h"
#include "MtSharedMemory.h"
#include "MtWaitableCollection.h"

struct SMtMailboxHeader {
    DWORD count;
    DWORD msgSize;
    DWORD headerSize;
    DWORD head;
    DWORD tail;
};
static_assert(sizeof(SMtMailboxHeader) == 20);

class CMtMailbox {
public:
    // Creates the mailbox, or joins one of the same name; throws 87 when the
    // existing one has another count or message size, when the geometry
    // does not fit a shared block, or when the block already known by that
    // name is too small for it (nothing is written then).
    CMtMailbox(DWORD count, DWORD msgSize, const char* name, SECURITY_ATTRIBUTES* security);
    // Opens an existing mailbox; never throws. GetProperties says whether it
    // exists; Post and Get on a missing one return FALSE at once. A block too
    // small for the geometry its header states counts as missing (Status 87).
    explicit CMtMailbox(const char* name);
    virtual ~CMtMailbox();

    CMtMailbox(const CMtMailbox&) = delete;
    CMtMailbox& operator=(const CMtMailbox&) = delete;

    DWORD Status() const;
    BOOL IsCreator();
    BOOL GetProperties(DWORD* count, DWORD* msgSize);

    // Copy exactly msgSize bytes. FALSE when no slot (message) came within
    // the time-out, and also when the guard mutex was found abandoned by a
    // party that died holding it; the message is posted (taken) even then.
    // FALSE, with nothing copied, when the shared header no longer states the
    // geometry this object opened with.
    // Each of the two waits may use the whole time-out.
    BOOL Post(const void* message, DWORD timeoutMs);
    BOOL Get(void* buffer, DWORD timeoutMs);

    // FALSE as soon as `alert` is signalled; an abandoned guard counts as
    // success here.
    BOOL PostAlertable(const void* message, CMtEvent* alert, DWORD timeoutMs);
    BOOL GetAlertable(void* buffer, CMtEvent* alert, DWORD timeoutMs);

    // Wait-style result: 0 done; 1 + i the caller's object i was signalled;
    // 128 + index an abandoned mutex; 258 time-out; 0xFFFFFFFF failure.
    DWORD PostAlertable(const void* message, const CMtWaitableCollection& alerts,
                        DWORD timeoutMs);
    DWORD GetAlertable(void* buffer, const CMtWaitableCollection& alerts, DWORD timeoutMs);

private:
    void IncrementHead();
    void IncrementTail();
    void* GetHeadPtr();
    void* GetTailPtr();
    static BOOL CreateGuardMutexName(char* buffer, const char* name);
    static BOOL CreateFreeCountSemaphoreName(char* buffer, const char* name);
    static BOOL CreatePendingCountSemaphoreName(char* buffer, const char* name);

    // Called holding the guard and one count of the free (pending)
    // semaphore; both are given back whatever happens.
    BOOL CopyIn(const void* message);
    BOOL CopyOut(void* buffer);
    BOOL IndicesValid() const;
    // Whether the mapped block holds a header and `count` slots of `msgSize`.
    BOOL BlockHolds(DWORD count, DWORD msgSize) const;

    CMtSharedMemory m_sharedMemory;
    SMtMailboxHeader* m_pHeader;
    BYTE* m_pSlots;
    CMtKernelAutoPtrT<CMtMutex> m_guard;
    CMtKernelAutoPtrT<CMtSemaphore> m_freeCount;
    CMtKernelAutoPtrT<CMtSemaphore> m_pendingCount;
    DWORD m_dwStatus;
    BOOL m_bCreator;
    // The geometry this object opened with; the header's copy, which any
    // party can write, must still agree before a slot is addressed.
    DWORD m_count = 0;
    DWORD m_msgSize = 0;
};
