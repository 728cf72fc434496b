// CQnCadVfwFrameCapture ("VfwCaptureDevice"): frames from a video-capture
// device, with the live preview in the node's box on the canvas.
//
// Threads: BeforeRun, AfterStop, SetViewPosition, drawing, records and the
// dialog on the GUI thread; ProcessCode on the node's thread.
#pragma once

#include "QnCadProcessor.h"
#include "QnVfwCaptureDevice.h"

#include <atomic>

class CQnCadVfwFrameCapture : public CQnCadProcessor {
public:
    CQnCadVfwFrameCapture();
    ~CQnCadVfwFrameCapture() override;

    bool BeforeRun() override;
    bool AfterStop() override;
    void DrawSelf(CDC* pDC) override;
    // Base record, then the device index and the preview rectangle. A loaded
    // rectangle with a side below 0 or above kMaxPreviewSide is replaced by
    // the node's own preview, placed as a new node places it.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;
    void SetViewPosition(CPoint& point) override;

    int& DeviceIndex() { return m_deviceIdx; }
    CRect& PreviewRect() { return m_previewRect; }
    CQnVfwCaptureDevice& Device() { return m_captureDevice; }

    static constexpr long long kMaxPreviewSide = 4096;

protected:
    bool ProcessCode() override;

    CQnVfwCaptureDevice m_captureDevice;
    CRect m_previewRect;
    int m_deviceIdx;
    // One box per run when the device fails.
    std::atomic<bool> m_failureShown;
};
