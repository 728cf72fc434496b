/*
 * Wraps a CArchive over a file opened for reading or, for writing, over a descriptor borrowed from
 * m_save; Close flushes the archive and then commits a save, while Discard and the destructor
 * abandon an open save instead.
 */
#include "ArchiveFile.h"

#include <cerrno>

CArchiveFile::CArchiveFile() : m_pArchive(NULL) {}

CArchiveFile::~CArchiveFile()
{
    // An unfinished save is abandoned rather than committed, and any CException is deleted here
    // instead of leaving the destructor.
    try {
        if (m_save.IsOpen())
            Discard();
        else
            Close();
    } catch (CException* e) {
        e->Delete();
    }
}

bool CArchiveFile::OpenArchive(const char* path, unsigned mode)
{
    if (m_pArchive != NULL || m_hFile != hFileNull || m_save.IsOpen())
        Close();
    if (path == NULL)
        return false;
    if ((mode & CArchive::load) != 0) {
        if (!Open(path, CFile::modeRead))
            return false;
    } else {
        if (!m_save.Begin(path))
            return false;
        // The descriptor stays the save's: the file only borrows it.
        m_hFile = m_save.Fd();
        m_bCloseOnDelete = FALSE;
        m_strFileName = path;
    }
    m_pArchive = new CArchive(this, mode, 4096);
    return true;
}

CArchive& CArchiveFile::Archive() { return *m_pArchive; }

CArchive* CArchiveFile::GetArchive() { return m_pArchive; }

void CArchiveFile::CloseArchive()
{
    if (m_pArchive == NULL)
        return;
    CArchive* archive = m_pArchive;
    // Cleared before Close, so a throwing Close leaves no dangling pointer; the archive is deleted
    // either way.
    m_pArchive = NULL;
    try {
        archive->Close();
    } catch (...) {
        delete archive;
        throw;
    }
    delete archive;
}

void CArchiveFile::Close()
{
    if (!m_save.IsOpen()) {
        CloseArchive();
        if (m_hFile != hFileNull)
            CFile::Close();
        return;
    }
    try {
        // A failed flush abandons the save before rethrowing, so partial output is never
        // committed.
        CloseArchive();
    } catch (...) {
        Discard();
        throw;
    }
    m_hFile = hFileNull;
    if (!m_save.Commit()) {
        // errno is captured before anything else can change it.
        const int error = errno;
        AfxThrowFileException(CFileException::OsErrorToException(error), error, m_strFileName);
    }
}

void CArchiveFile::Discard()
{
    if (m_pArchive != NULL) {
        m_pArchive->Abort();
        delete m_pArchive;
        m_pArchive = NULL;
    }
    m_hFile = hFileNull;
    m_save.Abandon();
}
