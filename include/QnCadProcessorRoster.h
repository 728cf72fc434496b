// CQnCadProcessorRoster: the loaded CAD plug-ins of one document, the
// built-in pseudo-plug-in "BuildInIpClass" first, with the path each was
// loaded from. It creates nodes by (class key, plug-in name) and takes them
// back.
//
// Ownership: the roster owns its plug-in objects; each owns the nodes it
// made. Deleting a plug-in deletes its nodes first, then frees its library,
// so callers remove those nodes from their graph before unloading.
// Threads: GUI thread only, while no graph runs. Name comparisons are exact
// byte comparisons.
#pragma once

#include "QnCadProcessorDll.h"
#include "qnmfcgui.h"

class CQnCadProcessor;

class AFX_EXT_CLASS CQnCadProcessorRoster {
public:
    // Registers the built-in pseudo-plug-in.
    CQnCadProcessorRoster();
    ~CQnCadProcessorRoster();
    CQnCadProcessorRoster(const CQnCadProcessorRoster&) = delete;
    CQnCadProcessorRoster& operator=(const CQnCadProcessorRoster&) = delete;

    // path "BuildInIpClass" (re-)registers the built-in one. A second
    // plug-in of an already loaded name is refused with "%s is already
    // loaded" (a box when messageBox is true, standard error otherwise).
    bool LoadDll(const char* path, bool messageBox);
    bool UnloadDll(const char* dllName);

    // The path list (CStringArray form). LoadSelf replaces every plug-in by
    // those of the list; a damaged list leaves the roster as it was and
    // gives false.
    bool LoadSelf(CArchive& ar);
    bool SaveSelf(CArchive& ar);

    void GetLoadedDllName(CStringArray& out);
    // out becomes the class keys of the named plug-in; unchanged when none.
    void GetIpNameByDllName(CString& dllName, CStringArray& out);
    CQnCadProcessorDll* GetIpDll(const char* dllName);
    CQnCadProcessorDll* GetIpDll(int index);
    int GetDllCount() const;
    CQnCadProcessor* GetNewIpClass(const char* key, const char* dllName);
    void FreeIpClass(CQnCadProcessor* node, const char* dllName);

    // Tries every "*.so" file directly in folder (not in sub-folders) and
    // returns how many there were, loaded or not. NULL asks for a folder
    // with qnbase's folder dialog (cancelled: 0). A progress monitor shows
    // while the files are tried. The folder becomes the process's current
    // directory. GUI thread.
    int ScanDll(const char* folder);

private:
    void RegisterBuildInIp();
    void FreeAllDll();

    CArray<CQnCadProcessorDll*, CQnCadProcessorDll*> m_dlls;
    CStringArray m_paths;
    bool m_buildInRegistered;
};
