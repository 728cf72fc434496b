// CAviFileReader: the video frames of an AVI file, each as a new CDib,
// through the AVI layer (qnavifile).
//
// Threads: Open and Close on the GUI thread before and after a run;
// ReadFrame on the owner's thread only. One reader per node or producer,
// never copied; no locking.
#pragma once

#include "qnavifile.h"

class CDib;

class CAviFileReader {
public:
    CAviFileReader();
    ~CAviFileReader();
    CAviFileReader(const CAviFileReader&) = delete;
    CAviFileReader& operator=(const CAviFileReader&) = delete;

    // Opens the file and its first video stream and prepares the frame
    // decoder: 24-bit frames of the frame rectangle's size, else the best
    // display format, else the stream's own. False on any failure, after
    // Close and one line on standard error. A stream of no frames is a
    // failure too (the owners would loop on "out of range" for ever).
    bool Open(const char* path);
    // Releases decoder, stream and file, each only when held. Safe when
    // closed.
    void Close();
    // Frame `index` (0-based from the stream's start) as a new CDib the
    // caller owns, or NULL with one line on standard error.
    CDib* ReadFrame(long index);

    long FrameCount() const { return m_lFrameCount; }
    int FrameWidth() const;
    int FrameHeight() const;

private:
    BITMAPINFOHEADER m_bmpInfoHeader;
    AVIFILEINFO m_aviFileInfo;
    AVISTREAMINFO m_aviStreamInfo;
    PAVIFILE m_pAviFile;
    PAVISTREAM m_pAviStream;
    PGETFRAME m_pGetFrame;
    long m_lStartFrame;
    long m_lFrameCount;
};
