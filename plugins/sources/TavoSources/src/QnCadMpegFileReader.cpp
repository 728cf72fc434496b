/*
 * Lets the movie-reader base play an MPEG file through CMpegFileReader. The file is opened when
 * the run starts and closed when it stops or the node is destroyed. ReadFrame hands over the
 * decoder's next picture and ignores the index. Decoder messages are routed to message boxes or
 * standard error by a process-wide hook.
 */
#include "QnCadMpegFileReader.h"

#include "GetFilePathDlg.h"
#include "MpegMessages.h"
#include "QnCoreUtil.h"

#include <cstdio>

namespace {

void ShowDecoderMessage(const char* caption, const char* text)
{
    // A decoder message with a caption becomes a modal box with no owner window; one without a
    // caption is written to standard error as it is.
    if (caption)
        ::MessageBox(NULL, text, caption, MB_OK);
    else
        std::fputs(text, stderr);
}

} // namespace

void QnInstallMpegMessageHook()
{
    mpeg::SetMessageHook(&ShowDecoderMessage);
}

CQnCadMpegFileReader::CQnCadMpegFileReader()
{
    Name() = "MpegFileReader";
    m_description = "Read image frames from MPEG files";
    // Each new node installs the same hook again; the hook is the same function for all of them.
    QnInstallMpegMessageHook();
}

CQnCadMpegFileReader::~CQnCadMpegFileReader()
{
    // Closing here covers a node destroyed while its file is still open.
    m_reader.m_reader.Close();
}

bool CQnCadMpegFileReader::BeforeRun()
{
    if (!CQnCadMovieFileReader::BeforeRun())
        return false;
    // The base's counters are reset before the open, so a refused start leaves them clean too.
    if (!m_reader.m_reader.Open(m_strFilePath)) {
        MessageBoxPrintf("fail to open file %s", (LPCTSTR)m_strFilePath);
        return false;
    }
    return true;
}

bool CQnCadMpegFileReader::AfterStop()
{
    CQnCadMovieFileReader::AfterStop();
    m_reader.m_reader.Close();
    return true;
}

CDib* CQnCadMpegFileReader::ReadFrame(int)
{
    CDib* frame = m_reader.ReadNextFrame();
    if (frame == NULL || frame->m_hDib == 0)
        m_strReadFailure = m_strFilePath + ": no picture in it can be decoded";
    return frame;
}

int CQnCadMpegFileReader::NumberOfFrame()
{
    // The base takes this as the pass length, so 10 frames times 3 tries gives 30 failed reads in
    // a row before it stops the pipeline.
    return 10;
}

void CQnCadMpegFileReader::DrawSelf(CDC* pDC)
{
    CQnCadMovieFileReader::DrawSelf(pDC);
    const int x = m_viewRect.left;
    const int y = m_viewRect.top;
    POINT m[] = {{x + 3, y + 21}, {x + 3, y + 14}, {x + 5, y + 14}, {x + 6, y + 15},
                 {x + 7, y + 14}, {x + 9, y + 14}, {x + 9, y + 21}};
    POINT p[] = {{x + 11, y + 21}, {x + 11, y + 14}, {x + 15, y + 14}, {x + 15, y + 17}, {x + 12, y + 17}};
    POINT g[] = {{x + 21, y + 14}, {x + 17, y + 14}, {x + 17, y + 21}, {x + 21, y + 21}, {x + 21, y + 18}, {x + 19, y + 18}};
    // Three polylines drawn on top of the base's page glyph.
    pDC->Polyline(m, 7);
    pDC->Polyline(p, 5);
    pDC->Polyline(g, 6);
}

bool CQnCadMpegFileReader::ConfigSelf()
{
    CGetFilePathDlg dlg(NULL);
    dlg.m_strPath = m_strFilePath;
    dlg.SetFileDlgParms("mpeg", "Mpeg File (*.mpg)|*.mpg|All Files (*.*)|*.*||", 1);
    dlg.SetTitle("Mpeg file path");
    dlg.DoModal();
    // An empty path from the dialog leaves the current path in place.
    if (!dlg.m_strPath.IsEmpty())
        m_strFilePath = dlg.m_strPath;
    return true;
}
