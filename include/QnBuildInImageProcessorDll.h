// CQnBuildInImageProcessorDll: the pseudo library "BuildInIpClass" through
// which QnCore offers its 33 image processors. It loads no module; Free and
// the destructor delete the processors it made.
//
// NewIpClass makes a class by its exact listed name through a constructor
// table that each processor family fills from its own source file
// (QnIpBuildInRegistry.h in core/framework). A listed name whose class is
// not in the table gives NULL.
#pragma once

#include "QnImageProcessorDll.h"

class AFX_EXT_CLASS CQnBuildInImageProcessorDll : public CQnImageProcessorDll {
public:
    CQnBuildInImageProcessorDll();
    ~CQnBuildInImageProcessorDll() override;

    void Free() override;
    // Ignores path: names itself "BuildInIpClass" and lists the 33 names.
    bool Load(char* path) override;
    CQnImageProcessor* NewIpClass(const char* className) override;
};
