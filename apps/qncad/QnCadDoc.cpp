/*
 * Holds one QnCAD document. At construction it reads the plug-in list back from an archive in the
 * folder the [windowsdir] macro names, or rebuilds the list by scanning the program's folder, and
 * at destruction it writes the list again. Serialize writes a header string, then the canvas size
 * as eight little-endian bytes, then the default link's settings and then the pipeline; a partial
 * load sets a flag that makes SetPathName drop the path. Changes to a byte snapshot of every
 * node's saved record also count as modification. The command handlers allow editing only while
 * the pipeline is stopped, and Run and Stop also drive the bar's globe and the status panes.
 */
#include "QnCadDoc.h"

#include "ArchiveFile.h"
#include "DirectoryString.h"
#include "FileSelectorDlg.h"
#include "QnCoreUtil.h"
#include "SizeDlg.h"
#include "MainFrame.h"
#include "QnCadView.h"
#include "resource.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Written first in the ini archive. When a different value is read back, ReadIni ignores the file
// and rescans the plug-in folder.
constexpr int kIniSignature = 1232;
// Stored as a CString at the head of every document file. A load that reads any other text stops
// with a message box and leaves the incomplete flag set.
const char kFileHeader[] = "QnCadFile";

// A folder scan lists folders by making them current; the user's working
// folder (where relative paths they type or open count from) comes back
// after it.
class CWorkingFolderKeeper {
public:
    // Captures the current folder. If getcwd fails, for example on a path longer than the
    // 4096-byte buffer, m_folder stays empty and the destructor does nothing.
    CWorkingFolderKeeper()
    {
        char here[4096];
        if (::getcwd(here, sizeof here))
            m_folder = here;
    }
    // Restores the captured folder when the scope ends. A failed chdir is only reported on stderr
    // and the program carries on.
    ~CWorkingFolderKeeper()
    {
        if (!m_folder.empty() && ::chdir(m_folder.c_str()) != 0)
            std::fprintf(stderr, "QnCAD: cannot return to the working folder %s\n", m_folder.c_str());
    }
    CWorkingFolderKeeper(const CWorkingFolderKeeper&) = delete;
    CWorkingFolderKeeper& operator=(const CWorkingFolderKeeper&) = delete;

private:
    std::string m_folder;
};

} // namespace

IMPLEMENT_DYNCREATE(CQnCadDoc, CDocument)

BEGIN_MESSAGE_MAP(CQnCadDoc, CDocument)
ON_UPDATE_COMMAND_UI(ID_FILE_NEW, OnUpdateNotRunning)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateNotRunning)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_SETUP, OnUpdateNotRunning)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_LINK_SETDEFAULT, OnUpdateNotRunning)
ON_UPDATE_COMMAND_UI(ID_LINK_RESETALL, OnUpdateLinkResetAll)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdatePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, OnUpdatePrint)
ON_UPDATE_COMMAND_UI(ID_PIPELINE_RUN, OnUpdateRun)
ON_UPDATE_COMMAND_UI(ID_PIPELINE_STOP, OnUpdateStop)
ON_COMMAND(ID_PIPELINE_RUN, OnPipelineRun)
ON_COMMAND(ID_PIPELINE_STOP, OnPipelineStop)
ON_COMMAND(ID_LINK_RESETALL, OnLinkResetAll)
ON_COMMAND(ID_LINK_SETDEFAULT, OnLinkSetDefault)
ON_COMMAND(ID_FILE_SCANDLL, OnScanDll)
ON_COMMAND(ID_FILE_LOADDLL, OnLoadDll)
ON_COMMAND(ID_FILE_DOCSIZE, OnSetDocumentSize)
ON_COMMAND(ID_LINK_SETCOLOR, OnLinkSetColor)
ON_UPDATE_COMMAND_UI(ID_LINK_SETCOLOR, OnUpdateNotRunning)
END_MESSAGE_MAP()

// The plug-ins lie beside the program, wherever it was started from (a
// launcher, a file manager opening a document, a terminal elsewhere).
CString CQnCadDoc::StartupDirectory()
{
    // Computed once per process by the lambda. The executable path is cut just after its last '/',
    // so /opt/qn/bin/qncad gives /opt/qn/bin/ with the trailing slash kept.
    static const CString dir = [] {
        char exe[MAX_PATH] = "";
        const DWORD n = ::GetModuleFileName(nullptr, exe, sizeof exe);
        CString path(exe, static_cast<int>(n));
        const int slash = path.ReverseFind('/');
        // When no module name comes back, or the name holds no '/', the path of the [currentdir]
        // macro is used instead.
        if (n == 0 || slash < 0) {
            CDirectoryString s;
            s.ProcessMacros("[currentdir]");
            return s.m_strPath;
        }
        return path.Left(slash + 1);
    }();
    return dir;
}

CString CQnCadDoc::IniPath()
{
    // Also computed once. QnCad.ini is appended straight to the [windowsdir] macro's path, with no
    // separator added here.
    static const CString path = [] {
        CDirectoryString s;
        s.ProcessMacros("[windowsdir]");
        return s.m_strPath + "QnCad.ini";
    }();
    return path;
}

CQnCadDoc::CQnCadDoc()
{
    // The plug-in list is filled before the pipeline is given the roster.
    ReadIni();
    m_pipeline.SetRoster(&m_roster);
    // Registering the same format name returns the same id in every process, so copies can be
    // recognised between instances.
    m_clipFormat = RegisterClipboardFormat("QnCadClipFormat");
}

CQnCadDoc::~CQnCadDoc()
{
    WriteIni();
    // Stopping here, not in the pipeline's destructor, keeps the display
    // nodes from drawing on a canvas that is already gone.
    if (m_pipeline.IsRunning())
        m_pipeline.Stop();
}

// A damaged or short "QnCad.ini" is treated like a missing one: the
// start-up directory is scanned instead.
void CQnCadDoc::ReadIni()
{
    bool loaded = false;
    try {
        CArchiveFile file;
        if (file.OpenArchive(IniPath(), CArchive::load)) {
            CArchive& ar = file.Archive();
            int signature = 0;
            CString dir;
            ar >> signature;
            ar >> dir;
            // The roster loads only when the signature matches and the stored folder equals the
            // current StartupDirectory. Running the program from a different folder therefore
            // forces a rescan.
            if (signature == kIniSignature && dir == StartupDirectory())
                loaded = m_roster.LoadSelf(ar);
        }
    } catch (CException* e) {
        // Archive and file errors arrive as heap CException pointers, which are freed with Delete
        // rather than delete.
        e->Delete();
        loaded = false;
    }
    if (!loaded) {
        // The scan changes the current folder, so the keeper puts the user's folder back
        // afterwards.
        CWorkingFolderKeeper keep;
        m_roster.ScanDll(StartupDirectory());
    }
}

void CQnCadDoc::WriteIni()
{
    try {
        CArchiveFile file;
        // If the ini cannot be opened for writing, the list is simply not saved.
        if (!file.OpenArchive(IniPath(), CArchive::store))
            return;
        CArchive& ar = file.Archive();
        const int signature = kIniSignature;
        ar << signature;
        // The folder written here is what ReadIni compares against on the next start.
        ar << StartupDirectory();
        m_roster.SaveSelf(ar);
        // Closed inside the try, so any error raised while flushing is caught below.
        file.Close();
    } catch (CException* e) {
        e->Delete();
    }
}

void CQnCadDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // A save clears the flag so that SetPathName keeps the new path.
        m_bLoadIncomplete = false;
        ar << CString(kFileHeader);
        // Width and then height, each as four bytes with the lowest first. A width of 1000 (0x3E8)
        // is stored as E8 03 00 00.
        BYTE block[8];
        const DWORD w = static_cast<DWORD>(m_canvasWidth);
        const DWORD h = static_cast<DWORD>(m_canvasHeight);
        for (int i = 0; i < 4; ++i) {
            block[i] = static_cast<BYTE>(w >> (8 * i));
            block[4 + i] = static_cast<BYTE>(h >> (8 * i));
        }
        ar.Write(block, 8);
        m_defaultLink.SaveConfig(ar);
        m_pipeline.SaveSelf(ar);
        return;
    }
    // Stays true until the whole document has been read. Any early return or throw leaves it set,
    // and SetPathName then drops the path.
    m_bLoadIncomplete = true;
    CString header;
    ar >> header;
    if (header != kFileHeader) {
        AfxMessageBox("This is not an QuillonCad data file");
        return;
    }
    BYTE block[8];
    // A short read becomes the archive's own end-of-file exception, which carries the file path
    // when there is one.
    if (ar.Read(block, 8) != 8) {
        // Named like every other cut the archive itself reports.
        const CString name = ar.GetFile() ? ar.GetFile()->GetFilePath() : CString();
        AfxThrowArchiveException(CArchiveException::endOfFile, name.IsEmpty() ? nullptr : static_cast<LPCTSTR>(name));
    }
    DWORD w = 0;
    DWORD h = 0;
    // Reverses the store loop, so the bytes E8 03 00 00 give back 1000.
    for (int i = 0; i < 4; ++i) {
        w |= static_cast<DWORD>(block[i]) << (8 * i);
        h |= static_cast<DWORD>(block[4 + i]) << (8 * i);
    }
    m_canvasWidth = static_cast<int>(w);
    m_canvasHeight = static_cast<int>(h);
    m_defaultLink.LoadConfig(ar);
    m_pipeline.LoadSelf(ar);
    // The pipeline reports whether its own read stopped early, and that decides whether the path
    // is kept.
    m_bLoadIncomplete = m_pipeline.LoadStoppedEarly();
}

void CQnCadDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    if (!m_bLoadIncomplete) {
        CDocument::SetPathName(lpszPathName, bAddToMRU);
        return;
    }
    // Clearing the flag lets a later Save As set its path normally. Meanwhile the path stays
    // empty, the title returns to the template's default and the document counts as modified.
    m_bLoadIncomplete = false;
    m_strPathName.Empty();
    if (m_pDocTemplate)
        m_pDocTemplate->SetDefaultTitle(this);
    SetModifiedFlag(TRUE);
}

BOOL CQnCadDoc::OnNewDocument()
{
    // Cleared first, so a new document that follows a damaged load keeps its paths normally.
    m_bLoadIncomplete = false;
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_pipeline.RemoveAll();
    // The snapshot of the emptied graph becomes the clean state.
    m_cleanSettings = NodeSettings();
    return TRUE;
}

std::vector<BYTE> CQnCadDoc::NodeSettings()
{
    CMemFile file;
    try {
        CArchive ar(&file, CArchive::store);
        // Each node writes its name, its plug-in's name and its own record; empty slots are
        // skipped. An archive error ends the record early, but whatever was already written is
        // still returned.
        for (int i = 0; i < m_pipeline.NumberOfProcessor(); ++i)
            if (CQnCadProcessor* node = m_pipeline.GetProcessor(i)) {
                ar << node->Name() << node->DllName();
                node->SaveSelf(ar);
            }
        ar.Close();
    } catch (CException* e) {
        e->Delete();
    }
    // Detach hands the buffer to the caller, so it is copied into the vector and then released
    // with free.
    const DWORD length = static_cast<DWORD>(file.GetLength());
    BYTE* data = file.Detach();
    std::vector<BYTE> bytes(data, data + length);
    free(data);
    return bytes;
}

BOOL CQnCadDoc::IsModified()
{
    if (CDocument::IsModified())
        return TRUE;
    // While the pipeline is stopped, every call builds a full snapshot and so serializes all
    // nodes.
    return !m_pipeline.IsRunning() && NodeSettings() != m_cleanSettings;
}

void CQnCadDoc::SetModifiedFlag(BOOL bModified)
{
    CDocument::SetModifiedFlag(bModified);
    // The current node settings become the baseline for later comparisons.
    if (!bModified)
        m_cleanSettings = NodeSettings();
}

CString CQnCadDoc::LinksPaneText()
{
    CString s;
    // With 3 links and 4 processors the pane shows "Links:3, Processors:4".
    s.Format("Links:%d, Processors:%d", m_pipeline.NumberOfLink(), m_pipeline.NumberOfProcessor());
    return s;
}

CString CQnCadDoc::ModePaneText()
{
    return m_pipeline.IsRunning() ? CString("Running...") : CString("Designing...");
}

void CQnCadDoc::UpdateStatusPanes()
{
    SetStatusText(ID_INDICATOR_LINKS, LinksPaneText());
    SetStatusText(ID_INDICATOR_MODE, ModePaneText());
}

void CQnCadDoc::SetStatusText(UINT indicator, const char* text)
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return;
    auto* bar = dynamic_cast<CStatusBar*>(main->GetDlgItem(AFX_IDW_STATUS_BAR));
    if (!bar)
        return;
    // Indicator 0 goes to the frame's message pane. If the main window is not a CFrameWnd, the
    // call falls through to the index lookup below.
    if (indicator == 0) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(main)) {
            frame->SetMessageText(text);
            bar->UpdateWindow();
            return;
        }
    }
    // An indicator that the bar does not hold gives a negative index and is ignored.
    const int index = bar->CommandToIndex(indicator);
    if (index < 0)
        return;
    bar->SetPaneText(index, text, TRUE);
    // Repainted at once, so the new text shows before control returns to the message loop.
    bar->UpdateWindow();
}

CQnCadView* CQnCadDoc::FindCanvas()
{
    // The first view that is a CQnCadView is returned, which skips the tree view.
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        if (auto* canvas = dynamic_cast<CQnCadView*>(GetNextView(pos)))
            return canvas;
    }
    return nullptr;
}

void CQnCadDoc::OnPipelineRun()
{
    CQnCadView* canvas = FindCanvas();
    if (!canvas)
        AfxMessageBox("This should never happen: Run found no canvas view.\nPlease report this fault.");
    // The globe starts turning only when Run succeeds; the panes are refreshed either way.
    if (!m_pipeline.Run(canvas))
        AfxMessageBox("Fail to start running");
    else if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->ProcessControlBar().StartAnimation();
    UpdateStatusPanes();
}

void CQnCadDoc::OnPipelineStop()
{
    m_pipeline.Stop();
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->ProcessControlBar().StopAnimation();
    UpdateStatusPanes();
}

void CQnCadDoc::OnUpdateNotRunning(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_pipeline.IsRunning());
}

void CQnCadDoc::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    // Saving needs at least one node, while Run below needs at least two.
    pCmdUI->Enable(!m_pipeline.IsRunning() && m_pipeline.NumberOfProcessor() >= 1);
}

void CQnCadDoc::OnUpdatePrint(CCmdUI* pCmdUI)
{
    CQnCadView* canvas = FindCanvas();
    pCmdUI->Enable(canvas && CWnd::GetFocus() == canvas && !m_pipeline.IsRunning());
}

void CQnCadDoc::OnUpdateRun(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_pipeline.IsRunning() && m_pipeline.NumberOfProcessor() >= 2);
}

void CQnCadDoc::OnUpdateStop(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pipeline.IsRunning());
}

void CQnCadDoc::OnUpdateLinkResetAll(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_pipeline.IsRunning() && m_pipeline.NumberOfLink() >= 1);
}

void CQnCadDoc::OnLinkResetAll()
{
    // Copies the default link's maximum size, wait limit and wait time to every link in the graph.
    m_pipeline.SetAllLinksParameter(m_defaultLink.GetMaxSize(), m_defaultLink.GetWaitLimit(),
                                    m_defaultLink.GetWaitMilliSec());
}

void CQnCadDoc::OnLinkSetDefault()
{
    m_defaultLink.Config();
}

void CQnCadDoc::OnScanDll()
{
    int found = 0;
    {
        CWorkingFolderKeeper keep;
        // ScanDll returns how many plug-ins it found. Only a positive count sets
        // m_bDllListChanged, which the tree view checks in OnUpdate to rebuild itself.
        found = m_roster.ScanDll(nullptr);
    }
    if (found > 0) {
        m_bDllListChanged = true;
        UpdateAllViews(nullptr, 0, nullptr);
    }
}

// Plug-ins here are shared objects, so the filter offers their suffix.
void CQnCadDoc::OnLoadDll()
{
    const CString path = FileSelectorDlg(1, "QnCadProcessor DLL (*.so)|*.so|All Files (*.*)|*.*||", nullptr);
    // An empty path from the selector ends the command without loading anything.
    if (path.IsEmpty())
        return;
    if (m_roster.LoadDll(path, true)) {
        m_bDllListChanged = true;
        UpdateAllViews(nullptr, 0, nullptr);
    } else {
        MessageBoxPrintf("%s is not QnCadProcessor Dll", static_cast<LPCTSTR>(path));
    }
}

void CQnCadDoc::OnSetDocumentSize()
{
    CSizeDlg dialog;
    // The dialog edits unsigned values, so the size is cast there and cast back on OK.
    dialog.m_nWidth = static_cast<UINT>(m_canvasWidth);
    dialog.m_nHeight = static_cast<UINT>(m_canvasHeight);
    if (dialog.DoModal() != IDOK)
        return;
    m_canvasWidth = static_cast<int>(dialog.m_nWidth);
    m_canvasHeight = static_cast<int>(dialog.m_nHeight);
    // The views redraw at the new size first, and then the document is marked modified.
    UpdateAllViews(nullptr, 0, nullptr);
    SetModifiedFlag();
}

void CQnCadDoc::OnLinkSetColor()
{
    // The dialog opens on the pipeline's current link colour, and the chosen colour is applied to
    // every link.
    CColorDialog dialog(m_pipeline.LinkColor(), 0, nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    m_pipeline.SetAllLinksColor(dialog.GetColor());
    UpdateAllViews(nullptr, 0, nullptr);
}
