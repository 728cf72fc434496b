// CQnCadProcessorDll: one loaded CAD plug-in and the nodes it made.
//
// A plug-in is a shared object exporting, with C linkage:
//   int GQnCadGetAllClassName(CStringArray* keys);  fills keys, its result is ignored
//   CQnCadProcessor* GQnCadNewClass(const char* key);  a new node, NULL for an unknown key
//   const char* GQnCadGetDllName();  the plug-in's name, unique among loaded plug-ins
//
// Ownership: every node this object made belongs to it until FreeIpClass;
// Free and the destructor delete them before the library is unloaded, so no
// node outlives its code. Threads: GUI thread only, while no graph runs.
#pragma once

#include "qnbase.h"
#include "qnmfcgui.h"

class CQnCadProcessor;

typedef int (*QnCadGetAllClassNameFn)(CStringArray* keys);
typedef CQnCadProcessor* (*QnCadNewClassFn)(const char* key);
typedef const char* (*QnCadGetDllNameFn)();

// For plug-ins: marks an entry point as exported with C linkage.
#define QN_CAD_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

class AFX_EXT_CLASS CQnCadProcessorDll : public CDll {
public:
    CQnCadProcessorDll();
    ~CQnCadProcessorDll() override;

    // Deletes every made node, forgets the entry point, unloads the library.
    void Free() override;
    // Loads the library and checks its three entry points and class keys;
    // refusals are reported on standard error and leave nothing loaded.
    bool Load(char* path) override;
    // A new node, recorded as made by this plug-in; NULL when not loaded or
    // the plug-in does not know the key.
    virtual CQnCadProcessor* NewIpClass(const char* key);

    // Deletes node when this plug-in made it; otherwise nothing.
    void FreeIpClass(CQnCadProcessor* node);
    void FreeAllIpClass();

    CStringArray* GetAllIpName();
    int GetClassCount() const;
    CString& GetDllName();
    // Whether node is one of the live nodes this plug-in made.
    bool Owns(CQnCadProcessor* node) const;

protected:
    // Records node as made here and names its plug-in.
    void Adopt(CQnCadProcessor* node);

    CList<CQnCadProcessor*, CQnCadProcessor*> m_madeNodes;
    CStringArray m_classKeys;
    CString m_dllName;
    QnCadNewClassFn m_pNewClass;
};
