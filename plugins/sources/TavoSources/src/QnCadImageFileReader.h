// CQnCadImageFileReader ("ImageFileReader"): the images of a list of BMP
// and JPEG files, in order or at random, optionally converted to 24 bits,
// cropped and resized (the steps the image-file grabber shares, QnDibCrop.h).
// With loop off the list plays once and the node then idles: every later
// cycle gives nothing (the base pauses between them).
//
// Threads: ReadFrame on the node's thread; the dialog, BeforeRun and the
// records on the GUI thread while the node does not run.
#pragma once

#include "QnCadMovieFileReader.h"

#include <set>
#include <string>
#include <vector>

class CQnCadImageFileReader : public CQnCadMovieFileReader {
public:
    CQnCadImageFileReader();
    ~CQnCadImageFileReader() override;

    // Reseeds the process-wide generator with the time (or the test seed),
    // rewinds the list; refuses an empty list without a box of its own.
    // Files it cannot open are named in one box (each path once for the
    // node, until it can be opened again) and passed over in the run; a
    // list of which none can be opened is named again and refused.
    bool BeforeRun() override;
    void DrawSelf(CDC* pDC) override;
    // Movie-reader record, loop, convert, resize, random, resize width and
    // height, crop left, top, right, bottom, then the list.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;
    CDib* ReadFrame(int index) override;
    int NumberOfFrame() override;

    // Test hook: BeforeRun seeds with this instead of the time when set.
    static void SetSeedForTests(const unsigned* seed);

    int m_nListPosition;
    bool m_bLoop;
    CStringArray m_fileList;
    bool m_bConvertTo24Bits;
    bool m_bResize;
    int m_nRandomOrder;
    int m_nResizeWidth;
    int m_nResizeHeight;
    CRect m_rectCrop;

private:
    void ReportMissing(const std::vector<CString>& paths, int missing, bool none);

    // Per run: 1 for a list entry that could not be opened or read.
    std::vector<char> m_unreadable;
    // Paths already named in a box (GUI thread).
    std::set<std::string> m_reportedMissing;
};
