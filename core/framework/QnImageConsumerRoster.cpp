#include "QnImageConsumerRoster.h"

#include "DirectoryListing.h"
#include "ListSelectorDlg.h"
#include "ProgressMonitorDlg.h"

#include <cstdio>

namespace {

// How many listed paths LoadRoster tries at most.
constexpr int kMaxRosterAttempts = 50;

} // namespace

CQnImageConsumerRoster::CQnImageConsumerRoster() : m_nCurrentIndex(0) {}

CQnImageConsumerRoster::~CQnImageConsumerRoster() { DeleteAll(); }

void CQnImageConsumerRoster::DeleteAll()
{
    for (INT_PTR i = 0; i < m_dllList.GetSize(); ++i)
        delete m_dllList[i];
    m_dllList.RemoveAll();
}

bool CQnImageConsumerRoster::Load(char* path, bool addPath)
{
    auto* dll = new CQnImageConsumerDll;
    if (!dll->Load(path)) {
        delete dll;
        return false;
    }
    m_dllList.Add(dll);
    if (addPath)
        m_fileNameList.Add(path);
    return true;
}

bool CQnImageConsumerRoster::LoadRoster()
{
    INT_PTR index = 0;
    for (int attempt = 0; attempt < kMaxRosterAttempts && index < m_fileNameList.GetSize(); ++attempt) {
        CString path = m_fileNameList[index];
        if (Load(path.GetBuffer(0), false))
            ++index;
        else
            m_fileNameList.RemoveAt(index);
    }
    return true;
}

CQnImageConsumer* CQnImageConsumerRoster::GetImageConsumer()
{
    if (m_nCurrentIndex < 0 || m_nCurrentIndex >= m_dllList.GetSize())
        return NULL;
    return m_dllList[m_nCurrentIndex]->GetImageConsumer();
}

CQnImageConsumer* CQnImageConsumerRoster::GetImageConsumer(int index)
{
    if (index < 0 || index >= m_dllList.GetSize())
        return NULL;
    m_nCurrentIndex = index;
    return m_dllList[index]->GetImageConsumer();
}

CQnImageConsumer* CQnImageConsumerRoster::GetImageConsumer(char* name)
{
    for (INT_PTR i = 0; i < m_dllList.GetSize(); ++i) {
        CQnImageConsumer* consumer = m_dllList[i]->GetImageConsumer();
        if (consumer != NULL && consumer->Name() == name) {
            m_nCurrentIndex = static_cast<int>(i);
            return consumer;
        }
    }
    return NULL;
}

void CQnImageConsumerRoster::GetAllName(CStringArray& names)
{
    names.RemoveAll();
    for (INT_PTR i = 0; i < m_dllList.GetSize(); ++i)
        names.Add(m_dllList[i]->GetImageConsumer()->Name());
}

int CQnImageConsumerRoster::GetCurrentConsumerIndex() const { return m_nCurrentIndex; }

int CQnImageConsumerRoster::NumberOfImageConsumer() const { return static_cast<int>(m_dllList.GetSize()); }

int CQnImageConsumerRoster::SelectImageConsumerDialog()
{
    CStringArray names;
    GetAllName(names);
    CListSelectorDlg dlg;
    CString info("Please Select a default ImageConsumer");
    dlg.SetInfoText(info);
    dlg.SetListToDisplay(names);
    if (dlg.DoModal() != IDOK)
        return -1;
    return dlg.m_nIndex;
}

int CQnImageConsumerRoster::ScanDll(char* folder)
{
    CString dir;
    if (folder == NULL) {
        CDirSelectorDialog chooser("Please select a directory where I should scan for ImageConsumer DLL");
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
    monitor.SetInfoText("Scaning\nfor\nImageConsumerDLL");
    fprintf(stderr, "looking in %s for imageConsumer\n", (LPCTSTR)dir);
    // Only the files found directly in the folder are tried.
    CDirectoryListing listing(dir, "*.so", "*.*", 1);
    CStringArray files;
    if (listing.Files() != NULL)
        files.Copy(*listing.Files());
    fprintf(stderr, "\nThere may be error, it's just testing OK\n");
    monitor.SetRange(0, static_cast<int>(files.GetSize()), 1);
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        CString full = dir + files[i];
        if (Load(full.GetBuffer(0), true))
            fprintf(stderr, "found ImageConsumer at %s\n", (LPCTSTR)files[i]);
        monitor.StepIt();
    }
    fprintf(stderr, "\nEnd Testing\n");
    if (monitor.GetSafeHwnd() != NULL)
        monitor.DestroyWindow();
    return static_cast<int>(files.GetSize());
}

bool CQnImageConsumerRoster::SaveConfig(CArchive& ar)
{
    ar << m_nCurrentIndex;
    m_fileNameList.Serialize(ar);
    for (INT_PTR i = 0; i < m_dllList.GetSize(); ++i)
        m_dllList[i]->GetImageConsumer()->SaveConfig(ar);
    return true;
}

bool CQnImageConsumerRoster::LoadConfig(CArchive& ar)
{
    DeleteAll();
    m_fileNameList.RemoveAll();
    m_nCurrentIndex = 0;
    ar >> m_nCurrentIndex;
    m_fileNameList.Serialize(ar);
    CStringArray listed;
    listed.Copy(m_fileNameList);
    LoadRoster();
    // Records follow in the order of the saved list. They can be read only
    // while the saved list and the loaded libraries agree: at the first
    // listed library that did not load, its consumer's record lies ahead and
    // its length is unknown.
    for (INT_PTR i = 0; i < listed.GetSize(); ++i) {
        if (i >= m_dllList.GetSize() || i >= m_fileNameList.GetSize() || m_fileNameList[i] != listed[i]) {
            fprintf(stderr,
                    "CQnImageConsumerRoster::LoadConfig() -> consumer %s was not restored, the settings after it are "
                    "not read\n",
                    (LPCTSTR)listed[i]);
            AfxThrowArchiveException(CArchiveException::generic);
        }
        m_dllList[i]->GetImageConsumer()->LoadConfig(ar);
    }
    return true;
}
