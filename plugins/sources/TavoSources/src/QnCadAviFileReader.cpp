/*
 * Provides the movie-reader node for AVI files on top of CAviFileReader. The file opens when the
 * run starts, after the base class's own check, and closes when the run stops or the node is
 * destroyed. The base class asks for frames by index and for the frame count.
 */
#include "QnCadAviFileReader.h"

#include "GetFilePathDlg.h"
#include "QnCoreUtil.h"

CQnCadAviFileReader::CQnCadAviFileReader()
{
    Name() = "AviFileReader";
    m_description = "Read image frames from AVI files";
}

CQnCadAviFileReader::~CQnCadAviFileReader()
{
    // Closing here also covers a node destroyed while its file is still open.
    m_reader.Close();
}

bool CQnCadAviFileReader::BeforeRun()
{
    if (!CQnCadMovieFileReader::BeforeRun())
        return false;
    if (!m_reader.Open(m_strFilePath)) {
        MessageBoxPrintf("fail to open file %s", (LPCTSTR)m_strFilePath);
        return false;
    }
    return true;
}

bool CQnCadAviFileReader::AfterStop()
{
    // The base class stops first, then the file is released.
    CQnCadMovieFileReader::AfterStop();
    m_reader.Close();
    return true;
}

CDib* CQnCadAviFileReader::ReadFrame(int index)
{
    CDib* frame = m_reader.ReadFrame(index);
    // The failure text names the file and the frame for the caller to report.
    if (frame == NULL)
        m_strReadFailure.Format("%s: frame %d cannot be decoded", (LPCTSTR)m_strFilePath, index);
    return frame;
}

int CQnCadAviFileReader::NumberOfFrame()
{
    // The long count is narrowed to int.
    return int(m_reader.FrameCount());
}

void CQnCadAviFileReader::DrawSelf(CDC* pDC)
{
    CQnCadMovieFileReader::DrawSelf(pDC);
    int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(m_viewRect.left + 3, m_viewRect.top + 13, CString("avi"));
    pDC->SetBkMode(oldMode);
}

bool CQnCadAviFileReader::ConfigSelf()
{
    CGetFilePathDlg dlg(NULL);
    dlg.m_strPath = m_strFilePath;
    dlg.SetFileDlgParms("avi", "AVI File (*.avi)|*.avi|All Files (*.*)|*.*||", 1);
    dlg.SetTitle("Avi file path");
    dlg.DoModal();
    if (!dlg.m_strPath.IsEmpty())
        m_strFilePath = dlg.m_strPath;
    return true;
}
