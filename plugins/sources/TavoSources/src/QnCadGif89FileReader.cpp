#include "QnCadGif89FileReader.h"

#include "GetFilePathDlg.h"
#include "QnCoreUtil.h"

#include <algorithm>

void QnDrawMovieLabel(CDC* pDC, const CRect& view, const char* first, CPoint firstAt, const char* second,
                      CPoint secondAt)
{
    // Each line is centred between the page's sides (x + 1 .. x + 25) and
    // never starts on its left side: at the given offsets the DC's font put
    // "bmp" and "jpg" over that line, which hid their first strokes ("omp
    // ipg"). A line wider than the page runs out on the right.
    auto line = [&](const char* text, CPoint at) {
        const CString label(text);
        const int width = pDC->GetTextExtent(label).cx;
        const int x = std::max(view.left + 2, view.left + 1 + (24 - width) / 2);
        pDC->TextOut(std::max(x, view.left + at.x), view.top + at.y, label);
    };
    int oldMode = pDC->SetBkMode(TRANSPARENT);
    line(first, firstAt);
    if (second)
        line(second, secondAt);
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
