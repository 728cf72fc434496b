// CControlBar: creation as a docked child of a frame, size questions from
// the frame's layout, command forwarding and idle updates.
#include "qnmfcgui/bars.h"
#include "qnmfcgui/winapi.h"

#include "../guibridge.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;
CControlBar::~CControlBar() = default;

namespace {

// Bottom, left and right are checked in that order, so CBRS_ALIGN_BOTTOM|CBRS_ALIGN_LEFT gives
// barBottom; no alignment bit, or only CBRS_ALIGN_TOP, gives barTop.
CFrameWnd::BarSide SideOf(DWORD style)
{
    if (style & CBRS_ALIGN_BOTTOM)
        return CFrameWnd::barBottom;
    if (style & CBRS_ALIGN_LEFT)
        return CFrameWnd::barLeft;
    if (style & CBRS_ALIGN_RIGHT)
        return CFrameWnd::barRight;
    return CFrameWnd::barTop;
}

} // namespace

BOOL CControlBar::CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, const CRect& rect)
{
    // The bar is made as a child, so the parent needs a window already.
    if (!pParentWnd || !pParentWnd->GetSafeHwnd())
        return FALSE;
    // CBRS_* bits go to m_dwStyle without CBRS_FLOATING, so the bar is always handled as docked;
    // the other bits of dwStyle, plus WS_CHILD, form the window style.
    m_dwStyle = dwStyle & (CBRS_ALL & ~static_cast<DWORD>(CBRS_FLOATING));
    const DWORD windowStyle = (dwStyle & ~static_cast<DWORD>(CBRS_ALL)) | WS_CHILD;
    if (!CWnd::Create(nullptr, nullptr, windowStyle, rect, pParentWnd, nID))
        return FALSE;
    // A click on a bar (a toolbar button, the status bar) leaves the
    // keyboard with the view; a dialog bar's controls take it themselves.
    qn::gui::TakeNoFocusFromClicks(m_hWnd);
    // Only a CFrameWnd parent puts the bar in its layout; under any other parent the bar stays
    // where rect put it.
    if (auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd))
        frame->AddBar(this, SideOf(m_dwStyle));
    return TRUE;
}

void CControlBar::SetBarStyle(DWORD dwStyle)
{
    const DWORD oldAlign = m_dwStyle & CBRS_ALIGN_ANY;
    m_dwStyle = dwStyle & (CBRS_ALL & ~static_cast<DWORD>(CBRS_FLOATING));
    // The frame hears of the bar again only when the new style names an alignment that differs
    // from the old one; clearing every alignment bit keeps the frame's current side.
    if ((m_dwStyle & CBRS_ALIGN_ANY) && (m_dwStyle & CBRS_ALIGN_ANY) != oldAlign)
        if (CFrameWnd* frame = GetDockingFrame())
            frame->AddBar(this, SideOf(m_dwStyle));
    // SetBarStyle may come before CreateBar, when there is no window to repaint.
    if (GetSafeHwnd())
        Invalidate();
}

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    // Only the CBRS_ALIGN_* bits are kept.
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
}

CFrameWnd* CControlBar::GetDockingFrame() const
{
    return dynamic_cast<CFrameWnd*>(GetParent());
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    // Without a size of its own a bar keeps the thickness it was made with.
    CRect r;
    GetClientRect(&r);
    // The long axis is 32767; the short axis is m_sizeDefault if nonzero, else the client size; a
    // horizontal bar with cy 0 and a 24-pixel client gives (32767, 24).
    return bHorz ? CSize(32767, m_sizeDefault.cy ? m_sizeDefault.cy : r.Height())
                 : CSize(m_sizeDefault.cx ? m_sizeDefault.cx : r.Width(), 32767);
}

CSize CControlBar::CalcDynamicLayout(int, DWORD dwMode)
{
    // The length argument is dropped; only LM_STRETCH and LM_HORZ are passed on.
    return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZ) != 0);
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    // A hidden bar skips the update; wParam is the disable-if-no-handler flag.
    if (!IsWindowVisible())
        return 0;
    if (CFrameWnd* frame = GetDockingFrame())
        OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
    return 0;
}

BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // The bar's controls speak to the frame, which routes their commands.
    if (CWnd* frame = GetParent()) {
        // An unhandled command goes to the parent with the same wParam and lParam, and counts as
        // handled whatever the parent does.
        frame->SendMessage(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CControlBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnNotify(wParam, lParam, pResult))
        return TRUE;
    if (CWnd* frame = GetParent()) {
        // The parent's result goes back through pResult when one is given.
        const LRESULT r = frame->SendMessage(WM_NOTIFY, wParam, lParam);
        if (pResult)
            *pResult = r;
        return TRUE;
    }
    return FALSE;
}

int CControlBar::GripperSize() const
{
    // Derived bars add these 8 pixels at the start of their length.
    return (m_dwStyle & CBRS_GRIPPER) ? 8 : 0;
}

void CControlBar::DrawBackground(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    // Light top and left edges with dark bottom and right ones give a raised look.
    pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    if (m_dwStyle & CBRS_BORDER_TOP)
        pDC->FillSolidRect(r.left, r.top, r.Width(), 1, light);
    if (m_dwStyle & CBRS_BORDER_BOTTOM)
        pDC->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, dark);
    if (m_dwStyle & CBRS_BORDER_LEFT)
        pDC->FillSolidRect(r.left, r.top, 1, r.Height(), light);
    if (m_dwStyle & CBRS_BORDER_RIGHT)
        pDC->FillSolidRect(r.right - 1, r.top, 1, r.Height(), dark);
    if (m_dwStyle & CBRS_GRIPPER) {
        // Two raised ridges along the bar's start.
        if (IsHorz()) {
            // A horizontal bar's gripper sits at its left end, inset 2 from the left and 3 from
            // top and bottom; a vertical bar's is the same shape turned, at its top.
            const CRect g(r.left + 2, r.top + 3, r.left + 5, r.bottom - 3);
            pDC->Draw3dRect(&g, light, dark);
        } else {
            const CRect g(r.left + 3, r.top + 2, r.right - 3, r.top + 5);
            pDC->Draw3dRect(&g, light, dark);
        }
    }
}

void CControlBar::OnDestroy()
{
    // The bar leaves the frame's layout while GetParent can still find the frame.
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RemoveBar(this);
    CWnd::OnDestroy();
}
