// CQnIpDll: one loaded SIp library and the function records it offers.
//
// An SIp library is a shared object ("*.so") exporting, with C linkage,
// GetSIpFunctionsInfo and optionally GetCopyRightInfo (SIpFunction.h).
// Messages of Load go to the console (ConsolePrintf) and are lost without one.
// Threads: load and free on one thread; the records may be read from any
// thread while the library stays loaded.
#pragma once

#include "SIpFunction.h"
#include "qnbase.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnIpDll : public CDll {
public:
    CQnIpDll();
    // Frees the record block, then the library.
    ~CQnIpDll() override;

    // Refuses a library without GetSIpFunctionsInfo, or one that reports -1,
    // 0 or a count whose records cannot be allocated; a refused library is
    // unloaded. The records are ended at their last byte whatever the
    // library wrote into them.
    bool Load(char* path) override;

    SIpRunFunction GetIpFunction(char* name);
    SIpInitFunction GetIpInitFunction(char* name);

    int GetNumberOfFunctions() const;
    CString* GetDllFileName();
    CString* GetDllName();
    CString* GetDllCopyright();
    SIpFunction* GetSIpFunction();

private:
    int m_nFunctions;
    CString m_strFileName;
    CString m_strDllName;
    CString m_strCopyright;
    SIpFunction* m_pSIpFunc;
};
