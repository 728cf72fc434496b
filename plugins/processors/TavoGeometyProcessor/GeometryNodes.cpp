#include "GeometryNodes.h"

#include "ParameterDlg.h"
#include "QnRowPaths.h"
#include "RectSettingDlg.h"
#include "SizeDlg.h"
#include "ZoomDlg.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::atomic<bool> g_vectorRows{true};

// The vector loops run only where the machine has them and the tests have
// not asked for the plain ones.
bool VectorRows()
{
#if defined(__SSE2__)
    return g_vectorRows.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// The rows of a 24-bit frame, the top row as displayed first: a loop takes
// a row pointer once instead of a checked access per pixel. Other depths
// keep the general per-pixel path, which decodes them.
using SRows24 = CDibImage::SRows;

bool Rows24(CDib* dib, SRows24& rows)
{
    return dib && CDibImage(dib).GetRows(rows) && rows.bytesPerPixel == 3;
}

// A new w x h 24-bit frame, the block Create24Bits makes, for a caller that
// writes every pixel: the pixels are not cleared, which spares a pass over
// the frame; a size the library refuses gives null.
CDib* NewFrameToFill(int w, int h)
{
    CDib* frame = new CDib;
    if (!frame->Create24BitsToFill(w, h)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// qnbase's grey of the pixel whose bytes are blue, green, red, for the
// stereo rows, which want it in 16 bits; whole planes take qnbase's kernel.
inline int Grey(const BYTE* p) { return (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100; }

// The grey levels of the top-left w x h pixels, row after row.
void GreyPlane(CDib* dib, int w, int h, std::vector<BYTE>& plane)
{
    plane.resize(std::size_t(w) * std::size_t(h));
    SRows24 rows;
    if (Rows24(dib, rows)) {
        for (int y = 0; y < h; ++y)
            CDibImage::GrayScaleRow(rows.Row(y), &plane[std::size_t(y) * std::size_t(w)], w);
        return;
    }
    CDibImage image(dib);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[std::size_t(y) * std::size_t(w) + std::size_t(x)] = image.GetGrayPixel(x, y);
}

void WriteInt(CArchive& ar, int v) { ar.Write(&v, sizeof v); }
int ReadInt(CArchive& ar, int fallback)
{
    int v = fallback;
    if (ar.Read(&v, sizeof v) != sizeof v)
        return fallback;
    return v;
}

} // namespace

void QnGeometryUseVectorRows(bool use) { g_vectorRows.store(use, std::memory_order_relaxed); }

// Zoom ----------------------------------------------------------------------

CQnCadZoomProcessor::CQnCadZoomProcessor()
{
    m_description = "Software Zoom the input image";
    m_hasConfigDialog = true;
    LayoutFixed("Zoom", 1);
}

void CQnCadZoomProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Rectangle(x + 12, y + 3, x + 30, y + 21);
    pDC->Rectangle(x + 17, y + 8, x + 25, y + 16);
    DrawPins(pDC);
}

bool CQnCadZoomProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    WriteInt(ar, m_nCenterX);
    WriteInt(ar, m_nCenterY);
    ar << m_dFactor;
    return true;
}

bool CQnCadZoomProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    m_nCenterX = ReadInt(ar, m_nCenterX);
    m_nCenterY = ReadInt(ar, m_nCenterY);
    ar >> m_dFactor;
    return true;
}

bool CQnCadZoomProcessor::ConfigSelf()
{
    CZoomDlg dlg;
    dlg.m_dFactor = m_dFactor;
    dlg.m_nXCenter = m_nCenterX;
    dlg.m_nYCenter = m_nCenterY;
    if (dlg.DoModal() == IDOK) {
        m_dFactor = dlg.m_dFactor;
        m_nCenterX = dlg.m_nXCenter;
        m_nCenterY = dlg.m_nYCenter;
    }
    return true;
}

bool CQnCadZoomProcessor::ProcessCode()
{
    CDib* input = GetDibFromInputSlot(0);
    const int w = input->Width(), h = input->Height();
    SRows24 in24, out24;
    const bool rows = Rows24(input, in24);
    // Both ways write every pixel of the new frame.
    if (CDib* output = rows ? NewFrameToFill(w, h) : NewFrame(w, h)) {
        const int cx = m_nCenterX < 0 ? w / 2 : m_nCenterX;
        const int cy = m_nCenterY < 0 ? h / 2 : m_nCenterY;
        const double f = m_dFactor > 0 ? m_dFactor : 1.0;
        const double offX = cx - w / (2 * f), offY = cy - h / (2 * f);
        if (rows && Rows24(output, out24)) {
            // A column's source depends on x alone and a row's on y alone:
            // one table of source columns serves every row, with the same
            // arithmetic as the per-pixel form. -1: outside, black.
            std::vector<int> from(static_cast<std::size_t>(w));
            for (int x = 0; x < w; ++x) {
                const double sx = x / f + offX;
                from[std::size_t(x)] = sx > 0 && sx < w - 1 ? 3 * static_cast<int>(sx + 0.5) : -1;
            }
            for (int y = 0; y < h; ++y) {
                const double sy = y / f + offY;
                BYTE* o = out24.Row(y);
                if (!(sy > 0 && sy < h - 1)) {
                    std::memset(o, 0, std::size_t(w) * 3);
                    continue;
                }
                const BYTE* s = in24.Row(static_cast<int>(sy + 0.5));
                for (int x = 0; x < w; ++x, o += 3) {
                    const int at = from[std::size_t(x)];
                    if (at < 0) {
                        o[0] = o[1] = o[2] = 0;
                    } else {
                        o[0] = s[at];
                        o[1] = s[at + 1];
                        o[2] = s[at + 2];
                    }
                }
            }
        } else {
            CDibImage in(input), out(output);
            for (int y = 0; y < h; ++y) {
                const double sy = y / f + offY;
                for (int x = 0; x < w; ++x) {
                    const double sx = x / f + offX;
                    DWORD value = 0;
                    if (sx > 0 && sx < w - 1 && sy > 0 && sy < h - 1)
                        value = in.GetPixel(static_cast<int>(sx + 0.5), static_cast<int>(sy + 0.5));
                    out.SetPixel(x, y, value);
                }
            }
        }
        PassOn(output);
    }
    DeleteInputs();
    return true;
}

// Resize --------------------------------------------------------------------

CQnCadResizeProcessor::CQnCadResizeProcessor()
{
    m_description = "Resize the input image";
    m_hasConfigDialog = true;
    LayoutFixed("Resize", 1);
}

void CQnCadResizeProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Rectangle(x + 11, y + 2, x + 16, y + 7);
    pDC->Rectangle(x + 19, y + 12, x + 31, y + 22);
    DrawLine(pDC, 14, 8, 14, 16);
    DrawLine(pDC, 14, 16, 18, 16);
    DrawPins(pDC);
}

bool CQnCadResizeProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    WriteInt(ar, m_nWidth);
    WriteInt(ar, m_nHeight);
    return true;
}

bool CQnCadResizeProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    m_nWidth = ReadInt(ar, m_nWidth);
    m_nHeight = ReadInt(ar, m_nHeight);
    return true;
}

bool CQnCadResizeProcessor::ConfigSelf()
{
    CSizeDlg dlg;
    dlg.m_nWidth = static_cast<UINT>(m_nWidth);
    dlg.m_nHeight = static_cast<UINT>(m_nHeight);
    if (dlg.DoModal() == IDOK) {
        m_nWidth = static_cast<int>(dlg.m_nWidth);
        m_nHeight = static_cast<int>(dlg.m_nHeight);
    }
    return true;
}

namespace {

// The drawing layer's stretch (nearest pixel, COLORONCOLOR): output column x
// takes source column x * W / w and row y source row y * H / h, both
// truncated. Rows that take the same source row are copies of the one
// before.
void ResizeRows(const SRows24& in, const SRows24& out)
{
    const int w = out.width, h = out.height;
    std::vector<int> from(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        from[std::size_t(x)] = 3 * static_cast<int>(static_cast<long long>(x) * in.width / w);
    int last = -1;
    for (int y = 0; y < h; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * in.height / h);
        BYTE* o = out.Row(y);
        if (sy == last) {
            std::memcpy(o, out.Row(y - 1), std::size_t(w) * 3);
            continue;
        }
        last = sy;
        const BYTE* s = in.Row(sy);
        for (int x = 0; x < w; ++x, o += 3) {
            const BYTE* p = s + from[std::size_t(x)];
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        }
    }
}

} // namespace

bool CQnCadResizeProcessor::ProcessCode()
{
    CDib* input = GetDibFromInputSlot(0);
    // A size the frame cannot take leaves it without pixels; the base then
    // drops it.
    SRows24 in24, out24;
    CDib* output = nullptr;
    if (Rows24(input, in24) && (output = NewFrameToFill(m_nWidth, m_nHeight)) != nullptr && Rows24(output, out24)) {
        ResizeRows(in24, out24);
    } else {
        delete output;
        output = new CDib;
        if (output->Create24Bits(m_nWidth, m_nHeight, NULL)) {
            CDibDC dc(NULL, output);
            CRect all(0, 0, m_nWidth, m_nHeight);
            input->Draw(&dc, all);
        }
    }
    PassOn(output);
    DeleteInputs();
    return true;
}

// Rotate --------------------------------------------------------------------

CQnCadRotateProcessor::CQnCadRotateProcessor()
{
    m_description = "Rotate the input image around its center";
    m_hasConfigDialog = true;
    LayoutFixed("Rotate", 1);
    m_rotate.Init();
}

void CQnCadRotateProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Rectangle(x + 11, y + 2, x + 16, y + 7);
    DrawLine(pDC, 14, 8, 14, 14);
    DrawLine(pDC, 14, 14, 18, 14);
    const POINT tilted[4] = {{x + 25, y + 10}, {x + 31, y + 16}, {x + 25, y + 22}, {x + 19, y + 16}};
    pDC->Polygon(tilted, 4);
    DrawPins(pDC);
}

bool CQnCadRotateProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    m_rotate.SaveConfig(ar);
    return true;
}

bool CQnCadRotateProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    m_rotate.LoadConfig(ar);
    return true;
}

bool CQnCadRotateProcessor::ConfigSelf() { return m_rotate.Init(); }

bool CQnCadRotateProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    m_rotate.ProcessImage(frame);
    PassOn(frame);
    return true;
}

// Flips ---------------------------------------------------------------------

namespace {

// Two circles and two squares in a 2 x 2 grid, joined by short lines;
// `across` puts the circles on the left (a flip left to right) or on top.
void DrawFlipMark(CDC* pDC, const CRect& view, bool across)
{
    const int x = view.left, y = view.top;
    const CRect a(x + 11, y + 3, x + 18, y + 10), b(x + 23, y + 3, x + 30, y + 10);
    const CRect c(x + 11, y + 14, x + 18, y + 21), d(x + 23, y + 14, x + 30, y + 21);
    if (across) {
        pDC->Ellipse(&a);
        pDC->Rectangle(&b);
        pDC->Ellipse(&c);
        pDC->Rectangle(&d);
    } else {
        pDC->Ellipse(&a);
        pDC->Ellipse(&b);
        pDC->Rectangle(&c);
        pDC->Rectangle(&d);
    }
    pDC->MoveTo(x + 18, y + 6);
    pDC->LineTo(x + 23, y + 6);
    pDC->MoveTo(x + 14, y + 10);
    pDC->LineTo(x + 14, y + 14);
}

// A sheet folded in the middle with a stroke of a letter on each half.
void DrawMirrorMark(CDC* pDC, const CRect& view, bool across)
{
    const int x = view.left, y = view.top;
    pDC->Rectangle(x + 11, y + 3, x + 31, y + 21);
    if (across) {
        pDC->MoveTo(x + 21, y + 3);
        pDC->LineTo(x + 21, y + 21);
        pDC->MoveTo(x + 13, y + 18);
        pDC->LineTo(x + 16, y + 6);
        pDC->LineTo(x + 19, y + 18);
        pDC->MoveTo(x + 23, y + 18);
        pDC->LineTo(x + 26, y + 6);
        pDC->LineTo(x + 29, y + 18);
    } else {
        pDC->MoveTo(x + 11, y + 12);
        pDC->LineTo(x + 31, y + 12);
        pDC->MoveTo(x + 15, y + 10);
        pDC->LineTo(x + 21, y + 5);
        pDC->LineTo(x + 27, y + 10);
        pDC->MoveTo(x + 15, y + 14);
        pDC->LineTo(x + 21, y + 19);
        pDC->LineTo(x + 27, y + 14);
    }
}

} // namespace

CQnCadHorizontalFlipProcessor::CQnCadHorizontalFlipProcessor()
{
    m_description = "Horizontally flip the input image";
    LayoutFixed("HorizontalFlip", 1);
}

void CQnCadHorizontalFlipProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    DrawFlipMark(pDC, m_viewRect, true);
    DrawPins(pDC);
}

namespace {

// Swaps n bytes of a and b.
void SwapBytes(BYTE* a, BYTE* b, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    if (VectorRows())
        for (; i + 16 <= n; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), vb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), va);
        }
#endif
    for (; i < n; ++i)
        std::swap(a[i], b[i]);
}

} // namespace

bool CQnCadHorizontalFlipProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    SRows24 rows;
    if (Rows24(frame, rows)) {
        QnRowsHorizontalFlip(rows);
    } else {
        CDibImage(frame).HorizontalFlip();
    }
    PassOn(frame);
    return true;
}

CQnCadVerticalFlipProcessor::CQnCadVerticalFlipProcessor()
{
    m_description = "Vertically flip the input image";
    LayoutFixed("VerticalFlip", 1);
}

void CQnCadVerticalFlipProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    DrawFlipMark(pDC, m_viewRect, false);
    DrawPins(pDC);
}

bool CQnCadVerticalFlipProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    SRows24 rows;
    if (Rows24(frame, rows)) {
        // Whole stored rows, padding included, as the library swaps them.
        for (int top = 0, bottom = rows.height - 1; top < bottom; ++top, --bottom)
            SwapBytes(rows.Row(top), rows.Row(bottom), std::size_t(std::abs(rows.step)));
    } else {
        CDibImage(frame).VerticalFlip();
    }
    PassOn(frame);
    return true;
}

// Mirrors -------------------------------------------------------------------

void QnFoldRows(CDibImage& image)
{
    SRows24 rows;
    if (Rows24(image.GetDib(), rows)) {
        for (int y = 0; y < rows.height / 2; ++y)
            std::memcpy(rows.Row(y), rows.Row(rows.height - 1 - y), std::size_t(rows.width) * 3);
        return;
    }
    const int w = image.Width(), h = std::abs(image.Height());
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, image.GetPixel(x, h - 1 - y));
}

void QnFoldColumns(CDibImage& image)
{
    SRows24 rows;
    if (Rows24(image.GetDib(), rows)) {
        QnRowsHorizontalMirror(rows);
        return;
    }
    const int w = image.Width(), h = std::abs(image.Height());
    for (int x = 0; x < w / 2; ++x)
        for (int y = 0; y < h; ++y)
            image.SetPixel(x, y, image.GetPixel(w - 1 - x, y));
}

CQnCadHorizontalMirrorProcessor::CQnCadHorizontalMirrorProcessor()
{
    m_description = "Horizontally mirron(fold) the input image";
    LayoutFixed("HorizontalMirror", 1);
}

void CQnCadHorizontalMirrorProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    DrawMirrorMark(pDC, m_viewRect, true);
    DrawPins(pDC);
}

bool CQnCadHorizontalMirrorProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage image(frame);
    QnFoldColumns(image);
    PassOn(frame);
    return true;
}

CQnCadVerticalMirrorProcessor::CQnCadVerticalMirrorProcessor()
{
    m_description = "Vertically mirror(fold) the input image";
    LayoutFixed("VerticalMirror", 1);
}

void CQnCadVerticalMirrorProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    DrawMirrorMark(pDC, m_viewRect, false);
    DrawPins(pDC);
}

bool CQnCadVerticalMirrorProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage image(frame);
    QnFoldRows(image);
    PassOn(frame);
    return true;
}

// Crop ----------------------------------------------------------------------

CQnCadCropProcessor::CQnCadCropProcessor()
{
    m_description = "Extract sub image from the input image";
    m_hasConfigDialog = true;
    LayoutFixed("Crop", 1);
}

void CQnCadCropProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Rectangle(x + 12, y + 3, x + 30, y + 21);
    pDC->Rectangle(x + 15, y + 6, x + 27, y + 18);
    pDC->Ellipse(x + 18, y + 9, x + 24, y + 15);
    DrawPins(pDC);
}

bool CQnCadCropProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    for (int v : {m_rect.left, m_rect.top, m_rect.right, m_rect.bottom})
        WriteInt(ar, v);
    return true;
}

bool CQnCadCropProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    m_rect.left = ReadInt(ar, m_rect.left);
    m_rect.top = ReadInt(ar, m_rect.top);
    m_rect.right = ReadInt(ar, m_rect.right);
    m_rect.bottom = ReadInt(ar, m_rect.bottom);
    return true;
}

bool CQnCadCropProcessor::ConfigSelf()
{
    CRectSettingDlg dlg;
    dlg.SetRect(m_rect);
    if (dlg.DoModal() == IDOK)
        dlg.GetRect(m_rect);
    return true;
}

bool CQnCadCropProcessor::ProcessCode()
{
    CDib* input = GetDibFromInputSlot(0);
    const int w = input->Width(), h = input->Height();
    if (m_rect.left >= w || m_rect.left < 0)
        m_rect.left = 0;
    if (m_rect.right >= w || m_rect.right < 0)
        m_rect.right = w;
    if (m_rect.top >= h || m_rect.top < 0)
        m_rect.top = 0;
    if (m_rect.bottom >= h || m_rect.bottom < 0)
        m_rect.bottom = h;
    m_rect.NormalizeRect();
    const CRect r = m_rect;
    SRows24 in24, out24;
    CDib* output = nullptr;
    if (Rows24(input, in24) && (output = NewFrameToFill(r.Width(), r.Height())) != nullptr && Rows24(output, out24)) {
        // The rectangle lies inside the frame (corrected above).
        for (int i = 0; i < r.Height(); ++i)
            std::memcpy(out24.Row(i), in24.Row(r.top + i) + 3 * std::ptrdiff_t(r.left), std::size_t(r.Width()) * 3);
    } else {
        delete output;
        output = new CDib;
        if (output->Create24Bits(r.Width(), r.Height(), NULL)) {
            CDibDC from(NULL, input), to(NULL, output);
            for (int i = 0; i < r.Height(); ++i)
                for (int j = 0; j < r.Width(); ++j)
                    to.SetPixel(j, i, from.GetPixel(r.left + j, r.top + i));
        }
    }
    PassOn(output);
    DeleteInputs();
    return true;
}

// Align ---------------------------------------------------------------------

CQnCadAlignImagesProcessor::CQnCadAlignImagesProcessor()
{
    m_description = "align takes two images as input and calculates the optimal (dx,dy) displacement needed to "
                    "align the images";
    m_hasConfigDialog = true;
    LayoutFixed("Align", 2);
}

void CQnCadAlignImagesProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Rectangle(x + 11, y + 3, x + 26, y + 17);
    pDC->Rectangle(x + 15, y + 7, x + 30, y + 21);
    DrawPins(pDC);
}

CQnCadAlignImagesProcessor::SSettings CQnCadAlignImagesProcessor::Settings() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_settings;
}

void CQnCadAlignImagesProcessor::SetSettings(const SSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_settings = settings;
}

bool CQnCadAlignImagesProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    const SSettings s = Settings();
    ar << s.startX << s.startY << s.range;
    return true;
}

bool CQnCadAlignImagesProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    SSettings s;
    ar >> s.startX >> s.startY >> s.range;
    s.range = ClampRange(s.range);
    SetSettings(s);
    return true;
}

bool CQnCadAlignImagesProcessor::ConfigSelf()
{
    CParameterDlg dlg;
    dlg.SetInfoText("X Y N\nX=Starting displacement X\nY=Starting displacement Y\nN=Maximum displacement");
    dlg.SetTitle("Alignment Parameters");
    dlg.SetNumberOfParameter(3);
    SSettings s = Settings();
    dlg.BufferValue().Format("%d %d %d", s.startX, s.startY, s.range);
    dlg.DoModal();
    // Numbers missing from the text keep the values the dialog showed.
    std::sscanf((LPCTSTR)dlg.BufferValue(), "%d %d %d", &s.startX, &s.startY, &s.range);
    s.range = ClampRange(s.range);
    SetSettings(s);
    return true;
}

int CQnCadAlignImagesProcessor::ClampRange(int range) { return std::clamp(range, -1, kMaxRange); }

namespace {

// Sum of |a[i] - b[i]| over n bytes.
std::uint64_t AbsDiffSum(const BYTE* a, const BYTE* b, std::size_t n)
{
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (VectorRows()) {
        __m128i acc = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
        }
        std::uint64_t halves[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), acc);
        sum = halves[0] + halves[1];
    }
#endif
    for (; i < n; ++i)
        sum += static_cast<std::uint64_t>(std::abs(int(a[i]) - int(b[i])));
    return sum;
}

// out[i] = b[i] - a[i], or 0 where that is below 0: the channels of B minus
// those of A, byte by byte.
void SubtractClamped(const BYTE* b, const BYTE* a, BYTE* out, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    if (VectorRows())
        for (; i + 16 <= n; i += 16) {
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_subs_epu8(vb, va));
        }
#endif
    for (; i < n; ++i)
        out[i] = BYTE(b[i] > a[i] ? b[i] - a[i] : 0);
}

} // namespace

bool CQnCadAlignImagesProcessor::ProcessCode()
{
    CDib* a = GetDibFromInputSlot(0);
    CDib* b = GetDibFromInputSlot(1);
    const int w = std::min(a->Width(), b->Width());
    const int h = std::min(a->Height(), b->Height());
    SSettings s;
    {
        // The start is corrected against this pair and kept, in the same
        // hold of the lock as the frame's copy, so a dialog answer given
        // meanwhile is neither lost nor half taken.
        std::lock_guard<std::mutex> lock(m_settingsLock);
        if (m_settings.startX < 0 || m_settings.startX >= w)
            m_settings.startX = 0;
        if (m_settings.startY < 0 || m_settings.startY >= h)
            m_settings.startY = 0;
        s = m_settings;
    }
    if (CDib* output = NewFrame(w, h)) {
        const long long X = s.startX, Y = s.startY, N = s.range;
        GreyPlane(a, w, h, m_greyA);
        GreyPlane(b, w, h, m_greyB);
        const BYTE* ga = m_greyA.data();
        const BYTE* gb = m_greyB.data();
        // A shift of a whole frame or more has no overlap and would be
        // skipped: the walk keeps to the shifts inside the frame, in the same
        // order, so no range costs more than the frame's own shifts.
        const int dyFirst = int(std::max(Y - N, -(h - 1LL))), dyLast = int(std::min(Y + N, h - 1LL));
        const int dxFirst = int(std::max(X - N, -(w - 1LL))), dxLast = int(std::min(X + N, w - 1LL));
        double best = FLT_MAX;
        int bx = 0, by = 0;
        bool stopped = false;
        for (int dy = dyFirst; dy <= dyLast && !stopped; ++dy)
            for (int dx = dxFirst; dx <= dxLast; ++dx) {
                // A stop asked for while the search runs ends it and drops
                // the frame.
                if (RequestStop()) {
                    stopped = true;
                    break;
                }
                // Only the overlap under this shift is compared.
                const int x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
                const int y0 = std::max(0, -dy), y1 = std::min(h, h - dy);
                std::uint64_t sum = 0;
                for (int y = y0; y < y1; ++y)
                    sum += AbsDiffSum(gb + std::size_t(y) * w + x0, ga + std::size_t(y + dy) * w + x0 + dx,
                                      std::size_t(x1 - x0));
                // The sum is exact in a double, as the per-pixel sum was.
                const double mean = double(sum) / double((long long)(x1 - x0) * (y1 - y0));
                if (mean < best) {
                    best = mean;
                    bx = dx;
                    by = dy;
                }
            }
        if (stopped) {
            delete output;
            DeleteInputs();
            return true;
        }
        const int x0 = std::max(0, -bx), x1 = std::min(w, w - bx);
        const int y0 = std::max(0, -by), y1 = std::min(h, h - by);
        SRows24 ra, rb, ro;
        if (Rows24(a, ra) && Rows24(b, rb) && Rows24(output, ro)) {
            for (int y = y0; y < y1; ++y)
                SubtractClamped(rb.Row(y) + 3 * x0, ra.Row(y + by) + 3 * (x0 + bx), ro.Row(y) + 3 * x0,
                                std::size_t(x1 - x0) * 3);
        } else {
            CDibImage ia(a), ib(b), io(output);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const DWORD pb = ib.GetPixel(x, y), pa = ia.GetPixel(x + bx, y + by);
                    DWORD r = 0;
                    for (int c = 0; c < 24; c += 8) {
                        const int v = int((pb >> c) & 0xFF) - int((pa >> c) & 0xFF);
                        r |= DWORD(v > 0 ? v : 0) << c;
                    }
                    io.SetPixel(x, y, r);
                }
        }
        PassOn(output);
    }
    DeleteInputs();
    return true;
}

// StereoDisparity -----------------------------------------------------------

namespace {

// The tables hold 16-bit values that wrap around, as a 16-bit sum would.
short Wrap16(int v) { return static_cast<short>(static_cast<std::uint16_t>(v)); }

} // namespace

CQnCadStereoDisparityProcessor::CQnCadStereoDisparityProcessor()
{
    m_description = "stereo takes two input images and calculates the left to right disparity of each point on a "
                    "scan line by scan line basis";
    m_hasConfigDialog = true;
    LayoutFixed("StereoDisparity", 2);
    // A new node matches with the window its dialog shows.
    SetWindowWidth(m_nWindowWidth);
}

CQnCadStereoDisparityProcessor::~CQnCadStereoDisparityProcessor() = default;

void CQnCadStereoDisparityProcessor::SetWindowWidth(int width)
{
    m_nWindowWidth = width;
    m_nHalfWidth.store(width / 2, std::memory_order_relaxed);
}

void CQnCadStereoDisparityProcessor::DrawSelf(CDC* pDC)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    pDC->Ellipse(x + 11, y + 4, x + 20, y + 12);
    pDC->Ellipse(x + 22, y + 4, x + 31, y + 12);
    pDC->Ellipse(x + 14, y + 6, x + 18, y + 10);
    pDC->Ellipse(x + 25, y + 6, x + 29, y + 10);
    DrawLine(pDC, 11, 17, 31, 17);
    DrawPins(pDC);
}

bool CQnCadStereoDisparityProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    WriteInt(ar, m_nWindowWidth);
    return true;
}

bool CQnCadStereoDisparityProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    SetWindowWidth(ReadInt(ar, m_nWindowWidth));
    return true;
}

bool CQnCadStereoDisparityProcessor::ConfigSelf()
{
    CParameterDlg dlg;
    dlg.SetInfoText("Width of smoothing window");
    dlg.SetTitle("StereoDisparity Parameters");
    dlg.SetNumberOfParameter(1);
    dlg.BufferValue().Format("%d", m_nWindowWidth);
    dlg.DoModal();
    int width = m_nWindowWidth;
    std::sscanf((LPCTSTR)dlg.BufferValue(), "%d", &width);
    SetWindowWidth(width);
    return true;
}

bool CQnCadStereoDisparityProcessor::ProcessCode()
{
    CDib* a = GetDibFromInputSlot(0);
    CDib* b = GetDibFromInputSlot(1);
    if (CDib* output = NewFrame(a->Width(), a->Height())) {
        if (a->Width() == b->Width() && a->Height() == b->Height()) {
            if (!Match(a, b, output)) {
                // Stopped while matching: the frame is dropped.
                delete output;
                DeleteInputs();
                return true;
            }
        } else {
            CDibImagePainter painter(output);
            painter.SetLineColor(0x00FF00);
            painter.DrawTextA(0, 0, "Error");
            painter.DrawTextA(0, 10, "ImageSize");
        }
        PassOn(output);
    }
    DeleteInputs();
    return true;
}

namespace {

// The grey levels of row y, as 16-bit values.
void GreyRow(CDib* dib, const SRows24* rows, int y, int w, short* out)
{
    if (rows) {
        const BYTE* p = rows->Row(y);
        for (int x = 0; x < w; ++x)
            out[x] = short(Grey(p + 3 * x));
        return;
    }
    CDibImage image(dib);
    for (int x = 0; x < w; ++x)
        out[x] = short(image.GetGrayPixel(x, y));
}

} // namespace

// One shift at a time: its costs, their running sum, the window costs as
// the difference of two running sums, and the smallest so far. Only the
// smallest window cost is kept: it is the value the pixel gets.
void CQnCadStereoDisparityProcessor::MatchRowPlain(int w, int half)
{
    const int shifts = w / 2;
    const short* a = m_greyA.data();
    const short* b = m_greyB.data();
    std::uint16_t* sum = m_sums.data();
    short* best = m_best.data();
    for (int d = 0; d < shifts; ++d) {
        std::uint16_t s = 0;
        for (int x = 0; x < w; ++x) {
            s = std::uint16_t(s + (x < d ? 255 : std::abs(a[x] - b[x - d])));
            sum[x] = s;
        }
        for (int x = 0; x < w; ++x) {
            const short cost = Wrap16(sum[std::min(x + half, w - 1)] - sum[std::max(x - half, 0)]);
            if (d == 0 || cost < best[x])
                best[x] = cost;
        }
    }
}

#if defined(__SSE2__)
// Eight shifts at a time, one per 16-bit lane: for each x the lanes hold
// the costs of shifts d0 .. d0 + 7, so the running sums advance in step and
// the window costs and minima are lane-wise. B is read reversed, which puts
// B(x - d) for rising d at rising addresses. Lanes past the last shift take
// the largest cost and never win. Needs w below 32768 (x and d in a lane).
void CQnCadStereoDisparityProcessor::MatchRowLanes(int w, int half)
{
    const int shifts = w / 2;
    short* reversed = m_reversedB.data();
    for (int i = 0; i < w; ++i)
        reversed[i] = m_greyB[std::size_t(w - 1 - i)];
    __m128i* sums = reinterpret_cast<__m128i*>(m_laneSums.data());
    __m128i* best = reinterpret_cast<__m128i*>(m_laneBest.data());
    // The vectors' storage is not promised 16-byte alignment: unaligned
    // loads and stores throughout.
    const __m128i ramp = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i v255 = _mm_set1_epi16(255), one = _mm_set1_epi16(1), vmax = _mm_set1_epi16(SHRT_MAX);
    for (int d0 = 0; d0 < shifts; d0 += 8) {
        const __m128i d = _mm_add_epi16(ramp, _mm_set1_epi16(short(d0)));
        const __m128i real = _mm_cmpgt_epi16(_mm_set1_epi16(short(shifts)), d);
        __m128i s = _mm_setzero_si128(), xv = _mm_setzero_si128();
        for (int x = 0; x < w; ++x) {
            const __m128i av = _mm_set1_epi16(m_greyA[std::size_t(x)]);
            const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reversed + (w - 1 - x + d0)));
            const __m128i diff = _mm_max_epi16(_mm_sub_epi16(av, bv), _mm_sub_epi16(bv, av));
            // Where x < d, B has no column: the cost is 255.
            const __m128i none = _mm_cmpgt_epi16(d, xv);
            const __m128i cost = _mm_or_si128(_mm_and_si128(none, v255), _mm_andnot_si128(none, diff));
            s = _mm_add_epi16(s, cost);
            _mm_storeu_si128(sums + x, s);
            xv = _mm_add_epi16(xv, one);
        }
        for (int x = 0; x < w; ++x) {
            __m128i c = _mm_sub_epi16(_mm_loadu_si128(sums + std::min(x + half, w - 1)),
                                      _mm_loadu_si128(sums + std::max(x - half, 0)));
            c = _mm_or_si128(_mm_and_si128(real, c), _mm_andnot_si128(real, vmax));
            _mm_storeu_si128(best + x, d0 == 0 ? c : _mm_min_epi16(_mm_loadu_si128(best + x), c));
        }
    }
    for (int x = 0; x < w; ++x) {
        __m128i m = _mm_loadu_si128(best + x);
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0x4E));
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0xB1));
        m = _mm_min_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
        m_best[std::size_t(x)] = short(_mm_cvtsi128_si32(m));
    }
}
#endif

bool CQnCadStereoDisparityProcessor::Match(CDib* a, CDib* b, CDib* output)
{
    SRows24 ra, rb, ro;
    const bool rowsA = Rows24(a, ra), rowsB = Rows24(b, rb), rowsOut = Rows24(output, ro);
    const int w = a->Width(), h = a->Height();
    const int shifts = w / 2;
    // A negative half width counts nothing, one past the row counts all of
    // it; either way every index below stays inside the row.
    const int half = std::clamp(HalfWidth(), 0, w);
    m_greyA.resize(std::size_t(w));
    m_greyB.resize(std::size_t(w));
    m_best.resize(std::size_t(w));
#if defined(__SSE2__)
    const bool lanes = VectorRows() && w < 32768;
#else
    const bool lanes = false;
#endif
    if (lanes) {
        m_reversedB.assign(std::size_t(w) + std::size_t(shifts) + 8, 0);
        // One vector of eight lanes per x.
        m_laneSums.resize(std::size_t(w) * 8);
        m_laneBest.resize(std::size_t(w) * 8);
    } else {
        m_sums.resize(std::size_t(w));
    }
    CDibImage io(output);
    for (int y = 0; y < h; ++y) {
        // A 1080p frame takes about a second; a stop asked for meanwhile is
        // seen before the next scan line.
        if (RequestStop())
            return false;
        if (shifts == 0) {
            // Narrower than two pixels: no shift to try.
            std::fill(m_best.begin(), m_best.end(), short(0));
        } else {
            GreyRow(a, rowsA ? &ra : nullptr, y, w, m_greyA.data());
            GreyRow(b, rowsB ? &rb : nullptr, y, w, m_greyB.data());
#if defined(__SSE2__)
            if (lanes)
                MatchRowLanes(w, half);
            else
#endif
                MatchRowPlain(w, half);
        }
        BYTE* o = rowsOut ? ro.Row(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            const BYTE grey = BYTE(std::clamp<short>(m_best[std::size_t(x)], 0, 255));
            if (o)
                o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = grey;
            else
                io.SetGrayPixel(x, y, grey);
        }
    }
    return true;
}
