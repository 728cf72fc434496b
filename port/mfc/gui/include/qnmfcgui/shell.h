// Shell helpers: ShellExecute and PathRelativePathTo.
//
// ShellExecute hands a URL or a file to the desktop with `xdg-open`, as a
// child process given its arguments directly (no shell ever parses them, so
// a name with quotes or ';' stays a name). Only the "open" verb (or none) is
// offered. Any thread may call it.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#include <functional>

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

// Returns a value above 32 when the opener started and did not report a
// failure, else an error code as Windows gives: SE_ERR_NOASSOC for an
// unknown verb, no xdg-open, or an opener that found nothing to open the
// target with; SE_ERR_FNF for an empty file or a target xdg-open reports
// missing. The opener is never waited for longer than a short time (400
// ms): one still running then (it waits for the program it started) is
// collected by a reaper thread and counts as started.
AFX_EXT_CLASS HINSTANCE ShellExecute(HWND hwnd, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters,
                                     LPCTSTR lpDirectory, INT nShowCmd);

// Tests: while a hook is set, ShellExecute calls it with the arguments
// instead of starting anything and returns what it returns. Pass an empty
// function to remove it.
typedef std::function<HINSTANCE(LPCTSTR op, LPCTSTR file, LPCTSTR params, LPCTSTR dir, INT show)> QnShellExecuteHook;
AFX_EXT_CLASS void QnSetShellExecuteHook(QnShellExecuteHook hook);

// The relative path from pszFrom (a directory when dwAttrFrom has
// FILE_ATTRIBUTE_DIRECTORY, else a file whose directory is used) to pszTo,
// written to pszPath (MAX_PATH bytes): "." and ".." components, '\\' or
// '/' taken alike, the result with '/' separators and starting with "./"
// or "../" like the original's ".\\" form. FALSE when the two have no
// common root (one absolute and one relative).
AFX_EXT_CLASS BOOL PathRelativePathTo(LPTSTR pszPath, LPCTSTR pszFrom, DWORD dwAttrFrom, LPCTSTR pszTo,
                                      DWORD dwAttrTo);
