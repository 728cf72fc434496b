// CQnTwainGraber: a producer of the linear pipeline that runs one whole
// scan (with the scanner's own dialog) for every image it is asked for.
#pragma once

#include "QnImageProducer.h"
#include "TwainDevice.h"

class CQnTwainGraber : public CQnImageProducer {
public:
    explicit CQnTwainGraber(HINSTANCE hInstance);

    // The manager's source chooser, owned by the calling thread's main
    // window; false without one or when the manager cannot be opened.
    bool Config() override;
    // The chosen source is not kept: nothing is written, nothing read.
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

protected:
    CDib* GrabNextImage() override;

    CTwainDevice m_TwainDevice;
};
