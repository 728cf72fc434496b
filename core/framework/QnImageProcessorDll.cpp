/*
 * Holds one processor library. Load requires three exports and at least one class name, and frees
 * the library on any failure. NewIpClass builds processors through the stored factory and records
 * each one in m_created. FreeIpClass and FreeAllIpClass delete processors from that list, and Free
 * deletes every processor it still holds before releasing the library.
 */
#include "QnImageProcessorDll.h"

#include "QnImageProcessor.h"

#include <cstdio>

// 10 is the list's allocation block size, not a limit on processors.
CQnImageProcessorDll::CQnImageProcessorDll() : m_created(10), m_pNewClass(NULL) {}

// Runs this class's Free, so created processors are deleted before the library is released.
CQnImageProcessorDll::~CQnImageProcessorDll() { CQnImageProcessorDll::Free(); }

void CQnImageProcessorDll::Free()
{
    // Processors are deleted while the library is still loaded. The factory pointer is then
    // cleared, so NewIpClass returns NULL afterwards.
    FreeAllIpClass();
    m_pNewClass = NULL;
    CDll::Free();
}

bool CQnImageProcessorDll::Load(char* path)
{
    if (!CDll::Load(path))
        return false;
    auto getAll = reinterpret_cast<QnIpGetAllClassNameFn>(GetFunction("GQnIpGetAllClassName"));
    if (getAll == NULL) {
        fprintf(stderr, "Can't find function GQnIpGetAllClassName in %s\n", path);
        Free();
        return false;
    }
    auto newClass = reinterpret_cast<QnIpNewClassFn>(GetFunction("GQnIpNewClass"));
    if (newClass == NULL) {
        fprintf(stderr, "Can't find function GQnIpNewClass in %s\n", path);
        Free();
        return false;
    }
    auto getName = reinterpret_cast<QnIpGetDllNameFn>(GetFunction("GQnIpGetDllName"));
    if (getName == NULL) {
        fprintf(stderr, "can't find function GQnIpGetDllName in %s\n", path);
        Free();
        return false;
    }
    // Cleared first so that loading again does not append a second copy of the names.
    m_classNames.RemoveAll();
    getAll(&m_classNames);
    if (m_classNames.GetSize() == 0) {
        fprintf(stderr, "There is no IpClass in %s\n", path);
        Free();
        return false;
    }
    const char* name = getName();
    m_dllName = name != NULL ? name : "";
    m_pNewClass = newClass;
    return true;
}

CQnImageProcessor* CQnImageProcessorDll::NewIpClass(const char* className)
{
    if (!IsValid() || m_pNewClass == NULL)
        return NULL;
    CQnImageProcessor* p = m_pNewClass(className);
    if (p != NULL)
        Adopt(p);
    return p;
}

void CQnImageProcessorDll::Adopt(CQnImageProcessor* p) { m_created.AddTail(p); }

// Only pointers this library created are deleted; any other pointer is ignored.
void CQnImageProcessorDll::FreeIpClass(CQnImageProcessor* p)
{
    POSITION pos = m_created.Find(p);
    if (pos == NULL)
        return;
    fprintf(stderr, "inside Y\n");
    m_created.RemoveAt(pos);
    delete p;
}

void CQnImageProcessorDll::FreeAllIpClass()
{
    while (!m_created.IsEmpty())
        delete m_created.RemoveHead();
}

CString& CQnImageProcessorDll::GetDllName() { return m_dllName; }

CStringArray& CQnImageProcessorDll::GetAllIpName() { return m_classNames; }

int CQnImageProcessorDll::GetClassCount() const { return static_cast<int>(m_classNames.GetSize()); }

bool CQnImageProcessorDll::Owns(CQnImageProcessor* p) const { return m_created.Find(p) != NULL; }
