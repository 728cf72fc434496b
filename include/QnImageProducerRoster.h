// CQnImageProducerRoster: the known producer libraries (names and paths, by
// the same index), of which at most one is connected: loaded, with its
// producer alive.
//
// Record (CArchive): names (CStringArray), paths (CStringArray), current
// index (-1 = none, also written when nothing is connected), then, when the
// index is not -1, the connected producer's SaveConfig record.
//
// Threads: the controlling (GUI) thread, while the producer does not run.
// Ownership: the roster owns the connected library, which owns its
// producer; a caller that keeps ImageProducer() drops it before the roster
// connects another, disconnects or loads a record.
#pragma once

#include "QnImageProducerDll.h"

class CQnReceivedLibraries;

class AFX_EXT_CLASS CQnImageProducerRoster {
public:
    CQnImageProducerRoster();
    virtual ~CQnImageProducerRoster();

    // Tests the library and registers its producer's name and path. A null
    // path asks with the file dialog.
    bool LoadProducerDll(char* path);
    bool ConnectProducer(int index);
    bool ConnectProducer(CString& name);
    bool DisconnectProducer();
    CQnImageProducer* ImageProducer();
    bool IsProducerReady();
    int GetCurrentProducerIndex() const;
    int NumberOfProducer() const;
    void GetAllProducerName(CStringArray& names);
    void GetAllProducerFileName(CStringArray& paths);
    // The chosen index after OK, -1 otherwise.
    int SelectProducerDialog();
    // Registers every producer library found directly in `folder` (null:
    // asks for one); returns how many files were tried.
    int ScanDll(char* folder);
    bool SaveConfig(CArchive& ar);
    // Throws CArchiveException (after saying which producer) when the record
    // names a producer that cannot be connected: its settings follow in the
    // archive and cannot be skipped, so nothing after them may be read.
    // With `received` (a record from a file of elsewhere) each listed path
    // is kept only as it admits it, the others leave both lists (decided
    // before the connected library goes, so it still counts as loaded).
    bool LoadConfig(CArchive& ar, CQnReceivedLibraries* received = NULL);

private:
    // Loads `path` into a temporary library object; true (name in `name`)
    // when it made a producer.
    bool TestProducerDll(const char* path, CString& name);

    CStringArray m_graberFileNameList;
    CStringArray m_graberNameList;
    CQnImageProducerDll* m_pProducerDll;
    int m_nCurrentIndex;
};
