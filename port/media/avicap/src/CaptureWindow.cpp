// The capture window: a window of the GUI layer whose procedure answers
// the WM_CAP_ messages for the device connected to it.
#include "CapDevice.h"
#include "CapDialogs.h"
#include "CapStream.h"
#include "qnavicap.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qncap {
namespace {

// Posted by the stream thread: wParam 0 a frame is waiting, 1 the stream failed.
constexpr UINT WM_QN_CAPNOTIFY = WM_APP + 0x3A0;
// Error ids handed to the error callback.
constexpr int kErrStream = 1;
constexpr int kErrSequence = 2;

// libv4lconvert reaches the device through these, so a replay device and a
// real node take the same conversion path.
int OpsIoctl(void* priv, int, unsigned long request, void* arg)
{
    // The descriptor argument is ignored; priv is the CapDevice handed to
    // v4lconvert_create_with_dev_ops in Connect.
    return static_cast<CapDevice*>(priv)->Ioctl(request, arg);
}
// Reads and writes are refused with EINVAL, so the converter reaches the device only through
// ioctl.
ssize_t OpsRead(void*, int, void*, size_t)
{
    errno = EINVAL;
    return -1;
}
ssize_t OpsWrite(void*, int, const void*, size_t)
{
    errno = EINVAL;
    return -1;
}
// Only the ioctl, read and write slots are filled; the rest are null.
const libv4l_dev_ops kOps = {nullptr, nullptr, OpsIoctl, OpsRead, OpsWrite, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr};

// Maps V4L2 pixel formats to the compression codes Windows callers expect: YUYV becomes YUY2, both
// JPEG formats become MJPG, anything else keeps its V4L2 code.
DWORD WindowsFourcc(__u32 v4l2)
{
    if (v4l2 == V4L2_PIX_FMT_YUYV)
        return v4l2_fourcc('Y', 'U', 'Y', '2');
    if (v4l2 == V4L2_PIX_FMT_MJPEG || v4l2 == V4L2_PIX_FMT_JPEG)
        return v4l2_fourcc('M', 'J', 'P', 'G');
    return v4l2;
}

std::string FourccText(__u32 f)
{
    // Lowest byte first, so a code built from Y, U, Y, 2 prints as YUY2.
    char t[5] = {static_cast<char>(f & 0xFF), static_cast<char>((f >> 8) & 0xFF), static_cast<char>((f >> 16) & 0xFF),
                 static_cast<char>(f >> 24), 0};
    return t;
}

class CCaptureWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Every WM_CAP_ message and the stream's own notice go to Cap; the rest is painting and
        // teardown.
        if ((message >= WM_CAP_START && message <= WM_CAP_END) || message == WM_QN_CAPNOTIFY)
            return Cap(message, wParam, lParam);
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            // Validates the window without drawing; pictures are drawn by Draw as frames arrive.
            BeginPaint(&ps);
            EndPaint(&ps);
            return 0;
        }
        if (message == WM_ERASEBKGND)
            return 1;  // the last picture stays until the next one
        // Stops the stream and releases the device before the window goes away; the message still
        // goes on to the base class.
        if (message == WM_DESTROY)
            Disconnect();
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    // The window owns itself: capCreateCaptureWindow keeps only the handle, and the object is
    // deleted after its last message.
    void PostNcDestroy() override { delete this; }

private:
    LRESULT Cap(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL Connect(int index);
    void Disconnect();
    bool Connected() const { return m_device != nullptr; }
    // The stream runs while preview is on or a sequence is open; Grab starts it briefly otherwise.
    bool StreamWanted() const { return m_preview || m_sequenceOpen; }
    bool EnsureStream();
    void StopStreamUnlessWanted();
    void Notify(WPARAM failed);
    void Deliver(const std::shared_ptr<Frame>& frame, bool preview);
    void Draw(const Frame& frame);
    void ReportError(int id, const std::string& text);
    BOOL Grab(bool stopPreview);
    BOOL SaveDib(const char* path);
    BOOL CopyDib();
    BOOL Sequence(bool toFile);
    BOOL EndSequence();
    BITMAPINFOHEADER Format() const;
    bool ApplyRgb24(bool want);
    BOOL SourceDialog();
    BOOL FormatDialog();
    void Status(CAPSTATUS* s);

    LONG_PTR m_user = 0;
    CAPERRORCALLBACK m_onError = nullptr;
    CAPSTATUSCALLBACK m_onStatus = nullptr;
    CAPYIELDCALLBACK m_onYield = nullptr;
    CAPVIDEOCALLBACK m_onFrame = nullptr;
    CAPVIDEOCALLBACK m_onVideoStream = nullptr;
    CAPWAVECALLBACK m_onWaveStream = nullptr;

    DeviceEntry m_entry;
    std::unique_ptr<CapDevice> m_device;
    // Created in Connect and destroyed in Disconnect; the stream thread converts with it, so it
    // must outlive the stream.
    v4lconvert_data* m_convert = nullptr;
    // The device's current format as last read or set; Format, Draw and the format messages all
    // build on it.
    v4l2_format m_source{};
    // Whether callers receive 24-bit bottom-up rows instead of the device's bytes; reset to false
    // on each connect.
    bool m_rgb24 = false;
    std::unique_ptr<CapStream> m_stream;

    bool m_preview = false;
    // Preview interval in ms; Notify shows a frame only once three quarters of it have passed.
    UINT m_rateMs = 66;
    bool m_scale = false;
    std::chrono::steady_clock::time_point m_lastPreview{};
    // The frame SaveDib and CopyDib use; kept after preview stops.
    std::shared_ptr<Frame> m_current;  // the last frame delivered
    std::string m_captureFile = "capture.avi";
    bool m_sequenceOpen = false;
    // True for WM_CAP_SEQUENCE_NOFILE, where frames also go to the video stream callback.
    bool m_sequenceNoFile = false;
    unsigned long m_seenSequence = 0;
    // Frame count of the last finished sequence, reported by Status once the sequence is over.
    DWORD m_lastSequenceFrames = 0;
    // Last reported error text; non-empty makes Status return dwReturn 1.
    std::string m_failure;
    CAPTUREPARMS m_parms{};
    WAVEFORMATEX m_audio{};

public:
    CCaptureWindow()
    {
        // 66667 microseconds per frame is about 15 frames a second.
        m_parms.dwRequestMicroSecPerFrame = 66667;
        m_parms.wPercentDropForError = 10;
        m_parms.fYield = TRUE;
        m_parms.wNumVideoRequested = 4;
        m_parms.vKeyAbort = 0x1B;
        m_parms.fAbortLeftMouse = TRUE;
        m_parms.fAbortRightMouse = TRUE;
        // Used as the sequence limit only when a caller sets fLimitEnabled.
        m_parms.wTimeLimit = 30;
        m_parms.dwAudioBufferSize = 0;
        m_audio.wFormatTag = WAVE_FORMAT_PCM;
        m_audio.nChannels = 1;
        // 8-bit mono PCM: one byte per sample, so bytes per second equals the sample rate.
        m_audio.nSamplesPerSec = 11025;
        m_audio.nAvgBytesPerSec = 11025;
        m_audio.nBlockAlign = 1;
        m_audio.wBitsPerSample = 8;
    }
};

BITMAPINFOHEADER CCaptureWindow::Format() const
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = static_cast<LONG>(m_source.fmt.pix.width);
    h.biHeight = static_cast<LONG>(m_source.fmt.pix.height);
    h.biPlanes = 1;
    // Example: width 320 and height 240 give rows of 960 bytes, already a multiple of 4, so 230400
    // bytes.
    if (m_rgb24) {
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((h.biWidth * 3 + 3) & ~3) * h.biHeight);
    } else {
        h.biCompression = WindowsFourcc(m_source.fmt.pix.pixelformat);
        // YUYV has 2 bytes per pixel; every other device format is reported as 24-bit.
        h.biBitCount = m_source.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? 16 : 24;
        h.biSizeImage = m_source.fmt.pix.sizeimage;
    }
    return h;
}

BOOL CCaptureWindow::Connect(int index)
{
    // Reconnecting first drops any device, stream and converter already held.
    Disconnect();
    DeviceEntry entry;
    if (!FindDevice(index, &entry))
        return FALSE;
    std::string reason;
    std::unique_ptr<CapDevice> device = OpenDevice(entry, &reason);
    if (!device) {
        // Failures are only printed; the message returns FALSE.
        std::fprintf(stderr, "capture driver %d: %s\n", index, reason.c_str());
        return FALSE;
    }
    v4l2_capability cap{};
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Setting the current format again is where a device in use by another
    // program says it is busy.
    if (device->Ioctl(VIDIOC_QUERYCAP, &cap) != 0 || device->Ioctl(VIDIOC_G_FMT, &fmt) != 0 ||
        device->Ioctl(VIDIOC_S_FMT, &fmt) != 0) {
        std::fprintf(stderr, "capture driver %d: %s\n", index, std::strerror(errno));
        return FALSE;
    }
    // The converter gets the device itself as private data and reaches it through kOps, so every
    // device kind takes the same path.
    m_convert = v4lconvert_create_with_dev_ops(device->Fd(), device.get(), &kOps);
    if (!m_convert) {
        std::fprintf(stderr, "capture driver %d: libv4lconvert refused the device\n", index);
        return FALSE;
    }
    // The device is kept only once every step has worked; on any earlier return the unique_ptr
    // closes it.
    m_device = std::move(device);
    m_entry = entry;
    m_source = fmt;
    m_rgb24 = false;
    m_failure.clear();
    return TRUE;
}

void CCaptureWindow::Disconnect()
{
    // The sequence file is closed and the thread stopped before the converter and device it uses
    // are destroyed.
    if (m_stream) {
        m_stream->EndSequence();
        m_stream->Stop();
        m_stream.reset();
    }
    m_sequenceOpen = false;
    if (m_convert)
        v4lconvert_destroy(m_convert);
    m_convert = nullptr;
    m_device.reset();
    m_preview = false;
    m_current.reset();
}

bool CCaptureWindow::EnsureStream()
{
    if (!Connected())
        return false;
    // A stream that exists but is no longer running is replaced.
    if (m_stream && m_stream->Running())
        return true;
    // The stream copies the current format and rgb24 setting; changing either later means stopping
    // and recreating it.
    m_stream = std::make_unique<CapStream>(m_device.get(), m_convert, m_source, m_rgb24, m_hWnd, WM_QN_CAPNOTIFY);
    std::string reason;
    if (!m_stream->Start(&reason)) {
        m_stream.reset();
        ReportError(kErrStream, "Video capture device " + m_entry.name + ": " + reason);
        return false;
    }
    // The new stream counts from 1 again, so the last seen number starts over.
    m_seenSequence = 0;
    return true;
}

void CCaptureWindow::StopStreamUnlessWanted()
{
    if (m_stream && !StreamWanted()) {
        m_stream->Stop();
        m_stream.reset();
    }
}

bool CCaptureWindow::ApplyRgb24(bool want)
{
    // While a sequence is open the delivered format cannot change; the call succeeds only if it
    // asks for what is already set.
    if (m_sequenceOpen)
        return want == m_rgb24;
    // The stream thread converts with m_convert: it is stopped before the
    // converter is asked anything here.
    const bool streaming = m_stream != nullptr;
    if (m_stream) {
        m_stream->Stop();
        m_stream.reset();
    }
    bool ok = true;
    // The same check the stream's constructor makes, plus the device's Converts(); turning rgb24
    // off needs no check.
    if (want) {
        v4l2_format dest = m_source, src{};
        dest.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        ok = m_device->Converts() && v4lconvert_try_format(m_convert, &dest, &src) == 0 &&
             dest.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 &&
             src.fmt.pix.pixelformat == m_source.fmt.pix.pixelformat && dest.fmt.pix.width == m_source.fmt.pix.width &&
             dest.fmt.pix.height == m_source.fmt.pix.height;
    }
    if (ok)
        m_rgb24 = want;
    // Restarted only if it was running before and preview or a sequence still wants it.
    if (streaming && StreamWanted())
        EnsureStream();
    return ok;
}

void CCaptureWindow::ReportError(int id, const std::string& text)
{
    m_failure = text;
    // With an error callback set the text goes there; otherwise to stderr.
    if (m_onError)
        m_onError(m_hWnd, id, text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void CCaptureWindow::Notify(WPARAM failed)
{
    if (!m_stream)
        return;
    // A failure notice tears down the stream and ends any sequence, reading the failure text first
    // for the report.
    if (failed) {
        const std::string why = m_stream->Failure();
        m_stream->EndSequence();
        m_stream->Stop();
        m_stream.reset();
        m_sequenceOpen = false;
        ReportError(kErrStream, "Video capture device " + m_entry.name + " stopped: " + why);
        return;
    }
    // Only the newest frame is handled; frames that arrived while the notice waited were written
    // by the stream thread but reach no callback here.
    std::shared_ptr<Frame> frame = m_stream->TakeLatest();
    if (!frame)
        return;
    if (m_sequenceOpen) {
        // Only in the no-file sequence mode does each taken frame go to the video stream callback.
        if (m_onVideoStream && m_sequenceNoFile) {
            VIDEOHDR h{};
            h.lpData = frame->data.data();
            h.dwBufferLength = h.dwBytesUsed = static_cast<DWORD>(frame->data.size());
            h.dwTimeCaptured = frame->time;
            h.dwFlags = VHDR_DONE | VHDR_KEYFRAME;
            m_onVideoStream(m_hWnd, &h);
        }
        if (!m_stream->Sequencing()) {
            // The time limit ended it on the stream thread.
            EndSequence();
        }
    }
    if (!m_preview)
        return;
    // Example: a rate of 66 ms lets a frame through 49 ms after the last shown one; a rate of 0
    // lets every frame through.
    const auto now = std::chrono::steady_clock::now();
    // A frame a little early still counts: camera periods jitter around
    // the preview rate.
    if (now - m_lastPreview < std::chrono::milliseconds(m_rateMs * 3 / 4))
        return;
    m_lastPreview = now;
    Deliver(frame, true);
}

void CCaptureWindow::Deliver(const std::shared_ptr<Frame>& frame, bool)
{
    // Kept so SaveDib and CopyDib work on the last shown or grabbed frame.
    m_current = frame;
    m_seenSequence = frame->sequence;
    Draw(*frame);
    if (m_onFrame) {
        VIDEOHDR h{};
        h.lpData = frame->data.data();
        h.dwBufferLength = h.dwBytesUsed = static_cast<DWORD>(frame->data.size());
        h.dwTimeCaptured = frame->time;
        h.dwFlags = VHDR_DONE | VHDR_KEYFRAME;
        m_onFrame(m_hWnd, &h);
    }
}

void CCaptureWindow::Draw(const Frame& frame)
{
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    CClientDC dc(this);
    // A frame without a converted picture is shown as a grey rectangle.
    if (frame.picture.empty()) {
        dc.FillSolidRect(&client, RGB(128, 128, 128));
        return;
    }
    BITMAPINFO bi{};
    // The picture is always 24-bit RGB rows, whatever format callers receive, so the header is
    // overridden.
    bi.bmiHeader = Format();
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    bi.bmiHeader.biSizeImage = static_cast<DWORD>(frame.picture.size());
    const int w = bi.bmiHeader.biWidth, h = bi.bmiHeader.biHeight;
    // Scaled to fill the client area, or drawn at the top left at its own size.
    if (m_scale)
        dc.StretchDIBits(0, 0, client.Width(), client.Height(), 0, 0, w, h, frame.picture.data(), &bi, DIB_RGB_COLORS,
                         SRCCOPY);
    else
        dc.SetDIBitsToDevice(0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h),
                             frame.picture.data(), &bi, DIB_RGB_COLORS);
}

BOOL CCaptureWindow::Grab(bool stopPreview)
{
    if (!Connected())
        return FALSE;
    // With a stream already running, the grab waits for a frame newer than the last one produced,
    // so it is captured after the request; a fresh stream accepts its first frame.
    const bool hadStream = m_stream != nullptr;
    if (!EnsureStream())
        return FALSE;
    const unsigned long after = hadStream ? m_stream->LastSequence() : 0;
    // Blocks the GUI thread for up to 3 seconds.
    std::shared_ptr<Frame> frame = m_stream->WaitNewer(after, 3000);
    if (stopPreview)
        m_preview = false;
    if (!frame) {
        const std::string why = m_stream->Failure();
        ReportError(kErrStream, "Video capture device " + m_entry.name +
                                    (why.empty() ? std::string(" gave no frame") : " stopped: " + why));
        // A failed stream is dropped here; one that only timed out stays if preview or a sequence
        // still needs it.
        if (!why.empty())
            m_stream.reset();
        StopStreamUnlessWanted();
        return FALSE;
    }
    Deliver(frame, false);
    // A stream started just for this grab is stopped again.
    StopStreamUnlessWanted();
    return TRUE;
}

BOOL CCaptureWindow::SaveDib(const char* path)
{
    // Needs a converted picture; a frame whose conversion failed cannot be saved.
    if (!m_current || m_current->picture.empty() || !path)
        return FALSE;
    BITMAPINFOHEADER h = Format();
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(m_current->picture.size());
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;
    // The rows follow directly after the two headers, with no colour table for 24-bit.
    f.bfOffBits = sizeof f + sizeof h;
    f.bfSize = f.bfOffBits + h.biSizeImage;
    // A whole picture or the old file: never a picture cut short.
    QnSaveFile out;
    const bool ok = out.Begin(path) && out.Write(&f, sizeof f) && out.Write(&h, sizeof h) &&
                    out.Write(m_current->picture.data(), m_current->picture.size()) && out.Commit();
    return ok ? TRUE : FALSE;
}

BOOL CCaptureWindow::CopyDib()
{
    if (!m_current || m_current->picture.empty())
        return FALSE;
    BITMAPINFOHEADER h = Format();
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(m_current->picture.size());
    // A packed DIB: the header followed directly by the rows.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof h + h.biSizeImage);
    if (!block)
        return FALSE;
    auto* p = static_cast<unsigned char*>(::GlobalLock(block));
    std::memcpy(p, &h, sizeof h);
    std::memcpy(p + sizeof h, m_current->picture.data(), h.biSizeImage);
    ::GlobalUnlock(block);
    if (!::OpenClipboard(m_hWnd)) {
        ::GlobalFree(block);
        return FALSE;
    }
    ::EmptyClipboard();
    // The clipboard owns the block only once SetClipboardData succeeds; otherwise it is freed
    // here.
    const bool ok = ::SetClipboardData(CF_DIB, block) != nullptr;
    ::CloseClipboard();
    if (!ok)
        ::GlobalFree(block);
    return ok ? TRUE : FALSE;
}

BOOL CCaptureWindow::Sequence(bool toFile)
{
    if (!Connected() || m_sequenceOpen)
        return FALSE;
    if (!EnsureStream())
        return FALSE;
    std::string reason;
    const DWORD us = m_parms.dwRequestMicroSecPerFrame;
    // Without a file an empty path puts the stream in counting mode; the time limit applies only
    // when fLimitEnabled is set.
    if (!m_stream->BeginSequence(toFile ? m_captureFile : std::string(), Format(), us,
                                 m_parms.fLimitEnabled ? m_parms.wTimeLimit : 0, &reason)) {
        ReportError(kErrSequence, "Cannot write the capture file " + reason);
        // A stream started for this sequence is stopped again.
        StopStreamUnlessWanted();
        return FALSE;
    }
    m_sequenceOpen = true;
    m_sequenceNoFile = !toFile;
    return TRUE;
}

BOOL CCaptureWindow::EndSequence()
{
    if (!m_sequenceOpen || !m_stream)
        return FALSE;
    // Read before ending so Status can still report the count afterwards.
    m_lastSequenceFrames = m_stream->SequenceFrames();
    const bool ok = m_stream->EndSequence();
    m_sequenceOpen = false;
    if (!ok)
        ReportError(kErrSequence, "The capture file " + m_captureFile + " could not be written whole");
    StopStreamUnlessWanted();
    return ok ? TRUE : FALSE;
}

void CCaptureWindow::Status(CAPSTATUS* s)
{
    // Zeroed first, so every field not set below reads 0.
    std::memset(s, 0, sizeof *s);
    if (Connected()) {
        s->uiImageWidth = m_source.fmt.pix.width;
        s->uiImageHeight = m_source.fmt.pix.height;
    }
    s->fLiveWindow = m_preview;
    s->fScale = m_scale;
    // A regular file only: opening a named pipe would wait for a writer.
    if (std::FILE* f = QnOpenDataStream(m_captureFile.c_str())) {
        s->fCapFileExists = TRUE;
        std::fclose(f);
    }
    s->fCapturingNow = m_sequenceOpen;
    if (m_sequenceOpen && m_stream) {
        s->dwCurrentVideoFrame = m_stream->SequenceFrames();
        s->dwCurrentTimeElapsedMS = m_stream->SequenceElapsedMs();
    } else {
        s->dwCurrentVideoFrame = m_lastSequenceFrames;
    }
    s->wNumVideoAllocated = 4;
    s->dwReturn = m_failure.empty() ? 0 : 1;
}

BOOL CCaptureWindow::SourceDialog()
{
    if (!Connected())
        return FALSE;
    std::vector<Control> controls;
    v4l2_queryctrl q{};
    // With V4L2_CTRL_FLAG_NEXT_CTRL each query returns the next control after q.id; setting the
    // flag again on the returned id walks all controls until the ioctl fails.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (m_device->Ioctl(VIDIOC_QUERYCTRL, &q) == 0) {
        // Only enabled integer, boolean and menu controls are offered, since the dialog edits a
        // single integer.
        if (!(q.flags & V4L2_CTRL_FLAG_DISABLED) &&
            (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN || q.type == V4L2_CTRL_TYPE_MENU)) {
            v4l2_control c{q.id, 0};
            // A failed read leaves the value at 0.
            m_device->Ioctl(VIDIOC_G_CTRL, &c);
            controls.push_back(Control{q.id, reinterpret_cast<const char*>(q.name), q.minimum, q.maximum, c.value});
        }
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    // No editable controls means no dialog, which also keeps AskControl from getting an empty
    // list.
    if (controls.empty())
        return FALSE;
    int chosen = -1, value = 0;
    if (!AskControl(this, controls, &chosen, &value))
        return FALSE;
    // The value is already within the control's range; the device may still reject it.
    v4l2_control c{controls[static_cast<size_t>(chosen)].id, value};
    return m_device->Ioctl(VIDIOC_S_CTRL, &c) == 0 ? TRUE : FALSE;
}

BOOL CCaptureWindow::FormatDialog()
{
    if (!Connected())
        return FALSE;
    std::vector<FormatChoice> choices;
    int current = -1;
    // Lists every format with each of its discrete sizes; for a format with stepwise or continuous
    // sizes the first non-discrete entry ends its list.
    for (__u32 i = 0;; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_device->Ioctl(VIDIOC_ENUM_FMT, &d) != 0)
            break;
        for (__u32 j = 0;; ++j) {
            v4l2_frmsizeenum s{};
            s.index = j;
            s.pixel_format = d.pixelformat;
            if (m_device->Ioctl(VIDIOC_ENUM_FRAMESIZES, &s) != 0 || s.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
            FormatChoice c{d.pixelformat, s.discrete.width, s.discrete.height, std::string()};
            char line[96];
            std::snprintf(line, sizeof line, "%s %ux%u", FourccText(WindowsFourcc(d.pixelformat)).c_str(), c.width,
                          c.height);
            c.text = line;
            // Marks the line of the active format and size; stays -1 when none matches.
            if (d.pixelformat == m_source.fmt.pix.pixelformat && c.width == m_source.fmt.pix.width &&
                c.height == m_source.fmt.pix.height)
                current = static_cast<int>(choices.size());
            choices.push_back(c);
        }
    }
    if (choices.empty())
        return FALSE;
    const int chosen = AskFormat(this, choices, current);
    if (chosen < 0)
        return FALSE;
    const bool streaming = m_stream != nullptr;
    // The device's buffers must be released before its format can change, so any stream is stopped
    // first.
    if (m_stream) {
        m_stream->Stop();
        m_stream.reset();
    }
    v4l2_format f = m_source;
    f.fmt.pix.pixelformat = choices[static_cast<size_t>(chosen)].fourcc;
    f.fmt.pix.width = choices[static_cast<size_t>(chosen)].width;
    f.fmt.pix.height = choices[static_cast<size_t>(chosen)].height;
    // The driver may adjust the requested values; m_source takes them as returned.
    BOOL ok = m_device->Ioctl(VIDIOC_S_FMT, &f) == 0;
    if (ok)
        m_source = f;
    // The 24-bit conversion is checked again for the new format and dropped if it no longer works.
    if (m_rgb24 && !ApplyRgb24(true))
        m_rgb24 = false;
    if (streaming && StreamWanted())
        EnsureStream();
    return ok;
}

LRESULT CCaptureWindow::Cap(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QN_CAPNOTIFY:
        Notify(wParam);
        return 0;
    case WM_CAP_SET_CALLBACK_ERROR:
        // Callbacks arrive as pointers in lParam; 0 clears one.
        m_onError = reinterpret_cast<CAPERRORCALLBACK>(lParam);
        return TRUE;
    case WM_CAP_SET_CALLBACK_STATUS:
        m_onStatus = reinterpret_cast<CAPSTATUSCALLBACK>(lParam);
        return TRUE;
    case WM_CAP_SET_CALLBACK_YIELD:
        m_onYield = reinterpret_cast<CAPYIELDCALLBACK>(lParam);
        return TRUE;
    case WM_CAP_SET_CALLBACK_FRAME:
        m_onFrame = reinterpret_cast<CAPVIDEOCALLBACK>(lParam);
        return TRUE;
    case WM_CAP_SET_CALLBACK_VIDEOSTREAM:
        m_onVideoStream = reinterpret_cast<CAPVIDEOCALLBACK>(lParam);
        return TRUE;
    case WM_CAP_SET_CALLBACK_WAVESTREAM:
        m_onWaveStream = reinterpret_cast<CAPWAVECALLBACK>(lParam);
        return TRUE;
    case WM_CAP_GET_USER_DATA:
        // Returns the stored value itself, not a success flag.
        return m_user;
    case WM_CAP_SET_USER_DATA:
        m_user = lParam;
        return TRUE;
    case WM_CAP_DRIVER_CONNECT:
        return Connect(static_cast<int>(wParam));
    case WM_CAP_DRIVER_DISCONNECT:
        if (!Connected())
            return FALSE;
        Disconnect();
        return TRUE;
    case WM_CAP_DRIVER_GET_NAME:
    case WM_CAP_DRIVER_GET_VERSION: {
        if (!Connected() || !lParam || wParam == 0)
            return FALSE;
        const std::string& s = message == WM_CAP_DRIVER_GET_NAME ? m_entry.name : m_entry.version;
        // The text is cut to fit the caller's wParam bytes and always terminated.
        std::snprintf(reinterpret_cast<char*>(lParam), wParam, "%s", s.c_str());
        return TRUE;
    }
    case WM_CAP_DRIVER_GET_CAPS: {
        if (!Connected() || !lParam || wParam < sizeof(CAPDRIVERCAPS))
            return FALSE;
        auto* caps = reinterpret_cast<CAPDRIVERCAPS*>(lParam);
        std::memset(caps, 0, sizeof *caps);
        caps->wDeviceIndex = static_cast<UINT>(m_entry.index);
        v4l2_queryctrl q{};
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        // Any control at all counts as having a source dialog.
        caps->fHasDlgVideoSource = m_device->Ioctl(VIDIOC_QUERYCTRL, &q) == 0;
        int sizes = 0;
        // Counts up to 2 size choices: a discrete size as 1, a stepwise or continuous range as 2.
        // One format with one discrete size gives 1 and no format dialog; two sizes, or any range,
        // give 2.
        for (__u32 i = 0; sizes < 2; ++i) {
            v4l2_fmtdesc d{};
            d.index = i;
            d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (m_device->Ioctl(VIDIOC_ENUM_FMT, &d) != 0)
                break;
            for (__u32 j = 0; sizes < 2; ++j) {
                v4l2_frmsizeenum s{};
                s.index = j;
                s.pixel_format = d.pixelformat;
                if (m_device->Ioctl(VIDIOC_ENUM_FRAMESIZES, &s) != 0)
                    break;
                sizes += s.type == V4L2_FRMSIZE_TYPE_DISCRETE ? 1 : 2;
            }
        }
        caps->fHasDlgVideoFormat = sizes > 1;
        caps->fCaptureInitialized = TRUE;
        return TRUE;
    }
    case WM_CAP_FILE_SET_CAPTURE_FILE:
        if (!lParam)
            return FALSE;
        m_captureFile = reinterpret_cast<const char*>(lParam);
        return TRUE;
    case WM_CAP_FILE_GET_CAPTURE_FILE:
        if (!lParam || wParam == 0)
            return FALSE;
        std::snprintf(reinterpret_cast<char*>(lParam), wParam, "%s", m_captureFile.c_str());
        return TRUE;
    case WM_CAP_FILE_SAVEDIB:
        return SaveDib(reinterpret_cast<const char*>(lParam));
    case WM_CAP_EDIT_COPY:
        return CopyDib();
    case WM_CAP_SET_AUDIOFORMAT: {
        const auto* w = reinterpret_cast<const WAVEFORMATEX*>(lParam);
        // Only PCM is accepted; the caller may pass the structure without the trailing cbSize,
        // which is forced to 0.
        if (!w || wParam < sizeof(WAVEFORMATEX) - sizeof(WORD) || w->wFormatTag != WAVE_FORMAT_PCM)
            return FALSE;
        std::memcpy(&m_audio, w, sizeof(WAVEFORMATEX) - sizeof(WORD));
        m_audio.cbSize = 0;
        return TRUE;
    }
    case WM_CAP_GET_AUDIOFORMAT:
        // With no buffer the needed size is returned.
        if (!lParam)
            return sizeof(WAVEFORMATEX);
        std::memcpy(reinterpret_cast<void*>(lParam), &m_audio, std::min<size_t>(wParam, sizeof m_audio));
        return std::min<size_t>(wParam, sizeof m_audio);
    case WM_CAP_DLG_VIDEOFORMAT:
        return FormatDialog();
    case WM_CAP_DLG_VIDEOSOURCE:
        return SourceDialog();
    case WM_CAP_DLG_VIDEODISPLAY:
        return FALSE;
    case WM_CAP_DLG_VIDEOCOMPRESSION:
        return Connected() && AskCompression(this) ? TRUE : FALSE;
    case WM_CAP_GET_VIDEOFORMAT: {
        if (!Connected())
            return 0;
        const BITMAPINFOHEADER h = Format();
        // Copies at most wParam bytes but always returns the full header size.
        if (lParam)
            std::memcpy(reinterpret_cast<void*>(lParam), &h, std::min<size_t>(wParam, sizeof h));
        return sizeof h;
    }
    case WM_CAP_SET_VIDEOFORMAT: {
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(lParam);
        if (!Connected() || !h || wParam < sizeof(BITMAPINFOHEADER))
            return FALSE;
        // Width and height 0 mean keep the current size; a negative height, as for top-down rows,
        // is compared by its absolute value. Any other size is refused, since the size changes
        // only through the format dialog.
        const bool sameSize = (h->biWidth == 0 && h->biHeight == 0) ||
                              (static_cast<__u32>(h->biWidth) == m_source.fmt.pix.width &&
                               static_cast<__u32>(h->biHeight < 0 ? -h->biHeight : h->biHeight) == m_source.fmt.pix.height);
        if (!sameSize)
            return FALSE;
        // 24-bit RGB asks for converted rows; the device's own code asks for its raw bytes.
        if (h->biCompression == BI_RGB && h->biBitCount == 24)
            return ApplyRgb24(true) ? TRUE : FALSE;
        if (h->biCompression == WindowsFourcc(m_source.fmt.pix.pixelformat))
            return ApplyRgb24(false) ? TRUE : FALSE;
        return FALSE;
    }
    case WM_CAP_SET_PREVIEW:
        if (!Connected())
            return FALSE;
        m_preview = wParam != 0;
        if (m_preview) {
            // Cleared so the first frame after preview is turned on is shown at once.
            m_lastPreview = {};
            return EnsureStream() ? TRUE : FALSE;
        }
        StopStreamUnlessWanted();
        return TRUE;
    case WM_CAP_SET_OVERLAY:
        return FALSE;
    case WM_CAP_SET_PREVIEWRATE:
        m_rateMs = static_cast<UINT>(wParam);
        return TRUE;
    case WM_CAP_SET_SCALE:
        m_scale = wParam != 0;
        return TRUE;
    case WM_CAP_GET_STATUS: {
        if (!lParam || wParam < sizeof(CAPSTATUS))
            return FALSE;
        Status(reinterpret_cast<CAPSTATUS*>(lParam));
        return TRUE;
    }
    case WM_CAP_GRAB_FRAME:
        return Grab(true);
    case WM_CAP_GRAB_FRAME_NOSTOP:
        return Grab(false);
    case WM_CAP_SEQUENCE:
        return Sequence(true);
    case WM_CAP_SEQUENCE_NOFILE:
        return Sequence(false);
    case WM_CAP_SET_SEQUENCE_SETUP:
        if (!lParam || wParam < sizeof(CAPTUREPARMS))
            return FALSE;
        // The whole structure is copied; Sequence reads the frame time and limit from it when the
        // next sequence begins.
        std::memcpy(&m_parms, reinterpret_cast<const void*>(lParam), sizeof m_parms);
        return TRUE;
    case WM_CAP_GET_SEQUENCE_SETUP:
        if (!lParam || wParam < sizeof(CAPTUREPARMS))
            return FALSE;
        std::memcpy(reinterpret_cast<void*>(lParam), &m_parms, sizeof m_parms);
        return TRUE;
    case WM_CAP_SET_MCI_DEVICE:
        return FALSE;
    case WM_CAP_GET_MCI_DEVICE:
        // No MCI device: an empty name is returned along with FALSE.
        if (lParam && wParam > 0)
            reinterpret_cast<char*>(lParam)[0] = 0;
        return FALSE;
    case WM_CAP_STOP:
    // Both end an open sequence the same way.
    case WM_CAP_ABORT:
        return EndSequence();
    default:
        return 0;
    }
}

} // namespace
} // namespace qncap

HWND capCreateCaptureWindow(LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                            HWND hwndParent, int nID)
{
    auto* window = new qncap::CCaptureWindow;
    // A null window name becomes empty; the control id travels in the menu argument, as for child
    // windows.
    if (!window->CreateEx(0, nullptr, lpszWindowName ? lpszWindowName : "", dwStyle, x, y, nWidth, nHeight, hwndParent,
                          reinterpret_cast<HMENU>(static_cast<LONG_PTR>(nID)))) {
        // Creation failed, so the object is deleted here; after success PostNcDestroy deletes it.
        delete window;
        return nullptr;
    }
    return window->m_hWnd;
}
