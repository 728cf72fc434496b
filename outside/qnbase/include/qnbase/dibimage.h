// CDibImage: pixel access over a CDib.
//
// Colours are 0x00BBGGRR (red in the low byte). (x, y) has y = 0 at the top
// row as displayed, whether the DIB is stored bottom-up or top-down; the
// linear index i is the pixel (i % Width(), i / Width()). Reads outside the
// image give 0 and writes there are ignored. Compressed DIBs have a size but
// no addressable pixels.
//
// Threads: none of its own; use it on the thread that holds the image.
#pragma once

#include "qnbase/dib.h"
#include "qnmfc.h"

#include <memory>

namespace qnbase::detail {
class DibPixels;
}

// Counts per channel value, red then green then blue.
struct SRgbHistogram {
    int red[256];
    int green[256];
    int blue[256];
};

class AFX_EXT_CLASS CDibImage {
public:
    static constexpr DWORD BlackColor = 0;
    static constexpr DWORD WhiteColor = 0xFFFFFF;
    static constexpr int BlackScale = 0;
    static constexpr int WhiteScale = 255;

    // The image is not owned and must outlive this object. Re-creating the
    // image behind it is noticed on the next access.
    explicit CDibImage(CDib* dib = NULL);
    virtual ~CDibImage();
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    void SetDib(CDib* dib);
    CDib* GetDib() const { return m_dib; }

    int Width() const;
    int Height() const;  // absolute biHeight
    int GetPixelCount() const { return Width() * Height(); }
    int BitCount() const;
    BOOL InsideImageRect(int x, int y) const;

    DWORD GetPixel(int x, int y) const;
    DWORD GetPixel(int i) const;
    // On images of 8 bits or fewer the colour becomes the index of the
    // nearest table entry (squared RGB distance, lowest index on a tie).
    void SetPixel(int x, int y, DWORD colour);
    void SetPixel(int i, DWORD colour);

    // Grey of a colour: (30 R + 59 G + 11 B) / 100, truncated.
    static BYTE GrayScale(DWORD colour);
    BYTE GetGrayPixel(int x, int y) const;
    BYTE GetGrayPixel(int i) const;
    // Writes the grey level into all three channels.
    void SetGrayPixel(int x, int y, BYTE grey);
    void SetGrayPixel(int i, BYTE grey);

    // Every pixel to its grey; on table images the table entries are turned
    // grey instead, so the indices stay.
    void ConvertToGrayScale();
    // Mirrors left and right.
    void HorizontalFlip();
    // Turns the picture upside down.
    void VerticalFlip();

    // Counted afresh at each call into storage of this object; the pointer is
    // valid until the next call or this object's end.
    SRgbHistogram* GetRgbHistogramArray();
    int* GetGrayHistogramArray();

    // The image's region of interest, limited to the image; the whole image
    // when it is empty.
    CRect GetROI() const;

private:
    qnbase::detail::DibPixels* Pixels() const;

    CDib* m_dib;
    mutable std::unique_ptr<qnbase::detail::DibPixels> m_pixels;
    mutable LPBITMAPINFOHEADER m_attached;
    mutable BITMAPINFOHEADER m_shape;
    std::unique_ptr<SRgbHistogram> m_rgbHistogram;
    std::unique_ptr<int[]> m_grayHistogram;
};
