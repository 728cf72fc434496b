// CQnCadMpegFileReader: the movie-reader node over the built-in MPEG
// decoder (8-bit dithered pictures). The plug-in's factory never makes it:
// its key makes the movie source instead.
#pragma once

#include "CMpegFileReader.h"
#include "QnCadMovieFileReader.h"

class CQnCadMpegFileReader : public CQnCadMovieFileReader {
public:
    CQnCadMpegFileReader();
    ~CQnCadMpegFileReader() override;

    // The decoder's "MpegError" box, then "fail to open file %s", and false
    // when the file cannot be decoded.
    bool BeforeRun() override;
    bool AfterStop() override;
    void DrawSelf(CDC* pDC) override;
    bool ConfigSelf() override;
    // The decoder's next picture (it loops at the end); the index is ignored.
    CDib* ReadFrame(int index) override;
    // 10, a constant.
    int NumberOfFrame() override;

protected:
    CMpegFileReader m_reader;
};

// Shows the decoder's boxes as ownerless OK boxes with its caption; console
// lines go to standard error. Installed once for the process.
void QnInstallMpegMessageHook();
