/*
 * Keeps two parallel lists, producer names and library file paths, where entry i of one always
 * belongs to entry i of the other. LoadProducerDll (one file, given or picked in a dialog) and
 * ScanDll (a whole folder) fill them only after TestProducerDll has loaded the file in a throwaway
 * object and read its producer's name. ConnectProducer loads one listed file into the owned
 * m_pProducerDll and records its index, with -1 meaning none; ImageProducer hands out that
 * library's producer or NULL. SaveConfig writes both lists, the index and then the producer's own
 * settings. LoadConfig reads them back in that order, may drop paths a received-library rule
 * refuses, and reconnects.
 */
#include "QnImageProducerRoster.h"

#include "FileSelectorDlg.h"
#include "ListSelectorDlg.h"
#include "QnCoreUtil.h"
#include "QnDllScan.h"
#include "QnReceivedLibraries.h"

#include <cstdio>

CQnImageProducerRoster::CQnImageProducerRoster() : m_pProducerDll(NULL), m_nCurrentIndex(-1) {}

CQnImageProducerRoster::~CQnImageProducerRoster() { delete m_pProducerDll; }

// The library lives in a local object destroyed on return, so testing never keeps a file loaded;
// name is written only when the load succeeds.
bool CQnImageProducerRoster::TestProducerDll(const char* path, CString& name)
{
    CQnImageProducerDll dll;
    // Load takes a writable buffer, so the const path is copied first.
    CString copy(path);
    if (!dll.Load(copy.GetBuffer(0)))
        return false;
    name = dll.GetImageProducer()->Name();
    return true;
}

bool CQnImageProducerRoster::LoadProducerDll(char* path)
{
    CString file;
    if (path == NULL) {
        // An empty result means the user cancelled, and nothing is registered.
        file = FileSelectorDlg(1, "ImageProducer DLL (*.so)|*.so|All Files (*.*)|*.*||", NULL);
        if (file.IsEmpty())
            return false;
    } else {
        file = path;
    }
    fprintf(stderr, "Calling in CQnImageProducerRoster::LoadProducerDll\n");
    fprintf(stderr, "There may be error, it's just testing OK\n");
    CString name;
    // No check is made for an entry already listed, so the same file loaded twice appears twice.
    const bool registered = TestProducerDll(file, name);
    if (registered) {
        m_graberNameList.Add(name);
        m_graberFileNameList.Add(file);
    } else {
        MessageBoxPrintf("File %s\nis not a ImageProducer DLL", (LPCTSTR)file);
    }
    fprintf(stderr, "End Testing\n");
    return registered;
}

bool CQnImageProducerRoster::ConnectProducer(int index)
{
    if (index < 0 || index >= m_graberFileNameList.GetSize())
        return false;
    // The index is set before the load and put back to -1 on each failure path, so it names a
    // connected library only on success.
    m_nCurrentIndex = index;
    // The previous library goes first, so a failed connect leaves none connected rather than the
    // old one.
    delete m_pProducerDll;
    m_pProducerDll = new (std::nothrow) CQnImageProducerDll;
    if (m_pProducerDll == NULL) {
        fprintf(stderr, "fail to allocate mem at CQnImageProducerRoster::Create()\n");
        m_nCurrentIndex = -1;
        return false;
    }
    CString path = m_graberFileNameList[index];
    if (!m_pProducerDll->Load(path.GetBuffer(0))) {
        MessageBoxPrintf("Fail loading %s", (LPCTSTR)m_graberFileNameList[index]);
        // A library object that failed holds nothing worth keeping.
        delete m_pProducerDll;
        m_pProducerDll = NULL;
        m_nCurrentIndex = -1;
        return false;
    }
    return true;
}

bool CQnImageProducerRoster::ConnectProducer(CString& name)
{
    // Linear search; with duplicate names the first match is the one connected.
    for (INT_PTR i = 0; i < m_graberNameList.GetSize(); ++i)
        if (m_graberNameList[i] == name)
            return ConnectProducer(static_cast<int>(i));
    fprintf(stderr, "Can't find %s in m_graberNameList\n", (LPCTSTR)name);
    return false;
}

// The index is left as it was; callers that need to know whether anything is connected use
// ImageProducer or IsProducerReady instead.
bool CQnImageProducerRoster::DisconnectProducer()
{
    delete m_pProducerDll;
    m_pProducerDll = NULL;
    return true;
}

CQnImageProducer* CQnImageProducerRoster::ImageProducer()
{
    return m_pProducerDll != NULL ? m_pProducerDll->GetImageProducer() : NULL;
}

bool CQnImageProducerRoster::IsProducerReady() { return ImageProducer() != NULL; }

int CQnImageProducerRoster::GetCurrentProducerIndex() const { return m_nCurrentIndex; }

int CQnImageProducerRoster::NumberOfProducer() const { return static_cast<int>(m_graberNameList.GetSize()); }

void CQnImageProducerRoster::GetAllProducerName(CStringArray& names) { names.Copy(m_graberNameList); }

void CQnImageProducerRoster::GetAllProducerFileName(CStringArray& paths) { paths.Copy(m_graberFileNameList); }

// Only reports the chosen position, or -1 on cancel; it does not connect anything.
int CQnImageProducerRoster::SelectProducerDialog()
{
    CListSelectorDlg dlg;
    CString info("Please Select a default ImageProducer");
    dlg.SetInfoText(info);
    dlg.SetListToDisplay(m_graberNameList);
    if (dlg.DoModal() != IDOK)
        return -1;
    return dlg.m_nIndex;
}

int CQnImageProducerRoster::ScanDll(char* folder)
{
    static const SQnDllScanTexts texts = {"Look For ImagerProducer Dll", "Scaning\nfor\nImageProducerDLL", "grabber",
                                          "\nThere may be error, it's just testing OK\n", false};
    // The scanner calls this for each file it offers; only files that pass TestProducerDll are
    // added, and the scanner's own result is returned.
    return QnScanFolderForDlls(folder, texts, 1, [this](const CString& path, const CString&) {
        CString name;
        if (TestProducerDll(path, name)) {
            m_graberNameList.Add(name);
            m_graberFileNameList.Add(path);
            fprintf(stderr, "\nFound ImageProducer DLL %s\n", (LPCTSTR)path);
        }
    });
}

bool CQnImageProducerRoster::SaveConfig(CArchive& ar)
{
    m_graberNameList.Serialize(ar);
    m_graberFileNameList.Serialize(ar);
    CQnImageProducer* producer = ImageProducer();
    // Without a producer there is no settings record to follow the index,
    // so the index says "none" and a reader never looks for one.
    const int index = producer != NULL ? m_nCurrentIndex : -1;
    ar << index;
    if (index != -1)
        producer->SaveConfig(ar);
    return true;
}

bool CQnImageProducerRoster::LoadConfig(CArchive& ar, CQnReceivedLibraries* received)
{
    // Read before the connected library goes: a received list admits a
    // library by what is loaded, and the connected one may be it.
    CStringArray names, paths;
    int index = -1;
    // Replaces both lists with what was read (or kept), disconnects and clears the index; on a
    // read failure the partly read lists are installed and the exception goes on to the caller.
    const auto take = [&] {
        DisconnectProducer();
        m_graberNameList.Copy(names);
        m_graberFileNameList.Copy(paths);
        m_nCurrentIndex = -1;
    };
    try {
        names.Serialize(ar);
        paths.Serialize(ar);
        ar >> index;
    } catch (CException*) {
        take();
        throw;
    }
    // The producer's name, when the one to connect was refused.
    CString refused;
    if (received != NULL) {
        // A path it refuses leaves both lists, so that no later choice of
        // the user's loads it either.
        CStringArray keptNames, keptPaths;
        int kept = -1;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
            // Admit returns the path to use, which may differ from the stored one, or an empty
            // string for a refused file.
            const CString path = received->Admit(paths[i]);
            // A name list shorter than the path list gets "?" for the missing names.
            const CString name = i < names.GetSize() ? names[i] : CString("?");
            if (path.IsEmpty()) {
                if (i == index)
                    refused = name;
                continue;
            }
            if (i == index)
                kept = static_cast<int>(keptPaths.GetSize());
            keptNames.Add(name);
            keptPaths.Add(path);
        }
        // When the chosen entry was refused, or the stored index lies past the paths, kept stays
        // -1 and index keeps its old value, which the connect below then fails on.
        if (kept != -1)
            index = kept;
        names.Copy(keptNames);
        paths.Copy(keptPaths);
    }
    take();
    if (index == -1)
        return true;
    if (refused.IsEmpty() && ConnectProducer(index)) {
        // The producer reads its settings from the archive right where SaveConfig wrote them.
        ImageProducer()->LoadConfig(ar);
        return true;
    }
    // The producer's settings follow in the archive and their length is
    // known only to that producer: nothing after them can be read.
    const bool named = index >= 0 && index < m_graberNameList.GetSize();
    fprintf(stderr, "CQnImageProducerRoster::LoadConfig() -> producer %s (index %d) was not restored\n",
            !refused.IsEmpty() ? (LPCTSTR)refused : named ? (LPCTSTR)m_graberNameList[index] : "?", index);
    AfxThrowArchiveException(CArchiveException::generic);
}
