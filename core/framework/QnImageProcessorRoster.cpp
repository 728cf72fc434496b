#include "QnImageProcessorRoster.h"

#include "DirectoryListing.h"
#include "ProgressMonitorDlg.h"
#include "QnBuildInImageProcessorDll.h"
#include "QnCoreUtil.h"
#include "QnImageProcessor.h"
#include "qnbase/dirselector.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

const char kBuildInName[] = "BuildInIpClass";

} // namespace

CQnImageProcessorRoster::CQnImageProcessorRoster() : m_nBuildInRegistered(0) { RegisterBuildIn(); }

CQnImageProcessorRoster::~CQnImageProcessorRoster() { FreeAllDll(); }

void CQnImageProcessorRoster::RegisterBuildIn()
{
    if (m_nBuildInRegistered)
        return;
    CQnBuildInImageProcessorDll* buildIn = new CQnBuildInImageProcessorDll;
    buildIn->Load(NULL);
    m_dlls.Add(buildIn);
    m_paths.Add(buildIn->GetDllName());
    m_nBuildInRegistered = 1;
}

void CQnImageProcessorRoster::FreeAllDll()
{
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        delete m_dlls[i];
    m_dlls.RemoveAll();
    m_paths.RemoveAll();
    m_nBuildInRegistered = 0;
}

bool CQnImageProcessorRoster::LoadDll(const char* path, bool messageBox)
{
    if (path == NULL)
        return false;
    if (CString(path) == kBuildInName) {
        RegisterBuildIn();
        return true;
    }
    CQnImageProcessorDll* dll = new (std::nothrow) CQnImageProcessorDll;
    if (dll == NULL) {
        fprintf(stderr, "CQnImageProcessorRoster::LoadDll() --Fail to allocate mem for new DLL\n");
        return false;
    }
    std::string writable(path);
    if (!dll->Load(writable.data())) {
        fprintf(stderr, "CQnImageProcessorRoster::LoadDll() --Fail to load %s\n", path);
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

bool CQnImageProcessorRoster::UnloadDll(const char* displayName)
{
    if (displayName != NULL && CString(displayName) == kBuildInName) {
        AfxMessageBox("Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
        return false;
    }
    for (INT_PTR i = 0; displayName != NULL && i < m_dlls.GetSize(); ++i) {
        if (m_dlls[i]->GetDllName() == displayName) {
            delete m_dlls[i];
            m_dlls.RemoveAt(i);
            m_paths.RemoveAt(i);
            return true;
        }
    }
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
    CQnImageProcessorDll* dll = GetIpDll(displayName);
    if (dll == NULL)
        return;
    fprintf(stderr, "inside X\n");
    dll->FreeIpClass(p);
}

CQnImageProcessorDll* CQnImageProcessorRoster::GetIpDll(const char* displayName)
{
    for (INT_PTR i = 0; displayName != NULL && i < m_dlls.GetSize(); ++i)
        if (m_dlls[i]->GetDllName() == displayName)
            return m_dlls[i];
    return NULL;
}

CQnImageProcessorDll* CQnImageProcessorRoster::GetIpDll(int index)
{
    return index >= 0 && index < m_dlls.GetSize() ? m_dlls[index] : NULL;
}

int CQnImageProcessorRoster::GetLoadedDllCount() const { return static_cast<int>(m_dlls.GetSize()); }

void CQnImageProcessorRoster::GetLoadedDllName(CStringArray& names)
{
    names.RemoveAll();
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        names.Add(m_dlls[i]->GetDllName());
}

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

bool CQnImageProcessorRoster::LoadConfig(CArchive& ar)
{
    // Read whole before anything goes, so a damaged list (which throws)
    // cannot leave the roster half emptied.
    CStringArray paths;
    paths.Serialize(ar);
    FreeAllDll();
    for (INT_PTR i = 0; i < paths.GetSize(); ++i)
        LoadDll(paths[i], true);
    return true;
}

int CQnImageProcessorRoster::ScanDll(const char* folder)
{
    CString dir;
    if (folder == NULL) {
        CDirSelectorDialog chooser("Please select a directory where I should scan for ImageProcessor DLL");
        if (!chooser.DoBrowse())
            return 0;
        dir = chooser.GetPath();
    } else {
        dir = folder;
    }
    if (dir.IsEmpty() || (dir[dir.GetLength() - 1] != '/' && dir[dir.GetLength() - 1] != '\\'))
        dir += '/';

    CProgressMonitorDlg monitor(NULL);
    monitor.Show();
    monitor.SetInfoText("Scanning\nfor\nIpDLL");
    fprintf(stderr, "looking in %s for ImageProcessor\n", (LPCTSTR)dir);

    // Only the files directly in the folder are tried; the sub-folder
    // listings are made but not used.
    CDirectoryListing listing(dir, "*.so", "*.*", 1);
    CStringArray files;
    if (listing.Files() != NULL)
        files.Copy(*listing.Files());
    fprintf(stderr, "\nThere may be error, it's just testing.\n");

    monitor.SetRange(0, static_cast<int>(files.GetSize()), 1);
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        monitor.StepIt();
        const CString full = dir + files[i];
        fprintf(stderr, "test --> %s", (LPCTSTR)full);
        if (LoadDll(full, false))
            fprintf(stderr, "found ImageProcessor at %s\n", (LPCTSTR)files[i]);
    }
    fprintf(stderr, "\nEnd Testing\n");
    if (monitor.GetSafeHwnd() != NULL)
        monitor.DestroyWindow();
    return static_cast<int>(files.GetSize());
}
