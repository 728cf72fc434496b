/*
 * Runs the shared cycle of the file-reader nodes. Each ProcessCode asks the derived ReadFrame for
 * one frame and sends a good one to output slot 0. Failed reads are counted per frame and per
 * pass; in the end one message is shown and the pipeline is asked to stop. Failing cycles pause
 * through a stop-aware sleep.
 */
#include "QnCadMovieFileReader.h"
#include "GetFilePathDlg.h"
#include "QnCoreUtil.h"

#include "qnbase.h"

#include <chrono>
#include <cstdio>
#include <thread>

void QnPauseUnlessStopped(CQnThreadHandler* handler)
{
    // The pause is at most ten 1 ms sleeps, checking the stop request before each one, so a stop
    // cuts it short.
    for (int i = 0; i < 10 && !handler->RequestStop(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CQnCadMovieFileReader::CQnCadMovieFileReader() : m_nFrameCounter(0), m_strFilePath("NoName")
{
    Name() = "AbstractMovieFileReader";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(0, 1);
    m_viewRect.SetRect(0, 0, 37, 31);
    CRect out(27, 12, 37, 22);
    SetOutputPinRect(0, out);
}

CQnCadMovieFileReader::~CQnCadMovieFileReader() {}

void CQnCadMovieFileReader::PauseUnlessStopped()
{
    QnPauseUnlessStopped(this);
}

bool CQnCadMovieFileReader::BeforeRun()
{
    // Only the failure state is reset here; the frame counter keeps its place across runs.
    m_nFailedReads = 0;
    m_nFramesGivenUp = 0;
    m_bToldWhy = false;
    m_strReadFailure.Empty();
    return CQnCadProcessor::BeforeRun();
}

bool CQnCadMovieFileReader::ProcessCode()
{
    int n = NumberOfFrame();
    // The counter wraps when it runs past the frame count, for example after the count has shrunk.
    if (m_nFrameCounter >= n)
        m_nFrameCounter = 0;
    CDib* image = ReadFrame(m_nFrameCounter);
    // An image without a DIB handle counts as a failure and is deleted below with the NULL case.
    if (image != NULL && image->m_hDib != 0) {
        m_nFailedReads = 0;
        m_nFramesGivenUp = 0;
        SetDibToOutputSlot(0, image);
        ++m_nFrameCounter;
        return true;
    }
    delete image;
    // Once the message has been shown, failing cycles only pause until the run is stopped.
    if (m_bToldWhy) {
        PauseUnlessStopped();
        return true;
    }
    // Example: with kMaxReadFailures 3 and 10 frames, each frame is tried 3 times and then
    // skipped. After 10 frames in a row are skipped, that is 30 failed cycles, the message is
    // shown.
    if (++m_nFailedReads >= kMaxReadFailures) {
        fprintf(stderr, "%s: frame %d of %s could not be read %d times, skipped\n", (LPCTSTR)Name(),
                m_nFrameCounter, (LPCTSTR)m_strFilePath, m_nFailedReads);
        m_nFailedReads = 0;
        ++m_nFrameCounter;
        // A whole pass without one frame: the source shows nothing and never
        // will, so the user hears why once and the run ends.
        if (++m_nFramesGivenUp >= n) {
            m_bToldWhy = true;
            const CString why =
                m_strReadFailure.IsEmpty() ? m_strFilePath + ": no frame could be decoded" : m_strReadFailure;
            MessageBoxPrintf("%s: no frame can be read\n%s\nQnCadPipeline will stop", (LPCTSTR)Name(), (LPCTSTR)why);
            RequestPipelineToStop();
        }
    }
    PauseUnlessStopped();
    return true;
}

void CQnCadMovieFileReader::DrawSelf(CDC* pDC)
{
    const int x = m_viewRect.left;
    const int y = m_viewRect.top;
    POINT page[] = {{x, y}, {x + 19, y}, {x + 19, y + 6}, {x + 25, y + 6}, {x + 25, y + 31}, {x, y + 31}, {x, y}};
    pDC->Polyline(page, 7);
    pDC->MoveTo(x + 20, y + 1);
    pDC->LineTo(x + 24, y + 5);
    pDC->MoveTo(x + 26, y + 11);
    pDC->LineTo(x + 26, y + 23);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
}

bool CQnCadMovieFileReader::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    // An empty path is written as "none", and LoadSelf reads it back as that text, not as an empty
    // path.
    if (m_strFilePath.IsEmpty())
        ar << CString("none");
    else
        ar << m_strFilePath;
    return true;
}

bool CQnCadMovieFileReader::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    ar >> m_strFilePath;
    m_strFilePath = QnResolveStoredPath(m_strFilePath, ar);
    return true;
}

bool CQnCadMovieFileReader::ConfigSelf()
{
    // The base has no settings to edit and always reports success.
    return true;
}
