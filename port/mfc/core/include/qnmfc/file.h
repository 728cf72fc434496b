// CFile: an unbuffered file on a POSIX descriptor with MFC's open flags.
//
// Paths may use '\\' or '/' as separators; the file is opened with '/'.
// Share modes have no POSIX counterpart and are accepted and ignored; the
// descriptor is never inherited by child processes. Failures throw
// CFileException*, except Open, which reports through its return value and
// the optional exception record. A file object belongs to one thread at a
// time. Sizes and positions are 32-bit, as the archives that use them.
#pragma once

#include "qnmfc/exception.h"
#include "qnmfc/object.h"
#include "qnmfc/string.h"

class AFX_EXT_CLASS CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = static_cast<int>(0x8000)
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    enum { hFileNull = -1 };

    CFile();
    // Wraps an open descriptor; the destructor leaves it open, Close() closes it.
    explicit CFile(int hFile);
    // Opens or throws CFileException*.
    CFile(LPCTSTR fileName, UINT openFlags);
    // Closes a file that Open opened, ignoring errors.
    ~CFile() override;

    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);      // fewer bytes only at the end
    virtual void Write(const void* buffer, UINT count);
    virtual LONG Seek(LONG offset, UINT from);        // returns the new position
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
    virtual DWORD GetPosition() const;
    virtual DWORD GetLength() const;
    virtual void SetLength(DWORD newLength);
    // Written bytes already reach the system on every Write; nothing is buffered here.
    virtual void Flush();
    virtual void Close();
    // Closes without reporting errors; safe on a closed file.
    virtual void Abort();

    virtual CString GetFileName() const;   // last path component
    virtual CString GetFileTitle() const;  // last component without its extension
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual void SetFilePath(LPCTSTR newName) { m_strFileName = newName; }

    static void PASCAL Rename(LPCTSTR oldName, LPCTSTR newName);
    static void PASCAL Remove(LPCTSTR fileName);

    // '\\' separators turned into '/'.
    static CString NativePath(LPCTSTR path);

    int m_hFile;
    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};
