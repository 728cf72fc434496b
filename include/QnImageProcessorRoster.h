// CQnImageProcessorRoster: the loaded Ip plug-ins, the built-in pseudo
// library "BuildInIpClass" first, with the path each came from. It makes
// processors by (class name, library display name) and takes them back.
//
// Ownership: the roster owns its library objects; each owns the processors
// it made, so unloading a library deletes them (drop the pointers first).
// Threads: GUI thread only, while no chain runs. Names compare byte-wise.
#pragma once

class CQnReceivedLibraries;

#include "QnImageProcessorDll.h"
#include "qnmfcgui.h"

class CQnImageProcessor;

class AFX_EXT_CLASS CQnImageProcessorRoster {
public:
    // Registers the built-in pseudo library.
    CQnImageProcessorRoster();
    ~CQnImageProcessorRoster();
    CQnImageProcessorRoster(const CQnImageProcessorRoster&) = delete;
    CQnImageProcessorRoster& operator=(const CQnImageProcessorRoster&) = delete;

    // "BuildInIpClass" (re-)registers the built-in library. A second library
    // of a display name already loaded is refused with "%s is already
    // loaded" (a box when messageBox is true, standard error otherwise).
    bool LoadDll(const char* path, bool messageBox);
    bool UnloadDll(const char* displayName);

    CQnImageProcessor* GetNewIpClass(const char* className, const char* displayName);
    void FreeIpClass(CQnImageProcessor* p, const char* displayName);

    CQnImageProcessorDll* GetIpDll(const char* displayName);
    CQnImageProcessorDll* GetIpDll(int index);
    int GetLoadedDllCount() const;
    void GetLoadedDllName(CStringArray& names);
    // names becomes the class names of that library; unchanged when none.
    void GetIpNameByDllName(CString& displayName, CStringArray& names);

    // The path list (CStringArray form). LoadConfig reads the whole list
    // first: a damaged one throws the archive's exception and leaves the
    // roster as it was. Then every library goes (the built-in one too) and
    // the listed ones load in order. With `received` (a list from a file of
    // elsewhere) each path loads only as it admits it (decided before any
    // library goes, so one this roster alone held still counts as loaded).
    bool SaveConfig(CArchive& ar);
    bool LoadConfig(CArchive& ar, CQnReceivedLibraries* received = NULL);

    // Tries every "*.so" directly in folder (not in sub-folders) and returns
    // how many there were, loaded or not. NULL asks for the folder (cancelled:
    // 0). A progress monitor shows meanwhile. The folder becomes the current
    // directory. GUI thread.
    int ScanDll(const char* folder);

private:
    void RegisterBuildIn();
    void FreeAllDll();

    CArray<CQnImageProcessorDll*, CQnImageProcessorDll*> m_dlls;
    CStringArray m_paths;
    int m_nBuildInRegistered;
};
