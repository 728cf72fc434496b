// CQnCadAviFileReader: the movie-reader node over CAviFileReader, key
// "AviFileReader". Opens its file when the pipeline starts and closes it
// when it stops; plays the video stream in a loop.
#pragma once

#include "CAviFileReader.h"
#include "QnCadMovieFileReader.h"

class CQnCadAviFileReader : public CQnCadMovieFileReader {
public:
    CQnCadAviFileReader();
    ~CQnCadAviFileReader() override;

    // The base check, then the reader's Open; a failure shows "fail to open
    // file %s" and refuses the start.
    bool BeforeRun() override;
    bool AfterStop() override;
    void DrawSelf(CDC* pDC) override;
    // The path dialog ("Avi file path"); a non-empty path replaces ours.
    bool ConfigSelf() override;
    CDib* ReadFrame(int index) override;
    int NumberOfFrame() override;

    CAviFileReader& Reader() { return m_reader; }

protected:
    CAviFileReader m_reader;
};
