// CTwainContainer: builds and reads capability containers (one value,
// enumeration, array, range) in global memory, and converts FIX32 numbers.
#pragma once

#include "qnmfc.h"
#include "twain.h"

class CTwainContainer {
public:
    // value x 65536 + 0.5, truncated: whole part high 16 bits, fraction low.
    TW_FIX32 FloatToFIX32(float value);
    float FIX32ToFloat(TW_FIX32 fix32);

    // A TW_ONEVALUE in new global memory; container type TWON_ONEVALUE.
    BOOL BuildUpOneValue(pTW_CAPABILITY pCap, TW_UINT16 itemType, TW_UINT32 value);
    BOOL ExtractOneValue(pTW_CAPABILITY pCap, void* pValue);
    // The header, then NumItems items; container type TWON_ENUMERATION.
    BOOL BuildUpEnumerationType(pTW_CAPABILITY pCap, pTW_ENUMERATION pEnum, void* pItems);
    // FALSE when index is not below the item count.
    BOOL ExtractEnumerationValue(pTW_CAPABILITY pCap, void* pValue, UINT index);
    // The caller sets the container type of arrays and ranges.
    BOOL BuildUpArrayType(pTW_CAPABILITY pCap, pTW_ARRAY pArray, void* pItems);
    BOOL ExtractArrayValue(pTW_CAPABILITY pCap, void* pValue, UINT index);
    BOOL BuildUpRangeType(pTW_CAPABILITY pCap, pTW_RANGE pRange);
    BOOL ExtractRange(pTW_CAPABILITY pCap, pTW_RANGE pRange);

    // Bytes of one item of the type (0 for an unknown type).
    static UINT ItemSize(TW_UINT16 itemType);

private:
    // Copies one item of the type from pSource to pDest.
    void GetItem(TW_UINT16 itemType, void* pDest, const void* pSource);
};
