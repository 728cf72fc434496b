/*
 * Runs a modal open or save file dialog and returns the chosen path, or an empty string when
 * cancelled.
 */
#include "FileSelectorDlg.h"

CString FileSelectorDlg(int openDialog, const char* filter, const char* defaultExtension)
{
    CFileDialog dialog(openDialog, defaultExtension, NULL, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, NULL);
    if (dialog.DoModal() != IDOK)
        return CString();
    return dialog.GetPathName();
}
