/*
 * Builds the exception hierarchy. Each class turns its cause code into a message and copies it
 * into the caller's buffer, and file errors turn errno values into cause codes. The AfxThrow
 * helpers throw exceptions by pointer; most are heap objects that the catcher releases through
 * Delete(), while out-of-memory reuses one static object. Delete() frees an exception only when
 * m_bAutoDelete is set.
 */
#include "qnmfc/exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

void CException::Delete()
{
    // An exception with m_bAutoDelete false outlives Delete(), so catch blocks may call it on any
    // exception.
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::CopyMessage(LPCTSTR text, LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    // The help context is cleared even when no text can be copied.
    if (helpContext)
        *helpContext = 0;
    if (!buffer || maxLength == 0)
        return FALSE;
    // Using "%s" keeps the text from being read as a format. snprintf stops at maxLength - 1
    // characters and always terminates: a 40-character message in a 16-byte buffer keeps its first
    // 15 characters.
    std::snprintf(buffer, maxLength, "%s", text);
    return TRUE;
}

BOOL CException::GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    // The base class has no message of its own. It empties any buffer it is given but reports
    // FALSE so callers know no text was supplied.
    CopyMessage("", buffer, maxLength, helpContext);
    return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    return CopyMessage("Out of memory.", buffer, maxLength, helpContext);
}

BOOL CResourceException::GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    return CopyMessage("A system resource could not be obtained.", buffer, maxLength, helpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    return CopyMessage("The operation is not supported.", buffer, maxLength, helpContext);
}

CFileException::CFileException(int cause, LONG osError, LPCTSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
{
}

BOOL CFileException::GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    static const char* const kCauses[] = {
        "no error",
        "an unspecified error occurred",
        "the file was not found",
        "the path is invalid",
        "too many files are open",
        "access was denied",
        "the file is not valid",
        "the current directory cannot be removed",
        "the directory is full",
        "seeking failed",
        "a hardware input/output error occurred",
        "the file is shared by another process",
        "a region of the file is locked",
        "the disk is full",
        "the end of the file was reached",
    };
    // The table is indexed by cause code, so its order must follow the cause constants. Any value
    // below 0 or above endOfFile falls back to the generic text.
    const char* cause = (m_cause >= 0 && m_cause <= endOfFile) ? kCauses[m_cause] : kCauses[generic];
    // The layer refuses to read a pipe, device or socket as a file (ENODEV).
    if (m_cause == invalidFile && m_lOsError == ENODEV)
        cause = "it is a pipe, a device or a socket, not a regular file";
    CString text;
    // The name is included when known, giving for example "File error on a.dat: the file was not
    // found."
    if (m_strFileName.IsEmpty())
        text.Format("File error: %s.", cause);
    else
        text.Format("File error on %s: %s.", (LPCTSTR)m_strFileName, cause);
    return CopyMessage(text, buffer, maxLength, helpContext);
}

int CFileException::OsErrorToException(LONG osError)
{
    // Several errno values share one cause; for instance, EROFS, EISDIR and EEXIST all give
    // accessDenied. Any value not listed gives generic.
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return accessDenied;
    case EBADF:
    case ENODEV:
        return invalidFile;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return generic;
    }
}

// The raw OS error travels with the derived cause, so GetErrorMessage can refine its text, as it
// does for ENODEV.
void CFileException::ThrowOsError(LONG osError, LPCTSTR fileName)
{
    AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

void CFileException::ThrowErrno(int errnoValue, LPCTSTR fileName)
{
    // An errno value is passed through unchanged as the OS error.
    ThrowOsError(errnoValue, fileName);
}

CArchiveException::CArchiveException(int cause, LPCTSTR fileName) : m_cause(cause), m_strFileName(fileName) {}

BOOL CArchiveException::GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext)
{
    static const char* const kCauses[] = {
        "no error",
        "an unspecified error occurred",
        "an archive opened for loading was written to",
        "the archive ended before the record did",
        "an archive opened for storing was read from",
        "the archive holds a damaged length or index",
        "the archive names an unexpected class",
        "the archive holds an unknown version of a record",
    };
    // This follows the same rule as file messages: a cause outside 0..badSchema reads as generic,
    // and the table order must follow the cause constants.
    const char* cause = (m_cause >= 0 && m_cause <= badSchema) ? kCauses[m_cause] : kCauses[generic];
    CString text;
    if (m_strFileName.IsEmpty())
        text.Format("Archive error: %s.", cause);
    else
        text.Format("Archive error on %s: %s.", (LPCTSTR)m_strFileName, cause);
    return CopyMessage(text, buffer, maxLength, helpContext);
}

// Out of memory there may be no room for a new exception object: one
// static instance that Delete() leaves alone serves every thread.
void AfxThrowMemoryException()
{
    static CMemoryException s_outOfMemory(FALSE);
    throw &s_outOfMemory;
}
// These are thrown as heap pointers, and the catcher must release them.
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }

void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName)
{
    throw new CFileException(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR fileName) { throw new CArchiveException(cause, fileName); }
