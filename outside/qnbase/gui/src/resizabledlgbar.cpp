/*
 * Makes a dialog bar's docked thickness draggable. A press on the grip strip records the screen
 * point and the current thickness, then captures the mouse. Each move turns the offset into a
 * clamped thickness, which SetThickness stores in m_sizeDocked and applies through a frame
 * relayout. Release or lost capture ends the drag. CalcFixedLayout then uses m_sizeDocked across
 * the bar and the base's size along it.
 */
#include "qnbase/resizabledlgbar.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CResizableDlgBar, CDialogBar)

BEGIN_MESSAGE_MAP(CResizableDlgBar, CDialogBar)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CResizableDlgBar::CResizableDlgBar() = default;
CResizableDlgBar::~CResizableDlgBar() = default;

BOOL CResizableDlgBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID, BOOL bChange)
{
    // A FALSE bChange makes OnGrip never match, so the bar keeps its template size.
    m_bChange = bChange;
    m_bTracking = false;
    // The template's size is known only once the base has read it; until
    // then the docked size is 0 and CalcFixedLayout falls back to it.
    m_sizeDocked = CSize(0, 0);
    if (!CDialogBar::Create(pParentWnd, nIDTemplate, nStyle, nID))
        return FALSE;
    m_sizeDocked = m_sizeDefault;
    return TRUE;
}

BOOL CResizableDlgBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID, BOOL bChange)
{
    m_bChange = bChange;
    m_bTracking = false;
    m_sizeDocked = CSize(0, 0);
    if (!CDialogBar::Create(pParentWnd, lpszTemplateName, nStyle, nID))
        return FALSE;
    m_sizeDocked = m_sizeDefault;
    return TRUE;
}

BOOL CResizableDlgBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    // The overloads without the flag make the bar resizable.
    return Create(pParentWnd, nIDTemplate, nStyle, nID, TRUE);
}

BOOL CResizableDlgBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID)
{
    return Create(pParentWnd, lpszTemplateName, nStyle, nID, TRUE);
}

CSize CResizableDlgBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    const CSize base = CDialogBar::CalcFixedLayout(bStretch, bHorz);
    if (m_sizeDocked.cx <= 0 || m_sizeDocked.cy <= 0)
        return base;
    // A horizontal bar keeps the base's length and takes the stored height, and a vertical one
    // takes the stored width.
    return bHorz ? CSize(base.cx, m_sizeDocked.cy) : CSize(m_sizeDocked.cx, base.cy);
}

int CResizableDlgBar::GetThickness() const
{
    const CSize s = m_sizeDocked.cx > 0 ? m_sizeDocked : m_sizeDefault;
    return IsHorz() ? s.cy : s.cx;
}

int CResizableDlgBar::Clamped(int pixels) const
{
    int most = pixels;
    if (CFrameWnd* frame = GetDockingFrame()) {
        // What the frame's client area has across the bar's side, less the
        // other bars on that axis: the bar may take all but kMinViewSpace.
        CRect client, pane;
        frame->GetClientRect(&client);
        int free = IsHorz() ? client.Height() : client.Width();
        if (CWnd* view = frame->GetDlgItem(AFX_IDW_PANE_FIRST)) {
            view->GetWindowRect(&pane);
            // With a view present, the free space is what the bar and the view share: a 200-pixel
            // bar beside a 400-pixel view may grow to 600 less kMinViewSpace.
            free = GetThickness() + (IsHorz() ? pane.Height() : pane.Width());
        }
        most = free - kMinViewSpace;
    }
    // kMinThickness is applied last, so it wins even when the frame leaves less room.
    return std::max(kMinThickness, std::min(pixels, most));
}

void CResizableDlgBar::SetThickness(int pixels)
{
    // Seeds the other axis from the default size when no docked size is stored yet.
    if (m_sizeDocked.cx <= 0 || m_sizeDocked.cy <= 0)
        m_sizeDocked = m_sizeDefault;
    const int t = Clamped(pixels);
    if (IsHorz())
        m_sizeDocked.cy = t;
    else
        m_sizeDocked.cx = t;
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
}

bool CResizableDlgBar::OnGrip(CPoint point) const
{
    if (!m_bChange)
        return false;
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(point))
        return false;
    const DWORD side = m_dwStyle & CBRS_ALIGN_ANY;
    // The grip is a kGripSize strip on the edge facing the frame's interior, such as the top edge
    // of a bottom-docked bar.
    switch (side) {
    case CBRS_ALIGN_BOTTOM:
        return point.y < r.top + kGripSize;
    case CBRS_ALIGN_TOP:
        return point.y >= r.bottom - kGripSize;
    case CBRS_ALIGN_LEFT:
        return point.x >= r.right - kGripSize;
    case CBRS_ALIGN_RIGHT:
        return point.x < r.left + kGripSize;
    default:
        return false;
    }
}

int CResizableDlgBar::DraggedThickness(CPoint screen) const
{
    const int dx = screen.x - m_trackStart.x, dy = screen.y - m_trackStart.y;
    switch (m_dwStyle & CBRS_ALIGN_ANY) {
    // Edges move opposite ways: a bottom-docked bar of 150 pixels dragged 30 up (dy = -30) becomes
    // 180.
    case CBRS_ALIGN_BOTTOM:
        return m_trackThickness - dy;
    case CBRS_ALIGN_TOP:
        return m_trackThickness + dy;
    case CBRS_ALIGN_LEFT:
        return m_trackThickness + dx;
    case CBRS_ALIGN_RIGHT:
        return m_trackThickness - dx;
    default:
        return m_trackThickness;
    }
}

void CResizableDlgBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!OnGrip(point)) {
        CDialogBar::OnLButtonDown(nFlags, point);
        return;
    }
    m_trackStart = point;
    ClientToScreen(&m_trackStart);
    m_trackThickness = GetThickness();
    m_bTracking = true;
    SetCapture();
}

void CResizableDlgBar::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bTracking) {
        CDialogBar::OnMouseMove(nFlags, point);
        return;
    }
    // The bar moves while it is dragged: measure on the screen.
    ClientToScreen(&point);
    const int wanted = Clamped(DraggedThickness(point));
    // Skipping unchanged sizes avoids a frame relayout on every mouse move.
    if (wanted != GetThickness())
        SetThickness(wanted);
}

void CResizableDlgBar::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bTracking) {
        CDialogBar::OnLButtonUp(nFlags, point);
        return;
    }
    m_bTracking = false;
    ::ReleaseCapture();
}

void CResizableDlgBar::OnCaptureChanged(CWnd* pWnd)
{
    // Capture taken by another window ends a drag without a button-up.
    m_bTracking = false;
    CDialogBar::OnCaptureChanged(pWnd);
}

BOOL CResizableDlgBar::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    CPoint at;
    if (pWnd == this && ::GetCursorPos(&at)) {
        ScreenToClient(&at);
        if (m_bTracking || OnGrip(at)) {
            ::SetCursor(::LoadCursor(NULL, IsHorz() ? IDC_SIZENS : IDC_SIZEWE));
            return TRUE;
        }
    }
    return CDialogBar::OnSetCursor(pWnd, nHitTest, message);
}
