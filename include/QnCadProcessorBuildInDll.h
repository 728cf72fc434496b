// CQnCadProcessorBuildInDll: the pseudo-plug-in "BuildInIpClass" through
// which QnCore offers its own twelve node classes. It has no library; Free
// and the destructor delete the nodes it made.
//
// A key whose node class has not registered its factory yet is listed but
// cannot be created (NewIpClass gives NULL). Node classes register from
// their own source file with QN_CAD_BUILDIN_CLASS (QnCadBuildInRegistry.h in
// core/cad).
#pragma once

#include "QnCadProcessorDll.h"

class AFX_EXT_CLASS CQnCadProcessorBuildInDll : public CQnCadProcessorDll {
public:
    CQnCadProcessorBuildInDll();
    ~CQnCadProcessorBuildInDll() override;

    void Free() override;
    // Ignores path: names itself "BuildInIpClass" and lists the twelve keys.
    bool Load(char* path) override;
    CQnCadProcessor* NewIpClass(const char* key) override;
};
