// A growable one-dimensional array of T: the vectors of a training pair and
// the pair set itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

// Capacity rule: Resize(n) with n no larger than the capacity only sets the
// count; elements past the count keep whatever they held and nothing is
// constructed or destroyed. A larger n reallocates to exactly n elements,
// moves the old ones over and value-initialises the rest (0.0 for double).
// Add() doubles the capacity when it is full.
//
// Elements live in one buffer of `capacity` constructed objects, so T must be
// default-constructible and movable. Copies are deep and take only the
// counted elements.
//
// Threads: no locking; one thread at a time, like any value type.
template <class T> class C1dArray {
public:
    C1dArray() = default;
    explicit C1dArray(int count) { Resize(count); }
    C1dArray(const C1dArray& other) { *this = other; }
    C1dArray(C1dArray&& other) noexcept { Swap(other); }
    ~C1dArray() { delete[] m_pData; }

    C1dArray& operator=(const C1dArray& other) {
        if (this != &other) {
            C1dArray copy;
            copy.Reserve(other.m_nCount);
            std::copy(other.m_pData, other.m_pData + other.m_nCount, copy.m_pData);
            copy.m_nCount = other.m_nCount;
            Swap(copy);
        }
        return *this;
    }
    C1dArray& operator=(C1dArray&& other) noexcept {
        C1dArray gone(std::move(other));
        Swap(gone);
        return *this;
    }

    int GetSize() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nCount == 0; }

    // A negative count is refused and changes nothing.
    bool Resize(int count) {
        if (count < 0)
            return false;
        if (count > m_nCapacity)
            Reserve(count);
        m_nCount = count;
        return true;
    }

    // Count 0; the buffer and its capacity stay for reuse.
    void RemoveAll() { m_nCount = 0; }

    // Count and capacity 0; the buffer is released.
    void FreeAll() {
        C1dArray empty;
        Swap(empty);
    }

    void Add(const T& value) {
        if (m_nCount == m_nCapacity) {
            T keep(value); // `value` may live in the buffer about to move
            Reserve(m_nCapacity < 4 ? 4 : 2 * m_nCapacity);
            m_pData[m_nCount++] = std::move(keep);
            return;
        }
        m_pData[m_nCount++] = value;
    }

    void Append(const C1dArray& other) {
        if (this == &other) {
            C1dArray copy(other);
            Append(copy);
            return;
        }
        if (m_nCount + other.m_nCount > m_nCapacity)
            Reserve(m_nCount + other.m_nCount);
        std::copy(other.m_pData, other.m_pData + other.m_nCount, m_pData + m_nCount);
        m_nCount += other.m_nCount;
    }

    // No bounds check, as for a plain buffer: the index must be below the count.
    T& operator[](int index) { return m_pData[index]; }
    const T& operator[](int index) const { return m_pData[index]; }

    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    void Swap(C1dArray& other) noexcept {
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nCapacity, other.m_nCapacity);
        std::swap(m_pData, other.m_pData);
    }

private:
    void Reserve(int capacity) {
        if (capacity <= m_nCapacity)
            return;
        T* data = new T[static_cast<std::size_t>(capacity)]();
        std::move(m_pData, m_pData + m_nCount, data);
        delete[] m_pData;
        m_pData = data;
        m_nCapacity = capacity;
    }

    int m_nCount = 0;
    int m_nCapacity = 0;
    T* m_pData = nullptr;
};
