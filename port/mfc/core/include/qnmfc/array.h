// CArray<TYPE, ARG_TYPE>: a growable array with MFC's SetSize semantics.
//
// SetSize(n) keeps the first min(old, n) entries; new entries are
// value-initialised (zero for numbers and pointers). Growing past the
// capacity reserves by the grow-by step: the one given to SetSize, or when
// it is 0 or not given, an eighth of the current size, at least 4 and at
// most 1024. SetSize(0) frees the storage. Element pointers stay valid
// until the next size change. Not thread-safe; one thread at a time.
#pragma once

#include "qnmfc/templ.h"

#include <algorithm>
#include <utility>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    ~CArray() override { RemoveAll(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);

    void FreeExtra();
    void RemoveAll() { SetSize(0); }

    TYPE& GetAt(INT_PTR i) { ASSERT(i >= 0 && i < m_nSize); return m_pData[i]; }
    const TYPE& GetAt(INT_PTR i) const { ASSERT(i >= 0 && i < m_nSize); return m_pData[i]; }
    void SetAt(INT_PTR i, ARG_TYPE element) { ASSERT(i >= 0 && i < m_nSize); m_pData[i] = element; }
    TYPE& ElementAt(INT_PTR i) { return GetAt(i); }
    const TYPE& ElementAt(INT_PTR i) const { return GetAt(i); }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }
    TYPE& operator[](INT_PTR i) { return GetAt(i); }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }

    // The element may live in this array: it is copied before any growth.
    void SetAtGrow(INT_PTR i, ARG_TYPE element);
    INT_PTR Add(ARG_TYPE element)
    {
        const INT_PTR i = m_nSize;
        SetAtGrow(i, element);
        return i;
    }
    INT_PTR Append(const CArray& src);
    void Copy(const CArray& src);

    void InsertAt(INT_PTR i, ARG_TYPE element, INT_PTR count = 1);
    void InsertAt(INT_PTR start, const CArray* src);
    void RemoveAt(INT_PTR i, INT_PTR count = 1);

    // Stores WriteCount(size) and the elements; loading replaces the content.
    void Serialize(CArchive& ar) override;

protected:
    void reserve(INT_PTR capacity);

    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    INT_PTR m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::reserve(INT_PTR capacity)
{
    TYPE* data = static_cast<TYPE*>(AfxAllocElements(static_cast<size_t>(capacity), sizeof(TYPE)));
    for (INT_PTR i = 0; i < m_nSize; ++i) {
        new (&data[i]) TYPE(std::move(m_pData[i]));
        m_pData[i].~TYPE();
    }
    AfxFreeElements(m_pData);
    m_pData = data;
    m_nMaxSize = capacity;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR newSize, INT_PTR growBy)
{
    ASSERT(newSize >= 0);
    if (newSize < 0)
        newSize = 0;
    if (growBy >= 0)
        m_nGrowBy = growBy;

    if (newSize == 0) {
        for (INT_PTR i = 0; i < m_nSize; ++i)
            m_pData[i].~TYPE();
        AfxFreeElements(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (newSize > m_nMaxSize) {
        INT_PTR capacity = newSize;
        if (m_pData == nullptr) {
            capacity = std::max(newSize, m_nGrowBy);
        } else {
            INT_PTR step = m_nGrowBy;
            if (step == 0)
                step = std::clamp<INT_PTR>(m_nSize / 8, 4, 1024);
            capacity = std::max(newSize, m_nMaxSize + step);
        }
        reserve(capacity);
    }
    for (INT_PTR i = m_nSize; i < newSize; ++i)
        new (&m_pData[i]) TYPE();
    for (INT_PTR i = newSize; i < m_nSize; ++i)
        m_pData[i].~TYPE();
    m_nSize = newSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra()
{
    if (m_nSize != m_nMaxSize && m_nSize > 0)
        reserve(m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR i, ARG_TYPE element)
{
    ASSERT(i >= 0);
    if (i < 0)
        return;
    if (i < m_nSize) {
        m_pData[i] = element;
        return;
    }
    TYPE copy(element);
    SetSize(i + 1, -1);
    m_pData[i] = std::move(copy);
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src)
{
    ASSERT(this != &src);
    const INT_PTR old = m_nSize;
    SetSize(m_nSize + src.m_nSize);
    std::copy(src.m_pData, src.m_pData + src.m_nSize, m_pData + old);
    return old;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src)
{
    if (this == &src)
        return;
    SetSize(src.m_nSize);
    std::copy(src.m_pData, src.m_pData + src.m_nSize, m_pData);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR i, ARG_TYPE element, INT_PTR count)
{
    ASSERT(i >= 0 && count > 0);
    if (i < 0 || count <= 0)
        return;
    TYPE copy(element);
    const INT_PTR old = m_nSize;
    if (i >= old) {
        SetSize(i + count, -1);
    } else {
        SetSize(old + count, -1);
        std::move_backward(m_pData + i, m_pData + old, m_pData + old + count);
    }
    std::fill(m_pData + i, m_pData + i + count, copy);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR start, const CArray* src)
{
    ASSERT(src && src != this);
    if (!src || src == this || src->m_nSize == 0)
        return;
    InsertAt(start, src->m_pData[0], src->m_nSize);
    std::copy(src->m_pData, src->m_pData + src->m_nSize, m_pData + start);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR i, INT_PTR count)
{
    ASSERT(i >= 0 && count >= 0 && i + count <= m_nSize);
    if (i < 0 || count <= 0 || i >= m_nSize)
        return;
    count = std::min(count, m_nSize - i);
    std::move(m_pData + i + count, m_pData + m_nSize, m_pData + i);
    for (INT_PTR k = m_nSize - count; k < m_nSize; ++k)
        m_pData[k].~TYPE();
    m_nSize -= count;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
        SerializeElements(ar, m_pData, m_nSize);
        return;
    }
    const DWORD_PTR count = ar.ReadCount();
    // Every element takes at least one byte, so a count the rest of the
    // file cannot hold is refused before anything is allocated for it.
    ar.CheckCount(count, std::is_trivially_copyable_v<TYPE> ? sizeof(TYPE) : 1);
    SetSize(static_cast<INT_PTR>(count), -1);
    SerializeElements(ar, m_pData, m_nSize);
}
