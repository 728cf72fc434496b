// MFC-shaped exceptions. They are thrown by pointer, allocated with new:
//     throw new CFileException(...);   or   AfxThrowFileException(...);
// and the catcher calls Delete() when done:
//     catch (CException* e) { ...; e->Delete(); }
// Delete() frees the object only when it was allocated on the heap by the
// thrower (auto-delete); for an exception object that lives on the stack it
// does nothing.
#pragma once

#include "qnmfc/object.h"
#include "qnmfc/string.h"

class AFX_EXT_CLASS CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    void Delete();
    // Writes a readable description into buffer (always terminated when
    // maxLength > 0); helpContext, when given, receives 0.
    virtual BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext = nullptr);

    BOOL m_bAutoDelete;

protected:
    static BOOL CopyMessage(LPCTSTR text, LPTSTR buffer, UINT maxLength, UINT* helpContext);
};

class AFX_EXT_CLASS CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    using CException::CException;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext = nullptr) override;
};

class AFX_EXT_CLASS CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    using CException::CException;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext = nullptr) override;
};

class AFX_EXT_CLASS CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    using CException::CException;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext = nullptr) override;
};

class AFX_EXT_CLASS CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr);
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext = nullptr) override;

    // Maps an errno value to one of the causes above.
    static int OsErrorToException(LONG osError);
    static int ErrnoToException(int errnoValue) { return OsErrorToException(errnoValue); }
    [[noreturn]] static void ThrowOsError(LONG osError, LPCTSTR fileName = nullptr);
    [[noreturn]] static void ThrowErrno(int errnoValue, LPCTSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;   // errno of the failing call, -1 when none
    CString m_strFileName;
};

class AFX_EXT_CLASS CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, LPCTSTR fileName = nullptr);
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, UINT* helpContext = nullptr) override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] AFX_EXT_CLASS void AFXAPI AfxThrowMemoryException();
[[noreturn]] AFX_EXT_CLASS void AFXAPI AfxThrowResourceException();
[[noreturn]] AFX_EXT_CLASS void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] AFX_EXT_CLASS void AFXAPI AfxThrowFileException(int cause, LONG osError = -1,
                                                             LPCTSTR fileName = nullptr);
[[noreturn]] AFX_EXT_CLASS void AFXAPI AfxThrowArchiveException(int cause, LPCTSTR fileName = nullptr);

// The old macro spelling of try/catch that MFC code uses.
#define TRY try
#define CATCH(class_name, e) catch (class_name * e)
#define AND_CATCH(class_name, e) catch (class_name * e)
#define END_CATCH
#define CATCH_ALL(e) catch (CException * e)
#define AND_CATCH_ALL(e) catch (CException * e)
#define END_CATCH_ALL
#define THROW(e) throw e
#define THROW_LAST() throw
