// Internal to ThreadKit: the growable pool's job and thread lists. Declared
// in the exported headers only because the pool holds them by value; the
// library instantiates it for its own element types only.
//
// Every operation takes the list's own lock, so any thread may call any
// operation. The not-empty event (manual reset) is signalled exactly while
// the list holds a value. Removed nodes are kept on a free list and reused
// before a new node is allocated.
#pragma once

#include <atomic>

#include "MtCriticalSection.h"
#include "MtKernel.h"

template <class T>
class CMtLinkedList {
public:
    CMtLinkedList();
    ~CMtLinkedList();

    CMtLinkedList(const CMtLinkedList&) = delete;
    CMtLinkedList& operator=(const CMtLinkedList&) = delete;

    // Appends at the tail; throws 14 when no node can be allocated.
    void Append(const T& value);
    // Waits up to timeoutMs for a value (with `alert`: until the alert or a
    // value, whichever comes first) and takes the head value. FALSE when
    // nothing was taken.
    BOOL Get(T& value, DWORD timeoutMs, CMtKernel* alert = NULL);
    // Removes the first node holding `value`; FALSE when there is none.
    BOOL Remove(const T& value);
    BOOL IsEmpty();
    DWORD LastWaitResult() const;

private:
    // Sentinels are plain nodes: asking one for a value throws 5. Every
    // other node is a CValueNode and is deleted as one.
    class CNode {
    public:
        virtual void StoreValue(const T& value);
        virtual T FetchValue() const;
        CNode* m_pNext;
        CNode* m_pPrev;
    };
    class CValueNode final : public CNode {
    public:
        void StoreValue(const T& value) override;
        T FetchValue() const override;
        T m_value;
    };

    static void Unlink(CNode* node);
    static void LinkBefore(CNode* node, CNode* position);
    static void FreeAll(CNode& sentinel);

    CNode m_used;
    CNode m_free;
    CMtCriticalSection m_lock;
    CMtEvent m_notEmpty;
    std::atomic<DWORD> m_dwLastWait;
};

class CMtThread;
class CMtThreadHandler;
extern template class CMtLinkedList<CMtThreadHandler*>;
extern template class CMtLinkedList<CMtThread*>;
