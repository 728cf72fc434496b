// The library list both processor rosters keep: library objects in load
// order and, at the same index, the path each was loaded from. The rosters
// differ in their library type, their built-in pseudo library and the name
// their diagnostics carry; how a library joins, is found and goes is common.
#pragma once

#include "QnCoreUtil.h"
#include "qnmfcgui.h"

#include <cstdio>
#include <new>
#include <string>

template <class Dll> using QnRosterDllArray = CArray<Dll*, Dll*>;

// The loaded library of that name, or NULL (also for a NULL name).
template <class Dll> Dll* QnFindRosterDll(QnRosterDllArray<Dll>& dlls, const char* name) {
    for (INT_PTR i = 0; name != NULL && i < dlls.GetSize(); ++i)
        if (dlls[i]->GetDllName() == name)
            return dlls[i];
    return NULL;
}

template <class Dll> Dll* QnRosterDllAt(QnRosterDllArray<Dll>& dlls, int index) {
    return index >= 0 && index < dlls.GetSize() ? dlls[index] : NULL;
}

template <class Dll> void QnRosterDllNames(QnRosterDllArray<Dll>& dlls, CStringArray& names) {
    names.RemoveAll();
    for (INT_PTR i = 0; i < dlls.GetSize(); ++i)
        names.Add(dlls[i]->GetDllName());
}

template <class Dll> void QnFreeRosterDlls(QnRosterDllArray<Dll>& dlls, CStringArray& paths) {
    for (INT_PTR i = 0; i < dlls.GetSize(); ++i)
        delete dlls[i];
    dlls.RemoveAll();
    paths.RemoveAll();
}

// Loads the library at path and appends it with its path. One that fails to
// load, or whose name is loaded already, is freed again and refused; the
// second case says "%s is already loaded" (in a box when messageBox is true,
// on standard error otherwise). `roster` names the caller in the log lines.
template <class Dll>
bool QnLoadRosterDll(const char* roster, QnRosterDllArray<Dll>& dlls, CStringArray& paths,
                     const char* path, bool messageBox) {
    Dll* dll = new (std::nothrow) Dll;
    if (dll == NULL) {
        fprintf(stderr, "%s::LoadDll() --Fail to allocate mem for new DLL\n", roster);
        return false;
    }
    // The library layer takes a writable path.
    std::string writable(path);
    if (!dll->Load(writable.data())) {
        fprintf(stderr, "%s::LoadDll() --Fail to load %s\n", roster, path);
        delete dll;
        return false;
    }
    if (QnFindRosterDll(dlls, dll->GetDllName()) != NULL) {
        if (messageBox)
            MessageBoxPrintf("%s is already loaded", (LPCTSTR)dll->GetDllName());
        else
            fprintf(stderr, "%s is already loaded", (LPCTSTR)dll->GetDllName());
        delete dll;
        return false;
    }
    dlls.Add(dll);
    paths.Add(path);
    return true;
}

// Deletes the library of that name (and with it the objects it made) and
// forgets its path; false when no loaded library has that name.
template <class Dll>
bool QnUnloadRosterDll(QnRosterDllArray<Dll>& dlls, CStringArray& paths, const char* name) {
    for (INT_PTR i = 0; i < dlls.GetSize(); ++i) {
        if (dlls[i]->GetDllName() == name) {
            delete dlls[i];
            dlls.RemoveAt(i);
            paths.RemoveAt(i);
            return true;
        }
    }
    return false;
}
