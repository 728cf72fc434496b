// CQnImageFileGraber: a producer that reads a list of image files in turn,
// optionally converting each to 24 bits, cropping and resizing it.
//
// Record: loop, convert to 24 bits, resize (1/0 each), resize width and
// height, crop left, top, right, bottom (32-bit ints), then the file list
// (CStringArray).
//
// Threads: as CQnImageProducer; the settings change only while it does not
// run.
#pragma once

#include "QnImageProducer.h"

class AFX_EXT_CLASS CQnImageFileGraber : public CQnImageProducer {
public:
    CQnImageFileGraber();
    ~CQnImageFileGraber() override;

    // Starts at the first file; false without an output queue or files.
    bool BeforeRun() override;
    bool Config() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

protected:
    CDib* GrabNextImage() override;

private:
    // Whether the resize size is one the dialog accepts.
    bool ResizeInRange() const;

public:
    int m_nNextIndex;
    bool m_bLoop;
    CStringArray m_fileNameList;
    bool m_bConvertTo24;
    bool m_bResize;
    int m_nResizeWidth;
    int m_nResizeHeight;
    RECT m_rectCrop;
};
