#include "ArchiveFile.h"

CArchiveFile::CArchiveFile() : m_pArchive(NULL) {}

CArchiveFile::~CArchiveFile()
{
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    }
}

bool CArchiveFile::OpenArchive(const char* path, unsigned mode)
{
    if (m_pArchive != NULL || m_hFile != hFileNull)
        Close();
    const UINT flags = (mode & CArchive::load) ? (CFile::modeReadWrite)
                                               : (CFile::modeCreate | CFile::modeReadWrite);
    if (path == NULL || !Open(path, flags))
        return false;
    m_pArchive = new CArchive(this, mode, 4096);
    return m_pArchive != NULL;
}

CArchive& CArchiveFile::Archive() { return *m_pArchive; }

CArchive* CArchiveFile::GetArchive() { return m_pArchive; }

void CArchiveFile::CloseArchive()
{
    if (m_pArchive == NULL)
        return;
    CArchive* archive = m_pArchive;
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
    CloseArchive();
    if (m_hFile != hFileNull)
        CFile::Close();
}
