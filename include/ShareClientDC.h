// CShareClientDC: the client-area DC of a window (the screen for null),
// held together with the process-wide drawing lock for the object's whole
// life, so drawings made through it never overlap, whichever thread makes
// them. The lock is re-entrant for the thread that holds it.
//
// Threads: any thread may construct one; the object itself belongs to the
// thread that made it.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CShareClientDC : public CDC {
    DECLARE_DYNAMIC(CShareClientDC)
public:
    // Waits for the drawing lock, then takes the window's DC. When no DC can
    // be had, leaves the lock and throws CResourceException*.
    explicit CShareClientDC(CWnd* window);
    // Releases the DC, then leaves the lock.
    ~CShareClientDC() override;

protected:
    HWND m_hWnd;
    void ReleaseOwnedDC() override {}
};
