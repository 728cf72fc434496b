// Element helpers the collection templates call; a class may overload
// SerializeElements or CompareElements for its own element type.
#pragma once

#include "qnmfc/archive.h"

#include <new>
#include <type_traits>

// Raw storage for n elements; throws CMemoryException when there is none.
AFX_EXT_CLASS void* AfxAllocElements(size_t count, size_t elementSize);
AFX_EXT_CLASS void AfxFreeElements(void* p) noexcept;

template <class TYPE>
inline BOOL CompareElements(const TYPE* a, const TYPE* b)
{
    return *a == *b;
}

// Elements are stored as their bytes, which is meaningful only for plain
// values; other element types must bring their own overload.
template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count)
{
    static_assert(std::is_trivially_copyable_v<TYPE>,
                  "give this element type its own SerializeElements overload");
    if (count <= 0)
        return;
    const size_t bytes = static_cast<size_t>(count) * sizeof(TYPE);
    if (ar.IsStoring()) {
        ar.Write(elements, static_cast<UINT>(bytes));
    } else if (ar.Read(elements, static_cast<UINT>(bytes)) != bytes) {
        AfxThrowArchiveException(CArchiveException::endOfFile);
    }
}

AFX_EXT_CLASS void SerializeElements(CArchive& ar, CString* elements, INT_PTR count);
