// CQnAnimatedGifGraber: a producer that plays the frames of an animated GIF
// file, each composed on white, round and round.
//
// Record: loop (1/0), frame delay (int), path (CString; "none" when empty).
#pragma once

#include "Gif89Reader.h"
#include "QnImageProducer.h"

class AFX_EXT_CLASS CQnAnimatedGifGraber : public CQnImageProducer {
public:
    CQnAnimatedGifGraber();
    ~CQnAnimatedGifGraber() override;

    // Opens the file; a file that cannot be opened is said in a box.
    bool BeforeRun() override;
    bool Config() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

protected:
    CDib* GrabNextImage() override;

public:
    CGif89Reader m_GifReader;
    bool m_bLoop;
    int m_nFrameCounter;
    int m_nFrameDelay;
    CString m_strFilePath;
};
