#include "QnImageWnd.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CQnImageWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CQnImageWnd::CQnImageWnd() = default;

CQnImageWnd::~CQnImageWnd() = default;

void CQnImageWnd::DrawImage(CDib* image, bool stretch)
{
    const HWND self = GetSafeHwnd();
    if (::IsWindow(self) != 1)
        return;
    CRect client;
    if (image != NULL) {
        // The parent may have been resized since the last frame. A worker
        // must not wait for the GUI thread here (it may be waiting for this
        // worker to stop), so the move is only queued; this frame is drawn
        // into the window as it is now.
        if (const HWND parent = ::GetParent(self); parent != NULL) {
            CRect area;
            ::GetClientRect(parent, &area);
            ::GetClientRect(self, &client);
            if (client.Width() != area.Width() || client.Height() != area.Height())
                SetWindowPos(NULL, 0, 0, area.Width(), area.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_ASYNCWINDOWPOS);
        }
    }
    ::GetClientRect(self, &client);
    bool haveDc = false;
    bool drawn = false;
    try {
        CClientDC dc(this);
        haveDc = true;
        if (image == NULL) {
            dc.MoveTo(client.left, client.top);
            dc.LineTo(client.right, client.bottom);
            dc.MoveTo(client.left, client.bottom);
            dc.LineTo(client.right, client.top);
            return;
        }
        drawn = stretch ? image->Draw(&dc, client) != FALSE : image->Draw(&dc) != FALSE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // No DC: the window went away while a worker drew into it.
    if (!haveDc)
        return;
    // The drawing layer reports a DIB it cannot draw by its result rather
    // than by an exception; both mean the same to the user.
    if (!drawn)
        printf("CQnImageWnd::DrawImage -->Invalid DIB\n");
}

void CQnImageWnd::SetStaticImage(CDib* image)
{
    if (image != NULL)
        m_StaticImage.Copy(*image);
    else
        m_StaticImage.Free();
    if (GetSafeHwnd() != NULL)
        Invalidate();
}

void CQnImageWnd::OnPaint() { ValidateRect(NULL); }

void CQnImageWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    Invalidate(TRUE);
}

BOOL CQnImageWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    OnMouseEvent();
    return TRUE;
}

void CQnImageWnd::OnMouseMove(UINT, CPoint) { OnMouseEvent(); }
void CQnImageWnd::OnLButtonDown(UINT, CPoint) { OnMouseEvent(); }
void CQnImageWnd::OnLButtonUp(UINT, CPoint) { OnMouseEvent(); }
void CQnImageWnd::OnRButtonDown(UINT, CPoint) { OnMouseEvent(); }
void CQnImageWnd::OnRButtonUp(UINT, CPoint) { OnMouseEvent(); }

void CQnImageWnd::OnMouseEvent() { Default(); }
