// The application's side of documents: templates, the recent-file list,
// the command line and the File commands.
#include "../appstate.h"
#include "qnmfcgui/commdlg.h"
#include "qnmfcgui/menu.h"
#include "qnmfcgui/docview.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/winthread.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kRecentSection = "Recent File List";

struct AppDocs {
    std::vector<std::unique_ptr<CDocTemplate>> templates;
    std::vector<CString> recent;
    UINT maxRecent = 0;
};

// The applications' document state, by application: CWinApp keeps no
// members for it. Templates are deleted when the program's run ends. The
// map itself is never destroyed: a static application object's destructor
// runs after the statics made during its run are gone, and still looks here.
std::map<const CWinApp*, AppDocs>& States()
{
    static auto* states = new std::map<const CWinApp*, AppDocs>;
    return *states;
}
AppDocs& Docs(const CWinApp* app) { return States()[app]; }

CString FullPath(LPCTSTR path)
{
    CString p = path;
    if (p.IsEmpty() || p[0] == '/')
        return p;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return p;
    return CString(cwd) + "/" + p;
}

void StoreRecent(CWinApp* app, const AppDocs& d)
{
    for (UINT i = 0; i < d.maxRecent; ++i) {
        CString entry;
        entry.Format("File%u", i + 1);
        app->WriteProfileString(kRecentSection, entry, i < d.recent.size() ? static_cast<LPCTSTR>(d.recent[i]) : nullptr);
    }
}

} // namespace

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    AppDocs& d = Docs(this);
    d.maxRecent = std::min<UINT>(nMaxMRU, ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1);
    d.recent.clear();
    for (UINT i = 0; i < d.maxRecent; ++i) {
        CString entry;
        entry.Format("File%u", i + 1);
        const CString path = GetProfileString(kRecentSection, entry, "");
        if (!path.IsEmpty())
            d.recent.push_back(path);
    }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate)
        Docs(this).templates.emplace_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return Docs(this).templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    const auto& t = Docs(this).templates;
    const size_t i = reinterpret_cast<uintptr_t>(pos) - 1;
    if (i >= t.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = i + 1 < t.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 2)) : nullptr;
    return t[i].get();
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    const auto& t = Docs(this).templates;
    if (t.empty())
        return nullptr;
    return t.front()->OpenDocumentFile(lpszFileName ? static_cast<LPCTSTR>(FullPath(lpszFileName)) : nullptr);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    AppDocs& d = Docs(this);
    if (d.maxRecent == 0 || !lpszPathName || !*lpszPathName)
        return;
    const CString path = FullPath(lpszPathName);
    auto& r = d.recent;
    r.erase(std::remove(r.begin(), r.end(), path), r.end());
    r.insert(r.begin(), path);
    if (r.size() > d.maxRecent)
        r.resize(d.maxRecent);
    StoreRecent(this, d);
}

int CWinApp::GetRecentFileCount() const
{
    return static_cast<int>(Docs(this).recent.size());
}

CString CWinApp::GetRecentFile(int nIndex) const
{
    const auto& r = Docs(this).recent;
    return nIndex >= 0 && nIndex < static_cast<int>(r.size()) ? r[static_cast<size_t>(nIndex)] : CString();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    std::vector<std::string> args;
    if (QCoreApplication::instance()) {
        const QStringList list = QCoreApplication::arguments();
        for (qsizetype i = 1; i < list.size(); ++i)
            args.push_back(list[i].toLocal8Bit().toStdString());
    } else if (m_lpCmdLine) {
        std::string cur;
        for (const char* p = m_lpCmdLine;; ++p) {
            if (!*p || *p == ' ') {
                if (!cur.empty())
                    args.push_back(cur);
                cur.clear();
                if (!*p)
                    break;
            } else {
                cur += *p;
            }
        }
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool flag = a.size() > 1 && (a[0] == '-' || a[0] == '/') && a.find('/', 1) == std::string::npos;
        rCmdInfo.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
    }
}

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL)
{
    if (bFlag) {
        const CString p = pszParam;
        if (p.CompareNoCase("nologo") == 0)
            m_bShowSplash = FALSE;
        else if (p.CompareNoCase("embedding") == 0) {
            m_bShowSplash = FALSE;
            m_bRunEmbedded = TRUE;
        } else if (p.CompareNoCase("automation") == 0) {
            m_bShowSplash = FALSE;
            m_bRunAutomated = TRUE;
        }
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = pszParam;
        if (m_nShellCommand == FileNew)
            m_nShellCommand = FileOpen;
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName)) {
            // The framework still gives the user a window with a new document.
            if (!m_pMainWnd)
                OnFileNew();
        }
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CWinApp::SaveAllModified()
{
    for (const auto& t : Docs(this).templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (const auto& t : Docs(this).templates)
        t->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    CString filter, ext;
    if (pTemplate) {
        filter = pTemplate->GetFilter();
        pTemplate->GetDocString(ext, CDocTemplate::filterExt);
    }
    filter += "All Files (*.*)|*.*||";
    CFileDialog dlg(bOpenFileDialog, ext.IsEmpty() ? nullptr : static_cast<LPCTSTR>(ext) + (ext[0] == '.' ? 1 : 0),
                    fileName.IsEmpty() ? nullptr : static_cast<LPCTSTR>(fileName), lFlags, filter, m_pMainWnd);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

void CWinApp::OnFileNew()
{
    const auto& t = Docs(this).templates;
    if (!t.empty())
        t.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    const auto& t = Docs(this).templates;
    if (!DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, t.empty() ? nullptr : t.front().get()))
        return;
    OpenDocumentFile(name);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    AppDocs& d = Docs(this);
    const size_t i = nID - ID_FILE_MRU_FILE1;
    if (nID < ID_FILE_MRU_FILE1 || i >= d.recent.size())
        return FALSE;
    const CString path = d.recent[i];
    if (!OpenDocumentFile(path)) {
        // A file that cannot be opened any more leaves the list.
        d.recent.erase(std::remove(d.recent.begin(), d.recent.end(), path), d.recent.end());
        StoreRecent(this, d);
    }
    return TRUE;
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd())
        m_pMainWnd->SendMessage(WM_CLOSE);
}

namespace {

// The menu shows a long path as its first folder, "...", and as many of its
// last components as fit in 30 characters (the file name always); an
// ampersand is doubled so it is no mnemonic.
CString MenuName(const CString& path, unsigned number)
{
    std::string p(static_cast<LPCTSTR>(path));
    const size_t kMax = 30;
    if (p.size() > kMax) {
        const size_t first = p.find('/', 1);
        const std::string head = first == std::string::npos ? std::string() : p.substr(0, first + 1);
        size_t cut = p.rfind('/');
        std::string tail = cut == std::string::npos ? p : p.substr(cut);
        while (cut != std::string::npos && cut > 0) {
            const size_t prev = p.rfind('/', cut - 1);
            if (prev == std::string::npos || head.size() + 3 + (p.size() - prev) > kMax)
                break;
            cut = prev;
            tail = p.substr(cut);
        }
        if (!head.empty() && head.size() + 3 + tail.size() < p.size())
            p = head + "..." + tail;
    }
    std::string shown;
    for (char c : p) {
        if (c == '&')
            shown += '&';
        shown += c;
    }
    CString text;
    text.Format("&%u %s", number, shown.c_str());
    return text;
}

} // namespace

// The first recent-file item of a menu stands for the whole list, as the
// framework's does: it is replaced by one item per file (the item keeps
// its text and is greyed when the list is empty), and the update walk goes
// on after the inserted items.
void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    const size_t i = pCmdUI->m_nID - ID_FILE_MRU_FILE1;
    const auto& r = Docs(this).recent;
    auto* menu = static_cast<CMenu*>(pCmdUI->m_pMenu);
    if (menu && pCmdUI->m_nID == ID_FILE_MRU_FILE1) {
        for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_FILE16; ++id)
            while (menu->DeleteMenu(id, MF_BYCOMMAND)) {
            }
        if (r.empty()) {
            // A list emptied while the program ran: the item goes back to
            // the resource's placeholder text.
            CString now;
            menu->GetMenuString(pCmdUI->m_nIndex, now, MF_BYPOSITION);
            if (now.Left(3) == "&1 ")
                pCmdUI->SetText("Recent File");
            pCmdUI->Enable(FALSE);
            return;
        }
        menu->DeleteMenu(pCmdUI->m_nIndex, MF_BYPOSITION);
        for (size_t k = 0; k < r.size(); ++k)
            menu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(k), MF_BYPOSITION | MF_STRING,
                             ID_FILE_MRU_FILE1 + k, MenuName(r[k], static_cast<unsigned>(k + 1)));
        // The walk continues after the last inserted item.
        pCmdUI->m_nIndex += static_cast<UINT>(r.size()) - 1;
        pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
        pCmdUI->m_bEnableChanged = TRUE;
        return;
    }
    if (pCmdUI->m_nID < ID_FILE_MRU_FILE1 || i >= r.size()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->SetText(MenuName(r[i], static_cast<unsigned>(i + 1)));
    pCmdUI->Enable(TRUE);
}

// The application's framework commands that MFC keeps in CWinApp's own map:
// the recent files and Exit. The frame asks here after the application's
// map, so a program's own handlers win.
BOOL QnAppFrameworkCommand(CWinApp* app, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    const bool recent = nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_FILE16;
    if (!recent && nID != ID_APP_EXIT)
        return FALSE;
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = app;
        return TRUE;
    }
    if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI)) {
        if (!recent)
            return FALSE;
        app->OnUpdateRecentFileMenu(static_cast<CCmdUI*>(pExtra));
        return TRUE;
    }
    if (nCode != CN_COMMAND)
        return FALSE;
    if (recent)
        return app->OnOpenRecentFile(nID);
    app->OnAppExit();
    return TRUE;
}

void qn::gui::ReleaseAppTemplates(const CWinApp* app)
{
    auto it = States().find(app);
    if (it == States().end())
        return;
    // Templates go first-in last-out, as they were added.
    auto templates = std::move(it->second.templates);
    it->second.templates.clear();
    while (!templates.empty())
        templates.pop_back();
}

void qn::gui::ForgetAppState(const CWinApp* app)
{
    auto it = States().find(app);
    if (it != States().end()) {
        // Templates go first-in last-out, as they were added.
        auto templates = std::move(it->second.templates);
        States().erase(it);
        while (!templates.empty())
            templates.pop_back();
    }
    ForgetProfileNames(app);
}
