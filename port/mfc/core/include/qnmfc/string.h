// CString: a byte string (no wide characters), null-terminated for C callers,
// that may also hold embedded zero bytes read from archives.
//
// Not thread-safe: one object is used by one thread at a time; distinct
// objects are independent (no shared, reference-counted buffers).
// Pass it to printf-style functions as (LPCTSTR)s, never as a bare object.
#pragma once

#include "qnmfc/afxdefs.h"

#include <string>

class AFX_EXT_CLASS CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCTSTR text);                   // null gives an empty string
    CString(LPCTSTR text, int length);       // exactly length bytes (clamped at 0)
    CString(const unsigned char* text);
    CString(TCHAR ch, int repeat = 1);
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR text);
    CString& operator=(TCHAR ch);
    CString& operator=(const unsigned char* text);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    TCHAR GetAt(int index) const;
    void SetAt(int index, TCHAR ch);
    TCHAR operator[](int index) const { return GetAt(index); }
    operator LPCTSTR() const { return m_str.c_str(); }
    LPCTSTR GetString() const { return m_str.c_str(); }

    CString& operator+=(const CString& s);
    CString& operator+=(LPCTSTR s);
    CString& operator+=(TCHAR ch);

    int Compare(LPCTSTR s) const;        // byte order, like strcmp
    int CompareNoCase(LPCTSTR s) const;  // ASCII letters folded
    int Collate(LPCTSTR s) const { return Compare(s); }
    int CollateNoCase(LPCTSTR s) const { return CompareNoCase(s); }

    // Out-of-range positions and counts are clamped, never an error.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCTSTR charSet) const;
    CString SpanExcluding(LPCTSTR charSet) const;

    void MakeUpper();   // ASCII only, independent of the process locale
    void MakeLower();
    void MakeReverse();

    void TrimLeft();    // white space: ' ', '\t', '\n', '\v', '\f', '\r'
    void TrimRight();
    void TrimLeft(TCHAR target);
    void TrimRight(TCHAR target);
    void TrimLeft(LPCTSTR targets);
    void TrimRight(LPCTSTR targets);
    void Trim() { TrimRight(); TrimLeft(); }

    // Index of the first match at or after start, or -1.
    int Find(TCHAR ch, int start = 0) const;
    int Find(LPCTSTR sub, int start = 0) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR charSet) const;

    int Replace(TCHAR oldCh, TCHAR newCh);
    int Replace(LPCTSTR oldText, LPCTSTR newText);
    int Remove(TCHAR ch);
    int Insert(int index, TCHAR ch);
    int Insert(int index, LPCTSTR text);
    int Delete(int index, int count = 1);

    // printf rules; numbers always use the "C" locale ('.' decimals), whatever
    // locale the process or thread has set.
    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCTSTR format, va_list args);

    // The pointer stays valid until the next non-const call on this string.
    // Between GetBuffer and ReleaseBuffer the length is the buffer's size.
    LPTSTR GetBuffer(int minBufLength);
    LPTSTR GetBufferSetLength(int newLength);
    void ReleaseBuffer(int newLength = -1);  // -1: up to the first zero byte
    void FreeExtra() { m_str.shrink_to_fit(); }
    LPTSTR LockBuffer() { return m_str.data(); }
    void UnlockBuffer() {}

private:
    std::string m_str;
};

AFX_EXT_CLASS CString operator+(const CString& a, const CString& b);
AFX_EXT_CLASS CString operator+(const CString& a, LPCTSTR b);
AFX_EXT_CLASS CString operator+(LPCTSTR a, const CString& b);
AFX_EXT_CLASS CString operator+(const CString& a, TCHAR b);
AFX_EXT_CLASS CString operator+(TCHAR a, const CString& b);

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
inline bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CString& a, LPCTSTR b) { return a.Compare(b) != 0; }
inline bool operator!=(LPCTSTR a, const CString& b) { return b.Compare(a) != 0; }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
inline bool operator<(LPCTSTR a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, LPCTSTR b) { return a.Compare(b) > 0; }
inline bool operator>(LPCTSTR a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator<=(const CString& a, LPCTSTR b) { return a.Compare(b) <= 0; }
inline bool operator<=(LPCTSTR a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
inline bool operator>=(const CString& a, LPCTSTR b) { return a.Compare(b) >= 0; }
inline bool operator>=(LPCTSTR a, const CString& b) { return b.Compare(a) <= 0; }
