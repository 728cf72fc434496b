/*
 * Implements a monitor: one lock plus a FIFO ring of conditions whose waiters have given up the
 * lock. A waiter parks a node for its condition on the m_waiting ring, then leaves. Each leave
 * scans that ring from its oldest node and hands the still-taken lock to the first waiter whose
 * condition holds; if none holds, it releases the lock. Used nodes move to the m_free ring for
 * reuse, and Cleanup deletes the nodes of both rings.
 */
#include <new>

#include "MtMonitor.h"

CMtMonitor::CMtMonitor() : m_lock(1, 1), m_dwStatus(0) {
    // Each ring has a sentinel head with no condition, and an empty ring is a head pointing at
    // itself.
    m_waiting.m_pCondition = NULL;
    m_waiting.m_pNext = m_waiting.m_pPrev = &m_waiting;
    m_free.m_pCondition = NULL;
    m_free.m_pNext = m_free.m_pPrev = &m_free;
}

CMtMonitor::~CMtMonitor() { Cleanup(); }

void CMtMonitor::Enter() { m_lock.Wait(INFINITE); }

void CMtMonitor::Leave() { LeaveAndScanConditions(); }

DWORD CMtMonitor::Status() const { return m_dwStatus; }

// The caller must hold the monitor. On return it holds it again, passed over by whichever leave
// found the condition true; the method returns TRUE or throws.
BOOL CMtMonitor::WaitForCondition(CMtCondition* condition) {
    if (condition->IsSatisfied())
        return TRUE;
    CMtConditionNode* node = AllocateNodeForCondition(condition);
    if (node == NULL)
        CMtInternalThrowError(ERROR_OUTOFMEMORY, __FILE__, __LINE__);
    AppendConditionNode(node);
    // May hand the monitor straight back to this very condition.
    LeaveAndScanConditions();
    condition->WaitForEvent();
    return TRUE;
}

void CMtMonitor::LeaveAndScanConditions() {
    for (CMtConditionNode* node = m_waiting.m_pNext; node != &m_waiting; node = node->m_pNext) {
        CMtCondition* condition = node->m_pCondition;
        if (condition->IsSatisfied()) {
            RemoveConditionNode(node);
            AddToFreeList(node);
            // The lock stays taken: the monitor passes to the woken waiter.
            condition->SignalEvent();
            return;
        }
    }
    // No waiter can run, so the lock goes back to its count of 1 for the next Enter.
    m_lock.Release(1, NULL);
}

void CMtMonitor::AppendConditionNode(CMtConditionNode* node) {
    node->m_pNext = &m_waiting;
    node->m_pPrev = m_waiting.m_pPrev;
    m_waiting.m_pPrev->m_pNext = node;
    m_waiting.m_pPrev = node;
}

void CMtMonitor::RemoveConditionNode(CMtConditionNode* node) {
    node->m_pPrev->m_pNext = node->m_pNext;
    node->m_pNext->m_pPrev = node->m_pPrev;
    node->m_pNext = node->m_pPrev = NULL;
}

void CMtMonitor::AddToFreeList(CMtConditionNode* node) {
    node->m_pCondition = NULL;
    node->m_pNext = &m_free;
    node->m_pPrev = m_free.m_pPrev;
    m_free.m_pPrev->m_pNext = node;
    m_free.m_pPrev = node;
}

CMtMonitor::CMtConditionNode* CMtMonitor::AllocateNodeForCondition(CMtCondition* condition) {
    CMtConditionNode* node = m_free.m_pNext;
    if (node != &m_free) {
        RemoveConditionNode(node);
    } else {
        node = new (std::nothrow) CMtConditionNode();
        if (node == NULL)
            return NULL;
    }
    node->m_pCondition = condition;
    return node;
}

void CMtMonitor::Cleanup() {
    for (CMtConditionNode* list : {&m_waiting, &m_free}) {
        CMtConditionNode* node = list->m_pNext;
        while (node != list) {
            CMtConditionNode* next = node->m_pNext;
            delete node;
            node = next;
        }
        list->m_pNext = list->m_pPrev = list;
    }
}
