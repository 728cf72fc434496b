// CSizeDlg: a width and a height (template 5025 "Size Dialog"), run
// modally; both default to 100 and OK refuses values outside 1..30000 with
// the standard range prompt.
//
// Threads: as CDialog (DoModal from any thread, the rest on the GUI thread).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CSizeDlg : public CDialog {
public:
    explicit CSizeDlg(CWnd* pParent = nullptr);

    UINT m_nHeight = 100;
    UINT m_nWidth = 100;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
