/*
 * Keeps the loaded processor libraries and their paths in two parallel arrays. A built-in library,
 * compiled into the program, is registered at construction under a reserved name. LoadDll and
 * UnloadDll use the shared roster helpers for every name except the reserved one. Processors are
 * created and freed through the library found by its display name. SaveConfig writes only the path
 * list; LoadConfig reads it, filters it through the received list and reloads every library.
 */
#include "QnImageProcessorRoster.h"

#include "QnBuildInImageProcessorDll.h"
#include "QnCoreUtil.h"
#include "QnDllScan.h"
#include "QnImageProcessor.h"
#include "QnReceivedLibraries.h"
#include "QnRosterDlls.h"

#include <cstdio>

namespace {

const char kBuildInName[] = "BuildInIpClass";

} // namespace

// The built-in entry exists from construction, so a roster with nothing loaded still offers its
// classes.
CQnImageProcessorRoster::CQnImageProcessorRoster() : m_nBuildInRegistered(0) { RegisterBuildIn(); }

CQnImageProcessorRoster::~CQnImageProcessorRoster() { FreeAllDll(); }

void CQnImageProcessorRoster::RegisterBuildIn()
{
    // The flag allows only one built-in entry; FreeAllDll clears it, so a later load can add the
    // entry again.
    if (m_nBuildInRegistered)
        return;
    CQnBuildInImageProcessorDll* buildIn = new CQnBuildInImageProcessorDll;
    buildIn->Load(NULL);
    m_dlls.Add(buildIn);
    // The built-in library's name stands in the path list, so SaveConfig writes it with the file
    // paths.
    m_paths.Add(buildIn->GetDllName());
    m_nBuildInRegistered = 1;
}

void CQnImageProcessorRoster::FreeAllDll()
{
    QnFreeRosterDlls(m_dlls, m_paths);
    m_nBuildInRegistered = 0;
}

bool CQnImageProcessorRoster::LoadDll(const char* path, bool messageBox)
{
    if (path == NULL)
        return false;
    // The reserved name registers the built-in entry instead of loading a file, and adds nothing
    // if it is already registered.
    if (CString(path) == kBuildInName) {
        RegisterBuildIn();
        return true;
    }
    return QnLoadRosterDll("CQnImageProcessorRoster", m_dlls, m_paths, path, messageBox);
}

bool CQnImageProcessorRoster::UnloadDll(const char* displayName)
{
    if (displayName != NULL && CString(displayName) == kBuildInName) {
        AfxMessageBox("Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
        return false;
    }
    if (displayName != NULL && QnUnloadRosterDll(m_dlls, m_paths, displayName))
        return true;
    // Reached both for an unknown name and for NULL.
    MessageBoxPrintf("Cannot find %s to unload", displayName != NULL ? displayName : "");
    return false;
}

CQnImageProcessor* CQnImageProcessorRoster::GetNewIpClass(const char* className, const char* displayName)
{
    CQnImageProcessorDll* dll = GetIpDll(displayName);
    return dll != NULL ? dll->NewIpClass(className) : NULL;
}

void CQnImageProcessorRoster::FreeIpClass(CQnImageProcessor* p, const char* displayName)
{
    // A processor is freed by the library that made it; with an unknown display name it is left
    // alone.
    CQnImageProcessorDll* dll = GetIpDll(displayName);
    if (dll == NULL)
        return;
    fprintf(stderr, "inside X\n");
    dll->FreeIpClass(p);
}

CQnImageProcessorDll* CQnImageProcessorRoster::GetIpDll(const char* displayName)
{
    return QnFindRosterDll(m_dlls, displayName);
}

CQnImageProcessorDll* CQnImageProcessorRoster::GetIpDll(int index)
{
    return QnRosterDllAt(m_dlls, index);
}

int CQnImageProcessorRoster::GetLoadedDllCount() const { return static_cast<int>(m_dlls.GetSize()); }

void CQnImageProcessorRoster::GetLoadedDllName(CStringArray& names) { QnRosterDllNames(m_dlls, names); }

void CQnImageProcessorRoster::GetIpNameByDllName(CString& displayName, CStringArray& names)
{
    CQnImageProcessorDll* dll = GetIpDll(displayName);
    if (dll != NULL)
        names.Copy(dll->GetAllIpName());
}

bool CQnImageProcessorRoster::SaveConfig(CArchive& ar)
{
    m_paths.Serialize(ar);
    return true;
}

bool CQnImageProcessorRoster::LoadConfig(CArchive& ar, CQnReceivedLibraries* received)
{
    // Read whole before anything goes, so a damaged list (which throws)
    // cannot leave the roster half emptied.
    CStringArray paths;
    paths.Serialize(ar);
    if (received != NULL) {
        CStringArray admitted;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
            // The built-in name skips admission. Any other path takes what Admit returns, and an
            // empty result drops that entry.
            const CString path = paths[i] == kBuildInName ? paths[i] : received->Admit(paths[i]);
            if (!path.IsEmpty())
                admitted.Add(path);
        }
        paths.Copy(admitted);
    }
    // Everything, the built-in entry included, is freed only after the list is read and filtered.
    // The built-in entry comes back only if the list names it.
    FreeAllDll();
    for (INT_PTR i = 0; i < paths.GetSize(); ++i)
        LoadDll(paths[i], true);
    return true;
}

int CQnImageProcessorRoster::ScanDll(const char* folder)
{
    static const SQnDllScanTexts texts = {
        "Please select a directory where I should scan for ImageProcessor DLL", "Scanning\nfor\nIpDLL",
        "ImageProcessor", "\nThere may be error, it's just testing.\n", true};
    // Scanned libraries load without a message box; only successes are reported on stderr.
    return QnScanFolderForDlls(folder, texts, 1, [this](const CString& path, const CString& file) {
        if (LoadDll(path, false))
            fprintf(stderr, "found ImageProcessor at %s\n", (LPCTSTR)file);
    });
}
