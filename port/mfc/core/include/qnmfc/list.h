// CList<TYPE, ARG_TYPE>: a doubly linked list whose nodes are carved from
// blocks of blockSize nodes, with MFC's POSITION walking.
//
// A POSITION stays valid until its own element is removed. Freed nodes are
// kept for reuse until RemoveAll (or destruction) returns every block.
// Not thread-safe, with one exception: GetCount() and IsEmpty() may be read
// by any thread while another changes the list (a hint, never torn).
#pragma once

#include "qnmfc/templ.h"

#include <atomic>
#include <utility>

// Nodes are never allocated one at a time: newNode carves them from blocks, RemoveHead, RemoveTail
// and RemoveAt return them to a free list through freeNode, and RemoveAll releases every block at
// once. freeNode also calls RemoveAll as soon as the count reaches zero. A POSITION is just the
// node's address cast, so moving through the list needs no lookup.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    // While a node sits on the free list, only pNext is used, as the free-list link, and data
    // holds no live object. data is constructed in newNode and destroyed in freeNode or RemoveAll.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };
    // CBlock is the header at the front of each block allocation; pNext chains all blocks so
    // RemoveAll can free them.
    struct CBlock {
        CBlock* pNext;
    };

public:
    // A zero or negative block size falls back to 10, so newNode never allocates a block with no
    // nodes.
    explicit CList(INT_PTR blockSize = 10) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
    ~CList() override { RemoveAll(); }

    // This is a relaxed load, so another thread sees some recent count but gets no ordering with
    // the node pointers. That is why the count is only a hint for such readers.
    INT_PTR GetCount() const { return m_nCount.load(std::memory_order_relaxed); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return GetCount() == 0; }

    TYPE& GetHead() { ASSERT(m_pNodeHead); return m_pNodeHead->data; }
    const TYPE& GetHead() const { ASSERT(m_pNodeHead); return m_pNodeHead->data; }
    TYPE& GetTail() { ASSERT(m_pNodeTail); return m_pNodeTail->data; }
    const TYPE& GetTail() const { ASSERT(m_pNodeTail); return m_pNodeTail->data; }

    // The list must not be empty.
    TYPE RemoveHead();
    TYPE RemoveTail();

    POSITION AddHead(ARG_TYPE element);
    POSITION AddTail(ARG_TYPE element);
    void AddHead(CList* other);
    void AddTail(CList* other);
    void RemoveAll();

    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
    // Return the element at pos and move pos on (null past the end).
    TYPE& GetNext(POSITION& pos) { CNode* n = node(pos); pos = reinterpret_cast<POSITION>(n->pNext); return n->data; }
    const TYPE& GetNext(POSITION& pos) const { CNode* n = node(pos); pos = reinterpret_cast<POSITION>(n->pNext); return n->data; }
    TYPE& GetPrev(POSITION& pos) { CNode* n = node(pos); pos = reinterpret_cast<POSITION>(n->pPrev); return n->data; }
    const TYPE& GetPrev(POSITION& pos) const { CNode* n = node(pos); pos = reinterpret_cast<POSITION>(n->pPrev); return n->data; }
    TYPE& GetAt(POSITION pos) { return node(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return node(pos)->data; }
    void SetAt(POSITION pos, ARG_TYPE element) { node(pos)->data = element; }
    void RemoveAt(POSITION pos);

    POSITION InsertBefore(POSITION pos, ARG_TYPE element);
    POSITION InsertAfter(POSITION pos, ARG_TYPE element);

    // Linear searches; null when not found or out of range.
    POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const;
    POSITION FindIndex(INT_PTR index) const;

    void Serialize(CArchive& ar) override;

private:
    // The cast back is unchecked: a POSITION from another list or a removed node is not detected,
    // and only null is caught, by the debug assertion.
    static CNode* node(POSITION pos)
    {
        ASSERT(pos != nullptr);
        return reinterpret_cast<CNode*>(pos);
    }
    CNode* newNode(CNode* prev, CNode* next, const TYPE& value);
    void freeNode(CNode* n);
    // All writes to the count go through this store, so readers on other threads never see a torn
    // value.
    void setCount(INT_PTR n) { m_nCount.store(n, std::memory_order_relaxed); }

    // The head's pPrev and the tail's pNext are always null. Both pointers are null exactly when
    // the list is empty.
    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    std::atomic<INT_PTR> m_nCount{0};
    // The free list is singly linked through pNext and holds unused nodes from any block.
    CNode* m_pNodeFree = nullptr;
    // Blocks are chained newest first; each one is a single AfxAllocElements allocation.
    CBlock* m_pBlocks = nullptr;
    INT_PTR m_nBlockSize;
};

// Each block is one allocation: a CBlock header followed by blockSize
// uninitialised nodes, which go on the free list.
template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::newNode(CNode* prev, CNode* next, const TYPE& value)
{
    if (m_pNodeFree == nullptr) {
        // The header is sizeof(CBlock) rounded up to a multiple of CNode's alignment, so the nodes
        // that follow it are aligned. For example, an 8-byte CBlock and a 16-byte alignment give a
        // 16-byte header.
        constexpr size_t header = (sizeof(CBlock) + alignof(CNode) - 1) / alignof(CNode) * alignof(CNode);
        BYTE* raw = static_cast<BYTE*>(
            AfxAllocElements(1, header + static_cast<size_t>(m_nBlockSize) * sizeof(CNode)));
        CBlock* block = reinterpret_cast<CBlock*>(raw);
        block->pNext = m_pBlocks;
        m_pBlocks = block;
        CNode* nodes = reinterpret_cast<CNode*>(raw + header);
        // Pushing the nodes from last to first leaves nodes[0] at the front of the free list, so a
        // new block is used in address order.
        for (INT_PTR i = m_nBlockSize - 1; i >= 0; --i) {
            nodes[i].pNext = m_pNodeFree;
            m_pNodeFree = &nodes[i];
        }
    }
    // The free list advances only after TYPE's copy constructor returns. If that constructor
    // throws, the node stays on the free list and the count is unchanged.
    CNode* n = m_pNodeFree;
    CNode* const nextFree = n->pNext;
    new (&n->data) TYPE(value);
    m_pNodeFree = nextFree;
    n->pPrev = prev;
    n->pNext = next;
    setCount(GetCount() + 1);
    return n;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::freeNode(CNode* n)
{
    // The element is destroyed before the node goes back on the free list, because pNext is reused
    // there and data must not be left live.
    n->data.~TYPE();
    n->pNext = m_pNodeFree;
    m_pNodeFree = n;
    setCount(GetCount() - 1);
    // Once the last element is gone, every block is released, so an emptied list holds no memory.
    // Callers have already set head and tail to null by this point, so RemoveAll's element loop
    // does nothing.
    if (GetCount() == 0)
        RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll()
{
    // Only linked nodes are destroyed here; nodes on the free list had their data destroyed by
    // freeNode already.
    for (CNode* n = m_pNodeHead; n; n = n->pNext)
        n->data.~TYPE();
    setCount(0);
    // The pointers are reset before the blocks are freed, so nothing still points into released
    // memory.
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    while (m_pBlocks) {
        CBlock* next = m_pBlocks->pNext;
        AfxFreeElements(m_pBlocks);
        m_pBlocks = next;
    }
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE element)
{
    // The new node becomes the head; if the list was empty, it is also the tail.
    CNode* n = newNode(nullptr, m_pNodeHead, element);
    if (m_pNodeHead)
        m_pNodeHead->pPrev = n;
    else
        m_pNodeTail = n;
    m_pNodeHead = n;
    return reinterpret_cast<POSITION>(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE element)
{
    CNode* n = newNode(m_pNodeTail, nullptr, element);
    if (m_pNodeTail)
        m_pNodeTail->pNext = n;
    else
        m_pNodeHead = n;
    m_pNodeTail = n;
    return reinterpret_cast<POSITION>(n);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(CList* other)
{
    // Elements are copied, so other keeps its contents. Null or this list itself is refused, in
    // release builds too.
    ASSERT(other && other != this);
    if (!other || other == this)
        return;
    // Walking other backwards while adding each element at the head keeps other's order. For
    // example, [a,b] added to [x] goes through [b,x] and ends as [a,b,x].
    for (POSITION pos = other->GetTailPosition(); pos;)
        AddHead(other->GetPrev(pos));
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(CList* other)
{
    ASSERT(other && other != this);
    if (!other || other == this)
        return;
    for (POSITION pos = other->GetHeadPosition(); pos;)
        AddTail(other->GetNext(pos));
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead()
{
    ASSERT(m_pNodeHead);
    CNode* n = m_pNodeHead;
    // The element is moved out before freeNode destroys what is left of it, so the caller receives
    // the value without an extra copy.
    TYPE value(std::move(n->data));
    m_pNodeHead = n->pNext;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    freeNode(n);
    return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail()
{
    ASSERT(m_pNodeTail);
    CNode* n = m_pNodeTail;
    TYPE value(std::move(n->data));
    m_pNodeTail = n->pPrev;
    if (m_pNodeTail)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    freeNode(n);
    return value;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION pos)
{
    // Head and tail are checked first, so a removed end node needs no neighbour on that side.
    // Removing the only node sets both ends to null.
    CNode* n = node(pos);
    if (n == m_pNodeHead)
        m_pNodeHead = n->pNext;
    else
        n->pPrev->pNext = n->pNext;
    if (n == m_pNodeTail)
        m_pNodeTail = n->pPrev;
    else
        n->pNext->pPrev = n->pPrev;
    freeNode(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION pos, ARG_TYPE element)
{
    // A null pos inserts at the head, so InsertBefore(GetHeadPosition(), x) also works on an empty
    // list.
    if (pos == nullptr)
        return AddHead(element);
    CNode* old = node(pos);
    CNode* n = newNode(old->pPrev, old, element);
    if (old->pPrev)
        old->pPrev->pNext = n;
    else
        m_pNodeHead = n;
    old->pPrev = n;
    return reinterpret_cast<POSITION>(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION pos, ARG_TYPE element)
{
    // A null pos appends at the tail.
    if (pos == nullptr)
        return AddTail(element);
    CNode* old = node(pos);
    CNode* n = newNode(old, old->pNext, element);
    if (old->pNext)
        old->pNext->pPrev = n;
    else
        m_pNodeTail = n;
    old->pNext = n;
    return reinterpret_cast<POSITION>(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE value, POSITION startAfter) const
{
    // value is copied into a TYPE so that CompareElements compares two TYPE objects, even when
    // ARG_TYPE is a different type.
    const TYPE wanted(value);
    // The search starts after startAfter, so passing the previous match back in finds the next
    // one.
    for (CNode* n = startAfter ? node(startAfter)->pNext : m_pNodeHead; n; n = n->pNext) {
        if (CompareElements<TYPE>(&n->data, &wanted))
            return reinterpret_cast<POSITION>(n);
    }
    return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR index) const
{
    // Out-of-range indexes return null before the walk, so the loop never reaches past the tail.
    if (index < 0 || index >= GetCount())
        return nullptr;
    CNode* n = m_pNodeHead;
    while (index--)
        n = n->pNext;
    return reinterpret_cast<POSITION>(n);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    // Storing writes the element count in WriteCount form, then each element through
    // SerializeElements, which is overloaded for CString.
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
        for (CNode* n = m_pNodeHead; n; n = n->pNext)
            SerializeElements(ar, &n->data, 1);
        return;
    }
    // Loading appends to whatever the list already holds; it does not clear the list first. For
    // plain types, CheckCount rejects counts the data cannot hold: with 400 bytes left, 1000
    // four-byte elements fail because 1000 > 400/4.
    DWORD_PTR count = ar.ReadCount();
    ar.CheckCount(count, std::is_trivially_copyable_v<TYPE> ? sizeof(TYPE) : 1);
    while (count--) {
        // Each loaded element is default-constructed first, so TYPE needs a default constructor.
        TYPE value{};
        SerializeElements(ar, &value, 1);
        AddTail(value);
    }
}
