/*
 * Wraps one loaded plug-in library. Load resolves three exports, fills the class key list and
 * keeps the factory. NewIpClass makes nodes through that factory, and Adopt stamps each node with
 * the library name and records it in m_madeNodes. Recorded nodes are deleted by FreeIpClass,
 * FreeAllIpClass or Free, and Free deletes all of them before releasing the library.
 */
#include "QnCadProcessorDll.h"

#include "QnCadProcessor.h"

#include <cstdio>

// 10 is the block size of the node list.
CQnCadProcessorDll::CQnCadProcessorDll() : m_madeNodes(10), m_pNewClass(NULL) {}

CQnCadProcessorDll::~CQnCadProcessorDll()
{
    // The qualified call runs this class's Free.
    CQnCadProcessorDll::Free();
    m_classKeys.RemoveAll();
}

void CQnCadProcessorDll::Free()
{
    FreeAllIpClass();
    m_pNewClass = NULL;
    CDll::Free();
}

// A missing export or an empty class list releases the library and returns false. m_pNewClass
// changes only on success.
bool CQnCadProcessorDll::Load(char* path)
{
    if (!CDll::Load(path))
        return false;
    auto getAll = reinterpret_cast<QnCadGetAllClassNameFn>(GetFunction("GQnCadGetAllClassName"));
    if (getAll == NULL) {
        fprintf(stderr, "Can't find function GQnCadGetAllClassName in %s\n", path);
        CDll::Free();
        return false;
    }
    auto newClass = reinterpret_cast<QnCadNewClassFn>(GetFunction("GQnCadNewClass"));
    if (newClass == NULL) {
        fprintf(stderr, "Can't find function GQnCadNewClass in %s\n", path);
        CDll::Free();
        return false;
    }
    auto getName = reinterpret_cast<QnCadGetDllNameFn>(GetFunction("GQnCadGetDllName"));
    if (getName == NULL) {
        fprintf(stderr, "can't find function GQnCadGetDllName in %s\n", path);
        CDll::Free();
        return false;
    }
    m_classKeys.RemoveAll();
    getAll(&m_classKeys);
    if (m_classKeys.GetSize() == 0) {
        fprintf(stderr, "There is no QnCadProcessor class in %s\n", path);
        CDll::Free();
        return false;
    }
    const char* name = getName();
    // A NULL name from the library becomes an empty string.
    m_dllName = name != NULL ? name : "";
    m_pNewClass = newClass;
    return true;
}

CQnCadProcessor* CQnCadProcessorDll::NewIpClass(const char* key)
{
    if (!IsValid() || m_pNewClass == NULL)
        return NULL;
    CQnCadProcessor* node = m_pNewClass(key);
    if (node != NULL)
        Adopt(node);
    return node;
}

void CQnCadProcessorDll::Adopt(CQnCadProcessor* node)
{
    node->DllName() = m_dllName;
    m_madeNodes.AddTail(node);
}

// A node this library did not make is left alone, not deleted.
void CQnCadProcessorDll::FreeIpClass(CQnCadProcessor* node)
{
    POSITION pos = m_madeNodes.Find(node);
    if (pos == NULL)
        return;
    m_madeNodes.RemoveAt(pos);
    delete node;
}

// Deletes every node made here, whoever still points at them.
void CQnCadProcessorDll::FreeAllIpClass()
{
    while (!m_madeNodes.IsEmpty())
        delete m_madeNodes.RemoveHead();
}

CStringArray* CQnCadProcessorDll::GetAllIpName() { return &m_classKeys; }

int CQnCadProcessorDll::GetClassCount() const { return static_cast<int>(m_classKeys.GetSize()); }

CString& CQnCadProcessorDll::GetDllName() { return m_dllName; }

bool CQnCadProcessorDll::Owns(CQnCadProcessor* node) const { return m_madeNodes.Find(node) != NULL; }
