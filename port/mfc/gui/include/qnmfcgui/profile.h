// The application profile: CWinApp::SetRegistryKey and Get/WriteProfile*
// keep their values in an INI file in the per-user Windows directory of the
// Win32 layer (QN_WINDOWS_DIR, else ~/.config/qn):
//   with SetRegistryKey("Company"): <windows dir>/Company/<app name>.ini
//   without:                        <windows dir>/<app name>.ini
// Sections and entries are matched without regard to case, as the original
// INI functions do; values are single lines. Each write rewrites the file
// through the save helper (QnSaveFile, port/win32), so a crash leaves the old or the
// new file, never half of one. Any thread may call these; a process-wide
// lock orders them.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

// The INI file the application's profile uses now (for tests and tools).
AFX_EXT_CLASS CString QnProfilePath();

// The same store for any file, by path: what GetPrivateProfileString and
// WritePrivateProfileString do. A null entry removes the section, a null
// value the entry.
AFX_EXT_CLASS CString QnIniRead(const CString& path, LPCTSTR section, LPCTSTR entry, LPCTSTR def, BOOL* found = nullptr);
AFX_EXT_CLASS BOOL QnIniWrite(const CString& path, LPCTSTR section, LPCTSTR entry, LPCTSTR value);
