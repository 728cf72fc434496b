#include "QnCadGif89FileReader.h"

#include "GetFilePathDlg.h"
#include "QnCoreUtil.h"

void QnDrawMovieLabel(CDC* pDC, const CRect& view, const char* first, CPoint firstAt, const char* second,
                      CPoint secondAt)
{
    int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(view.left + firstAt.x, view.top + firstAt.y, CString(first));
    if (second)
        pDC->TextOut(view.left + secondAt.x, view.top + secondAt.y, CString(second));
    pDC->SetBkMode(oldMode);
}

CQnCadGif89FileReader::CQnCadGif89FileReader()
{
    Name() = "Gif89FileReader";
    m_description = "Read image frames from animated GIF files";
}

CQnCadGif89FileReader::~CQnCadGif89FileReader() {}

bool CQnCadGif89FileReader::BeforeRun()
{
    if (!CQnCadMovieFileReader::BeforeRun())
        return false;
    if (!m_reader.Open(m_strFilePath)) {
        MessageBoxPrintf("fail to open file %s", (LPCTSTR)m_strFilePath);
        return false;
    }
    return true;
}

CDib* CQnCadGif89FileReader::ReadFrame(int)
{
    return m_reader.GetNextDib(0x00FFFFFF);
}

int CQnCadGif89FileReader::NumberOfFrame()
{
    return 100;
}

void CQnCadGif89FileReader::DrawSelf(CDC* pDC)
{
    CQnCadMovieFileReader::DrawSelf(pDC);
    QnDrawMovieLabel(pDC, m_viewRect, "gif", CPoint(3, 3), "89a", CPoint(1, 15));
}

bool CQnCadGif89FileReader::ConfigSelf()
{
    CGetFilePathDlg dlg(NULL);
    dlg.m_strPath = m_strFilePath;
    dlg.SetFileDlgParms("gif", "Gif89 File (*.gif)|*.gif|All Files (*.*)|*.*||", 1);
    dlg.SetTitle("GIF89 file path");
    dlg.DoModal();
    if (!dlg.m_strPath.IsEmpty())
        m_strFilePath = dlg.m_strPath;
    return true;
}
