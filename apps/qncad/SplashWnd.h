// CSplashWnd: the picture (bitmap 105) shown centred for about 1.5 seconds
// at start-up; a key press or a click anywhere in the program closes it
// early and is not passed on.
//
// Threads: GUI thread. Ownership: the one splash window deletes itself
// after its window is gone and clears the process-wide pointer.
#pragma once

#include "qnmfcgui.h"

class CSplashWnd : public CWnd {
public:
    enum { kTimerId = 1, kShowMs = 1500 };

    static void AllowSplash(bool bAllow);
    static void OpenSplash(CWnd* pParent);
    // True when the message closed the splash (and must not go further).
    static bool SplashFilterMessage(MSG* pMsg);
    static CSplashWnd* Current() { return s_pSplash; }

    void HideSplash();

protected:
    CSplashWnd() = default;
    ~CSplashWnd() override;
    BOOL Create(CWnd* pParent);
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_bitmap;
    static bool s_bEnabled;
    static CSplashWnd* s_pSplash;
};
