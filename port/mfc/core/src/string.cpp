/*
 * Implements CString as a wrapper around a std::string member m_str, with an index-based API on
 * top. Constructors, assignment and most methods read a null text pointer as the empty string.
 * Accessors clamp out-of-range indexes or reject them, and searches return -1 when nothing
 * matches. Case changes and case-insensitive comparison affect ASCII letters only. Formatting runs
 * vsnprintf twice, once to measure and once to write, while the calling thread is switched to the
 * "C" locale. GetBuffer and GetBufferSetLength hand out the string's own storage, and
 * ReleaseBuffer cuts it back to the written length.
 */
#include "qnmfc/string.h"

#include "qnmfc/exception.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

// These are the six characters that isspace accepts in the "C" locale: space, tab, newline,
// vertical tab, form feed and carriage return. The no-argument TrimLeft and TrimRight use them.
const char kWhiteSpace[] = " \t\n\v\f\r";

// Only the 26 ASCII letters change. Bytes above 0x7F pass through unchanged, so results do not
// depend on the process locale the way toupper and tolower do.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Methods that take LPCTSTR pass the pointer through here, so a null pointer behaves exactly like
// "".
const char* orEmpty(LPCTSTR s) { return s ? s : ""; }

// Formatting switches the calling thread to this locale for the duration of
// one vsnprintf, so a program that set a locale with ',' decimals still
// writes records and messages with '.'.
locale_t cNumericLocale()
{
    // A function-local static is created once, on the first call, and its initialization is
    // thread-safe. It is never freed, so the handle stays valid for every later uselocale.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches only the calling thread, not the whole process, and remembers the previous per-thread
// locale. The destructor restores it on every exit path. Copying is deleted so the restore cannot
// run twice.
class ScopedCLocale {
public:
    ScopedCLocale() : m_previous(uselocale(cNumericLocale())) {}
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

}  // namespace

CString::CString(LPCTSTR text) : m_str(orEmpty(text)) {}

// Copies exactly length bytes, embedded NULs included, so text must hold at least that many. A
// null text or a length of zero or less gives an empty string.
CString::CString(LPCTSTR text, int length)
{
    if (text && length > 0)
        m_str.assign(text, static_cast<size_t>(length));
}

CString::CString(const unsigned char* text) : CString(reinterpret_cast<LPCTSTR>(text)) {}

// A repeat of zero or less leaves the string empty.
CString::CString(TCHAR ch, int repeat)
{
    if (repeat > 0)
        m_str.assign(static_cast<size_t>(repeat), ch);
}

CString& CString::operator=(LPCTSTR text)
{
    m_str.assign(orEmpty(text));
    return *this;
}

CString& CString::operator=(TCHAR ch)
{
    m_str.assign(1, ch);
    return *this;
}

CString& CString::operator=(const unsigned char* text)
{
    return *this = reinterpret_cast<LPCTSTR>(text);
}

// After the ASSERT, an out-of-range index returns 0 instead of indexing past m_str.
TCHAR CString::GetAt(int index) const
{
    ASSERT(index >= 0 && index < GetLength());
    if (index < 0 || index >= GetLength())
        return 0;
    return m_str[static_cast<size_t>(index)];
}

// A write at an out-of-range index is dropped.
void CString::SetAt(int index, TCHAR ch)
{
    ASSERT(index >= 0 && index < GetLength());
    if (index >= 0 && index < GetLength())
        m_str[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& s)
{
    m_str += s.m_str;
    return *this;
}

CString& CString::operator+=(LPCTSTR s)
{
    m_str += orEmpty(s);
    return *this;
}

CString& CString::operator+=(TCHAR ch)
{
    m_str += ch;
    return *this;
}

// strcmp stops at the first NUL, so bytes after an embedded NUL in m_str take no part in the
// comparison.
int CString::Compare(LPCTSTR s) const { return std::strcmp(m_str.c_str(), orEmpty(s)); }

// Lowercases each ASCII byte and compares them as unsigned values, returning the difference at the
// first mismatch. For example, "abc" against "ABD" returns 'c' - 'd' = -1. The loop ends when the
// bytes differ or when this string's NUL is reached with the other also at its NUL.
int CString::CompareNoCase(LPCTSTR s) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(orEmpty(s));
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(asciiLower(static_cast<char>(*a)));
        const int cb = static_cast<unsigned char>(asciiLower(static_cast<char>(*b)));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// The count is whatever remains after first, with a negative first counted as 0. For example,
// "hello".Mid(2) asks for 5 - 2 = 3 characters and gives "llo".
CString CString::Mid(int first) const { return Mid(first, GetLength() - std::max(first, 0)); }

// first is clamped to [0, length] before count is clamped to [0, length - first], so clamp's lower
// bound never exceeds its upper bound. For example, with length 5, Mid(3, 10) gives count 2, and
// Mid(9, 1) gives an empty string.
CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_str.data() + first, count);
}

CString CString::Left(int count) const { return Mid(0, count); }

// A count larger than the string returns the whole string, and a negative count returns an empty
// one.
CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

// strspn counts the leading characters that are in charSet. For example, "123abc" with the digits
// as the set gives "123". A null set matches nothing and gives an empty result.
CString CString::SpanIncluding(LPCTSTR charSet) const
{
    return Left(static_cast<int>(std::strspn(m_str.c_str(), orEmpty(charSet))));
}

// strcspn counts the leading characters that are not in charSet. With an empty set, the result
// runs up to the first NUL.
CString CString::SpanExcluding(LPCTSTR charSet) const
{
    return Left(static_cast<int>(std::strcspn(m_str.c_str(), orEmpty(charSet))));
}

void CString::MakeUpper() { std::transform(m_str.begin(), m_str.end(), m_str.begin(), asciiUpper); }
void CString::MakeLower() { std::transform(m_str.begin(), m_str.end(), m_str.begin(), asciiLower); }
void CString::MakeReverse() { std::reverse(m_str.begin(), m_str.end()); }

void CString::TrimLeft() { TrimLeft(kWhiteSpace); }
void CString::TrimRight() { TrimRight(kWhiteSpace); }

// The character is wrapped as a one-character C string. A target of 0 makes an empty set, which
// trims nothing.
void CString::TrimLeft(TCHAR target)
{
    const char set[2] = {target, 0};
    TrimLeft(set);
}

void CString::TrimRight(TCHAR target)
{
    const char set[2] = {target, 0};
    TrimRight(set);
}

// find_first_not_of returns npos when every character is in the set, and then the whole string is
// erased. An empty set returns 0 for a non-empty string, so nothing is erased.
void CString::TrimLeft(LPCTSTR targets)
{
    const std::string set = orEmpty(targets);
    const size_t first = m_str.find_first_not_of(set);
    m_str.erase(0, first == std::string::npos ? m_str.size() : first);
}

// When every character is in the set, the string is cleared. Otherwise everything after last is
// cut, so "ab  " has last = 1 and becomes "ab".
void CString::TrimRight(LPCTSTR targets)
{
    const std::string set = orEmpty(targets);
    const size_t last = m_str.find_last_not_of(set);
    m_str.erase(last == std::string::npos ? 0 : last + 1);
}

// start must lie inside the string. A start equal to the length already returns -1.
int CString::Find(TCHAR ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    const size_t at = m_str.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Unlike the character search, start may equal the length, so Find("", 5) on a five-character
// string returns 5.
int CString::Find(LPCTSTR sub, int start) const
{
    if (start < 0 || start > GetLength())
        return -1;
    const size_t at = m_str.find(orEmpty(sub), static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(TCHAR ch) const
{
    const size_t at = m_str.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// strcspn returns either the index of the first character from the set or the distance to the
// first NUL. The test on m_str[at] turns both the no-match case and a stop at an embedded NUL into
// -1.
int CString::FindOneOf(LPCTSTR charSet) const
{
    const size_t at = std::strcspn(m_str.c_str(), orEmpty(charSet));
    return at < m_str.size() && m_str[at] != 0 ? static_cast<int>(at) : -1;
}

int CString::Replace(TCHAR oldCh, TCHAR newCh)
{
    int count = 0;
    for (char& c : m_str) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

// An empty oldText returns 0 without any change, because an empty pattern would match at every
// position. Matches are taken left to right without overlap, and the output is built separately,
// so the inserted text is never searched again. For example, "aaa" with "aa" replaced by "b" gives
// "ba" and a count of 1.
int CString::Replace(LPCTSTR oldText, LPCTSTR newText)
{
    const std::string from = orEmpty(oldText);
    const std::string to = orEmpty(newText);
    if (from.empty())
        return 0;
    int count = 0;
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = m_str.find(from, pos)) != std::string::npos; pos = at + from.size()) {
        out.append(m_str, pos, at - pos);
        out += to;
        ++count;
    }
    out.append(m_str, pos, std::string::npos);
    m_str.swap(out);
    return count;
}

// The return value is the number of bytes removed, taken from the change in size.
int CString::Remove(TCHAR ch)
{
    const size_t before = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

// A ch of 0 becomes an empty C string, so nothing is inserted.
int CString::Insert(int index, TCHAR ch)
{
    const char text[2] = {ch, 0};
    return Insert(index, text);
}

// The index is clamped, so a negative index inserts at the front and one past the end appends. The
// method returns the new length.
int CString::Insert(int index, LPCTSTR text)
{
    index = std::clamp(index, 0, GetLength());
    m_str.insert(static_cast<size_t>(index), orEmpty(text));
    return GetLength();
}

// A negative index starts at 0, and count is cut to what remains. For example, "hello".Delete(3,
// 10) leaves "hel" and returns 3.
int CString::Delete(int index, int count)
{
    index = std::max(index, 0);
    if (count > 0 && index < GetLength())
        m_str.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

void CString::Format(LPCTSTR format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCTSTR format, va_list args)
{
    // This keeps '.' as the decimal point for %f and the related conversions during both vsnprintf
    // calls.
    ScopedCLocale cLocale;
    va_list probe;
    // The measuring call consumes a va_list, so it works on a copy and leaves args intact for the
    // real write.
    va_copy(probe, args);
    const int needed = std::vsnprintf(nullptr, 0, orEmpty(format), probe);
    va_end(probe);
    // A negative result means formatting failed, and the string is left empty.
    if (needed < 0) {
        m_str.clear();
        return;
    }
    std::string out(static_cast<size_t>(needed), '\0');
    // The size passed is needed + 1 because std::string keeps a terminator slot past size(), and
    // vsnprintf writes its '\0' into that slot.
    std::vsnprintf(out.data(), out.size() + 1, orEmpty(format), args);
    m_str.swap(out);
}

// This only ever grows the string, filling new bytes with NULs. The returned pointer is m_str's
// own storage and stays valid until the next change to the string.
LPTSTR CString::GetBuffer(int minBufLength)
{
    if (minBufLength > GetLength())
        m_str.resize(static_cast<size_t>(minBufLength));
    return m_str.data();
}

// Sets the length exactly. A negative value gives 0.
LPTSTR CString::GetBufferSetLength(int newLength)
{
    m_str.resize(static_cast<size_t>(std::max(newLength, 0)));
    return m_str.data();
}

// A negative newLength measures up to the first NUL. The length can only shrink. For example,
// after GetBuffer(100) and writing "abc", ReleaseBuffer() leaves length 3.
void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(m_str.c_str()));
    m_str.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

// Each binary operator copies its left operand and appends the right one with operator+=.
CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, LPCTSTR b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(LPCTSTR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, TCHAR b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(TCHAR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
