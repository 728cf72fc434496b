/*
 * A tree of directory listings: each node holds the names of files matching a pattern and a child
 * node for each subfolder, found by moving the process's current directory. Only the node that ran
 * Search owns its lists and frees them, children included; a copy points at the same lists without
 * owning them.
 */
#include "DirectoryListing.h"

#include "qnwin.h"

#include <limits.h>

namespace {

bool Hidden(const WIN32_FIND_DATAA& entry)
{
    // The leading-dot test also skips the "." and ".." entries.
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || entry.cFileName[0] == '.';
}

bool IsDirectory(const WIN32_FIND_DATAA& entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A linked folder is listed but never entered: it may lead back into the tree
// (a loop) or anywhere else.
bool IsLink(const WIN32_FIND_DATAA& entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The full current directory, or empty when it cannot be read.
CString CurrentDirectory()
{
    char current[PATH_MAX];
    // When the buffer is too small the call returns the size it needs, so n >= sizeof current,
    // which gives an empty result.
    const DWORD n = ::GetCurrentDirectory(sizeof current, current);
    return n == 0 || n >= sizeof current ? CString() : CString(current);
}

} // namespace

CDirectoryListing::CDirectoryListing() : m_pFiles(NULL), m_pFolders(NULL), m_bOwnsLists(false) {}

CDirectoryListing::CDirectoryListing(CString folder, CString filePattern, CString folderPattern, int recurse)
    : m_pFiles(NULL), m_pFolders(NULL), m_bOwnsLists(false)
{
    // The constructor changes the process's current directory and leaves it there; if that fails
    // the node has no lists and Files() returns NULL.
    if (!SetCurrentDirectory(folder))
        return;
    // The top node is named by its full path, each child only by its entry name.
    m_strPath = CurrentDirectory();
    Search(filePattern, folderPattern, recurse);
}

CDirectoryListing::CDirectoryListing(const CDirectoryListing& other)
    : m_strPath(other.m_strPath), m_pFiles(other.m_pFiles), m_pFolders(other.m_pFolders), m_bOwnsLists(false)
{
}

CDirectoryListing& CDirectoryListing::operator=(const CDirectoryListing& other)
{
    if (this != &other) {
        Release();
        m_strPath = other.m_strPath;
        m_pFiles = other.m_pFiles;
        m_pFolders = other.m_pFolders;
        m_bOwnsLists = false;
    }
    return *this;
}

CDirectoryListing::~CDirectoryListing() { Release(); }

CString CDirectoryListing::Name() { return m_strPath; }

CStringArray* CDirectoryListing::Files() { return m_pFiles; }

CArray<CDirectoryListing*, CDirectoryListing*>* CDirectoryListing::Folders() { return m_pFolders; }

void CDirectoryListing::Search(const CString& filePattern, const CString& folderPattern, int recurse)
{
    Release();
    m_pFiles = new CStringArray;
    m_pFiles->SetSize(0, 32);
    m_pFolders = new CArray<CDirectoryListing*, CDirectoryListing*>;
    m_pFolders->SetSize(0, 32);
    m_bOwnsLists = true;

    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFile(filePattern, &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!Hidden(entry) && !IsDirectory(entry))
                m_pFiles->Add(entry.cFileName);
        } while (FindNextFile(find, &entry));
        FindClose(find);
    }

    find = FindFirstFile(folderPattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // Coming back goes by the remembered path, never "..": the way in may
    // not be the way out.
    const CString here = recurse ? CurrentDirectory() : CString();
    do {
        if (Hidden(entry) || !IsDirectory(entry))
            continue;
        CDirectoryListing* sub = new CDirectoryListing;
        sub->m_strPath = entry.cFileName;
        m_pFolders->Add(sub);
        // A folder not entered is still listed, as a child whose lists stay NULL. The same two
        // patterns are applied inside each folder entered.
        if (recurse && !IsLink(entry) && !here.IsEmpty() && SetCurrentDirectory(entry.cFileName)) {
            sub->Search(filePattern, folderPattern, recurse);
            SetCurrentDirectory(here);
        }
    } while (FindNextFile(find, &entry));
    FindClose(find);
}

void CDirectoryListing::Release()
{
    if (m_bOwnsLists) {
        for (int i = 0; m_pFolders && i < m_pFolders->GetSize(); ++i)
            delete (*m_pFolders)[i];
        delete m_pFolders;
        delete m_pFiles;
    }
    m_pFiles = NULL;
    m_pFolders = NULL;
    m_bOwnsLists = false;
}
