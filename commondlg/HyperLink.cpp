#include "HyperLink.h"

#include <atomic>

IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

namespace {

std::atomic<COLORREF> g_link{0xFF0000};
std::atomic<COLORREF> g_active{0x808000};
std::atomic<COLORREF> g_visited{0x800080};
std::atomic<COLORREF> g_hover{0x0000FF};
std::atomic<HCURSOR> g_cursor{nullptr};

} // namespace

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CHyperLink::~CHyperLink()
{
    // The shared cursor goes with any link; the next subclassed link loads it again.
    g_cursor.store(nullptr, std::memory_order_relaxed);
}

BOOL CHyperLink::SubclassDlgItem(UINT nID, CWnd* pParent, const char* lpszURL)
{
    m_strURL = lpszURL ? lpszURL : "";
    if (!CStatic::SubclassDlgItem(nID, pParent))
        return FALSE;
    SetUpLink();
    return TRUE;
}

void CHyperLink::SetUpLink()
{
    CString text;
    GetWindowText(text);
    if (m_strURL.IsEmpty())
        m_strURL = text;
    else if (text.IsEmpty())
        SetWindowText(m_strURL);
    if (!(m_dwStyle & StyleNoHandCursor) && !g_cursor.load(std::memory_order_relaxed))
        g_cursor.store(AfxGetApp() ? AfxGetApp()->LoadStandardCursor(IDC_HAND) : nullptr, std::memory_order_relaxed);
}

void CHyperLink::SetURL(const CString& strURL)
{
    m_strURL = strURL;
}

BOOL CHyperLink::ModifyLinkStyle(DWORD dwRemove, DWORD dwAdd, BOOL bApply)
{
    if (dwRemove & dwAdd)
        return FALSE;
    DWORD old = m_dwStyle;
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    if (bApply && GetSafeHwnd() && ((old ^ m_dwStyle) & StyleUseHover))
        Invalidate();
    return TRUE;
}

void CHyperLink::SetVisited(BOOL bVisited)
{
    m_bVisited = bVisited;
    if (GetSafeHwnd())
        Invalidate();
}

COLORREF CHyperLink::CurrentColor() const
{
    if (m_bHover && (m_dwStyle & StyleUseHover))
        return g_hover.load(std::memory_order_relaxed);
    if (m_bActive && !(m_dwStyle & StyleNoActiveColor))
        return g_active.load(std::memory_order_relaxed);
    return m_bVisited ? g_visited.load(std::memory_order_relaxed) : g_link.load(std::memory_order_relaxed);
}

void CHyperLink::SetColors(COLORREF crLink, COLORREF crActive, COLORREF crVisited, COLORREF crHover)
{
    g_link.store(crLink, std::memory_order_relaxed);
    g_active.store(crActive, std::memory_order_relaxed);
    g_visited.store(crVisited, std::memory_order_relaxed);
    g_hover.store(crHover == 0xFFFFFFFF ? GetSysColor(COLOR_HIGHLIGHT) : crHover, std::memory_order_relaxed);
}

void CHyperLink::SetColors(tagHYPERLINKCOLORS& colors)
{
    SetColors(colors.crLink, colors.crActive, colors.crVisited, colors.crHover);
}

void CHyperLink::GetColors(tagHYPERLINKCOLORS& colors)
{
    colors.crLink = g_link.load(std::memory_order_relaxed);
    colors.crActive = g_active.load(std::memory_order_relaxed);
    colors.crVisited = g_visited.load(std::memory_order_relaxed);
    colors.crHover = g_hover.load(std::memory_order_relaxed);
}

void CHyperLink::SetLinkCursor(HCURSOR hCursor)
{
    if (!hCursor && AfxGetApp())
        hCursor = AfxGetApp()->LoadStandardCursor(IDC_HAND);
    g_cursor.store(hCursor, std::memory_order_relaxed);
}

HCURSOR CHyperLink::GetLinkCursor()
{
    return g_cursor.load(std::memory_order_relaxed);
}

HINSTANCE CHyperLink::GotoURL(const char* lpszURL, int nShowCmd)
{
    // The shell hands the URL to the desktop as one argument. The older
    // fallback that pasted the URL into a browser command line for a
    // command interpreter is not offered: a crafted URL could run commands.
    return ShellExecute(nullptr, "open", lpszURL, nullptr, "", nShowCmd);
}

CString CHyperLink::ErrorText(int nError)
{
    switch (nError) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: {
        CString text;
        text.Format("Unknown Error (%d) occurred.", nError);
        return text;
    }
    }
}

void CHyperLink::ReportError(int nError)
{
    AfxMessageBox(CString("Can't open link:\n\n") + ErrorText(nError), MB_ICONEXCLAMATION | MB_OK);
}

void CHyperLink::FollowLink()
{
    HINSTANCE result = GotoURL(m_strURL, SW_SHOW);
    auto code = static_cast<int>(reinterpret_cast<INT_PTR>(result));
    if (code > 32) {
        SetVisited(TRUE);
        return;
    }
    MessageBeep(MB_ICONEXCLAMATION);
    ReportError(code);
}

void CHyperLink::OnLButtonDown(UINT, CPoint)
{
    if (m_dwStyle & StyleGetFocusOnClick)
        SetFocus();
    if (m_dwStyle & StyleDownClick)
        FollowLink();
    m_bActive = 1;
}

void CHyperLink::OnLButtonUp(UINT, CPoint)
{
    if (m_bActive && !(m_dwStyle & StyleDownClick))
        FollowLink();
}

void CHyperLink::OnMouseMove(UINT, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (!m_bHover) {
        m_bHover = 1;
        Invalidate();
        SetCapture();
    } else if (!client.PtInRect(point)) {
        m_bHover = 0;
        ReleaseCapture();
        Invalidate();
    }
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    HCURSOR cursor = g_cursor.load(std::memory_order_relaxed);
    if (!cursor)
        return FALSE;
    ::SetCursor(cursor);
    return TRUE;
}

void CHyperLink::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_SPACE)
        FollowLink();
    else
        Default();
    (void)nRepCnt;
    (void)nFlags;
}

void CHyperLink::OnSetFocus(CWnd*)
{
    m_bActive = 1;
    Invalidate();
}

void CHyperLink::OnKillFocus(CWnd*)
{
    m_bActive = 0;
    m_bHover = 0;
    Invalidate();
}
