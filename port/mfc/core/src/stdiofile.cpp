/*
 * Places a stdio stream over a CFile descriptor. Open lets CFile open and check the file, then
 * fdopen wraps the descriptor, and reads, writes, seeks and line input go through the stream's
 * buffer. The stream and descriptor share one file, so GetLength and SetLength flush the stream
 * before using the descriptor calls. Close and Abort close the stream, which closes the descriptor
 * too, and clear both handles so the base destructor does nothing.
 */
#include "qnmfc/stdiofile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile() : m_pStream(nullptr) {}

// A wrapped stream is not owned: m_bCloseOnDelete stays FALSE, so destruction leaves it open.
CStdioFile::CStdioFile(FILE* stream) : CFile(stream ? fileno(stream) : static_cast<int>(hFileNull)), m_pStream(stream)
{
}

CStdioFile::CStdioFile(LPCTSTR fileName, UINT openFlags) : CStdioFile()
{
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // Abort clears m_hFile, so the CFile destructor that runs next does not close the descriptor a
    // second time.
    if (m_pStream && m_bCloseOnDelete)
        Abort();
}

// The descriptor is opened with CFile's rules (create, truncate, access),
// then given a stream whose mode never truncates or appends by itself.
BOOL CStdioFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    // typeText and typeBinary are removed before CFile sees the flags. ReadString handles line
    // endings instead.
    if (!CFile::Open(fileName, openFlags & ~static_cast<UINT>(typeText | typeBinary), error))
        return FALSE;
    const UINT access = openFlags & 3;
    // The stream mode must match the descriptor's access, or fdopen fails.
    m_pStream = ::fdopen(m_hFile, access == modeRead ? "rb" : access == modeWrite ? "wb" : "r+b");
    if (!m_pStream) {
        const int failure = errno;
        // On failure, the descriptor is closed, so nothing stays open.
        CFile::Abort();
        if (error) {
            error->m_cause = CFileException::OsErrorToException(failure);
            error->m_lOsError = failure;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    return TRUE;
}

UINT CStdioFile::Read(void* buffer, UINT count)
{
    const size_t n = std::fread(buffer, 1, count, m_pStream);
    // A short count by itself means end of file. Only a set error flag throws, and the flag is
    // cleared first so the stream stays usable.
    if (n < count && std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        CFileException::ThrowErrno(errno, m_strFileName);
    }
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* buffer, UINT count)
{
    if (std::fwrite(buffer, 1, count, m_pStream) != count) {
        std::clearerr(m_pStream);
        CFileException::ThrowErrno(errno, m_strFileName);
    }
}

LONG CStdioFile::Seek(LONG offset, UINT from)
{
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    if (std::fseek(m_pStream, offset, whence) != 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<LONG>(std::ftell(m_pStream));
}

DWORD CStdioFile::GetPosition() const
{
    const long pos = std::ftell(m_pStream);
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<DWORD>(pos);
}

DWORD CStdioFile::GetLength() const
{
    // Buffered writes are pushed to the descriptor first, so fstat sees them.
    if (std::fflush(m_pStream) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
    return CFile::GetLength();
}

void CStdioFile::SetLength(DWORD newLength)
{
    // The buffer is flushed first, so pending data cannot be written past the new length
    // afterwards.
    if (std::fflush(m_pStream) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
    CFile::SetLength(newLength);
}

void CStdioFile::Flush()
{
    if (m_pStream && std::fflush(m_pStream) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Close()
{
    if (!m_pStream)
        return;
    FILE* stream = m_pStream;
    // Both handles are cleared before fclose, so a throw still leaves the object closed. fclose
    // closes the descriptor as well.
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (std::fclose(stream) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Abort()
{
    if (m_pStream)
        std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

BOOL CStdioFile::ReadString(CString& line)
{
    CString text;
    bool any = false;
    // Reads one byte at a time through the newline, which is not kept.
    for (int c; (c = std::fgetc(m_pStream)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        text += static_cast<char>(c);
    }
    if (std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        CFileException::ThrowErrno(errno, m_strFileName);
    }
    // FALSE comes back only when nothing at all was read, so an empty line still returns TRUE.
    if (!any)
        return FALSE;
    // A CRLF ending loses its carriage return, so "abc\r\n" gives "abc".
    if (!text.IsEmpty() && text[text.GetLength() - 1] == '\r')
        text = text.Left(text.GetLength() - 1);
    line = text;
    return TRUE;
}

LPTSTR CStdioFile::ReadString(LPTSTR buffer, UINT maxLength)
{
    if (!buffer || maxLength == 0)
        return nullptr;
    // fgets keeps the newline and stops after maxLength - 1 bytes, so a long line arrives in
    // pieces.
    if (!std::fgets(buffer, static_cast<int>(std::min<UINT>(maxLength, INT_MAX)), m_pStream)) {
        if (std::ferror(m_pStream)) {
            std::clearerr(m_pStream);
            CFileException::ThrowErrno(errno, m_strFileName);
        }
        return nullptr;
    }
    const size_t n = std::strlen(buffer);
    // CRLF becomes LF in place, shortening the string by one.
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = 0;
    }
    return buffer;
}

void CStdioFile::WriteString(LPCTSTR text)
{
    // A null text writes nothing.
    if (text && std::fputs(text, m_pStream) == EOF)
        CFileException::ThrowErrno(errno, m_strFileName);
}
