/*
 * Gives pixel-level access to a CDib through a lazily attached DibPixels view. Each accessor goes
 * through Pixels, which re-attaches when the CDib's header pointer or the header bytes copied into
 * m_shape change, and notes a fast path for 24-bit images. Coordinate and linear-index accessors
 * bounds-check against that view and read or write colours as 0x00BBGGRR values. Greying and the
 * RGB histogram use whole-row access through GetRows for 24- and 32-bit images and fall back to
 * per-pixel Get and Set otherwise. The histogram buffers are owned here and reused across calls.
 */
#include "qnbase/dibimage.h"

#include "dibpixels.h"
#include "dibrows.h"

#include <algorithm>
#include <cstring>
#include <vector>

using qnbase::detail::DibPixels;

CDibImage::CDibImage(CDib* dib)
    : m_dib(dib), m_pixels(std::make_unique<DibPixels>()), m_attached(NULL), m_shape{}
{
}

CDibImage::~CDibImage() = default;

// Clearing the attached pointer and the view makes the next Pixels call attach to the new CDib,
// even if its header sits at the old address.
void CDibImage::SetDib(CDib* dib)
{
    m_dib = dib;
    m_attached = NULL;
    m_fastRow0 = NULL;
    *m_pixels = DibPixels();
}

DibPixels* CDibImage::Pixels() const
{
    // The image may have been re-created since the last access, possibly in
    // a block at the same address: compare the header's shape as well.
    LPBITMAPINFOHEADER now = m_dib ? m_dib->m_lpbi : NULL;
    if (now != m_attached || (now && std::memcmp(now, &m_shape, sizeof m_shape) != 0)) {
        m_attached = now;
        if (now)
            std::memcpy(&m_shape, now, sizeof m_shape);
        // A header that Attach rejects (compressed, an odd depth, or rows past the block's
        // GlobalSize) leaves a detached view rather than a stale one.
        if (!now || !m_pixels->Attach(now, GlobalSize(m_dib->m_hDib)))
            *m_pixels = DibPixels();
        m_fastRow0 = NULL;
        const DibPixels* p = m_pixels.get();
        // The fast-row fields are filled only for 24-bit images. The stride is the signed byte
        // distance from Row(0) to Row(1), so it carries the row order; with a single row it is 0.
        if (p->IsAttached() && p->BitCount() == 24 && p->Width() > 0 && p->Height() > 0) {
            m_fastRow0 = p->Row(0);
            m_fastStride = p->Height() > 1 ? p->Row(1) - p->Row(0) : 0;
            m_fastWidth = p->Width();
            m_fastHeight = p->Height();
            m_cursorStart = 0;
            m_cursorRow = m_fastRow0;
        }
    }
    return m_pixels.get();
}

int CDibImage::Width() const
{
    // Reads the header directly rather than through Pixels, so it reports the header's width even
    // when the view could not attach.
    return m_dib && m_dib->m_lpbi ? m_dib->m_lpbi->biWidth : 0;
}

int CDibImage::Height() const
{
    if (!m_dib || !m_dib->m_lpbi)
        return 0;
    const LONG h = m_dib->m_lpbi->biHeight;
    // Top-down images store a negative height; the magnitude is returned.
    return h < 0 ? -h : h;
}

int CDibImage::BitCount() const
{
    return m_dib && m_dib->m_lpbi ? m_dib->m_lpbi->biBitCount : 0;
}

BOOL CDibImage::InsideImageRect(int x, int y) const
{
    return x >= 0 && x < Width() && y >= 0 && y < Height();
}

DWORD CDibImage::GetPixelAnyDepth(int x, int y) const
{
    const DibPixels* p = Pixels();
    if (x < 0 || y < 0 || x >= p->Width() || y >= p->Height())
        return 0;
    return p->Get(x, y);
}

DWORD CDibImage::GetPixelAnyDepth(int i) const
{
    const DibPixels* p = Pixels();
    // Linear index i maps to x = i % width and y = i / width, so width 10 and i 23 give pixel (3,
    // 2); the width test keeps the division from being by zero.
    if (i < 0 || !p->Width() || i / p->Width() >= p->Height())
        return 0;
    return p->Get(i % p->Width(), i / p->Width());
}

void CDibImage::SetPixelAnyDepth(int x, int y, DWORD colour)
{
    DibPixels* p = Pixels();
    if (x < 0 || y < 0 || x >= p->Width() || y >= p->Height())
        return;
    p->Set(x, y, colour);
}

void CDibImage::SetPixelAnyDepth(int i, DWORD colour)
{
    DibPixels* p = Pixels();
    if (i < 0 || !p->Width() || i / p->Width() >= p->Height())
        return;
    p->Set(i % p->Width(), i / p->Width(), colour);
}

bool CDibImage::GetRows(SRows& rows) const
{
    rows = SRows();
    const DibPixels* p = Pixels();
    if (!p->IsAttached() || (p->BitCount() != 24 && p->BitCount() != 32))
        return false;
    // Attach has checked that every row lies inside the block.
    rows.top = p->Row(0);
    // With one row there is no second row to measure, so the step falls back to the row size.
    rows.step = p->Height() > 1 ? p->Row(1) - p->Row(0) : static_cast<std::ptrdiff_t>(p->RowBytes());
    rows.width = p->Width();
    rows.height = p->Height();
    rows.bytesPerPixel = p->BitCount() / 8;
    return true;
}

BYTE CDibImage::GrayScale(DWORD colour)
{
    return BYTE(qnbase::detail::GreyOf(colour));
}

void CDibImage::GrayScaleRow(const BYTE* bgr, BYTE* grey, int n)
{
    if (n > 0)
        qnbase::detail::GreyPlaneRow(bgr, grey, n);
}

BYTE CDibImage::GetGrayPixel(int x, int y) const
{
    return GrayScale(GetPixel(x, y));
}

BYTE CDibImage::GetGrayPixel(int i) const
{
    return GrayScale(GetPixel(i));
}

void CDibImage::SetGrayPixel(int x, int y, BYTE grey)
{
    // Grey g is copied into all three channels: 0x80 gives 0x808080.
    SetPixel(x, y, DWORD(grey) * 0x010101u);
}

void CDibImage::SetGrayPixel(int i, BYTE grey)
{
    SetPixel(i, DWORD(grey) * 0x010101u);
}

void CDibImage::ConvertToGrayScale()
{
    DibPixels* p = Pixels();
    if (!p->IsAttached())
        return;
    // Palette images are greyed by rewriting each table entry; the pixel indices stay untouched.
    if (p->IsPalette()) {
        for (int i = 0; i < p->TableEntries(); ++i) {
            RGBQUAD& q = p->Table()[i];
            const BYTE g = GrayScale(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
            q.rgbRed = q.rgbGreen = q.rgbBlue = g;
        }
        return;
    }
    SRows rows;
    if (GetRows(rows)) {
        qnbase::detail::GreyRows(rows);
        return;
    }
    // Depths with neither a palette nor whole-row access go pixel by pixel through Get and Set.
    for (int y = 0; y < p->Height(); ++y)
        for (int x = 0; x < p->Width(); ++x)
            p->Set(x, y, DWORD(GrayScale(p->Get(x, y))) * 0x010101u);
}

void CDibImage::HorizontalFlip()
{
    DibPixels* p = Pixels();
    if (!p->IsAttached())
        return;
    const int w = p->Width();
    // Whole-byte depths swap n-byte pixels from both ends towards the middle, so 16-bit pixels
    // move as 2-byte units.
    if (p->BitCount() >= 8) {
        const int n = p->BitCount() / 8;
        for (int y = 0; y < p->Height(); ++y) {
            BYTE* row = p->Row(y);
            for (int l = 0, r = w - 1; l < r; ++l, --r)
                std::swap_ranges(row + l * n, row + l * n + n, row + r * n);
        }
        return;
    }
    // Sub-byte pixels: swap the indices through the table-free raw form.
    std::vector<DWORD> line(static_cast<std::size_t>(w));
    for (int y = 0; y < p->Height(); ++y) {
        BYTE* row = p->Row(y);
        const int bits = p->BitCount();
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        // The whole row is read into line first, so no write overwrites an index still to be read.
        // Index x sits in byte x / perByte counted from the high bits: at 4 bits, x 3 is the low
        // nibble of byte 1, shift 8 - 4 * 2 = 0.
        for (int x = 0; x < w; ++x)
            line[std::size_t(x)] = (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask;
        // Pixel x takes the index read from w - 1 - x, masked into its own bit position.
        for (int x = 0; x < w; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            BYTE& b = row[x / perByte];
            b = BYTE((b & ~(mask << shift)) | (line[std::size_t(w - 1 - x)] << shift));
        }
    }
}

void CDibImage::VerticalFlip()
{
    DibPixels* p = Pixels();
    if (!p->IsAttached())
        return;
    const std::size_t bytes = std::size_t(p->RowBytes());
    std::vector<BYTE> tmp(bytes);
    // Rows are swapped through a temporary buffer with their padding; the middle row of an odd
    // height stays where it is.
    for (int top = 0, bottom = p->Height() - 1; top < bottom; ++top, --bottom) {
        std::memcpy(tmp.data(), p->Row(top), bytes);
        std::memcpy(p->Row(top), p->Row(bottom), bytes);
        std::memcpy(p->Row(bottom), tmp.data(), bytes);
    }
}

SRgbHistogram* CDibImage::GetRgbHistogramArray()
{
    if (!m_rgbHistogram)
        m_rgbHistogram = std::make_unique<SRgbHistogram>();
    SRgbHistogram& h = *m_rgbHistogram;
    SRows rows;
    if (GetRows(rows)) {
        qnbase::detail::RgbHistogramRows(rows, h);
        return &h;
    }
    // The fallback counts from Get's colour layout: red in the low byte, blue in bits 16 to 23.
    std::memset(&h, 0, sizeof h);
    const DibPixels* p = Pixels();
    for (int y = 0; y < p->Height(); ++y)
        for (int x = 0; x < p->Width(); ++x) {
            const DWORD c = p->Get(x, y);
            ++h.red[c & 0xFF];
            ++h.green[(c >> 8) & 0xFF];
            ++h.blue[(c >> 16) & 0xFF];
        }
    return &h;
}

int* CDibImage::GetGrayHistogramArray()
{
    if (!m_grayHistogram)
        m_grayHistogram = std::make_unique<int[]>(256);
    int* h = m_grayHistogram.get();
    // The counts are cleared on each call, so they describe only the current pixels.
    std::fill(h, h + 256, 0);
    const DibPixels* p = Pixels();
    for (int y = 0; y < p->Height(); ++y)
        for (int x = 0; x < p->Width(); ++x)
            ++h[GrayScale(p->Get(x, y))];
    return h;
}

CRect CDibImage::GetROI() const
{
    const CRect whole(0, 0, Width(), Height());
    if (!m_dib)
        return whole;
    // The ROI is clipped to the image: (-5, 10, 800, 20) on a 640x480 image gives (0, 10, 640,
    // 20). An ROI that is empty after clipping means the whole image.
    CRect roi(std::max<LONG>(m_dib->m_roi.left, 0), std::max<LONG>(m_dib->m_roi.top, 0),
              std::min<LONG>(m_dib->m_roi.right, whole.right),
              std::min<LONG>(m_dib->m_roi.bottom, whole.bottom));
    return roi.IsRectEmpty() ? whole : roi;
}
