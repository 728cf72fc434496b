/*
 * Gets frames from a video-capture device through CQnVfwCaptureDevice and shows its live preview
 * as a window inside the node's box on the canvas. BeforeRun opens the device at the preview
 * rectangle, ProcessCode waits for one frame per cycle, and AfterStop closes it. A device failure
 * gives one box per run and asks the pipeline to stop. Moving the node moves the preview with it,
 * and a loaded preview rectangle of impossible size is replaced by a default one.
 */
#include "QnCadVfwFrameCapture.h"

#include "QnCadMovieFileReader.h"
#include "QnCoreUtil.h"
#include "QnVfwCaptureDeviceConfigDlg.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {
// The preview of a new node: a square below the camera glyph.
constexpr int kPreviewTop = 18;
// A new node's preview is a 31 by 31 square whose top is 18 below the node's top, the same offset
// SetViewPosition keeps.
constexpr int kPreviewSide = 31;
} // namespace

CQnCadVfwFrameCapture::CQnCadVfwFrameCapture()
    : m_previewRect(0, kPreviewTop, kPreviewSide, kPreviewTop + kPreviewSide), m_deviceIdx(0), m_failureShown(false)
{
    Name() = "VfwCaptureDevice";
    m_description = "Acquire images from VideoForWindows compatible device, like QuickCam";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(0, 1);
    m_viewRect.SetRect(0, 0, 43, 49);
    CRect out(33, 29, 43, 40);
    SetOutputPinRect(0, out);
}

CQnCadVfwFrameCapture::~CQnCadVfwFrameCapture() {}

bool CQnCadVfwFrameCapture::BeforeRun()
{
    if (!CQnCadProcessor::BeforeRun())
        return false;
    // The flag is reset per run, so a device that fails again in a new run is reported again.
    m_failureShown = false;
    CRect rect = m_previewRect;
    // A copy is adjusted by RecalcDrawingRect for Open; the stored rectangle stays as it is.
    RecalcDrawingRect(rect);
    return m_captureDevice.Open(m_pWndView, m_deviceIdx, &rect);
}

bool CQnCadVfwFrameCapture::ProcessCode()
{
    // GrabFrame blocks until a frame arrives, a stop is requested or the device reports a failure.
    CDib* image = m_captureDevice.GrabFrame(this);
    if (image != NULL) {
        SetDibToOutputSlot(0, image);
        return true;
    }
    // NULL with no failure means a stop was requested or a frame could not be decoded; the cycle
    // then ends at once and the next one grabs again.
    const std::string failure = m_captureDevice.Failure();
    if (!failure.empty()) {
        // The device is gone: say so once and stop the graph rather than
        // waiting for frames that will not come.
        if (!m_failureShown.exchange(true)) {
            MessageBoxPrintf("%s", failure.c_str());
            RequestPipelineToStop();
        }
        QnPauseUnlessStopped(this);
    }
    return true;
}

bool CQnCadVfwFrameCapture::AfterStop()
{
    CQnCadProcessor::AfterStop();
    // The base's work runs first, then the device and its preview window are closed.
    m_captureDevice.Close();
    return true;
}

void CQnCadVfwFrameCapture::SetViewPosition(CPoint& point)
{
    CQnCadProcessor::SetViewPosition(point);
    const int w = m_previewRect.Width(), h = m_previewRect.Height();
    // The size is kept and the preview is placed 18 below the node's new corner. Example: a 31 by
    // 31 preview and a node moved to (100, 50) gives (100, 68, 131, 99).
    m_previewRect.SetRect(point.x, point.y + 18, point.x + w, point.y + 18 + h);
    CRect rect = m_previewRect;
    RecalcDrawingRect(rect);
    // MoveTo does nothing while the device is closed.
    m_captureDevice.MoveTo(&rect);
}

void CQnCadVfwFrameCapture::DrawSelf(CDC* pDC)
{
    pDC->Rectangle(&m_previewRect);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Ellipse(x + 8, y + 0, x + 23, y + 14);
    pDC->Ellipse(x + 12, y + 4, x + 19, y + 10);
    POINT body[] = {{x + 11, y + 12}, {x + 7, y + 16}, {x + 23, y + 16}, {x + 19, y + 12}};
    pDC->Polyline(body, 4);
    pDC->MoveTo(x + 5, y + 17);
    pDC->LineTo(x + 25, y + 17);
    pDC->MoveTo(x + 32, y + 33);
    pDC->LineTo(x + 32, y + 36);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
}

bool CQnCadVfwFrameCapture::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    ar << m_deviceIdx << static_cast<int>(m_previewRect.left) << static_cast<int>(m_previewRect.top)
       << static_cast<int>(m_previewRect.right) << static_cast<int>(m_previewRect.bottom);
    return true;
}

bool CQnCadVfwFrameCapture::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    int l, t, r, b;
    ar >> m_deviceIdx >> l >> t >> r >> b;
    // The preview becomes a child window of the canvas when the graph runs:
    // a rectangle no screen could show (a damaged or hostile document) is
    // replaced by the node's own preview at the node's place.
    const long long w = static_cast<long long>(r) - l, h = static_cast<long long>(b) - t;
    if (w < 0 || h < 0 || w > kMaxPreviewSide || h > kMaxPreviewSide) {
        fprintf(stderr, "VfwCaptureDevice: preview rectangle (%d, %d, %d, %d) of the record is no window's, the node's own is used\n",
                l, t, r, b);
        // x and y are held at most 31 below INT_MAX, so adding the side still fits in an int.
        const long long x = std::min<long long>(m_viewRect.left, INT_MAX - kPreviewSide);
        const long long y =
            std::clamp<long long>(static_cast<long long>(m_viewRect.top) + kPreviewTop, INT_MIN, INT_MAX - kPreviewSide);
        m_previewRect.SetRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + kPreviewSide,
                              static_cast<int>(y) + kPreviewSide);
        // The device index read above is kept even when the rectangle is replaced.
        return true;
    }
    m_previewRect.SetRect(l, t, r, b);
    return true;
}

bool CQnCadVfwFrameCapture::ConfigSelf()
{
    CQnVfwCaptureDeviceConfigDlg dlg(NULL);
    dlg.VfwDeviceIdx() = m_deviceIdx;
    // Whatever DoModal returns, the dialog's device index is taken back.
    dlg.DoModal();
    m_deviceIdx = dlg.VfwDeviceIdx();
    return true;
}
