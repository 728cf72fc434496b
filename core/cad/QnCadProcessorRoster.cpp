/*
 * Keeps the loaded plug-in libraries in m_dlls, with m_paths holding the matching paths, which is
 * what SaveSelf writes. The constructor registers the built-in classes under a fixed name.
 * Whenever a path list is loaded, that name re-registers the built-in set instead of reading a
 * file. Nodes are created and freed through the library that made them, found by its name.
 */
#include "QnCadProcessorRoster.h"

#include "QnCadProcessor.h"
#include "QnCadProcessorBuildInDll.h"
#include "QnCoreUtil.h"
#include "QnDllScan.h"
#include "QnRosterDlls.h"

#include <cstdio>

namespace {

const char kBuildInName[] = "BuildInIpClass";

} // namespace

CQnCadProcessorRoster::CQnCadProcessorRoster() : m_buildInRegistered(false) { RegisterBuildInIp(); }

CQnCadProcessorRoster::~CQnCadProcessorRoster() { FreeAllDll(); }

void CQnCadProcessorRoster::RegisterBuildInIp()
{
    // The flag keeps a second built-in entry out of the list. FreeAllDll clears it again.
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
    QnFreeRosterDlls(m_dlls, m_paths);
    m_buildInRegistered = false;
}

bool CQnCadProcessorRoster::LoadDll(const char* path, bool messageBox)
{
    if (path == NULL)
        return false;
    // The fixed name never reaches the disk loader.
    if (CString(path) == kBuildInName) {
        RegisterBuildInIp();
        return true;
    }
    return QnLoadRosterDll("CQnCadProcessorRoster", m_dlls, m_paths, path, messageBox);
}

bool CQnCadProcessorRoster::UnloadDll(const char* dllName)
{
    // The built-in set lives in the executable, so it is refused with a message.
    if (CString(dllName) == kBuildInName) {
        AfxMessageBox("Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
        return false;
    }
    if (QnUnloadRosterDll(m_dlls, m_paths, dllName))
        return true;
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
    // One path that fails to load does not stop the rest. Each failure may show a message box, and
    // the result is still true.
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

void CQnCadProcessorRoster::GetLoadedDllName(CStringArray& out) { QnRosterDllNames(m_dlls, out); }

void CQnCadProcessorRoster::GetIpNameByDllName(CString& dllName, CStringArray& out)
{
    // An unknown name leaves out untouched. Otherwise Copy replaces its contents.
    CQnCadProcessorDll* dll = GetIpDll(dllName);
    if (dll != NULL)
        out.Copy(*dll->GetAllIpName());
}

CQnCadProcessorDll* CQnCadProcessorRoster::GetIpDll(const char* dllName)
{
    return QnFindRosterDll(m_dlls, dllName);
}

CQnCadProcessorDll* CQnCadProcessorRoster::GetIpDll(int index)
{
    return QnRosterDllAt(m_dlls, index);
}

int CQnCadProcessorRoster::GetDllCount() const { return static_cast<int>(m_dlls.GetSize()); }

CQnCadProcessor* CQnCadProcessorRoster::GetNewIpClass(const char* key, const char* dllName)
{
    CQnCadProcessorDll* dll = GetIpDll(dllName);
    return dll != NULL ? dll->NewIpClass(key) : NULL;
}

void CQnCadProcessorRoster::FreeIpClass(CQnCadProcessor* node, const char* dllName)
{
    // With an unknown library name, nothing is deleted.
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
    // Loads are done without message boxes, so a scan does not show one per failing file. Each
    // library that loads is reported on stderr.
    return QnScanFolderForDlls(folder, texts, 0, [this](const CString& path, const CString& file) {
        if (LoadDll(path, false))
            fprintf(stderr, "found QnCadProcessor at %s\n", (LPCTSTR)file);
    });
}
