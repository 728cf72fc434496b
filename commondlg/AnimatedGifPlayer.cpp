#include "AnimatedGifPlayer.h"

#include <chrono>
#include <cstdio>

namespace {

// One pending message of the calling thread, never waiting. QnCore's
// PumpOneMessage does the same, but this library sits below QnCore.
void PumpOneMessage()
{
    MSG msg;
    if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

constexpr COLORREF kBackground = 0x808080;

} // namespace

CAnimatedGifPlayer::CAnimatedGifPlayer()
    : m_pWndView(nullptr), m_dwDelay(100), m_bStop(false), m_bRunning(false), m_pThread(nullptr)
{
}

CAnimatedGifPlayer::~CAnimatedGifPlayer()
{
    Stop();
}

bool CAnimatedGifPlayer::SetFileName(const char* fileName)
{
    m_fileName = fileName ? fileName : "";
    return true;
}

void CAnimatedGifPlayer::SetViewWnd(CWnd* pWnd)
{
    m_pWndView = pWnd;
}

void CAnimatedGifPlayer::SetDuration(DWORD ms)
{
    m_dwDelay.store(ms, std::memory_order_relaxed);
}

bool CAnimatedGifPlayer::Start()
{
    // Two workers would share one decoder and leak the first thread object.
    Stop();
    m_bStop.store(false);
    try {
        m_pThread = new CMtThread(this, 0, nullptr, 0);
    } catch (unsigned long) {
        m_pThread = nullptr;
    }
    return m_pThread != nullptr;
}

void CAnimatedGifPlayer::Stop()
{
    {
        std::lock_guard<std::mutex> g(m_wakeLock);
        m_bStop.store(true);
    }
    m_wake.notify_all();
    if (!m_pThread)
        return;
    // The thread's end, not the running flag, is waited for: the flag is
    // still clear while the worker opens the file.
    while (CMtWaitTimeout(m_pThread->Wait(10)))
        PumpOneMessage();
    delete m_pThread;
    m_pThread = nullptr;
}

DWORD CAnimatedGifPlayer::ThreadHandlerProc()
{
    if (!m_pWndView) {
        std::fprintf(stderr, "CAnimatedGifPlayer::ThreadHandlerProc() m_pWndView == NULL\n");
        return 0;
    }
    if (!m_gif.Open(m_fileName)) {
        std::fprintf(stderr, "CAnimatedGifPlayer::ThreadHandlerProc() fail to open file %s\n",
                     static_cast<LPCTSTR>(m_fileName));
        return 0;
    }
    try {
        CClientDC dc(m_pWndView);
        CRect rect;
        m_pWndView->GetClientRect(&rect);
        // Only a worker that holds its view's DC says it turns: a view
        // already gone never shows as running, not even for a moment.
        m_bRunning.store(true, std::memory_order_release);
        while (!m_bStop.load()) {
            CDib* frame = m_gif.GetNextDib(kBackground);
            if (frame && !rect.IsRectEmpty())
                dc.StretchDIBits(rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, frame->Width(),
                                 frame->Height(), frame->GetBits(),
                                 reinterpret_cast<const BITMAPINFO*>(frame->m_lpbi), DIB_RGB_COLORS, SRCCOPY);
            delete frame;
            std::unique_lock<std::mutex> g(m_wakeLock);
            m_wake.wait_for(g, std::chrono::milliseconds(m_dwDelay.load(std::memory_order_relaxed)),
                            [this] { return m_bStop.load(); });
        }
    } catch (CException* e) {
        // The view went away: there is nothing left to draw into.
        e->Delete();
    }
    m_bRunning.store(false, std::memory_order_release);
    return 0;
}
