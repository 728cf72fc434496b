#include "QnImageConsumerRoster.h"

#include "ListSelectorDlg.h"
#include "QnDllScan.h"
#include "QnReceivedLibraries.h"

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
    static const SQnDllScanTexts texts = {
        "Please select a directory where I should scan for ImageConsumer DLL", "Scaning\nfor\nImageConsumerDLL",
        "imageConsumer", "\nThere may be error, it's just testing OK\n", false};
    return QnScanFolderForDlls(folder, texts, 1, [this](const CString& path, const CString& file) {
        CString writable = path;
        if (Load(writable.GetBuffer(0), true))
            fprintf(stderr, "found ImageConsumer at %s\n", (LPCTSTR)file);
    });
}

bool CQnImageConsumerRoster::SaveConfig(CArchive& ar)
{
    ar << m_nCurrentIndex;
    m_fileNameList.Serialize(ar);
    for (INT_PTR i = 0; i < m_dllList.GetSize(); ++i)
        m_dllList[i]->GetImageConsumer()->SaveConfig(ar);
    return true;
}

bool CQnImageConsumerRoster::LoadConfig(CArchive& ar, CQnReceivedLibraries* received)
{
    // Read before the loaded libraries go: a received list admits a library
    // by what is loaded, and one of these may be it.
    int index = 0;
    CStringArray listed;
    const auto take = [&] {
        DeleteAll();
        m_nCurrentIndex = index;
        m_fileNameList.Copy(listed);
    };
    try {
        ar >> index;
        listed.Serialize(ar);
    } catch (CException*) {
        take();
        throw;
    }
    // As the file names them, for the message.
    CStringArray named;
    named.Copy(listed);
    if (received != NULL) {
        // A path it refuses stays out of the list and empty in `listed`:
        // its consumer's record lies ahead and stops the load there, as for
        // a library that is gone.
        for (INT_PTR i = 0; i < listed.GetSize(); ++i)
            listed[i] = received->Admit(listed[i]);
    }
    take();
    for (INT_PTR i = m_fileNameList.GetSize(); i-- > 0;)
        if (m_fileNameList[i].IsEmpty())
            m_fileNameList.RemoveAt(i);
    LoadRoster();
    // Records follow in the order of the saved list. They can be read only
    // while the saved list and the loaded libraries agree: at the first
    // listed library that did not load, its consumer's record lies ahead and
    // its length is unknown.
    for (INT_PTR i = 0; i < listed.GetSize(); ++i) {
        if (listed[i].IsEmpty() || i >= m_dllList.GetSize() || i >= m_fileNameList.GetSize() ||
            m_fileNameList[i] != listed[i]) {
            fprintf(stderr,
                    "CQnImageConsumerRoster::LoadConfig() -> consumer %s was not restored, the settings after it are "
                    "not read\n",
                    (LPCTSTR)named[i]);
            AfxThrowArchiveException(CArchiveException::generic);
        }
        m_dllList[i]->GetImageConsumer()->LoadConfig(ar);
    }
    return true;
}
