// CQnImageWnd: the child window "ImageView" that producers (their preview)
// and consumers draw images into, straight from their own threads.
//
// Threads: Create and SetStaticImage on the GUI thread; DrawImage from any
// thread (it draws through a client DC into the window's surface and asks
// the GUI thread, without waiting, to fit the window to its parent).
#pragma once

#include "qnbase.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnImageWnd : public CWnd {
public:
    CQnImageWnd();
    ~CQnImageWnd() override;

    // Fits the window to its parent's client area, then draws `image`
    // stretched over the client rectangle (`stretch` true) or at its natural
    // size at the top left. A null image draws a cross over the window; an
    // image that cannot be drawn prints "CQnImageWnd::DrawImage -->Invalid
    // DIB" on standard output. Nothing happens without a window.
    void DrawImage(CDib* image, bool stretch);
    // Copies `image` into the static image and invalidates the window.
    void SetStaticImage(CDib* image);

    CDib m_StaticImage;

protected:
    // Validates only: the image is drawn by DrawImage, not on paint.
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    // The one handler of the mouse and cursor messages: default handling.
    void OnMouseEvent();
    DECLARE_MESSAGE_MAP()
};
