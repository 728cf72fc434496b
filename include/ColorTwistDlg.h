// CColorTwistDlg: a 4 x 4 colour-twist matrix for the image library, with
// an offset and a scale (template 5004 "IplColorTwist"). Record after the
// base rectangle: the sixteen cells, int32 each, row-major. Scale and
// offset are not saved.
//
// Threads: the window is the GUI thread's. GetColorTwist and Offset may be
// called from any thread: the record and the offset are read and written
// under one lock, and GetColorTwist hands out a copy.
#pragma once

#include "QnCommonDlg.h"
#include "qnipl.h"

#include <mutex>

class AFX_EXT_CLASS CColorTwistDlg : public CQnCommonDlg {
public:
    explicit CColorTwistDlg(CWnd* pParent = nullptr);

    IplColorTwist GetColorTwist() const;
    // The offset the colour-twist operation adds.
    int Offset() const;

    // Without a window SaveConfig writes the record's cells.
    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override; // Enter applies, the dialog stays
    void OnApply();
    DECLARE_MESSAGE_MAP()

private:
    // Offset and scale from their edits (a refused one keeps its value).
    void PullOffsetAndScale();
    int ReadCell(int i) const;
    void TakeCells();

    mutable std::mutex m_lock;
    int m_nOffset = 0;           // under m_lock
    int m_nScale = 1;            // GUI thread
    IplColorTwist m_twist{{}, 1}; // under m_lock
};
