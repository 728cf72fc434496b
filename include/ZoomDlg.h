// CZoomDlg: a zoom factor and its centre (template 5026 "Zoom Parameters"),
// run modally. Only the number formats are checked: the factor is any
// number, the x centre an unsigned and the y centre a signed integer.
//
// Threads: as CDialog (DoModal from any thread, the rest on the GUI thread).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CZoomDlg : public CDialog {
public:
    explicit CZoomDlg(CWnd* pParent = nullptr);

    double m_dFactor = 0.0;
    // Signed as the node's centre: -1 (left of the image) is a centre too.
    int m_nXCenter = 0;
    int m_nYCenter = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
