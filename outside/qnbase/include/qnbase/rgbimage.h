// CRgbImage: a plane of width x height 32-bit pixels 0x00BBGGRR, row-major
// (pixel (x, y) at index y * width + x), for filters that read whole
// neighbourhoods without a call per pixel.
//
// Threads: none of its own; one thread at a time.
#pragma once

#include "qnmfc.h"
#include "qnwin.h"

#include <memory>

class CDibImage;

class AFX_EXT_CLASS CRgbImage {
public:
    CRgbImage();
    virtual ~CRgbImage();
    CRgbImage(const CRgbImage&) = delete;
    CRgbImage& operator=(const CRgbImage&) = delete;

    // A fresh plane: every pixel 0 (black). FALSE (and an empty plane) when
    // a side is not positive or the plane would exceed the image size limit.
    BOOL Create(int width, int height);
    // The plane of the image's pixels, (x, y) as CDibImage counts them.
    BOOL Create(CDibImage* image);
    // Writes the plane back into the image: the overlap of both sizes.
    BOOL UpdateDib(CDibImage* image);
    void Empty();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    DWORD* GetBuffer() { return m_pixels.get(); }
    const DWORD* GetBuffer() const { return m_pixels.get(); }
    DWORD& operator[](int i) { return m_pixels[i]; }
    DWORD operator[](int i) const { return m_pixels[i]; }
    DWORD GetPixel(int x, int y) const { return m_pixels[y * m_width + x]; }
    void SetPixel(int x, int y, DWORD colour) { m_pixels[y * m_width + x] = colour; }

private:
    std::unique_ptr<DWORD[]> m_pixels;
    int m_width;
    int m_height;
};
