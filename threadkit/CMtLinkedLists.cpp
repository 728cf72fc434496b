/*
 * A locked doubly linked list with two sentinel rings. m_used holds the values in order, and
 * m_free keeps taken nodes for reuse, so nodes go back to the heap only when the list is
 * destroyed. The manual-reset m_notEmpty event is set by each Append and reset under the lock when
 * the last value leaves. Only the two pointer instantiations at the end are built.
 */
#include <new>

#include "MtAutoLock.h"
#include "MtLinkedList.h"
#include "MtThread.h"

// The sentinels are plain CNodes with no value, so storing or fetching through one fails with
// ERROR_ACCESS_DENIED; only CValueNode holds a value.
template <class T>
void CMtLinkedList<T>::CNode::StoreValue(const T&) {
    CMtInternalThrowError(ERROR_ACCESS_DENIED, __FILE__, __LINE__);
}

template <class T>
T CMtLinkedList<T>::CNode::FetchValue() const {
    CMtInternalThrowError(ERROR_ACCESS_DENIED, __FILE__, __LINE__);
}

template <class T>
void CMtLinkedList<T>::CValueNode::StoreValue(const T& value) {
    m_value = value;
}

template <class T>
T CMtLinkedList<T>::CValueNode::FetchValue() const {
    return m_value;
}

template <class T>
CMtLinkedList<T>::CMtLinkedList() : m_notEmpty(TRUE, FALSE), m_dwLastWait(0) {
    m_used.m_pNext = m_used.m_pPrev = &m_used;
    m_free.m_pNext = m_free.m_pPrev = &m_free;
}

template <class T>
CMtLinkedList<T>::~CMtLinkedList() {
    FreeAll(m_used);
    FreeAll(m_free);
}

template <class T>
void CMtLinkedList<T>::FreeAll(CNode& sentinel) {
    CNode* node = sentinel.m_pNext;
    while (node != &sentinel) {
        CNode* next = node->m_pNext;
        // Every node apart from the sentinel was made as a CValueNode in Append, so it is deleted
        // as one.
        delete static_cast<CValueNode*>(node);
        node = next;
    }
    sentinel.m_pNext = sentinel.m_pPrev = &sentinel;
}

template <class T>
void CMtLinkedList<T>::Unlink(CNode* node) {
    node->m_pPrev->m_pNext = node->m_pNext;
    node->m_pNext->m_pPrev = node->m_pPrev;
    node->m_pNext = node->m_pPrev = NULL;
}

template <class T>
void CMtLinkedList<T>::LinkBefore(CNode* node, CNode* position) {
    node->m_pNext = position;
    node->m_pPrev = position->m_pPrev;
    position->m_pPrev->m_pNext = node;
    position->m_pPrev = node;
}

template <class T>
void CMtLinkedList<T>::Append(const T& value) {
    CMtAutoLock lock(m_lock);
    CNode* node = m_free.m_pNext;
    if (node != &m_free) {
        Unlink(node);
    } else {
        node = new (std::nothrow) CValueNode();
        if (node == NULL)
            CMtInternalThrowError(ERROR_OUTOFMEMORY, __FILE__, __LINE__);
    }
    node->StoreValue(value);
    LinkBefore(node, &m_used);
    m_notEmpty.Set();
}

template <class T>
BOOL CMtLinkedList<T>::Get(T& value, DWORD timeoutMs, CMtKernel* alert) {
    for (;;) {
        DWORD result;
        // With an alert, the alert's handle is first, so WAIT_OBJECT_0 + 1 means the list has a
        // value. Each raw result is kept for LastWaitResult. A lost race restarts the wait with
        // the whole timeoutMs.
        if (alert == NULL) {
            result = m_notEmpty.Wait(timeoutMs);
            m_dwLastWait.store(result, std::memory_order_relaxed);
            if (result != WAIT_OBJECT_0)
                return FALSE;
        } else {
            result = alert->WaitForTwo(m_notEmpty, FALSE, timeoutMs);
            m_dwLastWait.store(result, std::memory_order_relaxed);
            if (result != WAIT_OBJECT_0 + 1)
                return FALSE;
        }
        CMtAutoLock lock(m_lock);
        CNode* node = m_used.m_pNext;
        // Another taker may have emptied the list between the wait and the
        // lock; the event is reset by then, so wait again.
        if (node == &m_used)
            continue;
        Unlink(node);
        // The reset happens before the lock is released, so no taker sees the event set on an
        // empty list.
        if (m_used.m_pNext == &m_used)
            m_notEmpty.Reset();
        value = node->FetchValue();
        LinkBefore(node, &m_free);
        return TRUE;
    }
}

template <class T>
BOOL CMtLinkedList<T>::Remove(const T& value) {
    CMtAutoLock lock(m_lock);
    for (CNode* node = m_used.m_pNext; node != &m_used; node = node->m_pNext) {
        // Only the first equal value is removed; any duplicate stays.
        if (node->FetchValue() == value) {
            Unlink(node);
            if (m_used.m_pNext == &m_used)
                m_notEmpty.Reset();
            LinkBefore(node, &m_free);
            return TRUE;
        }
    }
    return FALSE;
}

template <class T>
BOOL CMtLinkedList<T>::IsEmpty() {
    CMtAutoLock lock(m_lock);
    return m_used.m_pNext == &m_used;
}

template <class T>
DWORD CMtLinkedList<T>::LastWaitResult() const {
    return m_dwLastWait.load(std::memory_order_relaxed);
}

template class CMtLinkedList<CMtThreadHandler*>;
template class CMtLinkedList<CMtThread*>;
