// The table of QnCore's own SIp functions, in the order the manager adds
// them under "BuildIn" (QnSIpBuildInFunctions.cpp).
#pragma once

#include "SIpFunction.h"

struct SQnSIpBuildIn {
    const char* name;
    SIpRunFunction run;
    SIpInitFunction init;
};

int QnSIpBuildInCount();
const SQnSIpBuildIn* QnSIpBuildInTable();
