// Up to 64 handles for one WaitForMultipleObjects call. Filled and waited on
// by one thread; result indices are positions in the order of adding.
#pragma once

#include "MtKernel.h"

class CMtWaitableCollection {
public:
    CMtWaitableCollection();
    CMtWaitableCollection(CMtWaitableCollection& other);
    CMtWaitableCollection& operator=(CMtWaitableCollection& other);
    virtual ~CMtWaitableCollection();

    int GetCount() const;

    // FALSE, and nothing added, when 64 handles are held already.
    BOOL AddObject(CMtWaitableObject& object);
    BOOL AddObject(CMtWaitableObject* object);
    BOOL AddObject(HANDLE handle);
    // Appends the other's handles in order; FALSE at the first that does not
    // fit, keeping the ones appended before it.
    BOOL AddCollection(const CMtWaitableCollection& other);

    // 0xFFFFFFFF at once, without a system call, when empty.
    DWORD Wait(BOOL waitAll, DWORD timeoutMs) const;

private:
    HANDLE m_handles[64];
    int m_nCount;
};
