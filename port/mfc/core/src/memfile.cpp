/*
 * Holds a file's bytes in one memory buffer. Writes grow the buffer in multiples of the grow step,
 * while reads and seeks move a position against the logical size. The buffer is freed on close or
 * destruction only when this object owns it. Attach lends a caller's buffer, and Detach hands the
 * current buffer to the caller.
 */
#include "qnmfc/memfile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) : m_nGrowBytes(growBytes)
{
    Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile() { freeOwned(); }

void CMemFile::freeOwned()
{
    // A buffer lent through Attach is never freed here. Afterwards, the object owns whatever it
    // allocates next.
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = true;
}

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes)
{
    freeOwned();
    m_lpBuffer = buffer;
    // A null buffer gives an empty file, whatever size says.
    m_nBufferSize = m_nFileSize = buffer ? size : 0;
    m_nGrowBytes = growBytes;
    // The lent buffer is not owned. Growing past its end copies it into a new owned buffer, and
    // this is allowed only when growBytes is non-zero.
    m_bAutoDelete = false;
}

BYTE* CMemFile::Detach()
{
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = true;
    return buffer;
}

// A memory file has no name to open, so this always fails with the generic cause.
BOOL CMemFile::Open(LPCTSTR, UINT, CFileException* error)
{
    if (error)
        error->m_cause = CFileException::generic;
    return FALSE;
}

void CMemFile::growTo(size_t bytes)
{
    if (bytes <= m_nBufferSize)
        return;
    if (bytes > 0xFFFFFFFFu || (m_nGrowBytes == 0 && !m_bAutoDelete))
        AfxThrowMemoryException();
    const size_t step = std::max<size_t>(m_nGrowBytes, 1);
    // The size is rounded up to a multiple of the step, capped at 0xFFFFFFFF; with growBytes 1024,
    // a need of 3000 bytes gives 3072.
    const size_t capacity = std::min<size_t>((bytes + step - 1) / step * step, 0xFFFFFFFFu);
    BYTE* data = static_cast<BYTE*>(std::malloc(capacity));
    if (!data)
        AfxThrowMemoryException();
    // Only the logical size is copied, because bytes past it hold nothing yet.
    if (m_nFileSize)
        std::memcpy(data, m_lpBuffer, m_nFileSize);
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = data;
    m_nBufferSize = static_cast<DWORD>(capacity);
    m_bAutoDelete = true;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    // A position beyond the end reads nothing.
    if (m_nPosition >= m_nFileSize)
        return 0;
    const UINT n = std::min<UINT>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    const size_t end = static_cast<size_t>(m_nPosition) + count;
    growTo(end);
    // A write after a seek past the end zero-fills the gap; with size 10, a write at 20 zeroes
    // bytes 10 to 19.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = static_cast<DWORD>(end);
    m_nFileSize = std::max<DWORD>(m_nFileSize, m_nPosition);
}

LONG CMemFile::Seek(LONG offset, UINT from)
{
    const long long base = from == begin ? 0 : from == current ? m_nPosition : m_nFileSize;
    const long long pos = base + offset;
    // Seeking past the end is allowed; it changes the size only at the next write.
    if (pos < 0 || pos > LONG_MAX)
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    m_nPosition = static_cast<DWORD>(pos);
    return static_cast<LONG>(pos);
}

void CMemFile::SetLength(DWORD newLength)
{
    growTo(newLength);
    if (newLength > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, newLength - m_nFileSize);
    m_nFileSize = newLength;
    // Shrinking pulls a later position back to the new end.
    m_nPosition = std::min(m_nPosition, m_nFileSize);
}

void CMemFile::Close() { freeOwned(); }

void CMemFile::Abort() { freeOwned(); }
