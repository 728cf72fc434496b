// CQnImageConsumerRoster: every listed consumer library loaded at once, one
// of them current.
//
// Record (CArchive): current index, the paths (CStringArray), then each
// loaded consumer's SaveConfig record in list order.
//
// Threads: the controlling (GUI) thread, while no consumer runs.
// Ownership: the roster owns the libraries, which own their consumers;
// callers that keep a consumer drop it before the roster reloads.
#pragma once

#include "QnImageConsumerDll.h"

class CQnReceivedLibraries;

class AFX_EXT_CLASS CQnImageConsumerRoster {
public:
    CQnImageConsumerRoster();
    ~CQnImageConsumerRoster();

    // Loads one library; on success keeps it (and the path, with addPath).
    bool Load(char* path, bool addPath);
    // Loads the listed paths in order, at most 50 attempts; a path that
    // fails leaves the list. Always true.
    bool LoadRoster();
    CQnImageConsumer* GetImageConsumer();
    CQnImageConsumer* GetImageConsumer(int index);
    CQnImageConsumer* GetImageConsumer(char* name);
    void GetAllName(CStringArray& names);
    int NumberOfImageConsumer() const;
    // The index GetImageConsumer() answers with (it may name no library).
    int GetCurrentConsumerIndex() const;
    // The chosen index after OK, -1 otherwise.
    int SelectImageConsumerDialog();
    // Loads every consumer library found directly in `folder` (null: asks
    // for one); returns how many files were tried.
    int ScanDll(char* folder);
    bool SaveConfig(CArchive& ar);
    // Throws CArchiveException (after saying which library) when a listed
    // library did not load: the settings of its consumer lie in the archive
    // and cannot be skipped, so nothing after them may be read. With
    // `received` (a record from a file of elsewhere) each listed path loads
    // only as it admits it (decided before the loaded libraries go); one it
    // refuses counts as a library that did not load.
    bool LoadConfig(CArchive& ar, CQnReceivedLibraries* received = NULL);

private:
    void DeleteAll();

    int m_nCurrentIndex;
    CStringArray m_fileNameList;
    CArray<CQnImageConsumerDll*, CQnImageConsumerDll*> m_dllList;
};
