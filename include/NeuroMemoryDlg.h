// CNeuroMemoryDlg: the settings of a neural memory (template 5029
// "NeuroMemory Config"). OK refuses alpha outside 0..1 and a height, width
// or number of output classes outside 1..30000 with the standard range
// prompt. m_nMode is the row of the mode list ("Recall", "Train"; -1 for
// none). The record is the base rectangle alone.
//
// Threads: the GUI thread only.
#pragma once

#include "QnCommonDlg.h"

class AFX_EXT_CLASS CNeuroMemoryDlg : public CQnCommonDlg {
public:
    explicit CNeuroMemoryDlg(CWnd* pParent = nullptr);

    double m_dAlpha = 0.0;
    UINT m_nHeight = 0;
    int m_nMode = -1;
    UINT m_nNeighborhoodSize = 0;
    UINT m_nOutputClasses = 0;
    UINT m_nWidth = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
