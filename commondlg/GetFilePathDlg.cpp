#include "GetFilePathDlg.h"
#include "QnCommonDlgIds.h"

#include "qnbase/dirselector.h"

namespace {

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

void CGetFilePathDlg::SetTitle(const char* title)
{
    m_strTitle = title ? title : "";
    if (HasWindow())
        SetWindowText(m_strTitle);
}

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
    if (m_nSelectDirectory == 1 && !EndsWithSeparator(m_strPath)) {
        m_strPath += '/';
        SetDlgItemText(IDC_GFP_PATH, m_strPath);
    }
}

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
    if (chooser.DoBrowse() != 1)
        return;
    CString folder = chooser.GetPath();
    if (!EndsWithSeparator(folder))
        folder += '/';
    SetDlgItemText(IDC_GFP_PATH, folder);
    UpdateData(TRUE);
}

// The chosen file goes in relative to the directory that was current before
// the file dialog ran, when the shell can relate the two.
void CGetFilePathDlg::BrowseFile()
{
    char current[MAX_PATH] = "";
    if (::GetCurrentDirectory(MAX_PATH, current) == 0 || current[0] == 0)
        current[0] = 0;
    CFileDialog dialog(m_nOpenDialog, m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strDefExt), nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       m_strFilter.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strFilter));
    if (dialog.DoModal() != IDOK)
        return;
    const CString chosen = dialog.GetPathName();
    char relative[MAX_PATH];
    if (current[0] != 0
        && ::PathRelativePathTo(relative, current, FILE_ATTRIBUTE_DIRECTORY, chosen, FILE_ATTRIBUTE_NORMAL))
        SetDlgItemText(IDC_GFP_PATH, relative);
    else
        SetDlgItemText(IDC_GFP_PATH, chosen);
    UpdateData(TRUE);
}
