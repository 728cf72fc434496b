/*
 * Wraps one capture window of the qnavicap layer. Each operation goes through Cap, which sends a
 * WM_CAP_ message, or returns 0 when the window is gone. CreateCapture (or Create) must come
 * first; DriverConnect then caches the driver's caps, status, formats and sequence setup, which
 * the accessors read, and DriverDisconnect frees the format buffers. CVfwFrameCaptureWnd stores
 * its own pointer as the window's user data in Create. Its static callbacks use that pointer to
 * reach the virtual On* handlers of the owning object.
 */
#include "VfwFrameCaptureWnd.h"

#include <cstdlib>
#include <cstring>

// The driver index is -1 and both formats are NULL until a driver connects.
CVfwCaptureWndBase::CVfwCaptureWndBase()
    : m_driverIndex(-1), m_pVideoFormat(NULL), m_pAudioFormat(NULL), m_driverConnected(FALSE)
{
    // The records are zeroed so the capability accessors report FALSE and the image size reads 0
    // before any connect.
    std::memset(&m_captureParms, 0, sizeof m_captureParms);
    std::memset(&m_driverCaps, 0, sizeof m_driverCaps);
    std::memset(&m_status, 0, sizeof m_status);
    m_sourceName[0] = 0;
}

// From here, virtual calls reach only the base class, so the RemoveCallbacks that DriverDisconnect
// calls is the empty base version.
CVfwCaptureWndBase::~CVfwCaptureWndBase()
{
    DestroyCapture();
    std::free(m_pVideoFormat);
    std::free(m_pAudioFormat);
}

bool CVfwCaptureWndBase::Exists() const { return m_hWnd != NULL && ::IsWindow(m_hWnd); }

// The send is synchronous. A missing window and a message that returned 0 look the same to the
// caller.
LRESULT CVfwCaptureWndBase::Cap(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return Exists() ? ::SendMessage(m_hWnd, message, wParam, lParam) : 0;
}

// Returns 0 when a window already exists. The window starts at zero size and is placed later by
// ResizeImageRect.
int CVfwCaptureWndBase::CreateCapture(const char* name, CWnd* parent, DWORD style)
{
    if (Exists())
        return 0;
    HWND h = capCreateCaptureWindow(name, style, 0, 0, 0, 0, parent ? parent->GetSafeHwnd() : NULL, 0);
    if (h == NULL)
        return 0;
    // The window stays the layer's; this object only speaks to it, as an
    // attached handle does.
    m_hWnd = h;
    return 1;
}

// If the handle is set but the window was already destroyed, only the handle is cleared.
void CVfwCaptureWndBase::DestroyCapture()
{
    if (m_hWnd == NULL)
        return;
    if (Exists()) {
        DriverDisconnect();
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = NULL;
}

void CVfwCaptureWndBase::ReadStatus() { Cap(WM_CAP_GET_STATUS, sizeof m_status, reinterpret_cast<LPARAM>(&m_status)); }

// Each format is read in two steps: a call with a null buffer returns the size, and a second call
// fills the buffer. For example, a video size of 40 bytes (header only) still gets a zero-filled
// sizeof(BITMAPINFO) block, so bmiColors[0] reads as zeros.
void CVfwCaptureWndBase::ReadFormats()
{
    const LRESULT videoSize = Cap(WM_CAP_GET_VIDEOFORMAT, 0, 0);
    std::free(m_pVideoFormat);
    m_pVideoFormat = NULL;
    if (videoSize > 0) {
        // Never smaller than a BITMAPINFO, so the colour table's first entry
        // can be read.
        const size_t bytes = std::max<size_t>(static_cast<size_t>(videoSize), sizeof(BITMAPINFO));
        m_pVideoFormat = static_cast<BITMAPINFO*>(std::calloc(1, bytes));
        Cap(WM_CAP_GET_VIDEOFORMAT, static_cast<WPARAM>(videoSize), reinterpret_cast<LPARAM>(m_pVideoFormat));
    }
    const LRESULT audioSize = Cap(WM_CAP_GET_AUDIOFORMAT, 0, 0);
    std::free(m_pAudioFormat);
    m_pAudioFormat = NULL;
    if (audioSize > 0) {
        m_pAudioFormat = static_cast<WAVEFORMATEX*>(std::calloc(1, std::max<size_t>(audioSize, sizeof(WAVEFORMATEX))));
        Cap(WM_CAP_GET_AUDIOFORMAT, static_cast<WPARAM>(audioSize), reinterpret_cast<LPARAM>(m_pAudioFormat));
    }
}

// Any connected driver is dropped first, so a failed connect leaves no driver connected. On
// success, the callbacks are installed and the caps, status, formats and sequence setup are
// re-read, in that order.
int CVfwCaptureWndBase::DriverConnect(int i)
{
    if (!Exists())
        return 0;
    if (m_driverConnected)
        DriverDisconnect();
    if (!Cap(WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(i)))
        return 0;
    m_driverIndex = i;
    m_driverConnected = TRUE;
    Cap(WM_CAP_DRIVER_GET_CAPS, sizeof m_driverCaps, reinterpret_cast<LPARAM>(&m_driverCaps));
    InstallCallbacks();
    ReadStatus();
    ReadFormats();
    Cap(WM_CAP_GET_SEQUENCE_SETUP, sizeof m_captureParms, reinterpret_cast<LPARAM>(&m_captureParms));
    return 1;
}

int CVfwCaptureWndBase::DriverConnect(CString& name)
{
    // The number follows "on channel " (DriverQuery's lines), whatever
    // its length; a name without it names no driver.
    const char* at = std::strstr(name, "on channel ");
    if (at == NULL)
        return 0;
    char* end = NULL;
    const long index = std::strtol(at + 11, &end, 10);
    // Only indexes 0 to 9 are accepted, the range DriverQuery scans. "on channel 3" gives 3, while
    // "on channel 12" and "on channel x" give 0 without connecting.
    if (end == at + 11 || index < 0 || index > 9)
        return 0;
    return DriverConnect(static_cast<int>(index));
}

// Callbacks are cleared while the driver is still connected. The caps, status and sequence records
// keep their last values; only the format buffers are freed.
void CVfwCaptureWndBase::DriverDisconnect()
{
    if (!m_driverConnected)
        return;
    RemoveCallbacks();
    Cap(WM_CAP_DRIVER_DISCONNECT);
    m_driverConnected = FALSE;
    m_driverIndex = -1;
    std::free(m_pVideoFormat);
    m_pVideoFormat = NULL;
    std::free(m_pAudioFormat);
    m_pAudioFormat = NULL;
}

// Appends to list without clearing it, and skips indexes that have no driver. 80-byte buffers hold
// the description and the version.
void CVfwCaptureWndBase::DriverQuery(CStringArray& list)
{
    for (int i = 0; i < 10; ++i) {
        char name[80], version[80];
        if (capGetDriverDescription(static_cast<UINT>(i), name, sizeof name, version, sizeof version)) {
            CString line;
            line.Format("%s - %s on channel %d", name, version, i);
            list.Add(line);
        }
    }
}

// A rate of -1 only turns the preview off. Otherwise rate is in milliseconds per frame, and
// ResizeImageRect(scale) then decides the final scale setting.
void CVfwCaptureWndBase::PreviewImage(int rate, int scale)
{
    if (rate == -1) {
        Cap(WM_CAP_SET_PREVIEW, FALSE);
        return;
    }
    Cap(WM_CAP_SET_PREVIEWRATE, static_cast<WPARAM>(rate));
    Cap(WM_CAP_SET_SCALE, static_cast<WPARAM>(scale));
    Cap(WM_CAP_SET_PREVIEW, TRUE);
    ResizeImageRect(scale);
}

// The status is re-read for the current image size. Fit, or an image at least as large as the
// parent's client area, stretches the window over that area. A smaller image is centred at its own
// size: a 160x120 image in a 320x240 client gets the rect (80,60)-(240,180).
void CVfwCaptureWndBase::ResizeImageRect(int fit)
{
    if (!Exists())
        return;
    CWnd* parent = GetParent();
    if (parent == NULL)
        return;
    ReadStatus();
    CRect client;
    parent->GetClientRect(&client);
    const int w = ImageWidth(), h = ImageHeight();
    if (fit || w >= client.Width() || h >= client.Height()) {
        Cap(WM_CAP_SET_SCALE, TRUE);
        MoveWindow(&client);
    } else {
        Cap(WM_CAP_SET_SCALE, FALSE);
        CRect r(0, 0, w, h);
        r.OffsetRect((client.Width() - w) / 2, (client.Height() - h) / 2);
        MoveWindow(&r);
    }
}

// With a file name, the capture file is set and then sequence capture starts. With NULL, sequence
// capture runs without a file.
int CVfwCaptureWndBase::StartCapture(char* file)
{
    if (file != NULL) {
        Cap(WM_CAP_FILE_SET_CAPTURE_FILE, 0, reinterpret_cast<LPARAM>(file));
        return static_cast<int>(Cap(WM_CAP_SEQUENCE));
    }
    return static_cast<int>(Cap(WM_CAP_SEQUENCE_NOFILE));
}

int CVfwCaptureWndBase::StopCapture() { return static_cast<int>(Cap(WM_CAP_STOP)); }
int CVfwCaptureWndBase::AbortCapture() { return static_cast<int>(Cap(WM_CAP_ABORT)); }
int CVfwCaptureWndBase::CaptureDIB(char* file)
{
    return static_cast<int>(Cap(WM_CAP_FILE_SAVEDIB, 0, reinterpret_cast<LPARAM>(file)));
}
int CVfwCaptureWndBase::GrabFrame() { return static_cast<int>(Cap(WM_CAP_GRAB_FRAME)); }
int CVfwCaptureWndBase::GrabFrameNoStop() { return static_cast<int>(Cap(WM_CAP_GRAB_FRAME_NOSTOP)); }
int CVfwCaptureWndBase::CopyFrameToClipboard() { return static_cast<int>(Cap(WM_CAP_EDIT_COPY)); }
int CVfwCaptureWndBase::SetImageFormat(BITMAPINFO* format, int size)
{
    return static_cast<int>(Cap(WM_CAP_SET_VIDEOFORMAT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(format)));
}
int CVfwCaptureWndBase::SetAudioFormat(WAVEFORMATEX* format, int size)
{
    return static_cast<int>(Cap(WM_CAP_SET_AUDIOFORMAT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(format)));
}
int CVfwCaptureWndBase::SetCaptureParameter(CAPTUREPARMS* parms)
{
    // The record is copied only when the caller passed a different struct; passing
    // GetCaptureParameter() just resends the stored one.
    if (parms != &m_captureParms)
        m_captureParms = *parms;
    return static_cast<int>(Cap(WM_CAP_SET_SEQUENCE_SETUP, sizeof m_captureParms, reinterpret_cast<LPARAM>(&m_captureParms)));
}
int CVfwCaptureWndBase::EnableOverlay(int on) { return static_cast<int>(Cap(WM_CAP_SET_OVERLAY, static_cast<WPARAM>(on))); }
int CVfwCaptureWndBase::GetMciDeviceName(CString& name)
{
    // The buffer starts empty and the layer is given 255 of its 256 bytes, so a failed query
    // leaves name empty.
    char buffer[256] = "";
    const int ok = static_cast<int>(Cap(WM_CAP_GET_MCI_DEVICE, 255, reinterpret_cast<LPARAM>(buffer)));
    name = buffer;
    return ok;
}
int CVfwCaptureWndBase::SetMciDeviceName(const char* name)
{
    return static_cast<int>(Cap(WM_CAP_SET_MCI_DEVICE, 0, reinterpret_cast<LPARAM>(name)));
}
// Returns the member buffer, which the next call overwrites.
const char* CVfwCaptureWndBase::GetSourceName()
{
    m_sourceName[0] = 0;
    Cap(WM_CAP_DRIVER_GET_NAME, 255, reinterpret_cast<LPARAM>(m_sourceName));
    return m_sourceName;
}
int CVfwCaptureWndBase::GetDriverVersion(CString& version)
{
    char buffer[256] = "";
    const int ok = static_cast<int>(Cap(WM_CAP_DRIVER_GET_VERSION, 255, reinterpret_cast<LPARAM>(buffer)));
    version = buffer;
    return ok;
}
int CVfwCaptureWndBase::ImageFormatSize() { return static_cast<int>(Cap(WM_CAP_GET_VIDEOFORMAT, 0, 0)); }

// The source, format and display dialogs return 0 without sending anything when the driver lacks
// them. The compression dialog is always sent.
int CVfwCaptureWndBase::SourceDlg()
{
    if (!m_driverCaps.fHasDlgVideoSource)
        return 0;
    const int ok = static_cast<int>(Cap(WM_CAP_DLG_VIDEOSOURCE));
    ReadStatus();
    return ok;
}

int CVfwCaptureWndBase::FormatDlg()
{
    if (!m_driverCaps.fHasDlgVideoFormat)
        return 0;
    const int ok = static_cast<int>(Cap(WM_CAP_DLG_VIDEOFORMAT));
    // The format dialog can change the image size, so the window is refitted to the parent and the
    // status and formats are re-read.
    ResizeImageRect(1);
    ReadStatus();
    ReadFormats();
    return ok;
}

int CVfwCaptureWndBase::DisplayDlg()
{
    if (!m_driverCaps.fHasDlgVideoDisplay)
        return 0;
    const int ok = static_cast<int>(Cap(WM_CAP_DLG_VIDEODISPLAY));
    ReadStatus();
    return ok;
}

int CVfwCaptureWndBase::CompressDlg()
{
    const int ok = static_cast<int>(Cap(WM_CAP_DLG_VIDEOCOMPRESSION));
    ReadStatus();
    ReadFormats();
    return ok;
}

// --- CVfwFrameCaptureWnd ------------------------------------------------------

CVfwFrameCaptureWnd::CVfwFrameCaptureWnd() : m_formatChanged(true) {}

// Called here while the object is still a CVfwFrameCaptureWnd, so DriverDisconnect reaches this
// class's RemoveCallbacks. The base destructor then finds m_hWnd NULL and returns.
CVfwFrameCaptureWnd::~CVfwFrameCaptureWnd() { DestroyCapture(); }

// The user data must be set before DriverConnect installs the callbacks, since Owner looks the
// object up through it.
int CVfwFrameCaptureWnd::Create(CWnd* parent, DWORD style)
{
    if (!CreateCapture("VfwFrameCaptureWnd", parent, style))
        return 0;
    Cap(WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int CVfwFrameCaptureWnd::VdoSourceDlg() { return SourceDlg(); }
// The format is marked changed only when the driver has the dialog and it was therefore shown. The
// flag starts true, so the first check always reports a change.
int CVfwFrameCaptureWnd::VdoFormatDlg()
{
    const int ok = FormatDlg();
    if (m_driverCaps.fHasDlgVideoFormat)
        m_formatChanged = true;
    return ok;
}
int CVfwFrameCaptureWnd::VdoDisplayDlg() { return DisplayDlg(); }
int CVfwFrameCaptureWnd::VdoCompressDlg()
{
    const int ok = CompressDlg();
    m_formatChanged = true;
    return ok;
}

LRESULT CVfwFrameCaptureWnd::OnStream(VIDEOHDR*) { return 0; }
LRESULT CVfwFrameCaptureWnd::OnFrame(VIDEOHDR*) { return 0; }
LRESULT CVfwFrameCaptureWnd::OnError(int, char*) { return 0; }
LRESULT CVfwFrameCaptureWnd::OnYield() { return 0; }
LRESULT CVfwFrameCaptureWnd::OnStatus(int, char*) { return 0; }
LRESULT CVfwFrameCaptureWnd::OnWaveStream(WAVEHDR*) { return 0; }

// Only the four stream, frame, error and wave callbacks are installed on connect; status and yield
// are installed on request.
void CVfwFrameCaptureWnd::InstallCallbacks()
{
    Cap(WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(&StreamCallback));
    Cap(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&FrameCallback));
    Cap(WM_CAP_SET_CALLBACK_ERROR, 0, reinterpret_cast<LPARAM>(&ErrorCallback));
    Cap(WM_CAP_SET_CALLBACK_WAVESTREAM, 0, reinterpret_cast<LPARAM>(&WaveStreamCallBack));
}

void CVfwFrameCaptureWnd::RemoveCallbacks()
{
    // All six callbacks are cleared, including the optional status and yield ones.
    for (UINT m : {WM_CAP_SET_CALLBACK_VIDEOSTREAM, WM_CAP_SET_CALLBACK_FRAME, WM_CAP_SET_CALLBACK_ERROR,
                   WM_CAP_SET_CALLBACK_WAVESTREAM, WM_CAP_SET_CALLBACK_STATUS, WM_CAP_SET_CALLBACK_YIELD})
        Cap(m, 0, 0);
}

void CVfwFrameCaptureWnd::InstallStatusCallBack()
{
    Cap(WM_CAP_SET_CALLBACK_STATUS, 0, reinterpret_cast<LPARAM>(&StatusCallback));
}
void CVfwFrameCaptureWnd::InstallYieldCallBack()
{
    Cap(WM_CAP_SET_CALLBACK_YIELD, 0, reinterpret_cast<LPARAM>(&YieldCallback));
}
void CVfwFrameCaptureWnd::UninstallStatusCallBack() { Cap(WM_CAP_SET_CALLBACK_STATUS, 0, 0); }
void CVfwFrameCaptureWnd::UninstallYieldCallBack() { Cap(WM_CAP_SET_CALLBACK_YIELD, 0, 0); }

// Returns NULL for a window whose user data was never set, for example one made through
// CreateCapture alone. The callbacks then do nothing.
CVfwFrameCaptureWnd* CVfwFrameCaptureWnd::Owner(HWND hWnd)
{
    return reinterpret_cast<CVfwFrameCaptureWnd*>(::SendMessage(hWnd, WM_CAP_GET_USER_DATA, 0, 0));
}

// Each static callback returns 0, whatever its handler returned.
LRESULT CVfwFrameCaptureWnd::StreamCallback(HWND hWnd, LPVIDEOHDR header)
{
    if (CVfwFrameCaptureWnd* w = Owner(hWnd))
        w->OnStream(header);
    return 0;
}
LRESULT CVfwFrameCaptureWnd::FrameCallback(HWND hWnd, LPVIDEOHDR header)
{
    if (CVfwFrameCaptureWnd* w = Owner(hWnd))
        w->OnFrame(header);
    return 0;
}
LRESULT CVfwFrameCaptureWnd::ErrorCallback(HWND hWnd, int id, LPCSTR text)
{
    if (CVfwFrameCaptureWnd* w = Owner(hWnd))
        w->OnError(id, const_cast<char*>(text));
    return 0;
}
LRESULT CVfwFrameCaptureWnd::YieldCallback(HWND hWnd)
{
    if (CVfwFrameCaptureWnd* w = Owner(hWnd))
        w->OnYield();
    return 0;
}
LRESULT CVfwFrameCaptureWnd::StatusCallback(HWND hWnd, int id, LPCSTR text)
{
    if (CVfwFrameCaptureWnd* w = Owner(hWnd))
        w->OnStatus(id, const_cast<char*>(text));
    return 0;
}
LRESULT CVfwFrameCaptureWnd::WaveStreamCallBack(HWND hWnd, LPWAVEHDR header)
{
    if (CVfwFrameCaptureWnd* w = Owner(hWnd))
        w->OnWaveStream(header);
    return 0;
}

// --- CVfwPreviewWnd -------------------------------------------------------------

int CVfwPreviewWnd::Create(CWnd* parent, DWORD style) { return CreateCapture("VfwPreviewWnd", parent, style); }
