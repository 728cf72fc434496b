// CQnCadDirectShowSource ("MpegFileReader"): plays a movie file through
// CDirectShowVdo and emits its frames as 24-bit images, looping.
//
// Threads: BeforeRun, AfterStop, ConfigSelf and the records on the GUI
// thread while the node does not run; ProcessCode on the node's thread.
#pragma once

#include "DirectShowVdo.h"
#include "QnCadProcessor.h"

class CQnCadDirectShowSource : public CQnCadProcessor {
public:
    CQnCadDirectShowSource();
    ~CQnCadDirectShowSource() override;

    // Opens the file; refuses (false) a file that cannot be played, has no
    // video or no frame, and any failure of the reader, with its box.
    bool BeforeRun() override;
    bool AfterStop() override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    CString& FilePath() { return m_strFilePath; }
    int FrameCounter() const { return m_nFrameCounter; }

protected:
    bool ProcessCode() override;

    CString m_strFilePath;
    CDirectShowVdo m_vdo;
    SDirectShowVdoInfo m_info;
    int m_nFrameCounter;
};
