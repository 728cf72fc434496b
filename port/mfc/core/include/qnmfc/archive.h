// CArchive: a buffered binary stream over a CFile, either storing or
// loading, in the byte layout of MFC archives:
//   - integers little-endian, 8, 16 or 32 bits; int, LONG, UINT, DWORD and
//     BOOL are 32 bits; float and double are IEEE 754 little-endian;
//   - CString: length < 255 in one byte; lengths 255..0xFFFD as 0xFF and a
//     16-bit length; longer ones as 0xFF, 0xFFFF and a 32-bit length; the
//     bytes follow without a terminator;
//   - counts (WriteCount): < 0xFFFF in 16 bits, else 0xFFFF and 32 bits.
//
// Loading never reads past what the file holds: a value that the file ends
// inside throws CArchiveException(endOfFile); a length the file cannot hold
// or that cannot be a length throws too (badIndex). Raw Read() returns what
// was there, like a file read. An archive belongs to one thread at a time.
// Close() (or the destructor of a storing archive) flushes the buffer; the
// file stays open and belongs to the caller.
#pragma once

#include "qnmfc/exception.h"
#include "qnmfc/object.h"
#include "qnmfc/string.h"

#include <memory>

class CFile;
class CDocument;

class AFX_EXT_CLASS CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // file must outlive the archive. bufSize below 128 is raised to 128.
    // A caller-supplied buffer is used instead of an owned one when given.
    CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_cur == m_lim; }
    CFile* GetFile() const { return m_pFile; }

    // Up to count bytes; fewer only at the end of the file.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Storing: hands buffered bytes to the file. Loading: gives back the
    // unread buffered bytes by moving the file position back.
    void Flush();
    void Close();
    // Drops the archive without flushing; nothing throws.
    void Abort();

    // Text lines: WriteString writes the text as it is; ReadString reads up
    // to a line end, accepting "\n" and "\r\n", and returns FALSE at the end
    // of the file with nothing read.
    void WriteString(LPCTSTR text);
    BOOL ReadString(CString& line);

    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    // Loading: throws CArchiveException(badIndex) when count elements of at
    // least minBytes each cannot be in the rest of the file. Lets callers
    // refuse a damaged count before allocating for it.
    void CheckCount(DWORD_PTR count, UINT minBytes);

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(char v) { return *this << static_cast<BYTE>(v); }
    CArchive& operator<<(signed char v) { return *this << static_cast<BYTE>(v); }
    CArchive& operator<<(WORD v);
    CArchive& operator<<(short v) { return *this << static_cast<WORD>(v); }
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(int v) { return *this << static_cast<DWORD>(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(char& v) { return *this >> reinterpret_cast<BYTE&>(v); }
    CArchive& operator>>(signed char& v) { return *this >> reinterpret_cast<BYTE&>(v); }
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(short& v) { return *this >> reinterpret_cast<WORD&>(v); }
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(int& v) { return *this >> reinterpret_cast<DWORD&>(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);

    // The document being read or written, for records that need it; set by
    // whoever creates the archive for a document.
    CDocument* m_pDocument = nullptr;

private:
    void fill(UINT wanted);          // loading: refill so that wanted bytes are buffered, or throw
    void readExact(void* out, UINT count);
    void flushStore();
    [[noreturn]] void fail(int cause) const;
    unsigned long long remainingInFile() const;

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nBufSize;
    std::unique_ptr<BYTE[]> m_ownBuf;
    BYTE* m_buf;
    BYTE* m_cur;
    BYTE* m_lim;
    bool m_closed = false;
};

AFX_EXT_CLASS CArchive& operator<<(CArchive& ar, const CString& s);
AFX_EXT_CLASS CArchive& operator<<(CArchive& ar, LPCTSTR s);
AFX_EXT_CLASS CArchive& operator>>(CArchive& ar, CString& s);
