/*
 * Buffers the bytes passed between serialising code and a CFile, through one buffer used in one
 * direction. In storing mode, m_cur fills toward the buffer's end and flushStore writes the bytes
 * out. In loading mode, m_lim marks the end of valid data and fill or Read refill it from the
 * file. Numbers are encoded as little-endian bytes by putLE and getLE. Counts and strings use
 * short length prefixes that grow through marker values, and CheckCount compares claimed lengths
 * with the bytes actually left before anything is allocated.
 */
#include "qnmfc/archive.h"

#include "qnmfc/file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr UINT kMinBuffer = 128;
constexpr BYTE kLongLength = 0xFF;
constexpr WORD kWideMarker = 0xFFFE;
constexpr WORD kLongerLength = 0xFFFF;
// Long strings are read in steps of this size, so a length that claims more
// than the file holds never allocates more than one step past the data.
constexpr DWORD kStringStep = 1u << 20;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufSize, void* buffer)
    : m_pFile(file), m_nMode(mode), m_nBufSize(std::max<UINT>(static_cast<UINT>(std::max(bufSize, 0)), kMinBuffer))
{
    ASSERT(file != nullptr);
    if (buffer && bufSize >= static_cast<int>(kMinBuffer)) {
        m_buf = static_cast<BYTE*>(buffer);
    } else {
        m_ownBuf.reset(new BYTE[m_nBufSize]);
        m_buf = m_ownBuf.get();
    }
    m_cur = m_buf;
    m_lim = IsLoading() ? m_buf : m_buf + m_nBufSize;
}

CArchive::~CArchive()
{
    if (m_closed || !m_pFile)
        return;
    // Exceptions cannot leave a destructor, so a failing flush is traced and the exception
    // deleted; the unwritten bytes are lost.
    if (IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            flushStore();
        } catch (CException* e) {
            TRACE("CArchive: bytes lost while flushing in the destructor\n");
            e->Delete();
        }
    }
}

void CArchive::fail(int cause) const
{
    AfxThrowArchiveException(cause, m_pFile ? static_cast<LPCTSTR>(m_pFile->GetFilePath()) : nullptr);
}

void CArchive::flushStore()
{
    const UINT pending = static_cast<UINT>(m_cur - m_buf);
    // m_cur is reset before writing, so a Write that throws leaves the buffer empty, and a later
    // flush does not write the same bytes twice.
    m_cur = m_buf;
    if (pending)
        m_pFile->Write(m_buf, pending);
}

void CArchive::fill(UINT wanted)
{
    if (m_closed)
        fail(CArchiveException::generic);
    if (IsStoring())
        fail(CArchiveException::writeOnly);
    UINT have = static_cast<UINT>(m_lim - m_cur);
    if (have >= wanted)
        return;
    // Unread bytes move to the front so the refill can append after them. With 3 bytes left and 4
    // wanted, the 3 bytes move and up to m_nBufSize-3 more are read. wanted must not exceed the
    // buffer size; the callers ask for at most 8.
    std::memmove(m_buf, m_cur, have);
    m_cur = m_buf;
    m_lim = m_buf + have;
    while (have < wanted) {
        const UINT got = m_pFile->Read(m_lim, m_nBufSize - have);
        if (got == 0)
            fail(CArchiveException::endOfFile);
        have += got;
        m_lim += got;
    }
}

// At the end of the file this returns fewer bytes than asked rather than throwing; readExact and
// the extractors turn a short read into endOfFile.
UINT CArchive::Read(void* buffer, UINT count)
{
    if (m_closed)
        fail(CArchiveException::generic);
    if (IsStoring())
        fail(CArchiveException::writeOnly);
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = std::min<UINT>(count, static_cast<UINT>(m_lim - m_cur));
    std::memcpy(out, m_cur, done);
    m_cur += done;
    if (done == count)
        return done;
    // The buffer is drained here. Large blocks go straight to the caller,
    // small remainders through the buffer.
    m_cur = m_lim = m_buf;
    // For example, with a 4096-byte buffer, 100 bytes buffered and 10000 asked, the 100 are copied
    // and 9900 are read directly into the caller's memory.
    if (count - done >= m_nBufSize)
        return done + m_pFile->Read(out + done, count - done);
    // Only one file read refills the buffer here, so the result can be short whenever that read is
    // short.
    const UINT got = m_pFile->Read(m_buf, m_nBufSize);
    m_lim = m_buf + got;
    const UINT take = std::min(got, count - done);
    std::memcpy(out + done, m_cur, take);
    m_cur += take;
    return done + take;
}

void CArchive::readExact(void* out, UINT count)
{
    if (Read(out, count) != count)
        fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (m_closed)
        fail(CArchiveException::generic);
    if (IsLoading())
        fail(CArchiveException::readOnly);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    if (count <= static_cast<UINT>(m_lim - m_cur)) {
        std::memcpy(m_cur, in, count);
        m_cur += count;
        return;
    }
    flushStore();
    // A block at least as large as the buffer is written straight to the file. A smaller block
    // starts the emptied buffer.
    if (count >= m_nBufSize) {
        m_pFile->Write(in, count);
    } else {
        std::memcpy(m_cur, in, count);
        m_cur += count;
    }
}

void CArchive::Flush()
{
    if (m_closed)
        return;
    if (IsStoring()) {
        flushStore();
        m_pFile->Flush();
    } else if (m_cur != m_lim) {
        // When loading, the file is seeked back by the unread bytes, so its position matches what
        // the caller has consumed.
        m_pFile->Seek(-static_cast<LONG>(m_lim - m_cur), CFile::current);
        m_cur = m_lim = m_buf;
    }
}

void CArchive::Close()
{
    if (m_closed)
        return;
    Flush();
    m_closed = true;
}

void CArchive::Abort() { m_closed = true; }

void CArchive::WriteString(LPCTSTR text)
{
    if (text)
        Write(text, static_cast<UINT>(std::strlen(text)));
}

BOOL CArchive::ReadString(CString& line)
{
    CString text;
    bool any = false;
    char c;
    // Bytes are read one at a time up to and including '\n'. An empty line still returns TRUE;
    // FALSE comes only when no byte at all was left.
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        text += c;
    }
    if (!any)
        return FALSE;
    if (!text.IsEmpty() && text[text.GetLength() - 1] == '\r')
        text = text.Left(text.GetLength() - 1);
    line = text;
    return TRUE;
}

void CArchive::WriteCount(DWORD_PTR count)
{
    // Counts below 0xFFFF take one WORD. 0xFFFF itself is the marker, so it goes in long form:
    // 70000 becomes FF FF, then 70 11 01 00.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
        return;
    }
    if (count > 0xFFFFFFFFu)
        fail(CArchiveException::badIndex);
    *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(count);
}

DWORD_PTR CArchive::ReadCount()
{
    WORD w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    DWORD d;
    *this >> d;
    return d;
}

unsigned long long CArchive::remainingInFile() const
{
    try {
        const DWORD pos = m_pFile->GetPosition();
        const DWORD len = m_pFile->GetLength();
        // The bytes left are the unread buffered bytes plus the rest of the file beyond the
        // position already read into the buffer.
        return static_cast<unsigned long long>(m_lim - m_cur) + (len > pos ? len - pos : 0);
    } catch (CException* e) {
        // A stream without a length (a pipe): counts are checked by reading.
        e->Delete();
        return ULLONG_MAX;
    }
}

void CArchive::CheckCount(DWORD_PTR count, UINT minBytes)
{
    if (!IsLoading() || minBytes == 0)
        return;
    const unsigned long long remaining = remainingInFile();
    if (remaining == ULLONG_MAX)
        return;
    // Dividing the remaining bytes, rather than multiplying count by minBytes, avoids overflow.
    // For example, count 1000 with minBytes 4 and 400 bytes left fails because 1000 > 100.
    if (count > remaining / minBytes)
        fail(CArchiveException::endOfFile);
}

namespace {

template <class T>
void putLE(BYTE* p, T v)
{
    // Byte i holds bits 8i and up, so the WORD 0x1234 is stored as 34 12.
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<BYTE>(static_cast<unsigned long long>(v) >> (8 * i));
}

template <class T>
T getLE(const BYTE* p)
{
    unsigned long long v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<unsigned long long>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

}  // namespace

CArchive& CArchive::operator<<(BYTE v)
{
    BYTE b[1];
    putLE(b, v);
    Write(b, sizeof b);
    return *this;
}

CArchive& CArchive::operator<<(WORD v)
{
    BYTE b[2];
    putLE(b, v);
    Write(b, sizeof b);
    return *this;
}

CArchive& CArchive::operator<<(DWORD v)
{
    BYTE b[4];
    putLE(b, v);
    Write(b, sizeof b);
    return *this;
}

CArchive& CArchive::operator<<(float v)
{
    // A float is stored as the DWORD with the same bits, so it round-trips exactly.
    DWORD bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    unsigned long long bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    BYTE b[8];
    putLE(b, bits);
    Write(b, sizeof b);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& v)
{
    fill(1);
    v = *m_cur++;
    return *this;
}

CArchive& CArchive::operator>>(WORD& v)
{
    fill(2);
    v = getLE<WORD>(m_cur);
    m_cur += 2;
    return *this;
}

CArchive& CArchive::operator>>(DWORD& v)
{
    fill(4);
    v = getLE<DWORD>(m_cur);
    m_cur += 4;
    return *this;
}

CArchive& CArchive::operator>>(float& v)
{
    DWORD bits;
    *this >> bits;
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    fill(8);
    const unsigned long long bits = getLE<unsigned long long>(m_cur);
    m_cur += 8;
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& operator<<(CArchive& ar, LPCTSTR s)
{
    return ar << CString(s);
}

CArchive& operator<<(CArchive& ar, const CString& s)
{
    const DWORD length = static_cast<DWORD>(s.GetLength());
    // Lengths below 255 take one byte, lengths below 0xFFFE take FF and a WORD, and longer lengths
    // take FF FF FF and a DWORD. For example, length 300 is written as FF 2C 01.
    if (length < kLongLength) {
        ar << static_cast<BYTE>(length);
    } else if (length < kWideMarker) {
        ar << kLongLength << static_cast<WORD>(length);
    } else {
        ar << kLongLength << kLongerLength << length;
    }
    ar.Write(static_cast<LPCTSTR>(s), length);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& s)
{
    BYTE b;
    ar >> b;
    DWORD length = b;
    if (b == kLongLength) {
        WORD w;
        ar >> w;
        length = w;
        // 0xFFFE announces a wide-character string, which this byte-string
        // layer never writes and cannot hold.
        if (w == kWideMarker)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFile()->GetFilePath());
        if (w == kLongerLength)
            ar >> length;
    }
    // CString lengths are int, so a larger length cannot be held. CheckCount then requires one
    // byte of data per character.
    if (length > static_cast<DWORD>(INT_MAX))
        AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFile()->GetFilePath());
    ar.CheckCount(length, 1);

    CString text;
    // The buffer grows one step at a time as data arrives, so a false length on a stream without a
    // known size allocates at most one step beyond what was read. A length of 2500000 reads
    // 1048576, 1048576, then 402848 bytes.
    for (DWORD got = 0; got < length;) {
        const DWORD step = std::min(length - got, kStringStep);
        char* p = text.GetBufferSetLength(static_cast<int>(got + step));
        if (ar.Read(p + got, step) != step)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetFile()->GetFilePath());
        got += step;
    }
    s = text;
    return ar;
}
