// CArchiveFile: a file that opens and owns one MFC archive on itself.
//
// Threads: one thread at a time, like CFile and CArchive.
// Ownership: the archive belongs to the file from OpenArchive to
// CloseArchive (or Close, or destruction).
//
// Storing never writes over the old file in place: the archive writes a
// temporary beside the file (QnSaveFile, port/win32) and Close puts it in
// the file's place once every byte is on disk, so a failed or interrupted
// save (a full disk, a crash, a kill) leaves the old file as it was. A
// storing file that is destroyed without a successful Close throws its
// temporary away.
#pragma once

#include "qnmfc.h"

class AFX_EXT_CLASS CArchiveFile : public CFile {
public:
    CArchiveFile();
    // A storing file not yet closed is abandoned: the temporary goes and
    // the old file stays. A loading one is closed.
    ~CArchiveFile() override;

    // mode is the archive's direction: CArchive::load (1) opens an existing
    // file for reading only (a read-only file or medium loads),
    // CArchive::store (0) starts a save of the path. False, with no
    // archive, when the file cannot be opened. A file or archive already open
    // is closed first.
    bool OpenArchive(const char* path, unsigned mode);
    // The open archive; there must be one.
    CArchive& Archive();
    // The open archive, or null.
    CArchive* GetArchive();
    // Closes and deletes the archive (flushing a storing one); the file
    // stays open. Throws CFileException* when the flush fails; the archive
    // is gone either way.
    void CloseArchive();
    // CloseArchive, then the file's own Close; a storing file then replaces
    // its target with what was written. Throws CFileException* when a write
    // or the replacement fails; the temporary is gone and the target is
    // untouched then.
    void Close() override;

private:
    void Discard();

    CArchive* m_pArchive;
    QnSaveFile m_save; // open while storing
};
