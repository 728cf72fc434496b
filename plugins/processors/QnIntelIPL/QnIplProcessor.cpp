#include "QnIplProcessor.h"

#include <cstdlib>
#include <cstring>

CQnIplProcessor::CQnIplProcessor()
    : m_nCachedWidth(-1), m_nCachedHeight(-1), m_pixel{0, 0, 0}, m_pSrcImage(NULL), m_pDstImage(NULL)
{
}

CQnIplProcessor::~CQnIplProcessor() { DeallocateIplImage(); }

bool CQnIplProcessor::Init() { return true; }

bool CQnIplProcessor::SaveConfig(CArchive&) { return true; }

bool CQnIplProcessor::LoadConfig(CArchive&) { return true; }

void CQnIplProcessor::DeallocateIplImage()
{
    if (m_pSrcImage != NULL)
        iplDeallocate(m_pSrcImage, IPL_IMAGE_ALL);
    if (m_pDstImage != NULL)
        iplDeallocate(m_pDstImage, IPL_IMAGE_ALL);
    m_pSrcImage = m_pDstImage = NULL;
    m_nCachedWidth = m_nCachedHeight = -1;
}

bool CQnIplProcessor::AllocateIplImage(CDibImage* image)
{
    const int width = image->Width();
    const int height = std::abs(image->Height());
    if (m_pSrcImage == NULL || m_pDstImage == NULL || width != m_nCachedWidth || height != m_nCachedHeight) {
        DeallocateIplImage();
        m_pSrcImage = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                           IPL_ALIGN_QWORD, width, height, NULL, NULL, NULL, NULL);
        if (m_pSrcImage != NULL) {
            iplAllocateImage(m_pSrcImage, 0, 0);
            if (m_pSrcImage->imageData != NULL)
                m_pDstImage = iplCloneImage(m_pSrcImage);
        }
        if (m_pSrcImage == NULL || m_pSrcImage->imageData == NULL || m_pDstImage == NULL) {
            DeallocateIplImage();
            return false;
        }
        m_nCachedWidth = width;
        m_nCachedHeight = height;
    }
    const int count = m_nCachedWidth * m_nCachedHeight;
    for (int i = 0; i < count; ++i) {
        const int x = i % m_nCachedWidth, y = i / m_nCachedWidth;
        const DWORD value = image->GetPixel(x, y);
        m_pixel[0] = BYTE(value >> 16);
        m_pixel[1] = BYTE(value >> 8);
        m_pixel[2] = BYTE(value);
        iplPutPixel(m_pSrcImage, x, y, m_pixel);
    }
    iplSet(m_pDstImage, 0);
    return true;
}

bool CQnIplProcessor::ProcessImage(CDib* image)
{
    CDibImage dibImage(image);
    if (!AllocateIplImage(&dibImage))
        return false;
    iplSetErrStatus(IPL_StsOk);
    ProcessIplImage(m_pSrcImage, m_pDstImage);
    if (iplGetErrStatus() != IPL_StsOk) {
        // The operation refused its arguments: keep the frame as it came.
        iplSetErrStatus(IPL_StsOk);
        return true;
    }
    const int count = m_nCachedWidth * m_nCachedHeight;
    for (int i = 0; i < count; ++i) {
        const int x = i % m_nCachedWidth, y = i / m_nCachedWidth;
        iplGetPixel(m_pDstImage, x, y, m_pixel);
        dibImage.SetPixel(x, y, DWORD(m_pixel[0]) << 16 | DWORD(m_pixel[1]) << 8 | DWORD(m_pixel[2]));
    }
    return true;
}
