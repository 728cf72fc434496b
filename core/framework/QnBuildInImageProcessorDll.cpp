/*
 * Presents the processors compiled into the program as if they came from a plug-in library: Load
 * lists the registry's class names, and NewIpClass makes an instance by name.
 */
#include "QnBuildInImageProcessorDll.h"

#include "QnImageProcessor.h"
#include "QnIpBuildInRegistry.h"

CQnBuildInImageProcessorDll::CQnBuildInImageProcessorDll() {}

CQnBuildInImageProcessorDll::~CQnBuildInImageProcessorDll() { FreeAllIpClass(); }

void CQnBuildInImageProcessorDll::Free() { FreeAllIpClass(); }

bool CQnBuildInImageProcessorDll::Load(char*)
{
    m_dllName = "BuildInIpClass";
    m_classNames.RemoveAll();
    for (int i = 0; i < QnIpBuildInClassCount(); ++i)
        m_classNames.Add(QnIpBuildInClassName(i));
    return true;
}

CQnImageProcessor* CQnBuildInImageProcessorDll::NewIpClass(const char* className)
{
    if (className == NULL)
        return NULL;
    // A name's position in m_classNames is also its factory's index, which holds because Load adds
    // the names in registry order.
    for (INT_PTR i = 0; i < m_classNames.GetSize(); ++i) {
        if (m_classNames[i] != className)
            continue;
        const QnIpBuildInFactory make = QnIpBuildInFactoryAt(static_cast<int>(i));
        CQnImageProcessor* p = make != NULL ? make() : NULL;
        if (p != NULL)
            Adopt(p);
        return p;
    }
    return NULL;
}
