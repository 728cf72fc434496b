// Process-local critical section, re-entrant for its owning thread.
#pragma once

#include "qnwin.h"

class CMtCriticalSection {
public:
    CMtCriticalSection();
    virtual ~CMtCriticalSection();

    CMtCriticalSection(const CMtCriticalSection&) = delete;
    CMtCriticalSection& operator=(const CMtCriticalSection&) = delete;

    void Enter();
    void Leave();
    CRITICAL_SECTION* GetCriticalSection();

private:
    CRITICAL_SECTION m_cs;
};
