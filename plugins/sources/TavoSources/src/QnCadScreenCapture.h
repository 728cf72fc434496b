// CQnCadScreenCapture ("ScreenCapture"): a copy of a rectangle of the X
// screen every cycle, 24-bit. Without a screen nothing is produced. There
// is no pacing of its own: the output link paces it.
//
// Threads: ProcessCode on the node's thread. On an X screen qnbase's
// CopyScreenToDIB copies there too, through an X connection of that thread
// (its first copy goes by the GUI thread); elsewhere the grab runs on the GUI
// thread, which CopyScreenToDIB waits for. The rest on the GUI thread while
// the node does not run.
#pragma once

#include "QnCadProcessor.h"

class CQnCadScreenCapture : public CQnCadProcessor {
public:
    CQnCadScreenCapture();
    ~CQnCadScreenCapture() override;

    void DrawSelf(CDC* pDC) override;
    // Base record, then the rectangle's left, top, right, bottom.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    CRect& CaptureRect() { return m_captureRect; }

protected:
    bool ProcessCode() override;

    CRect m_captureRect;
};
