// CAboutDlg: QnCAD's About box, run modally without a parent by Help >
// About. It shows the turning globe from the install directory that the
// marker file "QnIsHere.ini" names (the marker is created with the current
// directory when missing).
//
// Threads: GUI thread. The globe's player thread stops when the dialog
// object is destroyed, after the window it draws into.
#pragma once

#include "AnimatedGifPlayer.h"
#include "qnmfcgui.h"

class CAboutDlg : public CDialog {
public:
    enum { IDD = 130, IDC_GLOBE = 1018 };

    CAboutDlg();
    ~CAboutDlg() override;

    // The globe's path by the marker rule.
    static CString GlobePath();
    bool GlobeTurning() const { return m_player.IsRunning(); }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CStatic m_globe;
    CAnimatedGifPlayer m_player;
};
