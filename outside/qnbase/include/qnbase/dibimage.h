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

#include <cstddef>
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

    // 24-bit images are read and written inline: per-pixel loops over them
    // cost a few loads a pixel instead of a call and a header check.
    DWORD GetPixel(int x, int y) const
    {
        if (const BYTE* p = Fast24(x, y))
            return DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16;
        return GetPixelAnyDepth(x, y);
    }
    DWORD GetPixel(int i) const
    {
        if (const BYTE* p = Fast24(i))
            return DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16;
        return GetPixelAnyDepth(i);
    }
    // On images of 8 bits or fewer the colour becomes the index of the
    // nearest table entry (squared RGB distance, lowest index on a tie).
    void SetPixel(int x, int y, DWORD colour)
    {
        if (BYTE* p = const_cast<BYTE*>(Fast24(x, y))) {
            p[0] = BYTE(colour >> 16);
            p[1] = BYTE(colour >> 8);
            p[2] = BYTE(colour);
            return;
        }
        SetPixelAnyDepth(x, y, colour);
    }
    void SetPixel(int i, DWORD colour)
    {
        if (BYTE* p = const_cast<BYTE*>(Fast24(i))) {
            p[0] = BYTE(colour >> 16);
            p[1] = BYTE(colour >> 8);
            p[2] = BYTE(colour);
            return;
        }
        SetPixelAnyDepth(i, colour);
    }

    // Row access for loops over every pixel: the layout is checked once, by
    // GetRows, and a pixel is then plain bytes at Row(y) + x * bytesPerPixel:
    // blue, green, red, and on 32-bit images a fourth byte that the accessors
    // above neither read nor write. Reads and writes through rows give what
    // GetPixel and SetPixel give.
    struct SRows {
        BYTE* top = NULL;           // row y = 0 as displayed
        std::ptrdiff_t step = 0;    // from row y to row y + 1; negative when stored bottom-up
        int width = 0;
        int height = 0;
        int bytesPerPixel = 0;      // 3 or 4
        BYTE* Row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * step; }
        // Whether the rows follow each other without padding, so the image
        // is one run of width * height pixels from Lowest(), the row lowest
        // in memory. Loops that do not care about y run faster over the one
        // run, in memory order, than row by row.
        bool IsOneRun() const
        {
            const std::ptrdiff_t used = static_cast<std::ptrdiff_t>(width) * bytesPerPixel;
            return step == used || step == -used || height == 1;
        }
        BYTE* Lowest() const { return step < 0 ? Row(height - 1) : top; }
    };
    // True, with `rows` filled, for 24- and 32-bit images whose rows all lie
    // in the image's block; false (and `rows` empty) for table, 16-bit,
    // compressed or absent images, which keep to the per-pixel accessors.
    // The rows stay valid until the image is re-created or freed.
    bool GetRows(SRows& rows) const;

    // Grey of a colour: (30 R + 59 G + 11 B) / 100, truncated.
    static BYTE GrayScale(DWORD colour);
    // The greys of n pixels of 24-bit row bytes (blue, green, red), one byte
    // each into `grey`, by the kernel ConvertToGrayScale runs.
    static void GrayScaleRow(const BYTE* bgr, BYTE* grey, int n);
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
    DWORD GetPixelAnyDepth(int x, int y) const;
    DWORD GetPixelAnyDepth(int i) const;
    void SetPixelAnyDepth(int x, int y, DWORD colour);
    void SetPixelAnyDepth(int i, DWORD colour);

    // Whether the 24-bit layout last attached still describes the image:
    // same header block and the same fields that place the pixels.
    bool IsFast24() const
    {
        const BITMAPINFOHEADER* h = m_dib ? m_dib->m_lpbi : NULL;
        return m_fastRow0 != NULL && h == m_attached && h->biWidth == m_shape.biWidth &&
               h->biHeight == m_shape.biHeight && h->biBitCount == 24 && h->biSize == m_shape.biSize &&
               h->biCompression == m_shape.biCompression && h->biClrUsed == m_shape.biClrUsed;
    }
    // The pixel's bytes (blue, green, red) on the inline path; NULL outside
    // the image or when the general path must decide.
    const BYTE* Fast24(int x, int y) const
    {
        if (!IsFast24() || static_cast<unsigned>(x) >= static_cast<unsigned>(m_fastWidth) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(m_fastHeight))
            return NULL;
        return m_fastRow0 + static_cast<std::ptrdiff_t>(y) * m_fastStride + 3 * static_cast<std::ptrdiff_t>(x);
    }
    // By index: loops run along rows, so the row of the last index is kept
    // and a division is needed only when the index leaves it.
    const BYTE* Fast24(int i) const
    {
        if (!IsFast24() || i < 0)
            return NULL;
        unsigned dx = static_cast<unsigned>(i) - static_cast<unsigned>(m_cursorStart);
        if (dx >= static_cast<unsigned>(m_fastWidth)) {
            const int y = i / m_fastWidth;
            if (y >= m_fastHeight)
                return NULL;
            m_cursorStart = y * m_fastWidth;
            m_cursorRow = m_fastRow0 + static_cast<std::ptrdiff_t>(y) * m_fastStride;
            dx = static_cast<unsigned>(i - m_cursorStart);
        }
        return m_cursorRow + 3 * static_cast<std::ptrdiff_t>(dx);
    }

    CDib* m_dib;
    mutable std::unique_ptr<qnbase::detail::DibPixels> m_pixels;
    mutable LPBITMAPINFOHEADER m_attached;
    mutable BITMAPINFOHEADER m_shape;
    // The inline 24-bit path: top row as displayed, signed distance between
    // rows, size; m_fastRow0 NULL when the image is not plain 24-bit.
    mutable BYTE* m_fastRow0 = NULL;
    mutable std::ptrdiff_t m_fastStride = 0;
    mutable int m_fastWidth = 0;
    mutable int m_fastHeight = 0;
    // Row of the last index: its first index and its bytes.
    mutable int m_cursorStart = 0;
    mutable BYTE* m_cursorRow = NULL;
    std::unique_ptr<SRgbHistogram> m_rgbHistogram;
    std::unique_ptr<int[]> m_grayHistogram;
};
