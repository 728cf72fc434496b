// CDirectoryListing: the files and (optionally recursively) the sub-folders
// of a folder, as the plug-in scans use them. Hidden entries are skipped;
// on this platform a name beginning with '.' is hidden.
//
// The search changes the process's current directory and leaves the listed
// folder current: no other thread may depend on the current directory
// while a listing is made.
//
// Ownership: the listing that searched owns its file list, its sub-folder
// list and the sub-listings, and frees them. Copies share them without
// owning them, so a copy must not outlive the listing it was made from.
#pragma once

#include "qnmfc.h"

class AFX_EXT_CLASS CDirectoryListing {
public:
    CDirectoryListing();
    // When `folder` can be made current, the path becomes the full current
    // directory and the folder is searched with the two patterns (recursing
    // into sub-folders when `recurse` is non-zero); otherwise the path stays
    // empty and nothing is listed.
    CDirectoryListing(CString folder, CString filePattern, CString folderPattern, int recurse);
    CDirectoryListing(const CDirectoryListing& other);
    CDirectoryListing& operator=(const CDirectoryListing& other);
    ~CDirectoryListing();

    CString Name();
    // Null when nothing was searched.
    CStringArray* Files();
    // Sub-folder listings (relative paths); null when nothing was searched.
    CArray<CDirectoryListing*, CDirectoryListing*>* Folders();

private:
    void Search(const CString& filePattern, const CString& folderPattern, int recurse);
    void Release();

    CString m_strPath;
    CStringArray* m_pFiles;
    CArray<CDirectoryListing*, CDirectoryListing*>* m_pFolders;
    bool m_bOwnsLists;
};
