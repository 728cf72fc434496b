/*
 * Wraps a POSIX file descriptor. Open turns mode flags into open(2) flags, rejects directories and
 * reports failures through an optional CFileException. Read and Write loop until the whole count
 * is moved, retrying on EINTR, and other failures are thrown as CFileException through the errno
 * mapping. The descriptor is released by Close, Abort or the destructor, but the destructor does
 * so only when Open made it. Backslashes in paths become slashes for the write, rename and unlink
 * calls.
 */
#include "qnmfc/file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

// Marked noreturn because ThrowErrno always ends in a throw, so callers need no return after it.
[[noreturn]] void throwErrno(const CString& name) { CFileException::ThrowErrno(errno, name); }

}  // namespace

CString CFile::NativePath(LPCTSTR path)
{
    CString native(path);
    // For example, "dir\\a.txt" becomes "dir/a.txt".
    native.Replace('\\', '/');
    return native;
}

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// Adopts an existing descriptor without owning it, so the destructor leaves it open.
CFile::CFile(int hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR fileName, UINT openFlags) : CFile()
{
    CFileException error;
    // A failed open is rethrown with the cause, OS error and name that Open filled in.
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile()
{
    // Only a descriptor this object opened is closed. Abort ignores close errors, which a
    // destructor must not throw.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    ASSERT(m_hFile == hFileNull);
    m_strFileName = fileName;
    // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
    int flags = O_CLOEXEC;
    // The low two bits select access. Any value other than modeRead or modeWrite, including both
    // bits set, opens the file read-write.
    switch (openFlags & 3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    default:
        flags |= O_RDWR;
        break;
    }
    if (openFlags & modeCreate)
        flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);

    int fd;
    if ((openFlags & 3) == modeRead) {
        // Only a regular file is read, and opening never blocks (the
        // layer's rule for every data file).
        fd = QnOpenDataFile(fileName);
    } else {
        do {
            // The call is repeated when a signal interrupts it; the 0666 permissions are narrowed
            // by the process umask.
            fd = ::open(NativePath(fileName), flags, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    // errno is captured at once, before fstat or close can change it.
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // A directory opens for reading on POSIX but is never a file here.
        struct stat st;
        if (::fstat(fd, &st) != 0)
            failure = errno;
        else if (S_ISDIR(st.st_mode))
            failure = EISDIR;
        if (failure) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        if (error) {
            // A directory yields EISDIR, which maps to accessDenied.
            error->m_cause = CFileException::OsErrorToException(failure);
            error->m_lOsError = failure;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    m_hFile = fd;
    // From here on, the destructor is responsible for closing the descriptor.
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count)
{
    ASSERT(m_hFile != hFileNull);
    UINT done = 0;
    // read may move fewer bytes than asked. The loop goes on until count is met or end of file is
    // reached, so a short result means the end was reached.
    while (done < count) {
        const ssize_t n = ::read(m_hFile, static_cast<BYTE*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno(m_strFileName);
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    ASSERT(m_hFile != hFileNull);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_hFile, static_cast<const BYTE*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno(m_strFileName);
        // A write that moves no bytes would loop forever, so it is reported as a full disk.
        if (n == 0)
            AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        done += static_cast<UINT>(n);
    }
}

LONG CFile::Seek(LONG offset, UINT from)
{
    ASSERT(m_hFile != hFileNull);
    // Any from value other than begin or current seeks from the end.
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_hFile, offset, whence);
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<LONG>(pos);
}

DWORD CFile::GetPosition() const
{
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<DWORD>(pos);
}

DWORD CFile::GetLength() const
{
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        throwErrno(m_strFileName);
    return static_cast<DWORD>(st.st_size);
}

void CFile::SetLength(DWORD newLength)
{
    if (::ftruncate(m_hFile, static_cast<off_t>(newLength)) != 0)
        throwErrno(m_strFileName);
}

// Writes go straight to the descriptor with no buffer, so there is nothing to flush.
void CFile::Flush() {}

void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    const int fd = m_hFile;
    // The handle is cleared before close, so a throw below still leaves the object closed and the
    // destructor will not close it again. EINTR from close is not counted as failure.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (::close(fd) != 0 && errno != EINTR)
        throwErrno(m_strFileName);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const
{
    const CString path = NativePath(m_strFileName);
    // With no slash, ReverseFind gives -1 and Mid(0) keeps the whole name; "/a/b.txt" gives
    // "b.txt".
    return path.Mid(path.ReverseFind('/') + 1);
}

CString CFile::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // Only the last dot is cut, so "b.tar.gz" gives "b.tar", and a name without a dot comes back
    // whole.
    return dot < 0 ? name : name.Left(dot);
}

void CFile::Rename(LPCTSTR oldName, LPCTSTR newName)
{
    if (::rename(NativePath(oldName), NativePath(newName)) != 0)
        throwErrno(oldName);
}

void CFile::Remove(LPCTSTR fileName)
{
    if (::unlink(NativePath(fileName)) != 0)
        throwErrno(fileName);
}
