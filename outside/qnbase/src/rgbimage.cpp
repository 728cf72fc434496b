/*
 * Keeps a frame as width × height DWORD colours in row-major order, filled from a CDibImage with
 * GetPixel and written back with SetPixel. A failed Create leaves the image empty, and UpdateDib
 * needs a prior successful Create.
 */
#include "qnbase/rgbimage.h"

#include "qnbase/dibimage.h"
#include "dibcodec.h"

#include <algorithm>
#include <new>

using namespace qnbase::detail;

CRgbImage::CRgbImage() : m_width(0), m_height(0) {}

CRgbImage::~CRgbImage() = default;

void CRgbImage::Empty()
{
    m_pixels.reset();
    m_width = m_height = 0;
}

BOOL CRgbImage::Create(int width, int height)
{
    Empty();
    // The size products are taken in 64 bits so they cannot overflow. Four bytes per pixel must
    // fit within MaxDibBytes.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        std::int64_t(width) * height > kMaxPixels ||
        std::int64_t(width) * height * 4 > std::int64_t(MaxDibBytes()))
        return FALSE;
    // The () zero-fills, so a new image starts as colour 0.
    m_pixels.reset(new (std::nothrow) DWORD[std::size_t(width) * height]());
    if (!m_pixels)
        return FALSE;
    m_width = width;
    m_height = height;
    return TRUE;
}

BOOL CRgbImage::Create(CDibImage* image)
{
    if (!image || !Create(image->Width(), image->Height()))
        return FALSE;
    DWORD* out = m_pixels.get();
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            *out++ = image->GetPixel(x, y);
    return TRUE;
}

BOOL CRgbImage::UpdateDib(CDibImage* image)
{
    if (!image || !m_pixels)
        return FALSE;
    // Only the overlap is written: a 640x480 buffer into a 320x240 image sets the first 320
    // columns of the first 240 rows.
    const int w = std::min(m_width, image->Width());
    const int h = std::min(m_height, image->Height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, m_pixels[std::size_t(y) * m_width + x]);
    return TRUE;
}
