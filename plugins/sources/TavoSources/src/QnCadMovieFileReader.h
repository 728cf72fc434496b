// CQnCadMovieFileReader: the abstract source node that turns a frame source
// of NumberOfFrame() frames into one image per cycle, looping. Derived
// nodes read the frames (ReadFrame) and name the file.
//
// Threads: ProcessCode and ReadFrame on the node's thread; everything else
// on the GUI thread while the node does not run. The frame counter
// survives stop and start.
//
// A cycle whose ReadFrame gives nothing asks for the same frame again next
// cycle, after a short stop-aware pause (a source is called without
// waiting, so a spin would burn a core). A frame that fails three cycles
// running is given up: one line on standard error and the counter moves on.
// When every frame of the source has been given up without one frame read
// in between, the node says once why (a message box with the last reason
// ReadFrame left in m_strReadFailure) and asks the pipeline to stop.
#pragma once

#include "QnCadProcessor.h"

class CQnCadMovieFileReader : public CQnCadProcessor {
public:
    CQnCadMovieFileReader();
    ~CQnCadMovieFileReader() override;

    // Starts the failure count of the run afresh.
    bool BeforeRun() override;
    void DrawSelf(CDC* pDC) override;
    // Base record, then the path ("none" for an empty path).
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    // Slot 17: a new image the caller owns, or NULL.
    virtual CDib* ReadFrame(int index) = 0;
    // Slot 18.
    virtual int NumberOfFrame() = 0;

    int FrameCounter() const { return m_nFrameCounter; }
    CString& FilePath() { return m_strFilePath; }

    // Failed reads of one frame after which it is skipped.
    static const int kMaxReadFailures = 3;

protected:
    bool ProcessCode() override;
    // Waits about 10 ms, or less when the pipeline is asked to stop.
    void PauseUnlessStopped();

    int m_nFrameCounter;
    CString m_strFilePath;
    // Why the last ReadFrame gave nothing, as the user reads it; set by the
    // derived node, shown when no frame of a whole pass could be read.
    CString m_strReadFailure;

private:
    int m_nFailedReads = 0;   // failed cycles of the current frame
    int m_nFramesGivenUp = 0; // frames given up since the last frame read
    bool m_bToldWhy = false;  // the run's one message was shown
};

// About 10 ms, returning early once the handler's stop request stands.
void QnPauseUnlessStopped(CQnThreadHandler* handler);
