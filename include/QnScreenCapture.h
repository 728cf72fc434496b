// CQnScreenCapture: a producer that copies a rectangle of the screen for
// every frame, as a 24-bit image.
//
// Record: left, top, right, bottom (32-bit ints).
#pragma once

#include "QnImageProducer.h"

// The capture function: a packed DIB of the screen area, or 0.
typedef HDIB (*QnScreenCaptureFn)(LPRECT rect);

class AFX_EXT_CLASS CQnScreenCapture : public CQnImageProducer {
public:
    CQnScreenCapture();
    ~CQnScreenCapture() override;

    bool Config() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

    // Replaces qnbase's CopyScreenToDIB (tests feed other depths through
    // it); null restores it. Returns the previous one.
    static QnScreenCaptureFn SetCaptureFunction(QnScreenCaptureFn capture);

protected:
    CDib* GrabNextImage() override;

public:
    RECT m_rectScreen;
};
