// FileSelectorDlg: asks for one file with the file dialog (open when
// openDialog is non-zero, else save; no initial name; the overwrite prompt;
// the caller's MFC filter "desc|pattern||"; no parent). Returns the chosen
// full path, or an empty string when the user cancels.
//
// Threads: any thread; the dialog runs on the GUI thread while the caller
// waits.
#pragma once

#include "qnmfcgui.h"

AFX_EXT_CLASS CString FileSelectorDlg(int openDialog, const char* filter, const char* defaultExtension);
