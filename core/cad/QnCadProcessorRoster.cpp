#include "QnCadProcessorRoster.h"

#include "QnCadProcessor.h"
#include "QnCadProcessorBuildInDll.h"
#include "QnCoreUtil.h"
#include "QnDllScan.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

const char kBuildInName[] = "BuildInIpClass";

} // namespace

CQnCadProcessorRoster::CQnCadProcessorRoster() : m_buildInRegistered(false) { RegisterBuildInIp(); }

CQnCadProcessorRoster::~CQnCadProcessorRoster() { FreeAllDll(); }

void CQnCadProcessorRoster::RegisterBuildInIp()
{
    if (m_buildInRegistered)
        return;
    CQnCadProcessorBuildInDll* buildIn = new CQnCadProcessorBuildInDll;
    buildIn->Load(NULL);
    m_dlls.Add(buildIn);
    m_paths.Add(buildIn->GetDllName());
    m_buildInRegistered = true;
}

void CQnCadProcessorRoster::FreeAllDll()
{
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        delete m_dlls[i];
    m_dlls.RemoveAll();
    m_paths.RemoveAll();
    m_buildInRegistered = false;
}

bool CQnCadProcessorRoster::LoadDll(const char* path, bool messageBox)
{
    if (path == NULL)
        return false;
    if (CString(path) == kBuildInName) {
        RegisterBuildInIp();
        return true;
    }
    CQnCadProcessorDll* dll = new (std::nothrow) CQnCadProcessorDll;
    if (dll == NULL) {
        fprintf(stderr, "CQnCadProcessorRoster::LoadDll() --Fail to allocate mem for new DLL\n");
        return false;
    }
    std::string writable(path);
    if (!dll->Load(writable.data())) {
        fprintf(stderr, "CQnCadProcessorRoster::LoadDll() --Fail to load %s\n", path);
        delete dll;
        return false;
    }
    if (GetIpDll(dll->GetDllName()) != NULL) {
        if (messageBox)
            MessageBoxPrintf("%s is already loaded", (LPCTSTR)dll->GetDllName());
        else
            fprintf(stderr, "%s is already loaded", (LPCTSTR)dll->GetDllName());
        delete dll;
        return false;
    }
    m_dlls.Add(dll);
    m_paths.Add(path);
    return true;
}

bool CQnCadProcessorRoster::UnloadDll(const char* dllName)
{
    if (CString(dllName) == kBuildInName) {
        AfxMessageBox("Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
        return false;
    }
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i) {
        if (m_dlls[i]->GetDllName() == dllName) {
            delete m_dlls[i];
            m_dlls.RemoveAt(i);
            m_paths.RemoveAt(i);
            return true;
        }
    }
    MessageBoxPrintf("Cannot find %s to unload", dllName);
    return false;
}

bool CQnCadProcessorRoster::LoadSelf(CArchive& ar)
{
    // The list is read whole before anything is dropped, so a damaged list
    // cannot leave the document without its plug-ins.
    CStringArray paths;
    try {
        paths.Serialize(ar);
    } catch (CArchiveException* e) {
        e->Delete();
        fprintf(stderr, "CQnCadProcessorRoster::LoadSelf() damaged DLL list, nothing changed\n");
        return false;
    }
    FreeAllDll();
    for (INT_PTR i = 0; i < paths.GetSize(); ++i)
        LoadDll(paths[i], true);
    return true;
}

bool CQnCadProcessorRoster::SaveSelf(CArchive& ar)
{
    m_paths.Serialize(ar);
    return true;
}

void CQnCadProcessorRoster::GetLoadedDllName(CStringArray& out)
{
    out.RemoveAll();
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        out.Add(m_dlls[i]->GetDllName());
}

void CQnCadProcessorRoster::GetIpNameByDllName(CString& dllName, CStringArray& out)
{
    CQnCadProcessorDll* dll = GetIpDll(dllName);
    if (dll != NULL)
        out.Copy(*dll->GetAllIpName());
}

CQnCadProcessorDll* CQnCadProcessorRoster::GetIpDll(const char* dllName)
{
    for (INT_PTR i = 0; dllName != NULL && i < m_dlls.GetSize(); ++i)
        if (m_dlls[i]->GetDllName() == dllName)
            return m_dlls[i];
    return NULL;
}

CQnCadProcessorDll* CQnCadProcessorRoster::GetIpDll(int index)
{
    return index >= 0 && index < m_dlls.GetSize() ? m_dlls[index] : NULL;
}

int CQnCadProcessorRoster::GetDllCount() const { return static_cast<int>(m_dlls.GetSize()); }

CQnCadProcessor* CQnCadProcessorRoster::GetNewIpClass(const char* key, const char* dllName)
{
    CQnCadProcessorDll* dll = GetIpDll(dllName);
    return dll != NULL ? dll->NewIpClass(key) : NULL;
}

void CQnCadProcessorRoster::FreeIpClass(CQnCadProcessor* node, const char* dllName)
{
    CQnCadProcessorDll* dll = GetIpDll(dllName);
    if (dll != NULL)
        dll->FreeIpClass(node);
}

int CQnCadProcessorRoster::ScanDll(const char* folder)
{
    static const SQnDllScanTexts texts = {
        "Please select a directory where I should scan for QnCadProcessor DLL",
        "Scanning\nfor\nQnCadProcessorDLL", "QnCadProcessor", "\nThere may be error, it's just testing.\n",
        true};
    return QnScanFolderForDlls(folder, texts, 0, [this](const CString& path, const CString& file) {
        if (LoadDll(path, false))
            fprintf(stderr, "found QnCadProcessor at %s\n", (LPCTSTR)file);
    });
}
