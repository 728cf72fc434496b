// CSliderController: one integer on a trackbar with an edit beside it
// (template 1129). Record after the base: int32 value, minimum, maximum;
// loading keeps them within the range the owner set (minimum <= value <=
// maximum).
//
// Threads: the window is the GUI thread's. Value() may be read and written
// from any thread (an atomic: a processing thread sees whole values, a frame
// may see the value change between two reads).
#pragma once

#include "QnCommonDlg.h"

#include <atomic>
#include <climits>

class AFX_EXT_CLASS CSliderController : public CQnCommonDlg {
public:
    explicit CSliderController(CWnd* pParent = nullptr);

    // Stored only; the caption shows it from the next update.
    void SetTitle(const char* title);
    // Stored; applied to the trackbar when the window exists. Also the
    // limits a loaded record's range is kept within (none before the first
    // call): the owner's range is what its node can use.
    void SetRange(int nMin, int nMax);
    // As if v were typed and Enter pressed: refused ("value is out of range"
    // on standard output) unless minimum <= v <= maximum. Before the window
    // exists the same check applies to the field alone.
    void SetValue(int v);
    std::atomic<int>& Value() { return m_nValue; }

    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateCaption();
    void ApplyRange(int nMin, int nMax);
    void AcceptNumber(long long n);

    int m_nMin = 0;
    int m_nMax = 100;
    int m_limitMin = INT_MIN;
    int m_limitMax = INT_MAX;
    std::atomic<int> m_nValue{0};
    char m_szCaption[1024] = {};
    CString m_strTitle;
};
