// A named block of page-file-backed memory mapped into the process. The
// creating constructor throws the system error when the mapping or its view
// fails; the opening constructor never throws and leaves the error in
// Status(). The object itself is not locked: what lives in the block is
// guarded by whatever its users agree on.
#pragma once

#include "qnwin.h"

class CMtSharedMemory {
public:
    // Status() 183 and IsCreator() FALSE when the name existed already; the
    // existing block is then mapped whatever `size` says.
    CMtSharedMemory(LONG size, const char* name, SECURITY_ATTRIBUTES* security);
    explicit CMtSharedMemory(const char* name);
    virtual ~CMtSharedMemory();

    CMtSharedMemory(const CMtSharedMemory&) = delete;
    CMtSharedMemory& operator=(const CMtSharedMemory&) = delete;

    void* GetPtr();
    BOOL IsCreator();
    DWORD Status() const;

private:
    void MapWholeView();

    void* m_pView;
    HANDLE m_hMapping;
    BOOL m_bCreator;
    DWORD m_dwStatus;
};
