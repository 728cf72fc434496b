/*
 * Feeds the pipeline the frames of an AVI file's video stream, in a loop. The path comes from a
 * settings buffer, SetFilename, the path dialog or an archive record. BeforeRun opens the reader
 * on that path, and AfterStop and the destructor close it. GrabNextImage runs between them on the
 * producer's thread and reads by the frame counter, which wraps to 0 at the end. The counter is
 * kept across stop and start, so a restart continues after the last frame grabbed.
 */
#include "QnAviFileGraber.h"

#include "GetFilePathDlg.h"
#include "QnCoreUtil.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

CQnAviFileGraber::CQnAviFileGraber() : m_nFrameCounter(0)
{
    Name() = "AviFileGraber";
    m_bHasConfigDlg = true;
}

CQnAviFileGraber::~CQnAviFileGraber()
{
    m_reader.Close();
}

bool CQnAviFileGraber::SetConfigBuffer(void* buffer, unsigned size)
{
    const char* text = static_cast<const char*>(buffer);
    // strnlen keeps the read within size bytes, so a buffer with no NUL gives its whole size:
    // "/c/d.avi" with size 4 gives "/c/d". A null buffer gives an empty path.
    std::size_t length = text ? strnlen(text, size) : 0;
    // One extra byte holds the terminator the buffer may lack; with nothrow a failed allocation
    // returns false instead of throwing.
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy)
        return false;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    m_strFilename = copy;
    delete[] copy;
    return true;
}

void CQnAviFileGraber::SetFilename(const char* path)
{
    m_strFilename = path ? path : "";
}

bool CQnAviFileGraber::Config()
{
    CGetFilePathDlg dlg(NULL);
    dlg.m_strPath = m_strFilename;
    dlg.SetFileDlgParms("avi", "AVI File (*.avi)|*.avi|All Files (*.*)|*.*||", 1);
    dlg.SetTitle("Avi file path");
    dlg.DoModal();
    if (!dlg.m_strPath.IsEmpty())
        m_strFilename = dlg.m_strPath;
    return true;
}

bool CQnAviFileGraber::BeforeRun()
{
    if (!CQnImageProducer::BeforeRun())
        return false;
    if (!m_reader.Open(m_strFilename)) {
        MessageBoxPrintf("Fail to open file\n%s", (LPCTSTR)m_strFilename);
        return false;
    }
    // Only the failure count restarts with a run; the frame counter is not reset here, so playback
    // resumes after the last frame grabbed.
    m_nFailedReads = 0;
    return true;
}

bool CQnAviFileGraber::AfterStop()
{
    m_reader.Close();
    return CQnImageProducer::AfterStop();
}

bool CQnAviFileGraber::SaveConfig(CArchive& ar)
{
    // An empty path is written as the word "none"; loading that record gives the path "none",
    // which BeforeRun then fails to open with the box.
    if (m_strFilename.IsEmpty())
        ar << CString("none");
    else
        ar << m_strFilename;
    return true;
}

bool CQnAviFileGraber::LoadConfig(CArchive& ar)
{
    ar >> m_strFilename;
    m_strFilename = QnResolveStoredPath(m_strFilename, ar);
    return true;
}

CDib* CQnAviFileGraber::GrabNextImage()
{
    // Wraps at the end: with 3 frames the counter runs 0, 1, 2, 0. It also brings back a counter
    // left past the end of a file shorter than the last one played.
    if (m_nFrameCounter >= m_reader.FrameCount())
        m_nFrameCounter = 0;
    CDib* frame = m_reader.ReadFrame(m_nFrameCounter);
    if (frame) {
        m_nFailedReads = 0;
        ++m_nFrameCounter;
        return frame;
    }
    // A frame that keeps failing is skipped on the kMaxReadFailures-th failure in a row: with 3,
    // the third NULL for frame 1 prints the message and moves on to frame 2. Any good read
    // restarts the count.
    if (++m_nFailedReads >= kMaxReadFailures) {
        fprintf(stderr, "%s: frame %d of %s could not be read %d times, skipped\n", (LPCTSTR)Name(), m_nFrameCounter,
                (LPCTSTR)m_strFilename, m_nFailedReads);
        m_nFailedReads = 0;
        ++m_nFrameCounter;
    }
    // The producer's loop grabs again at once: pause about 10 ms, less when
    // the stop request stands.
    for (int i = 0; i < 10 && !RequestStop(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // NULL tells the producer's loop that nothing was grabbed this time.
    return NULL;
}
