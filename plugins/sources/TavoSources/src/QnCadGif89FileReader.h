// CQnCadGif89FileReader ("Gif89FileReader"): the frames of an animated GIF
// composed on white, played forever (the decoder wraps at the trailer).
#pragma once

#include "Gif89Reader.h"
#include "QnCadMovieFileReader.h"

class CQnCadGif89FileReader : public CQnCadMovieFileReader {
public:
    CQnCadGif89FileReader();
    ~CQnCadGif89FileReader() override;

    // Opens (and rewinds) the file; "fail to open file %s" and false when
    // it is not a GIF that can be read.
    bool BeforeRun() override;
    void DrawSelf(CDC* pDC) override;
    bool ConfigSelf() override;
    // The next composed frame; the index is ignored.
    CDib* ReadFrame(int index) override;
    // 100, a constant: the counter only paces the base's cycle.
    int NumberOfFrame() override;

protected:
    CGif89Reader m_reader;
};

// Writes the two label lines of a movie-reader icon at their offsets from
// the view rectangle's top-left, on a transparent background.
void QnDrawMovieLabel(CDC* pDC, const CRect& view, const char* first, CPoint firstAt, const char* second,
                      CPoint secondAt);
