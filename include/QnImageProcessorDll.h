// CQnImageProcessorDll: one loaded Ip plug-in and the processors it made.
//
// An Ip plug-in is a shared object ("*.so") exporting, with C linkage and
// nothing else visible:
//   int GQnIpGetAllClassName(CStringArray* names);  fills names; the result is ignored
//   CQnImageProcessor* GQnIpNewClass(const char* className);  NULL for a name it lacks
//   const char* GQnIpGetDllName();  the display name, unique among loaded plug-ins
// It is opened with RTLD_NOW | RTLD_LOCAL, so equal export names of several
// plug-ins never clash.
//
// Ownership: every processor made here belongs to this object until
// FreeIpClass; Free and the destructor delete them before the library goes,
// so no processor outlives its code. Threads: GUI thread, no chain running.
#pragma once

#include "qnbase.h"
#include "qnmfcgui.h"

class CQnImageProcessor;

typedef int (*QnIpGetAllClassNameFn)(CStringArray* names);
typedef CQnImageProcessor* (*QnIpNewClassFn)(const char* className);
typedef const char* (*QnIpGetDllNameFn)();

// For Ip plug-ins: marks an entry point as exported with C linkage.
#define QN_IP_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

class AFX_EXT_CLASS CQnImageProcessorDll : public CDll {
public:
    CQnImageProcessorDll();
    ~CQnImageProcessorDll() override;

    // Deletes every made processor, forgets the entry point, unloads.
    void Free() override;
    // Loads the library and checks its three entry points and class names;
    // refusals go to standard error and leave nothing loaded.
    bool Load(char* path) override;
    // A new processor recorded as made here; NULL when not loaded or the
    // library does not make that class.
    virtual CQnImageProcessor* NewIpClass(const char* className);

    // Deletes p when this library made it; otherwise nothing.
    void FreeIpClass(CQnImageProcessor* p);
    void FreeAllIpClass();

    CString& GetDllName();
    CStringArray& GetAllIpName();
    int GetClassCount() const;
    // Whether p is one of the live processors made here.
    bool Owns(CQnImageProcessor* p) const;

protected:
    void Adopt(CQnImageProcessor* p);

    CList<CQnImageProcessor*, CQnImageProcessor*> m_created;
    CStringArray m_classNames;
    CString m_dllName;
    QnIpNewClassFn m_pNewClass;
};
