#include "ShareClientDC.h"

#include "MtCriticalSection.h"

namespace {

// The drawing lock: made when the library loads, gone at process exit.
CMtCriticalSection g_drawingLock;

} // namespace

IMPLEMENT_DYNAMIC(CShareClientDC, CDC)

CShareClientDC::CShareClientDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : NULL)
{
    g_drawingLock.Enter();
    if (!Attach(::GetDC(m_hWnd))) {
        g_drawingLock.Leave();
        AfxThrowResourceException();
    }
}

CShareClientDC::~CShareClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
    g_drawingLock.Leave();
}
