// The application's side of documents: templates, the recent-file list,
// the command line and the File commands.
#include "../appstate.h"
#include "qnmfcgui/commdlg.h"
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
// members for it. Templates are deleted at the end of the program.
std::map<const CWinApp*, AppDocs>& States()
{
    static std::map<const CWinApp*, AppDocs> states;
    return states;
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

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    const size_t i = pCmdUI->m_nID - ID_FILE_MRU_FILE1;
    const auto& r = Docs(this).recent;
    if (pCmdUI->m_nID < ID_FILE_MRU_FILE1 || i >= r.size()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    CString text;
    text.Format("&%u %s", static_cast<unsigned>(i + 1), static_cast<LPCTSTR>(r[i]));
    pCmdUI->SetText(text);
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
