/*
 * Wraps a folder-picking dialog and keeps the last chosen path in m_strPath.
 */
#include "qnbase/dirselector.h"

#include <climits>
#include <unistd.h>

CDirSelectorDialog::CDirSelectorDialog(LPCTSTR title, LPCTSTR initialDir, CWnd* pParent)
    : m_strTitle(title), m_strPath(initialDir), m_pParent(pParent)
{
}

int CDirSelectorDialog::DoBrowse()
{
    CString start = m_strPath;
    // With no path yet, the dialog starts in the process's working directory, or with an empty
    // path if getcwd fails.
    if (start.IsEmpty()) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != NULL)
            start = cwd;
    }
    CQnFolderDialog dlg(m_strTitle.GetString(), start.GetString(), m_pParent);
    if (dlg.DoModal() != IDOK)
        return 0;
    const CString chosen = dlg.GetFolderPath();
    if (chosen.IsEmpty())
        return 0;
    // Only a confirmed, non-empty choice replaces the stored path.
    m_strPath = chosen;
    return 1;
}
