/*
 * Image producer that reads pictures from a list of files, one file per GrabNextImage call, and
 * can convert each to 24 bits, crop it and resize it. Config copies the settings into the dialog
 * and copies them back after it closes. SaveConfig and LoadConfig write and read the same fields
 * in the same order: five ints, four crop ints, then the file list. BeforeRun restarts from the
 * first file and refuses to run when the list is empty.
 */
#include "QnImageFileGraber.h"

#include "GetFilePathDlg.h"
#include "QnDibCrop.h"
#include "QnImageFileGraberConfigDlg.h"

#include <cstdio>
#include <memory>

CQnImageFileGraber::CQnImageFileGraber()
    : m_nNextIndex(0), m_bLoop(true), m_bConvertTo24(false), m_bResize(false), m_nResizeWidth(256),
      m_nResizeHeight(128), m_rectCrop{0, 0, 0, 0}
{
    Name() = "ImageFileGraber";
    m_bHasConfigDlg = true;
}

CQnImageFileGraber::~CQnImageFileGraber() = default;

bool CQnImageFileGraber::BeforeRun()
{
    m_nNextIndex = 0;
    return CQnImageProducer::BeforeRun() && m_fileNameList.GetSize() > 0;
}

bool CQnImageFileGraber::Config()
{
    CQnImageFileGraberConfigDlg dlg;
    dlg.SetFileNameList(&m_fileNameList);
    dlg.GetCropRect() = m_rectCrop;
    dlg.m_bConvertTo24 = m_bConvertTo24;
    dlg.m_bLoop = m_bLoop;
    dlg.m_bResize = m_bResize;
    dlg.m_nWidth = m_nResizeWidth;
    dlg.m_nHeight = m_nResizeHeight;
    dlg.DoModal();
    // The values are copied back whatever DoModal returned; on Cancel the dialog's fields still
    // hold the values set above, and its list edits were already written back.
    m_bConvertTo24 = dlg.m_bConvertTo24 != FALSE;
    m_bLoop = dlg.m_bLoop != FALSE;
    m_bResize = dlg.m_bResize != FALSE;
    m_nResizeWidth = dlg.m_nWidth;
    m_nResizeHeight = dlg.m_nHeight;
    m_rectCrop = dlg.GetCropRect();
    return true;
}

bool CQnImageFileGraber::SaveConfig(CArchive& ar)
{
    // Booleans are written as 1 or 0 and the crop as four ints; LoadConfig reads them in exactly
    // this order, so a new field must go into both methods at the same position.
    ar << static_cast<int>(m_bLoop ? 1 : 0) << static_cast<int>(m_bConvertTo24 ? 1 : 0)
       << static_cast<int>(m_bResize ? 1 : 0) << m_nResizeWidth << m_nResizeHeight;
    ar << static_cast<int>(m_rectCrop.left) << static_cast<int>(m_rectCrop.top) << static_cast<int>(m_rectCrop.right)
       << static_cast<int>(m_rectCrop.bottom);
    m_fileNameList.Serialize(ar);
    return true;
}

bool CQnImageFileGraber::LoadConfig(CArchive& ar)
{
    m_fileNameList.RemoveAll();
    int loop = 0, convert = 0, resize = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    ar >> loop >> convert >> resize >> m_nResizeWidth >> m_nResizeHeight;
    ar >> left >> top >> right >> bottom;
    // Only a stored 1 counts as on; any other value turns the option off.
    m_bLoop = loop == 1;
    m_bConvertTo24 = convert == 1;
    m_bResize = resize == 1;
    m_rectCrop = {left, top, right, bottom};
    m_fileNameList.Serialize(ar);
    for (INT_PTR i = 0; i < m_fileNameList.GetSize(); ++i)
        m_fileNameList[i] = QnResolveStoredPath(m_fileNameList[i], ar);
    // An out-of-range size is kept and only reported; GrabNextImage checks ResizeInRange again and
    // skips resizing. For example, width 0 with resize on prints this message, and frames keep
    // their cropped size.
    if (m_bResize && !ResizeInRange())
        fprintf(stderr, "CQnImageFileGraber::LoadConfig() -> resize to %d x %d is outside %d..%d, images are not resized\n",
                m_nResizeWidth, m_nResizeHeight, static_cast<int>(CQnImageFileGraberConfigDlg::kMinSize),
                static_cast<int>(CQnImageFileGraberConfigDlg::kMaxSize));
    return true;
}

bool CQnImageFileGraber::ResizeInRange() const
{
    return m_nResizeWidth >= CQnImageFileGraberConfigDlg::kMinSize &&
           m_nResizeWidth <= CQnImageFileGraberConfigDlg::kMaxSize &&
           m_nResizeHeight >= CQnImageFileGraberConfigDlg::kMinSize &&
           m_nResizeHeight <= CQnImageFileGraberConfigDlg::kMaxSize;
}

CDib* CQnImageFileGraber::GrabNextImage()
{
    // Past the end, a non-looping grabber returns NULL on every later call, while a looping one
    // wraps to 0. With three files, the index runs 0, 1, 2, then 3 wraps to 0. The empty check
    // keeps index 0 from being read on an empty list.
    if (m_nNextIndex >= m_fileNameList.GetSize()) {
        if (!m_bLoop)
            return NULL;
        m_nNextIndex = 0;
        if (m_fileNameList.GetSize() == 0)
            return NULL;
    }
    auto image = std::make_unique<CDib>();
    // A file that fails to load is skipped on the next call, and this call yields NULL, which the
    // producer loop treats as nothing ready.
    if (!image->Load(m_fileNameList[m_nNextIndex])) {
        ++m_nNextIndex;
        return NULL;
    }
    if (m_bConvertTo24) {
        // If a helper returns NULL, the previous image is kept, so a failed step leaves the frame
        // unchanged instead of losing it.
        if (CDib* converted = QnConvertDibTo24(*image))
            image.reset(converted);
    }
    // An empty crop rectangle, such as the default 0,0,0,0, means no cropping.
    if (!CRect(m_rectCrop).IsRectEmpty()) {
        if (CDib* cropped = QnCropDib(*image, m_rectCrop))
            image.reset(cropped);
    }
    // A size outside the dialog's range was refused when it was loaded.
    if (m_bResize && ResizeInRange()) {
        if (CDib* resized = QnResizeDib(*image, m_nResizeWidth, m_nResizeHeight))
            image.reset(resized);
    }
    ++m_nNextIndex;
    // The caller takes ownership of the image.
    return image.release();
}
