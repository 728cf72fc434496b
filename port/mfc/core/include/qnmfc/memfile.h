// CMemFile: a CFile whose bytes live in memory. It grows in steps of
// growBytes when written past its end; an attached buffer is never freed or
// resized by the file (growing past it copies into the file's own storage,
// and a growBytes of 0 refuses to grow with CMemoryException*).
#pragma once

#include "qnmfc/file.h"

class AFX_EXT_CLASS CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Hands the bytes to the caller (free() them when the file allocated
    // them) and leaves the file empty.
    BYTE* Detach();

    BOOL Open(LPCTSTR, UINT, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetPosition() const override { return m_nPosition; }
    DWORD GetLength() const override { return m_nFileSize; }
    void SetLength(DWORD newLength) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;

private:
    void growTo(size_t bytes);
    void freeOwned();

    BYTE* m_lpBuffer = nullptr;
    UINT m_nGrowBytes;
    DWORD m_nPosition = 0;
    DWORD m_nBufferSize = 0;
    DWORD m_nFileSize = 0;
    bool m_bAutoDelete = true;
};
