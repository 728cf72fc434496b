#include "QnIpDll.h"

#include "QnCoreUtil.h"

#include <cstdlib>

CQnIpDll::CQnIpDll() : m_nFunctions(0), m_pSIpFunc(NULL) {}

CQnIpDll::~CQnIpDll()
{
    free(m_pSIpFunc);
    m_pSIpFunc = NULL;
}

bool CQnIpDll::Load(char* path)
{
    // Success is judged by IsValid afterwards, not by the Load call itself.
    CDll::Load(path);
    if (!IsValid()) {
        ConsolePrintf("Invalid file %s\n", path);
        return false;
    }
    auto copyright = reinterpret_cast<SIpGetCopyRightInfoFn>(GetFunction("GetCopyRightInfo"));
    if (copyright != NULL)
        copyright(&m_strCopyright);
    else
        m_strCopyright = "No Copyright info provided";
    auto info = reinterpret_cast<SIpGetFunctionsInfoFn>(GetFunction("GetSIpFunctionsInfo"));
    if (info == NULL) {
        Free();
        ConsolePrintf("Can't find GetIpDllInfo function in %s", path);
        return false;
    }
    // A NULL buffer asks only for the count; -1 marks a library that refuses.
    m_nFunctions = info(NULL);
    if (m_nFunctions == -1) {
        Free();
        ConsolePrintf("dllInfoFunc return -1\n");
        return false;
    }
    // A library of no function has no first record to name it.
    if (m_nFunctions == 0) {
        Free();
        ConsolePrintf("dllInfoFunc return 0\n");
        return false;
    }
    // Records from an earlier Load are dropped before the new count is used.
    free(m_pSIpFunc);
    m_pSIpFunc = NULL;
    // calloc refuses a count whose size overflows; every record starts zeroed.
    if (m_nFunctions > 0)
        m_pSIpFunc = static_cast<SIpFunction*>(calloc(static_cast<size_t>(m_nFunctions), sizeof(SIpFunction)));
    if (m_pSIpFunc == NULL) {
        Free();
        ConsolePrintf("Can't allocate mem for m_pSIpFunc\n");
        return false;
    }
    info(m_pSIpFunc);
    for (int i = 0; i < m_nFunctions; ++i)
        m_pSIpFunc[i].Terminate();
    // Names are taken only after every step has succeeded.
    m_strFileName = path;
    m_strDllName = m_pSIpFunc[0].m_szDllName;
    return true;
}

SIpRunFunction CQnIpDll::GetIpFunction(char* name) { return reinterpret_cast<SIpRunFunction>(GetFunction(name)); }

SIpInitFunction CQnIpDll::GetIpInitFunction(char* name)
{
    return reinterpret_cast<SIpInitFunction>(GetFunction(name));
}

int CQnIpDll::GetNumberOfFunctions() const { return m_nFunctions; }

CString* CQnIpDll::GetDllFileName() { return &m_strFileName; }

CString* CQnIpDll::GetDllName() { return &m_strDllName; }

CString* CQnIpDll::GetDllCopyright() { return &m_strCopyright; }

SIpFunction* CQnIpDll::GetSIpFunction() { return m_pSIpFunc; }
