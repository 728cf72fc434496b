/*
 * Registers run-time class data for the collection types, hands them raw element storage with an
 * overflow check, and stores or loads string elements one by one through an archive.
 */
#include "qnmfc/collections.h"

#include <cstdlib>
#include <limits>

IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CPtrList, CObject)

void* AfxAllocElements(size_t count, size_t elementSize)
{
    // Refuses a count whose byte total would wrap past SIZE_MAX; for example, an element size of
    // 16 with a count of 2^60 fails here on a 64-bit system.
    if (elementSize != 0 && count > std::numeric_limits<size_t>::max() / elementSize)
        AfxThrowMemoryException();
    const size_t bytes = count * elementSize;
    // A zero-byte request still asks for one byte, so a successful call never returns null.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        AfxThrowMemoryException();
    return p;
}

void AfxFreeElements(void* p) noexcept { std::free(p); }

void SerializeElements(CArchive& ar, CString* elements, INT_PTR count)
{
    // Each element goes the same way: all are written when storing and all are read when loading.
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}
