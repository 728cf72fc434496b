// CDocument: contents, path, modified flag, views and saving.
#include "qnmfcgui/docview.h"
#include "qnmfcgui/commdlg.h"
#include "qnmfcgui/msgbox.h"
#include "qnmfcgui/winthread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

// Views are detached first so none keeps a pointer to this document; then the template drops it.
CDocument::~CDocument()
{
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

// A null title is stored as empty. Each view's frame is asked to refresh its title, so a frame
// holding two views is asked twice.
void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    for (CView* v : m_views)
        if (CFrameWnd* f = v->GetParentFrame())
            f->OnUpdateFrameTitle(TRUE);
}

// The title is the last path part after either '/' or '\\': "/home/u/notes.txt" gives "notes.txt".
// A path goes on the recent-file list only when it is non-empty and bAddToMRU is set.
void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName ? lpszPathName : "";
    CString title = m_strPathName;
    const int slash = std::max(title.ReverseFind('/'), title.ReverseFind('\\'));
    if (slash >= 0)
        title = title.Mid(slash + 1);
    SetTitle(title);
    if (bAddToMRU && !m_strPathName.IsEmpty())
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView)
{
    // Adding a view twice is ignored, so m_views holds each view once.
    if (std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
}

// Positions are 1-based indexes, so null ends the walk.
POSITION CDocument::GetFirstViewPosition() const
{
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With two views, position 1 returns m_views[0] and becomes 2; position 2 returns m_views[1] and
// becomes null. An out-of-range position returns null and ends the walk.
CView* CDocument::GetNextView(POSITION& rPosition) const
{
    const size_t i = reinterpret_cast<uintptr_t>(rPosition) - 1;
    if (i >= m_views.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = i + 1 < m_views.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 2)) : nullptr;
    return m_views[i];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A view may add or remove views while updating; walk a copy.
    const std::vector<CView*> views = m_views;
    // The sender is skipped, and so is any view removed by an earlier view's update.
    for (CView* v : views)
        if (v != pSender && std::find(m_views.begin(), m_views.end(), v) != m_views.end())
            v->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The file is opened before anything else, so a file that cannot be opened leaves the current
// contents as they were.
BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFile file;
    CFileException fe;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, 0);
        return FALSE;
    }
    DeleteContents();
    // The document counts as modified while it is being read; only a complete read clears the
    // flag.
    SetModifiedFlag(TRUE);
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        // On a read error the file is dropped, partly read contents are discarded, and the
        // exception is reported and freed.
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, 0);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Saves in three steps through QnSaveFile: Begin, serialize into its descriptor, then Commit. A
// serialization error calls Abandon instead. The modified flag is cleared only after Commit
// succeeds.
BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    QnSaveFile save;
    if (!save.Begin(lpszPathName)) {
        // errno is read at once, before the report can change it.
        const int error = errno;
        CFileException fe(CFileException::OsErrorToException(error), error, lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
        return FALSE;
    }
    try {
        CFile file(save.Fd());
        file.SetFilePath(lpszPathName);
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        save.Abandon();
        ReportSaveLoadException(lpszPathName, e, TRUE, 0);
        e->Delete();
        return FALSE;
    }
    if (!save.Commit()) {
        const int error = errno;
        CFileException fe(CFileException::OsErrorToException(error), error, lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Uses the exception's own message when it has a non-empty one. Otherwise it builds a generic save
// or open message naming the path, cut to fit 512 bytes.
void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT)
{
    char text[512] = {};
    if (!e || !e->GetErrorMessage(text, sizeof text) || !text[0])
        std::snprintf(text, sizeof text, bSaving ? "Failed to save document %s." : "Failed to open document %s.",
                      lpszPathName ? lpszPathName : "");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument()
{
    // Destroying the frames destroys the views, which leave m_views.
    // A frame holding several of our views (splitter panes) takes them all
    // with it: a view no longer in m_views is gone and must not be touched.
    const std::vector<CView*> views = m_views;
    for (CView* v : views) {
        if (std::find(m_views.begin(), m_views.end(), v) == m_views.end())
            continue;
        CFrameWnd* f = v->GetParentFrame();
        if (f && f->GetSafeHwnd())
            f->DestroyWindow();
    }
    // With m_bAutoDelete set the document deletes itself here, so callers must not touch it after
    // this returns.
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::DeleteContents() {}

void CDocument::Serialize(CArchive&) {}

// An unmodified document passes without asking. The prompt names the file part of the path, or the
// title when there is no path. Yes saves and returns the save's result; No returns TRUE with the
// changes left unsaved; Cancel returns FALSE.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    if (slash >= 0)
        name = name.Mid(slash + 1);
    CString prompt;
    prompt.Format(AFX_IDP_ASK_TO_SAVE_TEXT, static_cast<LPCTSTR>(name));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*)
{
    return SaveModified();
}

// An empty lpszPathName asks the user for a path, starting from the current one. With bReplace set
// and no path yet, the suggestion is the title plus the template's extension when the title has no
// dot: "Untitled" and ".txt" give "Untitled.txt". A cancelled dialog or a failed save returns
// FALSE.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString path = lpszPathName ? lpszPathName : "";
    if (path.IsEmpty()) {
        path = m_strPathName;
        if (bReplace && path.IsEmpty()) {
            path = m_strTitle;
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
                path.Find('.') < 0)
                path += ext;
        }
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(path, 0, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(path))
        return FALSE;
    // Only a replacing save adopts the new path and title; otherwise the document keeps its old
    // path.
    if (bReplace)
        SetPathName(path);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    if (m_strPathName.IsEmpty())
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

// The document's own message map is tried first, then its template's.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
