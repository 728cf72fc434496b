// CRectSettingDlg: a rectangle as two corners (template 5005 "SetRect").
// The caller stores a rectangle with SetRect, runs the dialog and takes
// the result with GetRect after OK. "SetEmpty" writes 0 into the four
// edits (the fields follow at OK). The record is the base rectangle alone.
//
// Threads: the GUI thread only.
#pragma once

#include "QnCommonDlg.h"

class AFX_EXT_CLASS CRectSettingDlg : public CQnCommonDlg {
public:
    explicit CRectSettingDlg(CWnd* pParent = nullptr);

    // (left, top, right, bottom) from the fields.
    void GetRect(CRect& rect) const;
    // Stores the four fields; the edits show them when the dialog opens.
    void SetRect(const CRect& rect);

    int m_nRight = 0;
    int m_nLeft = 0;
    int m_nBottom = 0;
    int m_nTop = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSetEmpty();
    DECLARE_MESSAGE_MAP()
};
