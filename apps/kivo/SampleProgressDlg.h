// The small modeless progress window shown while pairs or sample lines are
// made: a text and a progress bar.
#pragma once

#include "KivoUtil.h"

class CSampleProgressDlg : public CKivoDialog {
public:
    CSampleProgressDlg();
    ~CSampleProgressDlg() override;

    // Creates the window when it has none yet, else shows it again.
    void Show(CWnd* pParent);
    void Close();
    void SetText(LPCTSTR text);
    void SetRange(int low, int high);
    void SetPos(int n);
    void SetStep(int n);
    void StepIt();
    // The bar's position, for callers that report progress elsewhere.
    int GetPos();
};

// The one shared progress window of the network view (made on first use,
// never deleted: its window is destroyed by the view that shows it).
CSampleProgressDlg& TheSampleProgressDlg();
