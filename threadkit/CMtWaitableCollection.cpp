/*
 * Collects up to 64 raw handles, the most that one WaitForMultipleObjects call accepts, and waits
 * on all of them at once. It stores handles only and closes none of them, so the objects must
 * outlive the waits.
 */
#include "MtWaitableCollection.h"

namespace {
constexpr int kMaxHandles = 64;
}

CMtWaitableCollection::CMtWaitableCollection() : m_handles(), m_nCount(0) {}

CMtWaitableCollection::CMtWaitableCollection(CMtWaitableCollection& other)
    : m_handles(), m_nCount(other.m_nCount) {
    for (int i = 0; i < m_nCount; ++i)
        m_handles[i] = other.m_handles[i];
}

CMtWaitableCollection& CMtWaitableCollection::operator=(CMtWaitableCollection& other) {
    m_nCount = other.m_nCount;
    for (int i = 0; i < m_nCount; ++i)
        m_handles[i] = other.m_handles[i];
    return *this;
}

CMtWaitableCollection::~CMtWaitableCollection() {}

int CMtWaitableCollection::GetCount() const { return m_nCount; }

BOOL CMtWaitableCollection::AddObject(CMtWaitableObject& object) {
    return AddObject(object.GetHandle());
}

BOOL CMtWaitableCollection::AddObject(CMtWaitableObject* object) {
    return AddObject(object->GetHandle());
}

// When the collection is full, this returns FALSE and leaves it unchanged.
BOOL CMtWaitableCollection::AddObject(HANDLE handle) {
    if (m_nCount >= kMaxHandles)
        return FALSE;
    m_handles[m_nCount++] = handle;
    return TRUE;
}

// Can stop part-way: adding 10 handles to 60 adds 4, reaching 64, then returns FALSE with those 4
// kept.
BOOL CMtWaitableCollection::AddCollection(const CMtWaitableCollection& other) {
    // A collection added to itself stops at the count it had when it began.
    const int count = other.m_nCount;
    for (int i = 0; i < count; ++i) {
        if (!AddObject(other.m_handles[i]))
            return FALSE;
    }
    return TRUE;
}

DWORD CMtWaitableCollection::Wait(BOOL waitAll, DWORD timeoutMs) const {
    // An empty collection returns, without a system call, the value that CMtWaitFailed reports as
    // failed.
    if (m_nCount == 0)
        return 0xFFFFFFFFu;
    return WaitForMultipleObjects(static_cast<DWORD>(m_nCount), m_handles, waitAll, timeoutMs);
}
