// CQnReceivedLibraries: the libraries a file from elsewhere (a CAD document)
// may have loaded. Loading a library runs its code at once, so a path such a
// file names is never loaded as it stands: a library of the same file name
// that is already loaded in the program, or that lies in the program's own
// plug-in folder (the folder of the program file), is loaded instead, from
// where it is; any other is not loaded and noted, so that the reader can say
// once, at the end, which libraries are missing. The user's own settings
// (QnCad.ini, the chain state) do not go through it.
//
// Threads: one reader on one thread; Current() is per thread.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnReceivedLibraries {
public:
    CQnReceivedLibraries();
    ~CQnReceivedLibraries();
    CQnReceivedLibraries(const CQnReceivedLibraries&) = delete;
    CQnReceivedLibraries& operator=(const CQnReceivedLibraries&) = delete;

    // The path to load for one the file names, or empty (and the name noted
    // as missing) when there is none it may load.
    CString Admit(const char* named);
    // The paths noted as missing, each once, in the order met.
    const CStringArray& Missing() const { return m_missing; }
    // One box naming every missing library and how to load it; nothing when
    // none is missing. The list is then emptied. `text` words it for
    // another kind of file: its one %s takes the list, a line a library.
    void ReportMissing(const char* text = NULL);

    // The reader of the file being read on this thread (set by a Scope), or
    // null. Records that name libraries ask it.
    static CQnReceivedLibraries* Current();

    // Makes `libraries` this thread's Current() for its lifetime, restoring
    // the previous one after.
    class AFX_EXT_CLASS CScope {
    public:
        explicit CScope(CQnReceivedLibraries* libraries);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CQnReceivedLibraries* m_previous;
    };

private:
    CStringArray m_missing;
};
