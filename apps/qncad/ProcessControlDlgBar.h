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

#include <memory>

// The globe's static. The player draws only while it turns; whenever the
// static is painted while the player is idle (before the first Run, after
// a Stop, when the window is shown again or the bar is resized) it shows
// the GIF's first frame itself, so the globe is never a blank square.
class CGlobeStatic : public CStatic {
public:
    CGlobeStatic();
    ~CGlobeStatic() override;
    // Decodes the first frame of path on the player's background; a file
    // that does not decode leaves the static's own painting.
    void SetStillFrame(const char* path, const CAnimatedGifPlayer* player);
    bool HasStillFrame() const { return m_still != nullptr; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    bool Idle() const { return !m_player || !m_player->IsRunning(); }
    std::unique_ptr<CDib> m_still;
    const CAnimatedGifPlayer* m_player = nullptr;
};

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
    CGlobeStatic m_globe;
};
