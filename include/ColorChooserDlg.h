// CColorChooserDlg: a colour as three bytes (template 5028 "RGB Color"),
// run modally; the caller fills the public fields before and reads them
// after. OK refuses a byte outside 0..255 with the standard range prompt.
// "Color Chooser" opens the system colour dialog on the colour typed so far
// and writes the chosen colour into the edits; the fields follow at OK.
//
// Threads: as CDialog (DoModal from any thread, the rest on the GUI thread).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CColorChooserDlg : public CDialog {
public:
    explicit CColorChooserDlg(CWnd* pParent = nullptr);

    BYTE m_nBlue = 0;
    BYTE m_nGreen = 0;
    BYTE m_nRed = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnColorChooser();
    DECLARE_MESSAGE_MAP()
};
