#include "ShareClientDC.h"

#include "MtCriticalSection.h"
#include "qnwin/guard.h"

namespace {

// The drawing lock: made when the library loads, gone at process exit.
CMtCriticalSection g_drawingLock;

// Gives back the DC and the lock of a CShareClientDC whose scope a fault
// abandoned.
void ReleaseShared(void* window, void* dc)
{
    ::ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(dc));
    g_drawingLock.Leave();
}

} // namespace

IMPLEMENT_DYNAMIC(CShareClientDC, CDC)

CShareClientDC::CShareClientDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : NULL)
{
    g_drawingLock.Enter();
    if (!Attach(::GetDC(m_hWnd))) {
        g_drawingLock.Leave();
        AfxThrowResourceException();
    }
    QnGuardHoldLock(ReleaseShared, m_hWnd, m_hDC);
}

CShareClientDC::~CShareClientDC()
{
    QnGuardDropLock(ReleaseShared, m_hWnd, m_hDC);
    ::ReleaseDC(m_hWnd, Detach());
    g_drawingLock.Leave();
}
