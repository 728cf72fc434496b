// CStdioFile: a CFile read and written through a C stream, with text lines.
// Lines are read up to "\n" or "\r\n" (both accepted in every mode) and
// written as given, so "\n" stays "\n". Same threading rules as CFile.
#pragma once

#include "qnmfc/file.h"

#include <cstdio>

class AFX_EXT_CLASS CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    // Wraps an open stream; it is not closed by the destructor.
    explicit CStdioFile(FILE* stream);
    CStdioFile(LPCTSTR fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetPosition() const override;
    DWORD GetLength() const override;
    void SetLength(DWORD newLength) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    // The text of the next line without its line end; FALSE at the end of
    // the file when nothing was left.
    virtual BOOL ReadString(CString& line);
    // At most maxLength-1 bytes of the next line, its end given as one "\n";
    // null at the end of the file.
    virtual LPTSTR ReadString(LPTSTR buffer, UINT maxLength);
    virtual void WriteString(LPCTSTR text);

    FILE* m_pStream;
};
