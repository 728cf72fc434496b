// CProcessControlDlgBar: the bar at the bottom of QnCAD's main frame
// (template 102): a read-only console edit on the left and the globe that
// turns while the pipeline runs on the right.
//
// Its top edge is a grip (qnbase's resizable dialog bar); the console and
// the globe follow the bar's size. Threads: GUI thread; the globe's player
// draws from its own thread and is stopped before the bar's windows go.
#pragma once

#include "AnimatedGifPlayer.h"
#include "qnbase/resizabledlgbar.h"
#include "qnbase/stdioedit.h"
#include "qnmfcgui.h"

class CProcessControlDlgBar : public CResizableDlgBar {
public:
    enum { IDD = 102, IDC_CONSOLE = 1020, IDC_GLOBE = 1018 };

    CProcessControlDlgBar();
    ~CProcessControlDlgBar() override;

    // After creation: the console's welcome text and the globe's file.
    void InitBar();
    void StartAnimation();
    void StopAnimation();
    bool Animating() const { return m_player.IsRunning(); }
    CStdioEdit& Console() { return m_console; }
    CStatic& Globe() { return m_globe; }

protected:
    void OnSize(UINT nType, int cx, int cy);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CStdioEdit m_console;
    CAnimatedGifPlayer m_player;
    CStatic m_globe;
};
