/*
 * Packs capability values into movable global memory blocks and reads them back, in the four
 * container shapes a capability can take. Each builder allocates pCap->hContainer itself, and the
 * caller frees it. Each extractor locks that handle, copies one item out through GetItem and
 * unlocks it. ItemSize gives every item's width and so bounds every copy; a type it does not know
 * has width 0.
 */
#include "TwainContainer.h"

#include <cstddef>
#include <cstring>

UINT CTwainContainer::ItemSize(TW_UINT16 itemType)
{
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR64: return sizeof(TW_STR64);
    case TWTY_STR128: return sizeof(TW_STR128);
    case TWTY_STR255: return sizeof(TW_STR255);
    default: return 0;
    }
}

TW_FIX32 CTwainContainer::FloatToFIX32(float value)
{
    // Adding half a unit before truncating rounds the value: 1.5 gives 98304, so Whole is 1 and
    // Frac is 32768.
    const auto v = static_cast<TW_INT32>(value * 65536.0 + 0.5);
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(v >> 16);
    f.Frac = static_cast<TW_UINT16>(v & 0x0000FFFFL);
    return f;
}

float CTwainContainer::FIX32ToFloat(TW_FIX32 fix32)
{
    // The inverse: Whole 1 and Frac 32768 give 1 + 0.5 = 1.5.
    return static_cast<float>(fix32.Whole) + static_cast<float>(fix32.Frac) / 65536.0f;
}

void CTwainContainer::GetItem(TW_UINT16 itemType, void* pDest, const void* pSource)
{
    switch (itemType) {
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255: {
        // A string copy, kept inside its field.
        const UINT size = ItemSize(itemType);
        const auto* src = static_cast<const char*>(pSource);
        // At most size - 1 characters are copied and a terminator is always written. A source
        // string that fills its whole field loses its last byte to the terminator.
        const std::size_t n = strnlen(src, size - 1);
        std::memcpy(pDest, src, n);
        static_cast<char*>(pDest)[n] = '\0';
        break;
    }
    default:
        // Numbers are copied byte for byte at their item size; an unknown type copies 0 bytes.
        std::memcpy(pDest, pSource, ItemSize(itemType));
        break;
    }
}

BOOL CTwainContainer::BuildUpOneValue(pTW_CAPABILITY pCap, TW_UINT16 itemType, TW_UINT32 value)
{
    // GHND gives a movable block that starts zeroed.
    pCap->hContainer = ::GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<pTW_ONEVALUE>(::GlobalLock(pCap->hContainer));
    if (!one)
        return FALSE;
    pCap->ConType = TWON_ONEVALUE;
    one->ItemType = itemType;
    one->Item = value;
    ::GlobalUnlock(pCap->hContainer);
    return TRUE;
}

BOOL CTwainContainer::ExtractOneValue(pTW_CAPABILITY pCap, void* pValue)
{
    auto* one = static_cast<pTW_ONEVALUE>(::GlobalLock(pCap->hContainer));
    if (!one)
        return FALSE;
    const UINT size = ItemSize(one->ItemType);
    // Only types no wider than the 32-bit Item field are read from it, so string types are refused
    // here.
    const BOOL ok = size > 0 && size <= sizeof one->Item;
    if (ok)
        GetItem(one->ItemType, pValue, &one->Item);
    ::GlobalUnlock(pCap->hContainer);
    return ok;
}

BOOL CTwainContainer::BuildUpEnumerationType(pTW_CAPABILITY pCap, pTW_ENUMERATION pEnum, void* pItems)
{
    const UINT item = ItemSize(pEnum->ItemType);
    // The block is the header up to ItemList, then NumItems packed items: three UINT16 items add 6
    // bytes to the header.
    const std::size_t header = offsetof(TW_ENUMERATION, ItemList);
    pCap->hContainer = ::GlobalAlloc(GHND, header + static_cast<std::size_t>(item) * pEnum->NumItems);
    auto* e = static_cast<pTW_ENUMERATION>(::GlobalLock(pCap->hContainer));
    if (!e)
        return FALSE;
    pCap->ConType = TWON_ENUMERATION;
    // Only the header is taken from pEnum; the items come from pItems, and stay zero when pItems
    // is null.
    std::memcpy(e, pEnum, header);
    if (pItems)
        std::memcpy(e->ItemList, pItems, static_cast<std::size_t>(item) * pEnum->NumItems);
    ::GlobalUnlock(pCap->hContainer);
    return TRUE;
}

BOOL CTwainContainer::ExtractEnumerationValue(pTW_CAPABILITY pCap, void* pValue, UINT index)
{
    auto* e = static_cast<pTW_ENUMERATION>(::GlobalLock(pCap->hContainer));
    if (!e)
        return FALSE;
    const UINT item = ItemSize(e->ItemType);
    // The index is checked against the item count and also against the block's real size, so a
    // NumItems larger than the block holds cannot lead the read past its end.
    const BOOL ok = index < e->NumItems && item > 0 &&
                    offsetof(TW_ENUMERATION, ItemList) + static_cast<std::size_t>(item) * (index + 1) <=
                        ::GlobalSize(pCap->hContainer);
    if (ok)
        GetItem(e->ItemType, pValue, e->ItemList + static_cast<std::size_t>(item) * index);
    ::GlobalUnlock(pCap->hContainer);
    return ok;
}

BOOL CTwainContainer::BuildUpArrayType(pTW_CAPABILITY pCap, pTW_ARRAY pArray, void* pItems)
{
    const UINT item = ItemSize(pArray->ItemType);
    const std::size_t header = offsetof(TW_ARRAY, ItemList);
    // The layout is the same as an enumeration's, but ConType is not set here.
    pCap->hContainer = ::GlobalAlloc(GHND, header + static_cast<std::size_t>(item) * pArray->NumItems);
    auto* a = static_cast<pTW_ARRAY>(::GlobalLock(pCap->hContainer));
    if (!a)
        return FALSE;
    std::memcpy(a, pArray, header);
    if (pItems)
        std::memcpy(a->ItemList, pItems, static_cast<std::size_t>(item) * pArray->NumItems);
    ::GlobalUnlock(pCap->hContainer);
    return TRUE;
}

BOOL CTwainContainer::ExtractArrayValue(pTW_CAPABILITY pCap, void* pValue, UINT index)
{
    auto* a = static_cast<pTW_ARRAY>(::GlobalLock(pCap->hContainer));
    if (!a)
        return FALSE;
    const UINT item = ItemSize(a->ItemType);
    // The same double bound as for enumerations: the item count and the block's actual size.
    const BOOL ok = index < a->NumItems && item > 0 &&
                    offsetof(TW_ARRAY, ItemList) + static_cast<std::size_t>(item) * (index + 1) <=
                        ::GlobalSize(pCap->hContainer);
    if (ok)
        GetItem(a->ItemType, pValue, a->ItemList + static_cast<std::size_t>(item) * index);
    ::GlobalUnlock(pCap->hContainer);
    return ok;
}

BOOL CTwainContainer::BuildUpRangeType(pTW_CAPABILITY pCap, pTW_RANGE pRange)
{
    pCap->hContainer = ::GlobalAlloc(GHND, sizeof(TW_RANGE));
    auto* r = static_cast<pTW_RANGE>(::GlobalLock(pCap->hContainer));
    if (!r)
        return FALSE;
    *r = *pRange;
    ::GlobalUnlock(pCap->hContainer);
    return TRUE;
}

BOOL CTwainContainer::ExtractRange(pTW_CAPABILITY pCap, pTW_RANGE pRange)
{
    auto* r = static_cast<pTW_RANGE>(::GlobalLock(pCap->hContainer));
    if (!r)
        return FALSE;
    *pRange = *r;
    ::GlobalUnlock(pCap->hContainer);
    return TRUE;
}
