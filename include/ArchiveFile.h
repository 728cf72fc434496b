// CArchiveFile: a file that opens and owns one MFC archive on itself.
//
// Threads: one thread at a time, like CFile and CArchive.
// Ownership: the archive belongs to the file from OpenArchive to
// CloseArchive (or Close, or destruction).
#pragma once

#include "qnmfc.h"

class AFX_EXT_CLASS CArchiveFile : public CFile {
public:
    CArchiveFile();
    // Closes the archive (a storing one is flushed) and the file. A write
    // error at that point cannot be reported and is dropped: call Close()
    // to see it.
    ~CArchiveFile() override;

    // mode is the archive's direction: CArchive::load (1) opens an existing
    // file for reading and writing, CArchive::store (0) creates or
    // truncates it. False, with no archive, when the file cannot be opened.
    // A file or archive already open is closed first.
    bool OpenArchive(const char* path, unsigned mode);
    // The open archive; there must be one.
    CArchive& Archive();
    // The open archive, or null.
    CArchive* GetArchive();
    // Closes and deletes the archive (flushing a storing one); the file
    // stays open. Throws CFileException* when the flush fails; the archive
    // is gone either way.
    void CloseArchive();
    // CloseArchive, then the file's own Close.
    void Close() override;

private:
    CArchive* m_pArchive;
};
