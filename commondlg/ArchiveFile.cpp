#include "ArchiveFile.h"

#include <cstdio>
#include <unistd.h>

CArchiveFile::CArchiveFile() : m_pArchive(NULL) {}

CArchiveFile::~CArchiveFile()
{
    try {
        if (m_strTarget.IsEmpty())
            Close();
        else
            Discard();
    } catch (CException* e) {
        e->Delete();
    }
}

bool CArchiveFile::OpenArchive(const char* path, unsigned mode)
{
    if (m_pArchive != NULL || m_hFile != hFileNull)
        Close();
    if (path == NULL)
        return false;
    const bool loading = (mode & CArchive::load) != 0;
    const CString target(path);
    const CString opened = loading ? target : target + ".tmp";
    const UINT flags = loading ? CFile::modeRead : (CFile::modeCreate | CFile::modeReadWrite);
    if (!Open(opened, flags))
        return false;
    m_strTarget = loading ? CString() : target;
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
    if (m_strTarget.IsEmpty()) {
        CloseArchive();
        if (m_hFile != hFileNull)
            CFile::Close();
        return;
    }
    const CString target = m_strTarget;
    const CString temp = target + ".tmp";
    try {
        CloseArchive();
        if (m_hFile != hFileNull)
            CFile::Close();
    } catch (...) {
        Discard();
        throw;
    }
    m_strTarget.Empty();
    if (std::rename(temp, target) != 0) {
        const int error = errno;
        ::unlink(temp);
        AfxThrowFileException(CFileException::OsErrorToException(error), error, target);
    }
}

void CArchiveFile::Discard()
{
    const CString temp = m_strTarget + ".tmp";
    m_strTarget.Empty();
    if (m_pArchive != NULL) {
        m_pArchive->Abort();
        delete m_pArchive;
        m_pArchive = NULL;
    }
    if (m_hFile != hFileNull)
        CFile::Abort();
    ::unlink(temp);
}
