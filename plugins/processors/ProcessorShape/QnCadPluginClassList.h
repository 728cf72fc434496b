// CQnCadPluginClassList: the class keys of one CAD processor plug-in and the
// factories behind them, i.e. the bodies of GQnCadGetAllClassName and
// GQnCadNewClass. Each plug-in holds one as a namespace-scope object, so its
// key array is made when the library loads and freed when it unloads.
//
// Threads: GUI thread only, as the loader calls the exports; not locked.
#pragma once

#include "qnmfc.h"

#include <new>

class CQnCadProcessor;

struct SQnCadClassEntry {
    const char* key;
    CQnCadProcessor* (*make)();
};

// The factory of one entry: a plain `new`, NULL when memory runs out.
template <class Node> CQnCadProcessor* QnCadMake()
{
    return new (std::nothrow) Node;
}

class CQnCadPluginClassList {
public:
    // entries must outlive this object (a static table of the plug-in).
    CQnCadPluginClassList(const SQnCadClassEntry* entries, int count);
    CQnCadPluginClassList(const CQnCadPluginClassList&) = delete;
    CQnCadPluginClassList& operator=(const CQnCadPluginClassList&) = delete;

    // Refills the key array in table order, replaces names' contents with
    // it and gives the number of keys.
    int GetAllClassName(CStringArray* names);
    // A new node for the first key equal to key byte for byte; NULL when
    // none is, including before the first GetAllClassName.
    CQnCadProcessor* NewClass(const char* key);

private:
    const SQnCadClassEntry* m_entries;
    int m_count;
    CStringArray m_keys;
};
