// A monitor with conditions and direct hand-over: when the holder leaves,
// the monitor passes, still held, to the longest-waiting thread whose
// condition holds, so that thread resumes holding it with its condition
// still true. No monitor wait has a time-out.
#pragma once

#include "MtKernel.h"

class CMtMonitor;

// A predicate over state guarded by the monitor. IsSatisfied() is called by
// the monitor on whichever thread holds it (leaving or starting to wait),
// never concurrently. Throws the system error when its event cannot be made.
class CMtCondition {
public:
    CMtCondition();
    virtual ~CMtCondition();
    virtual BOOL IsSatisfied() = 0;

    CMtCondition(const CMtCondition&) = delete;
    CMtCondition& operator=(const CMtCondition&) = delete;

private:
    friend class CMtMonitor;
    void SignalEvent();
    void WaitForEvent();

    CMtEvent m_wakeUp;
};

// Enter/Leave bracket every use; WaitForCondition is called while holding
// the monitor and returns holding it again. The lists are touched only by
// the thread that holds the monitor. Waiting nodes are recycled, so a long
// run of waits allocates no more nodes than the most simultaneous waiters.
class CMtMonitor {
public:
    CMtMonitor();
    virtual ~CMtMonitor();

    CMtMonitor(const CMtMonitor&) = delete;
    CMtMonitor& operator=(const CMtMonitor&) = delete;

    void Enter();
    void Leave();
    // Throws 14 when no waiting node can be allocated.
    BOOL WaitForCondition(CMtCondition* condition);
    DWORD Status() const;

private:
    friend class CMtMonitorTestPeer;

    struct CMtConditionNode {
        CMtCondition* m_pCondition;
        CMtConditionNode* m_pNext;
        CMtConditionNode* m_pPrev;
    };

    void LeaveAndScanConditions();
    void AppendConditionNode(CMtConditionNode* node);
    void RemoveConditionNode(CMtConditionNode* node);
    void AddToFreeList(CMtConditionNode* node);
    CMtConditionNode* AllocateNodeForCondition(CMtCondition* condition);
    void Cleanup();

    CMtSemaphore m_lock;
    CMtConditionNode m_waiting;
    CMtConditionNode m_free;
    DWORD m_dwStatus;
};
