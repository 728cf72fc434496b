#include "QnCadImageFileReader.h"
#include "GetFilePathDlg.h"

#include "QnCadGif89FileReader.h"
#include "QnDibCrop.h"
#include "QnImageFileGraberConfigDlg.h"
#include "qnbase.h"

#include <ctime>

namespace {
const unsigned* s_testSeed = nullptr;
}

void CQnCadImageFileReader::SetSeedForTests(const unsigned* seed)
{
    s_testSeed = seed;
}

CQnCadImageFileReader::CQnCadImageFileReader()
    : m_nListPosition(0), m_bLoop(true), m_bConvertTo24Bits(false), m_bResize(false), m_nRandomOrder(0),
      m_nResizeWidth(256), m_nResizeHeight(128), m_rectCrop(0, 0, 0, 0)
{
    Name() = "ImageFileReader";
    m_description = "Read image or sequence of image files(bmp, jpg)";
}

CQnCadImageFileReader::~CQnCadImageFileReader() {}

bool CQnCadImageFileReader::BeforeRun()
{
    QnSrand(s_testSeed ? *s_testSeed : static_cast<unsigned>(std::time(nullptr)));
    m_nListPosition = 0;
    return CQnCadMovieFileReader::BeforeRun() && m_fileList.GetSize() > 0;
}

int CQnCadImageFileReader::NumberOfFrame()
{
    return static_cast<int>(m_fileList.GetSize());
}

CDib* CQnCadImageFileReader::ReadFrame(int)
{
    const int count = static_cast<int>(m_fileList.GetSize());
    if (count == 0)
        return NULL;
    if (m_nListPosition >= count) {
        if (!m_bLoop)
            return NULL;
        m_nListPosition = 0;
    }
    if (m_nRandomOrder == 1)
        m_nListPosition = QnRand() % count;
    CDib* image = new CDib;
    if (!image->Load(m_fileList[m_nListPosition])) {
        m_strReadFailure = m_fileList[m_nListPosition] + ": " + CDib::LastLoadFailure();
        delete image;
        ++m_nListPosition;
        return NULL;
    }
    if (m_bConvertTo24Bits) {
        if (CDib* full = QnConvertDibTo24(*image)) {
            delete image;
            image = full;
        }
    }
    if (!m_rectCrop.IsRectEmpty()) {
        if (CDib* cut = QnCropDib(*image, m_rectCrop)) {
            delete image;
            image = cut;
        }
    }
    if (m_bResize) {
        if (CDib* sized = QnResizeDib(*image, m_nResizeWidth, m_nResizeHeight)) {
            delete image;
            image = sized;
        }
    }
    ++m_nListPosition;
    return image;
}

void CQnCadImageFileReader::DrawSelf(CDC* pDC)
{
    CQnCadMovieFileReader::DrawSelf(pDC);
    QnDrawMovieLabel(pDC, m_viewRect, "bmp", CPoint(0, 3), "jpg", CPoint(1, 15));
}

bool CQnCadImageFileReader::SaveSelf(CArchive& ar)
{
    CQnCadMovieFileReader::SaveSelf(ar);
    ar << static_cast<int>(m_bLoop ? 1 : 0) << static_cast<int>(m_bConvertTo24Bits ? 1 : 0)
       << static_cast<int>(m_bResize ? 1 : 0) << m_nRandomOrder << m_nResizeWidth << m_nResizeHeight
       << static_cast<int>(m_rectCrop.left) << static_cast<int>(m_rectCrop.top) << static_cast<int>(m_rectCrop.right)
       << static_cast<int>(m_rectCrop.bottom);
    m_fileList.Serialize(ar);
    return true;
}

bool CQnCadImageFileReader::LoadSelf(CArchive& ar)
{
    CQnCadMovieFileReader::LoadSelf(ar);
    int loop, convert, resize, l, t, r, b;
    ar >> loop >> convert >> resize >> m_nRandomOrder >> m_nResizeWidth >> m_nResizeHeight >> l >> t >> r >> b;
    m_bLoop = loop == 1;
    m_bConvertTo24Bits = convert == 1;
    m_bResize = resize == 1;
    m_rectCrop.SetRect(l, t, r, b);
    m_fileList.RemoveAll();
    m_fileList.Serialize(ar);
    for (INT_PTR i = 0; i < m_fileList.GetSize(); ++i)
        m_fileList[i] = QnResolveStoredPath(m_fileList[i], ar);
    return true;
}

bool CQnCadImageFileReader::ConfigSelf()
{
    CQnImageFileGraberConfigDlg dlg(NULL);
    dlg.SetFileNameList(&m_fileList);
    dlg.m_rectCrop = m_rectCrop;
    dlg.m_bConvertTo24 = m_bConvertTo24Bits;
    dlg.m_bLoop = m_bLoop;
    dlg.m_nWidth = m_nResizeWidth;
    dlg.m_nHeight = m_nResizeHeight;
    dlg.m_bResize = m_bResize;
    dlg.m_bRandom = m_nRandomOrder == 1;
    dlg.DoModal();
    m_rectCrop = dlg.m_rectCrop;
    m_bConvertTo24Bits = dlg.m_bConvertTo24 != 0;
    m_bLoop = dlg.m_bLoop != 0;
    m_nResizeWidth = dlg.m_nWidth;
    m_nResizeHeight = dlg.m_nHeight;
    m_bResize = dlg.m_bResize != 0;
    m_nRandomOrder = dlg.m_bRandom ? 1 : 0;
    return true;
}
