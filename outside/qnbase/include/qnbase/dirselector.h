// CDirSelectorDialog: asks the user for a folder.
//
// The text given to the constructor (or SetTitle) is what the user reads
// above the folder tree: callers put their question there ("Please select a
// directory where ..."). DoBrowse runs the GUI layer's folder chooser, so it
// may be called from any thread (the chooser runs on the GUI thread while the
// caller waits) and is answered by CQnCommonDialogScript in tests.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CDirSelectorDialog {
public:
    // `initialDir` null or empty starts in the current directory.
    explicit CDirSelectorDialog(LPCTSTR title = NULL, LPCTSTR initialDir = NULL, CWnd* pParent = NULL);
    virtual ~CDirSelectorDialog() = default;

    void SetTitle(LPCTSTR title) { m_strTitle = title; }
    void SetInitialDir(LPCTSTR dir) { m_strPath = dir; }

    // 1 when a folder was chosen (GetPath then gives it), 0 when the user
    // cancelled (the path keeps its previous value).
    virtual int DoBrowse();

    // The chosen folder, absolute, without a trailing separator (except the
    // root, "/"); the start folder before a successful DoBrowse.
    CString GetPath() const { return m_strPath; }
    LPCTSTR GetPathName() const { return m_strPath.GetString(); }

private:
    CString m_strTitle;
    CString m_strPath;
    CWnd* m_pParent;
};
