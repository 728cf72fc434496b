/*
 * Offers the node classes compiled into the executable through the plug-in interface. Load lists
 * the registry's keys under a fixed name. NewIpClass builds a node only for a listed key that has
 * a factory, then fixes its pin counts and passes it to Adopt, which records it for deletion.
 */
#include "QnCadProcessorBuildInDll.h"

#include "QnCadBuildInRegistry.h"
#include "QnCadProcessor.h"

CQnCadProcessorBuildInDll::CQnCadProcessorBuildInDll() {}

// Every node made here is deleted with this object.
CQnCadProcessorBuildInDll::~CQnCadProcessorBuildInDll() { FreeAllIpClass(); }

void CQnCadProcessorBuildInDll::Free() { FreeAllIpClass(); }

bool CQnCadProcessorBuildInDll::Load(char*)
{
    m_dllName = "BuildInIpClass";
    m_classKeys.RemoveAll();
    for (int i = 0; i < QnCadBuildInClassCount(); ++i)
        m_classKeys.Add(QnCadBuildInClassKey(i));
    return true;
}

CQnCadProcessor* CQnCadProcessorBuildInDll::NewIpClass(const char* key)
{
    bool listed = false;
    for (INT_PTR i = 0; i < m_classKeys.GetSize() && !listed; ++i)
        listed = m_classKeys[i] == key;
    if (!listed)
        return NULL;
    const QnCadBuildInFactory factory = QnCadFindBuildInFactory(key);
    if (factory == NULL)
        return NULL;
    CQnCadProcessor* node = factory();
    if (node != NULL) {
        // Every built-in class sets its pins in its constructor.
        node->FixPinCounts();
        Adopt(node);
    }
    return node;
}
