/*
 * Shows a bitmap in a borderless popup window sized to the picture and centred, then closes it
 * when its timer fires or at the first key press or mouse click that SplashFilterMessage sees.
 * AllowSplash(true) must come before OpenSplash, which keeps at most one window in the static
 * pointer. The timer and the filter both end in HideSplash, and the window deletes itself once
 * destroyed, its destructor clearing that pointer.
 */
#include "SplashWnd.h"

#include "resource.h"

bool CSplashWnd::s_bEnabled = false;
CSplashWnd* CSplashWnd::s_pSplash = nullptr;

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSplashWnd::~CSplashWnd()
{
    if (s_pSplash == this)
        s_pSplash = nullptr;
}

void CSplashWnd::AllowSplash(bool bAllow)
{
    s_bEnabled = bAllow;
}

void CSplashWnd::OpenSplash(CWnd* pParent)
{
    if (!s_bEnabled || s_pSplash)
        return;
    s_pSplash = new CSplashWnd;
    // Create failed, so no window exists and PostNcDestroy will never delete the object; it is
    // freed and the pointer reset here.
    if (!s_pSplash->Create(pParent)) {
        delete s_pSplash;
        s_pSplash = nullptr;
        return;
    }
    s_pSplash->UpdateWindow();
}

BOOL CSplashWnd::Create(CWnd* pParent)
{
    if (!m_bitmap.LoadBitmap(IDB_SPLASH))
        return FALSE;
    BITMAP bm{};
    m_bitmap.GetBitmap(&bm);
    return CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                    bm.bmWidth, bm.bmHeight, pParent ? pParent->GetSafeHwnd() : nullptr, nullptr);
}

int CSplashWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    CenterWindow();
    SetTimer(kTimerId, kShowMs, nullptr);
    return 0;
}

void CSplashWnd::OnPaint()
{
    CPaintDC dc(this);
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    BITMAP bm{};
    m_bitmap.GetBitmap(&bm);
    CBitmap* old = memory.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

void CSplashWnd::OnTimer(UINT_PTR)
{
    HideSplash();
}

void CSplashWnd::HideSplash()
{
    // DestroyWindow ends in PostNcDestroy, which deletes this object, so no member may be used
    // after this call.
    DestroyWindow();
    if (CWnd* main = AfxGetMainWnd())
        main->UpdateWindow();
}

void CSplashWnd::PostNcDestroy()
{
    delete this;
}

bool CSplashWnd::SplashFilterMessage(MSG* pMsg)
{
    if (!s_pSplash || !pMsg)
        return false;
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        s_pSplash->HideSplash();
        return true;
    default:
        return false;
    }
}
