// CRgbLevelDlg: one trackbar edits the channel chosen in a combo (template
// 5007 "RGB Level"). Record after the base: int32 red, green, blue,
// minimum, maximum.
//
// Threads: the window is the GUI thread's; Red(), Green() and Blue() are
// atomics that any thread may read.
#pragma once

#include "QnCommonDlg.h"

#include <atomic>

class AFX_EXT_CLASS CRgbLevelDlg : public CQnCommonDlg {
public:
    explicit CRgbLevelDlg(CWnd* pParent = nullptr);

    // Stored; applied to the trackbar without redraw when the window exists.
    void SetRange(int nMin, int nMax);
    std::atomic<int>& Red() { return m_nRed; }
    std::atomic<int>& Green() { return m_nGreen; }
    std::atomic<int>& Blue() { return m_nBlue; }

    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnChannelChanged();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateCaption();
    CSliderCtrl* Bar() const;
    CComboBox* Channel() const;

    int m_nPos = 0;
    int m_nMin = 0;
    int m_nMax = 255;
    std::atomic<int> m_nRed{0};
    std::atomic<int> m_nGreen{0};
    std::atomic<int> m_nBlue{0};
};
