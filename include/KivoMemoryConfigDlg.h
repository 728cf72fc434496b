// CKivoMemoryConfigDlg: the settings of Kivo's memory (template 5031
// "CKivoMemory::Config"), run modally. m_nMode is the row of the mode list
// ("Train", "Recall"; -1 for none). "Erase Memory" only sets m_bEraseMemory
// for the caller to act on after the dialog; nothing checks ranges.
//
// Threads: as CDialog (DoModal from any thread, the rest on the GUI thread).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CKivoMemoryConfigDlg : public CDialog {
public:
    explicit CKivoMemoryConfigDlg(CWnd* pParent = nullptr);

    CString m_strExportFileName;
    int m_nImageHeight = 0;
    int m_nImageWidth = 0;
    double m_dLearningRate = 0.0;
    int m_nMode = -1;
    double m_dMomentum = 0.0;
    int m_nMemorySize = 0;
    BOOL m_bExportMemToFile = FALSE;
    BOOL m_bEraseMemory = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnEraseMemory();
    DECLARE_MESSAGE_MAP()
};
