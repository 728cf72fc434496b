// CRgbSliderDlg: three trackbars for red, green and blue, 0..255 (template
// 9001 "RGB Slider"). Record after the base: int32 red, green, blue.
//
// Threads: the window, GetRgb and SetRgb are the GUI thread's. ReadRgb is
// for any thread (a processing thread reading the dialog each frame): the
// three values are stored together under a small lock whenever the GUI
// thread changes them (a trackbar moved, SetRgb, LoadConfig), so a reader
// always gets the three of one moment.
#pragma once

#include "QnCommonDlg.h"

#include <mutex>

class AFX_EXT_CLASS CRgbSliderDlg : public CQnCommonDlg {
public:
    explicit CRgbSliderDlg(CWnd* pParent = nullptr);

    void SetTitle(const char* title);
    // Pulls the trackbar positions first when the window exists; before it
    // exists the stored values are returned.
    void GetRgb(int& r, int& g, int& b);
    // Stores; moves the trackbars when the window exists.
    void SetRgb(int r, int g, int b);
    // Any thread: the values last stored, never mixed from two changes.
    void ReadRgb(int& r, int& g, int& b) const;

    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    void PullPositions();
    void PushPositions();
    void UpdateCaption();
    CSliderCtrl* Bar(int id) const;

    void Store(int r, int g, int b);

    mutable std::mutex m_rgbLock; // guards the three values below
    int m_nRed = 0;
    int m_nGreen = 0;
    int m_nBlue = 0;
    CString m_strTitle = "RGB Level";
};
