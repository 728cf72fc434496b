// CQnAviFileGraber: the linear pipeline's producer over CAviFileReader
// ("AviFileGraber"): plays the video stream of an AVI file in a loop, one
// frame per grab.
//
// Threads: GrabNextImage on the producer's thread; everything else on the
// GUI thread while the producer does not run. The frame counter survives
// stop and start.
#pragma once

#include "CAviFileReader.h"
#include "QnImageProducer.h"

class CQnAviFileGraber : public CQnImageProducer {
public:
    CQnAviFileGraber();
    ~CQnAviFileGraber() override;

    // The path as text: up to the first NUL within `size` bytes. False only
    // when no memory can be had for the copy.
    bool SetConfigBuffer(void* buffer, unsigned size) override;
    void SetFilename(const char* path);
    // The path dialog ("Avi file path"); a non-empty path replaces ours.
    bool Config() override;
    // Needs an output queue; then opens the file ("Fail to open file\n%s").
    bool BeforeRun() override;
    bool AfterStop() override;
    // The path, "none" when empty.
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

    const CString& Filename() const { return m_strFilename; }
    int FrameCounter() const { return m_nFrameCounter; }

    // Failed reads of one frame after which it is skipped.
    static const int kMaxReadFailures = 3;

protected:
    // The next frame, or NULL after a short stop-aware pause when it could
    // not be read (so the producer's loop does not spin).
    CDib* GrabNextImage() override;

private:
    int m_nFrameCounter;
    CString m_strFilename;
    CAviFileReader m_reader;
    int m_nFailedReads = 0;
};
