/*
 * Drives a video-capture window and hands single frames to a waiting thread. GrabFrame, on the
 * node's thread, arms m_state. The OnFrame callback moves it from armed to filling to captured and
 * stores the frame, then signals the auto-reset event. OnError keeps a failure text under a mutex,
 * and a non-empty failure makes every later grab fail until the next Open. Open builds a bordered
 * child frame window, the capture window inside it and the driver connection; Close takes them
 * down in reverse.
 */
#include "QnVfwCaptureDevice.h"

#include "QnCoreUtil.h"
#include "QnThreadHandler.h"

#include <cstdio>
#include <cstring>

CQnVfwCaptureDevice::CQnVfwCaptureDevice()
    : m_open(false), m_capturedFrame(NULL), m_state(eIdle), m_frameEvent(::CreateEventA(NULL, FALSE, FALSE, NULL)),
      m_previewMs(33)
{
}

CQnVfwCaptureDevice::~CQnVfwCaptureDevice()
{
    Close();
    delete m_capturedFrame;
    // Event creation can fail, leaving a null handle that is not closed.
    if (m_frameEvent)
        ::CloseHandle(m_frameEvent);
}

bool CQnVfwCaptureDevice::Open(CWnd* parent, int deviceIdx, CRect* rect)
{
    // An open device refuses a second Open; Close must come first.
    if (m_open)
        return false;
    {
        // The last run's failure is cleared, or every grab of the new run would fail at once.
        std::lock_guard lock(m_failureLock);
        m_failure.clear();
    }
    CRect r = rect ? *rect : CRect(0, 0, 0, 0);
    if (!m_frameWnd.Create(NULL, "CQnVfwCaptureDevice", WS_CHILD | WS_BORDER, r, parent, 0)) {
        AfxMessageBox("CQnVfwCaptureDevice::Open() -- Fail to Create FrameWnd");
        return false;
    }
    m_frameWnd.ShowWindow(SW_SHOW);
    bool ok = Create(&m_frameWnd, WS_CHILD | WS_VISIBLE) != 0;
    // InitDevice runs even when Create failed, and both must succeed for the device to count as
    // open.
    ok = InitDevice(deviceIdx) && ok;
    if (ok) {
        m_open = true;
        return true;
    }
    // On failure, both windows are destroyed and m_open stays false.
    DestroyCapture();
    m_frameWnd.DestroyWindow();
    return false;
}

bool CQnVfwCaptureDevice::InitDevice(int i)
{
    if (!DriverConnect(i)) {
        MessageBoxPrintf("Fail to connect to VFW device %d", i);
        return false;
    }
    BITMAPINFO request;
    // Only bit depth and compression are asked for in an otherwise zeroed header.
    std::memset(&request, 0, sizeof request);
    request.bmiHeader.biBitCount = 24;
    request.bmiHeader.biCompression = BI_RGB;
    // A refused format is not fatal: the device keeps its own format, which then decides below
    // whether a decoder is needed.
    if (!SetImageFormat(&request, sizeof request))
        std::fprintf(stderr, "CQnVfwCaptureDevice::InitDevice() -> try to set format to 24bpp BI_RGB, but fail. This is OK\n");
    else
        ReadFormats();
    // Compression 0 is raw RGB that OnFrame copies directly; any other code needs a decoder.
    const DWORD code = m_pVideoFormat ? m_pVideoFormat->bmiHeader.biCompression : 0;
    // Any decoder from an earlier open is closed before a new one is chosen.
    m_decoder.Close();
    if (code != 0 && !m_decoder.Open(code)) {
        MessageBoxPrintf("VfwGraber can't find decoder for pixel format %d", static_cast<int>(code));
        DriverDisconnect();
        return false;
    }
    m_previewMs = 33;
    // Preview starts at the 33 ms period.
    PreviewImage(m_previewMs, 1);
    return true;
}

void CQnVfwCaptureDevice::Close()
{
    if (!m_open)
        return;
    // Preview is stopped before the driver is disconnected and the windows are destroyed.
    PreviewImage(-1, 0);
    DriverDisconnect();
    DestroyCapture();
    m_frameWnd.DestroyWindow();
    m_open = false;
}

CDib* CQnVfwCaptureDevice::GrabFrame(CQnThreadHandler* stopSource)
{
    // A recorded failure sticks: every grab returns NULL until the next Open clears it.
    if (!Failure().empty())
        return NULL;
    m_capturedFrame = NULL;
    ::ResetEvent(m_frameEvent);
    // The release store lets OnFrame take exactly one frame for this grab.
    m_state.store(eArmed, std::memory_order_release);
    while (true) {
        // Waits for OnFrame rather than spinning; the time-out keeps the
        // stop request and this thread's own messages looked at.
        ::WaitForSingleObject(m_frameEvent, static_cast<DWORD>(m_previewMs));
        // A captured frame is handed to the caller, who owns it, and the state returns to idle.
        if (m_state.load(std::memory_order_acquire) == eCaptured) {
            CDib* frame = m_capturedFrame;
            m_capturedFrame = NULL;
            m_state.store(eIdle, std::memory_order_relaxed);
            return frame;
        }
        PumpOneMessage();
        const bool stop = (stopSource != NULL && stopSource->RequestStop()) || !Failure().empty();
        if (!stop)
            continue;
        int armed = eArmed;
        // If OnFrame has not started, this swap wins and any later frame is ignored. Otherwise the
        // state is filling or captured and the frame must be collected.
        if (m_state.compare_exchange_strong(armed, eIdle, std::memory_order_acq_rel))
            return NULL;
        // OnFrame is storing a frame right now: wait for it and free it.
        while (m_state.load(std::memory_order_acquire) != eCaptured)
            ::WaitForSingleObject(m_frameEvent, 5);
        // A frame finished after the stop was decided is discarded.
        delete m_capturedFrame;
        m_capturedFrame = NULL;
        m_state.store(eIdle, std::memory_order_relaxed);
        return NULL;
    }
}

LRESULT CQnVfwCaptureDevice::OnFrame(VIDEOHDR* header)
{
    int armed = eArmed;
    // Frames that arrive while no grab is armed are dropped, so each GrabFrame gets at most one
    // frame.
    if (!m_state.compare_exchange_strong(armed, eFilling, std::memory_order_acq_rel))
        return 0;
    CDib* frame = NULL;
    if (m_pVideoFormat != NULL && header != NULL) {
        // Compressed frames go through the decoder; raw ones are copied into a new CDib.
        if (m_pVideoFormat->bmiHeader.biCompression != 0) {
            frame = m_decoder.Decode(m_pVideoFormat, header->lpData, header->dwBytesUsed);
        } else {
            try {
                frame = new CDib;
                if (!frame->Create(*m_pVideoFormat, header->lpData)) {
                    delete frame;
                    frame = NULL;
                }
            } catch (...) {
                delete frame;
                frame = NULL;
            }
        }
    }
    // A NULL frame is still marked captured, so GrabFrame returns NULL for it at once instead of
    // waiting on.
    m_capturedFrame = frame;
    // The release store publishes m_capturedFrame before the waiting thread sees the captured
    // state.
    m_state.store(eCaptured, std::memory_order_release);
    ::SetEvent(m_frameEvent);
    return 0;
}

LRESULT CQnVfwCaptureDevice::OnError(int, char* text)
{
    {
        std::lock_guard lock(m_failureLock);
        // A null text still gives a non-empty failure, which stops the waiting grab.
        m_failure = text ? text : "capture device failed";
    }
    ::SetEvent(m_frameEvent);
    return 0;
}

std::string CQnVfwCaptureDevice::Failure()
{
    std::lock_guard lock(m_failureLock);
    // A copy is taken under the lock, so callers never read the text while OnError writes it.
    return m_failure;
}

void CQnVfwCaptureDevice::MoveTo(CRect* rect)
{
    // Ignored while closed or once the frame window is gone.
    if (m_open && rect != NULL && m_frameWnd.GetSafeHwnd() != NULL)
        m_frameWnd.MoveWindow(rect);
}
