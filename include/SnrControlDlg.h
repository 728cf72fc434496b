// CSnrControlDlg: a text console in a resizable window (template 5006 "SnR
// Output"): an upper static and, in the lower one, a read-only console
// edit. Record: the base rectangle only.
//
// Threads: the window is the GUI thread's; the console's Puts may be called
// from any thread while the window lives (CStdioEdit).
#pragma once

#include "QnCommonDlg.h"
#include "qnbase/stdioedit.h"

class AFX_EXT_CLASS CSnrControlDlg : public CQnCommonDlg {
public:
    explicit CSnrControlDlg(CWnd* pParent = nullptr);

    CStdioEdit* Conio() { return &m_console; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // The lower static keeps its top-left corner and ends 10 pixels short
    // of the right and bottom edges, the upper one keeps its height and
    // ends 10 pixels short of the right edge, the console fills the lower
    // one; a size of 0 changes nothing.
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CStatic m_upper;
    CStatic m_lower;
    CStdioEdit m_console;
};
