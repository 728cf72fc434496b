// CGetFilePathDlg: a path typed or chosen with ">>" (template 5013
// "GetFilePath"): a file through the file dialog, or a folder through the
// folder chooser when the select-directory flag is set. "Apply" carries the
// cancel command (so Escape and the close box apply too) and starts
// disabled; OK pulls the path and hides the dialog.
//
// Settings record: the base rectangle record, then the path (CString).
//
// Threads: the GUI thread only, as CDialog.
#pragma once

#include "QnCommonDlg.h"

class AFX_EXT_CLASS CGetFilePathDlg : public CQnCommonDlg {
public:
    explicit CGetFilePathDlg(CWnd* pParent = nullptr);

    // Kept, and set as the window's title when the window exists.
    void SetTitle(const char* title);
    // The file dialog's default extension, MFC filter and open (non-zero) or
    // save kind. Creating the window sets the kind back to open.
    void SetFileDlgParms(const char* defaultExt, const char* filter, int openDialog);
    // Non-zero: ">>" chooses a folder. Exactly 1: Apply ends the path with
    // a separator.
    void SetSelectDirectory(int select) { m_nSelectDirectory = select; }
    // Both only when the window exists.
    void EnableOkButton(int enable);
    void EnableApplyButton(int enable);

    void SaveConfig(CArchive& ar) override;
    // Also shows the loaded path when the window exists.
    void LoadConfig(CArchive& ar) override;

    CString m_strPath;
    int m_nOpenDialog = 0;
    int m_nSelectDirectory = 0;
    CString m_strTitle;
    CString m_strDefExt;
    CString m_strFilter;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Apply: pulls the path; in directory mode 1 ends it with '/'.
    void OnCancel() override;
    void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    void BrowseDirectory();
    void BrowseFile();
};

// A media path read from a document or settings record, made usable from any
// working folder: an absolute path is kept; a relative one (as older files
// hold) is tried against the folder of the file being read, then the working
// folder, and the first that exists is returned in full. A path found in
// neither place is returned unchanged, so the node reports it as written.
AFX_EXT_CLASS CString QnResolveStoredPath(const CString& stored, CArchive& ar);
