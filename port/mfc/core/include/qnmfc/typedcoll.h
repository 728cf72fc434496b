// The MFC collections of fixed element type. Their archive form is the
// template's: WriteCount(n) then the elements (CString in archive string
// form, numbers as little-endian bytes). Pointer collections are not
// serialisable.
#pragma once

#include "qnmfc/array.h"
#include "qnmfc/list.h"

class AFX_EXT_CLASS CStringArray : public CArray<CString, const CString&> {
    DECLARE_SERIAL(CStringArray)
};

class AFX_EXT_CLASS CStringList : public CList<CString, const CString&> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

class AFX_EXT_CLASS CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
};

class AFX_EXT_CLASS CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
};

class AFX_EXT_CLASS CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
};

class AFX_EXT_CLASS CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};

class AFX_EXT_CLASS CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    void Serialize(CArchive&) override { AfxThrowNotSupportedException(); }
};

class AFX_EXT_CLASS CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR blockSize = 10) : CList(blockSize) {}
    void Serialize(CArchive&) override { AfxThrowNotSupportedException(); }
};
