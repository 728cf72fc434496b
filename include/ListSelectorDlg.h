// CListSelectorDlg: an information text above a list box, OK and Cancel
// (template 199 "List Selector"). The caller gives the items and the text,
// runs the dialog and reads m_nIndex (the chosen row, -1 for none) after
// OK. The record is the base rectangle alone.
//
// Threads: the GUI thread only.
#pragma once

#include "QnCommonDlg.h"

class AFX_EXT_CLASS CListSelectorDlg : public CQnCommonDlg {
public:
    explicit CListSelectorDlg(CWnd* pParent = nullptr);

    // Keeps a copy of the items; an open window gets them appended to what
    // its list box already shows (the box is not emptied).
    void SetListToDisplay(const CStringArray& list);
    // Stored; shown at once when the window exists.
    void SetInfoText(const CString& text);

    int m_nIndex = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Fills the list box with the items and selects m_nIndex when it names
    // one of them, else the first.
    BOOL OnInitDialog() override;

private:
    CStringArray m_List;
    CString m_strInfo;
};
