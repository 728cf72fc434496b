/*
 * Dialog holding one path in an edit field, filled by typing, by a directory chooser or by a file
 * dialog, depending on m_nSelectDirectory. The path is stored in and restored from an archive
 * after the base dialog's data. QnResolveStoredPath turns a relative stored path into an absolute
 * one by looking next to the archive's file first, then in the working folder.
 */
#include "GetFilePathDlg.h"
#include "QnCommonDlgIds.h"

#include "qnbase/dirselector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// True for a trailing forward or back slash; false for an empty path.
bool EndsWithSeparator(const CString& path)
{
    const int n = path.GetLength();
    return n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\');
}

} // namespace

BEGIN_MESSAGE_MAP(CGetFilePathDlg, CQnCommonDlg)
ON_COMMAND(IDC_GFP_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CGetFilePathDlg::CGetFilePathDlg(CWnd* pParent) : CQnCommonDlg(IDD_GET_FILE_PATH, pParent) {}

// A null title clears the title; before the window exists it is kept for OnInitDialog.
void CGetFilePathDlg::SetTitle(const char* title)
{
    m_strTitle = title ? title : "";
    if (HasWindow())
        SetWindowText(m_strTitle);
}

// Null strings become empty, and BrowseFile passes empty strings on as null.
void CGetFilePathDlg::SetFileDlgParms(const char* defaultExt, const char* filter, int openDialog)
{
    m_strDefExt = defaultExt ? defaultExt : "";
    m_strFilter = filter ? filter : "";
    m_nOpenDialog = openDialog;
}

void CGetFilePathDlg::EnableOkButton(int enable)
{
    if (HasWindow())
        GetDlgItem(IDOK)->EnableWindow(enable);
}

void CGetFilePathDlg::EnableApplyButton(int enable)
{
    if (HasWindow())
        GetDlgItem(IDCANCEL)->EnableWindow(enable);
}

void CGetFilePathDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    ar << m_strPath;
}

// Reads in the order SaveConfig writes: the base data, then the path.
void CGetFilePathDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    ar >> m_strPath;
    if (HasWindow())
        SetDlgItemText(IDC_GFP_PATH, m_strPath);
}

void CGetFilePathDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_GFP_PATH, m_strPath);
}

BOOL CGetFilePathDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    if (!m_strTitle.IsEmpty())
        SetWindowText(m_strTitle);
    m_nOpenDialog = 1;
    return TRUE;
}

void CGetFilePathDlg::OnCancel()
{
    UpdateData(TRUE);
    // In directory mode the path is made to end with a separator: /data becomes /data/.
    if (m_nSelectDirectory == 1 && !EndsWithSeparator(m_strPath)) {
        m_strPath += '/';
        SetDlgItemText(IDC_GFP_PATH, m_strPath);
    }
}

// Any nonzero m_nSelectDirectory browses for a directory.
void CGetFilePathDlg::OnBrowse()
{
    if (m_nSelectDirectory != 0)
        BrowseDirectory();
    else
        BrowseFile();
}

void CGetFilePathDlg::BrowseDirectory()
{
    CDirSelectorDialog chooser(m_strTitle, nullptr, this);
    // Any result other than 1 leaves the path as it was.
    if (chooser.DoBrowse() != 1)
        return;
    CString folder = chooser.GetPath();
    if (!EndsWithSeparator(folder))
        folder += '/';
    SetDlgItemText(IDC_GFP_PATH, folder);
    // Pulls the edit field back into m_strPath so the two agree.
    UpdateData(TRUE);
}

// The chosen file goes in with its full path: a path relative to the
// working folder would name another file, or none, as soon as the program
// is started from anywhere else.
void CGetFilePathDlg::BrowseFile()
{
    CFileDialog dialog(m_nOpenDialog, m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strDefExt), nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       m_strFilter.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strFilter));
    if (dialog.DoModal() != IDOK)
        return;
    SetDlgItemText(IDC_GFP_PATH, dialog.GetPathName());
    UpdateData(TRUE);
}

// Returns an absolute path for a stored relative one when the file exists. For example, a stored
// img\a.gif with the archive at /home/u/p.cfg gives /home/u/img/a.gif, or else the working
// folder's img/a.gif. If neither exists, or the path is absolute or empty, the stored string comes
// back unchanged, backslashes included.
CString QnResolveStoredPath(const CString& stored, CArchive& ar)
{
    CString path = stored;
    path.Replace('\\', '/');
    if (path.IsEmpty() || path[0] == '/')
        return stored;
    auto exists = [](const std::string& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0;
    };
    std::string rel(static_cast<LPCTSTR>(path));
    // A leading ./ would only repeat the folder it is joined to.
    if (rel.rfind("./", 0) == 0)
        rel.erase(0, 2);
    if (CFile* file = ar.GetFile()) {
        std::string doc(static_cast<LPCTSTR>(file->GetFilePath()));
        const std::size_t slash = doc.rfind('/');
        // An archive file name without a folder means the working folder.
        std::string folder = slash == std::string::npos ? std::string(".") : doc.substr(0, slash);
        // A relative archive folder is taken from the working folder; if getcwd fails it stays
        // relative.
        if (!folder.empty() && folder[0] != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd))
                folder = std::string(cwd) + "/" + folder;
        }
        if (!folder.empty() && exists(folder + "/" + rel))
            return CString((folder + "/" + rel).c_str());
    }
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) && exists(std::string(cwd) + "/" + rel))
        return CString((std::string(cwd) + "/" + rel).c_str());
    return stored;
}
