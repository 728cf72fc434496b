#include "ProcessControlDlgBar.h"

#include "AboutDlg.h"
#include "Gif89Reader.h"

namespace {

// The background the player composes the globe's frames on.
constexpr COLORREF kGlobeBackground = 0x808080;

} // namespace

BEGIN_MESSAGE_MAP(CGlobeStatic, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGlobeStatic::CGlobeStatic() = default;
CGlobeStatic::~CGlobeStatic() = default;

void CGlobeStatic::SetStillFrame(const char* path, const CAnimatedGifPlayer* player)
{
    m_player = player;
    CGif89Reader gif;
    m_still.reset(gif.Open(path) ? gif.GetNextDib(kGlobeBackground) : nullptr);
    if (m_hWnd)
        Invalidate();
}

// The still frame, or the player's frames while it turns, cover the whole
// static: an erase would only flash the background between them.
BOOL CGlobeStatic::OnEraseBkgnd(CDC* pDC)
{
    if (m_still)
        return TRUE;
    return CStatic::OnEraseBkgnd(pDC);
}

void CGlobeStatic::OnPaint()
{
    if (!m_still) {
        Default();
        return;
    }
    CPaintDC dc(this);
    // While the player turns it owns the pixels: the first frame painted
    // over them would flicker between two of its frames.
    if (!Idle())
        return;
    CRect rect;
    GetClientRect(&rect);
    if (rect.IsRectEmpty())
        return;
    // Stretched over the client area as the player draws its frames.
    dc.StretchDIBits(rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, m_still->Width(), m_still->Height(),
                     m_still->GetBits(), reinterpret_cast<const BITMAPINFO*>(m_still->m_lpbi), DIB_RGB_COLORS,
                     SRCCOPY);
}

BEGIN_MESSAGE_MAP(CProcessControlDlgBar, CResizableDlgBar)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProcessControlDlgBar::CProcessControlDlgBar() = default;

CProcessControlDlgBar::~CProcessControlDlgBar()
{
    m_player.Stop();
}

void CProcessControlDlgBar::InitBar()
{
    m_console.SubclassDlgItem(IDC_CONSOLE, this);
    m_console.SetWindowText("Wellcome to QuillonCAD\r\nDrag a processor from the tree onto the canvas, wire its pins, "
                            "then Pipeline > Run.");
    m_globe.SubclassDlgItem(IDC_GLOBE, this);
    m_player.SetViewWnd(&m_globe);
    const CString globe = CAboutDlg::GlobePath();
    m_player.SetFileName(globe);
    m_globe.SetStillFrame(globe, &m_player);
    // Lay the children out for the size the bar already has.
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

void CProcessControlDlgBar::StartAnimation()
{
    m_player.Start();
}

void CProcessControlDlgBar::StopAnimation()
{
    m_player.Stop();
    // Idle again: back to the first frame.
    if (m_globe.GetSafeHwnd())
        m_globe.Invalidate();
}

void CProcessControlDlgBar::OnSize(UINT, int cx, int cy)
{
    Default();
    if (!m_globe.GetSafeHwnd())
        return;
    CRect globe;
    m_globe.GetWindowRect(&globe);
    ScreenToClient(&globe);
    const CSize size = globe.Size();
    globe.right = cx - 3;
    globe.bottom = cy - 4;
    globe.left = globe.right - size.cx;
    globe.top = globe.bottom - size.cy;
    m_globe.MoveWindow(&globe);
    if (!m_console.GetSafeHwnd())
        return;
    CRect edit;
    m_console.GetWindowRect(&edit);
    ScreenToClient(&edit);
    edit.right = globe.left - 8;
    m_console.MoveWindow(&edit);
}

// The player draws into the globe's static: it stops before the window goes.
void CProcessControlDlgBar::OnDestroy()
{
    m_player.Stop();
    CResizableDlgBar::OnDestroy();
}
