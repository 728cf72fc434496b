/*
 * Provides the "MpegFileReader" source node, which plays a movie through CDirectShowVdo. BeforeRun
 * opens the file and keeps its info record, and refuses to run when there is no video or no frame.
 * Each ProcessCode call wraps the frame counter, decodes that frame into a new 24-bit CDib and
 * puts it on output slot 0. A decoding failure asks the pipeline to stop. AfterStop closes the
 * file and zeroes the record, which leaves ProcessCode with a frame count of 0.
 */
#include "QnCadDirectShowSource.h"

#include "GetFilePathDlg.h"
#include "QnCadMovieFileReader.h"
#include "QnCoreUtil.h"
#include "qnbase.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

CQnCadDirectShowSource::CQnCadDirectShowSource() : m_strFilePath("noname"), m_info(), m_nFrameCounter(0)
{
    m_hasConfigDialog = true;
    Setup("MpegFileReader", "Read MPEG file", 0, 1);
}

CQnCadDirectShowSource::~CQnCadDirectShowSource() {}

bool CQnCadDirectShowSource::BeforeRun()
{
    if (!CQnCadProcessor::BeforeRun())
        return false;
    try {
        if (!m_vdo.Open(m_strFilePath)) {
            struct stat st;
            // stat tells a missing or unreadable path, reported with the system's reason, apart
            // from a file that exists but cannot be played.
            const char* why = ::stat(m_strFilePath, &st) != 0 ? std::strerror(errno)
                                                                : "it holds no video this program can decode";
            MessageBoxPrintf("fail to open file %s\n%s", (LPCTSTR)m_strFilePath, why);
            return false;
        }
    } catch (const SDirectShowVdoError&) {
        // The reader has shown why; the run is refused and nothing is held.
        m_vdo.Close();
        return false;
    }
    m_vdo.GetVideoInfo(&m_info);
    if (m_info.m_nWidth == 0) {
        MessageBoxPrintf("File %s has no vdo", (LPCTSTR)m_strFilePath);
        // AfterStop closes the reader and zeroes the record, so nothing stays open after the
        // refusal.
        AfterStop();
        return false;
    }
    // A duration shorter than half a frame counts 0 frames: nothing to play
    // (and the counter could not wrap).
    if (m_info.m_nFrameCount <= 0) {
        MessageBoxPrintf("File %s has no video frames", (LPCTSTR)m_strFilePath);
        AfterStop();
        return false;
    }
    return true;
}

bool CQnCadDirectShowSource::AfterStop()
{
    m_vdo.Close();
    std::memset(&m_info, 0, sizeof m_info);
    return true;
}

bool CQnCadDirectShowSource::ProcessCode()
{
    if (m_info.m_nFrameCount <= 0) {
        QnPauseUnlessStopped(this);
        return false;
    }
    // The counter loops; with 30 frames, counter 30 becomes 0.
    m_nFrameCounter %= m_info.m_nFrameCount;
    if (m_nFrameCounter < 0)
        m_nFrameCounter = 0;
    CDib* image = new CDib;
    if (!image->Create24Bits(m_info.m_nWidth, m_info.m_nHeight)) {
        delete image;
        QnPauseUnlessStopped(this);
        return false;
    }
    // The frame is decoded straight into the locked image's pixel bits.
    unsigned char* bits = reinterpret_cast<unsigned char*>(FindDIBBits(image->Lock()));
    try {
        m_vdo.ReadFrame(m_nFrameCounter, bits);
        // The image is unlocked before it goes to the output slot.
        image->Unlock();
        ++m_nFrameCounter;
        SetDibToOutputSlot(0, image);
        return true;
    } catch (...) {
        MessageBoxPrintf("%s fail while trying to generate frame\nQnCadPipeline will stop", (LPCTSTR)Name());
        RequestPipelineToStop();
        delete image;
        QnPauseUnlessStopped(this);
        return false;
    }
}

bool CQnCadDirectShowSource::ConfigSelf()
{
    CGetFilePathDlg dlg(NULL);
    dlg.m_strPath = m_strFilePath;
    // The movie layer reads whatever FFmpeg does: the common movie types come
    // first, together and one by one, then every file.
    dlg.SetFileDlgParms("MPEG",
                        "Movie Files (*.mp*g;*.mp4;*.m4v;*.mkv;*.webm;*.avi;*.mov;*.wmv;*.flv;*.ogv;*.ts)"
                        "|*.mp*g;*.mp4;*.m4v;*.mkv;*.webm;*.avi;*.mov;*.wmv;*.flv;*.ogv;*.ts"
                        "|MPEG File (*.mp*g)|*.mp*g|MPEG-4 File (*.mp4;*.m4v)|*.mp4;*.m4v"
                        "|Matroska File (*.mkv;*.webm)|*.mkv;*.webm|All Files (*.*)|*.*||",
                        1);
    dlg.SetTitle("Mpeg File");
    dlg.DoModal();
    if (!dlg.m_strPath.IsEmpty())
        m_strFilePath = dlg.m_strPath;
    return true;
}

bool CQnCadDirectShowSource::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    ar << m_strFilePath;
    return true;
}

bool CQnCadDirectShowSource::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    ar >> m_strFilePath;
    // The stored path is resolved against the archive before use.
    m_strFilePath = QnResolveStoredPath(m_strFilePath, ar);
    return true;
}
