#include "GeometryNodes.h"

#include "ParameterDlg.h"
#include "RectSettingDlg.h"
#include "SizeDlg.h"
#include "ZoomDlg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void WriteInt(CArchive& ar, int v) { ar.Write(&v, sizeof v); }
int ReadInt(CArchive& ar, int fallback)
{
    int v = fallback;
    if (ar.Read(&v, sizeof v) != sizeof v)
        return fallback;
    return v;
}

} // namespace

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
    dlg.m_nXCenter = static_cast<UINT>(m_nCenterX);
    dlg.m_nYCenter = m_nCenterY;
    if (dlg.DoModal() == IDOK) {
        m_dFactor = dlg.m_dFactor;
        m_nCenterX = static_cast<int>(dlg.m_nXCenter);
        m_nCenterY = dlg.m_nYCenter;
    }
    return true;
}

bool CQnCadZoomProcessor::ProcessCode()
{
    CDib* input = GetDibFromInputSlot(0);
    const int w = input->Width(), h = input->Height();
    if (CDib* output = NewFrame(w, h)) {
        const int cx = m_nCenterX < 0 ? w / 2 : m_nCenterX;
        const int cy = m_nCenterY < 0 ? h / 2 : m_nCenterY;
        const double f = m_dFactor > 0 ? m_dFactor : 1.0;
        const double offX = cx - w / (2 * f), offY = cy - h / (2 * f);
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

bool CQnCadResizeProcessor::ProcessCode()
{
    CDib* input = GetDibFromInputSlot(0);
    // A size the frame cannot take leaves it without pixels; the base then
    // drops it.
    CDib* output = new CDib;
    if (output->Create24Bits(m_nWidth, m_nHeight, NULL)) {
        CDibDC dc(NULL, output);
        CRect all(0, 0, m_nWidth, m_nHeight);
        input->Draw(&dc, all);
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

bool CQnCadHorizontalFlipProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage(frame).HorizontalFlip();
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
    CDibImage(frame).VerticalFlip();
    PassOn(frame);
    return true;
}

// Mirrors -------------------------------------------------------------------

void QnFoldRows(CDibImage& image)
{
    const int w = image.Width(), h = std::abs(image.Height());
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, image.GetPixel(x, h - 1 - y));
}

void QnFoldColumns(CDibImage& image)
{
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
    CDib* output = new CDib;
    if (output->Create24Bits(r.Width(), r.Height(), NULL)) {
        CDibDC from(NULL, input), to(NULL, output);
        for (int i = 0; i < r.Height(); ++i)
            for (int j = 0; j < r.Width(); ++j)
                to.SetPixel(j, i, from.GetPixel(r.left + j, r.top + i));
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

bool CQnCadAlignImagesProcessor::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    ar << m_nStartX << m_nStartY << m_nRange;
    return true;
}

bool CQnCadAlignImagesProcessor::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    ar >> m_nStartX >> m_nStartY >> m_nRange;
    return true;
}

bool CQnCadAlignImagesProcessor::ConfigSelf()
{
    CParameterDlg dlg;
    dlg.SetInfoText("X Y N\nX=Starting displacement X\nY=Starting displacement Y\nN=Maximum displacement");
    dlg.SetTitle("Alignment Parameters");
    dlg.SetNumberOfParameter(3);
    dlg.BufferValue().Format("%d %d %d", m_nStartX, m_nStartY, m_nRange);
    dlg.DoModal();
    std::sscanf((LPCTSTR)dlg.BufferValue(), "%d %d %d", &m_nStartX, &m_nStartY, &m_nRange);
    return true;
}

bool CQnCadAlignImagesProcessor::ProcessCode()
{
    CDib* a = GetDibFromInputSlot(0);
    CDib* b = GetDibFromInputSlot(1);
    const int w = std::min(a->Width(), b->Width());
    const int h = std::min(a->Height(), b->Height());
    if (m_nStartX < 0 || m_nStartX >= w)
        m_nStartX = 0;
    if (m_nStartY < 0 || m_nStartY >= h)
        m_nStartY = 0;
    if (CDib* output = NewFrame(w, h)) {
        CDibImage ia(a), ib(b), io(output);
        const int X = m_nStartX, Y = m_nStartY, N = m_nRange;
        double best = FLT_MAX;
        int bx = 0, by = 0;
        for (int dy = Y - N; dy <= Y + N; ++dy)
            for (int dx = X - N; dx <= X + N; ++dx) {
                // Only the overlap under this shift is compared.
                const int x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
                const int y0 = std::max(0, -dy), y1 = std::min(h, h - dy);
                if (x0 >= x1 || y0 >= y1)
                    continue; // no pixel has a partner: no mean to compare
                double sum = 0.0;
                long long count = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        sum += std::abs(int(ib.GetGrayPixel(x, y)) - int(ia.GetGrayPixel(x + dx, y + dy)));
                        ++count;
                    }
                const double mean = sum / count;
                if (mean < best) {
                    best = mean;
                    bx = dx;
                    by = dy;
                }
            }
        const int x0 = std::max(0, -bx), x1 = std::min(w, w - bx);
        const int y0 = std::max(0, -by), y1 = std::min(h, h - by);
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

CQnCadStereoDisparityProcessor::~CQnCadStereoDisparityProcessor()
{
    m_costTable.Empty();
    m_sumTable.Empty();
}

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
            Match(a, b, output);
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

void CQnCadStereoDisparityProcessor::Match(CDib* a, CDib* b, CDib* output)
{
    CDibImage ia(a), ib(b), io(output);
    const int w = ia.Width(), h = ia.Height();
    const int shifts = w / 2;
    // A negative half width counts nothing, one past the row counts all of
    // it; either way every index below stays inside the row.
    const int half = std::clamp(HalfWidth(), 0, w);
    m_costTable.Create(w, shifts, nullptr);
    m_sumTable.Create(w, shifts, nullptr);
    std::vector<int> greyA(w), greyB(w);
    // Per x, the smallest window cost so far and the shift that gave it.
    std::vector<short> bestCost(w);
    std::vector<int> bestShift(w);
    for (int y = 0; y < h; ++y) {
        if (shifts == 0) {
            // Narrower than two pixels: no shift to try.
            for (int x = 0; x < w; ++x)
                io.SetGrayPixel(x, y, 0);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            greyA[x] = ia.GetGrayPixel(x, y);
            greyB[x] = ib.GetGrayPixel(x, y);
        }
        for (int d = 0; d < shifts; ++d) {
            short* cost = &m_costTable.At(0, d);
            short* sum = &m_sumTable.At(0, d);
            for (int x = 0; x < w; ++x)
                cost[x] = x < d ? short(255) : short(std::abs(greyA[x] - greyB[x - d]));
            sum[0] = cost[0];
            for (int x = 1; x < w; ++x)
                sum[x] = Wrap16(sum[x - 1] + cost[x]);
            // Positions max(x - h, 0) + 1 .. min(x + h, W - 1): a difference
            // of two running sums, whatever the window.
            for (int x = 0; x < w; ++x)
                cost[x] = Wrap16(sum[std::min(x + half, w - 1)] - sum[std::max(x - half, 0)]);
            // d rises, and only a strictly smaller cost wins: the smallest d
            // of equal costs stays.
            for (int x = 0; x < w; ++x)
                if (d == 0 || cost[x] < bestCost[x]) {
                    bestCost[x] = cost[x];
                    bestShift[x] = d;
                }
        }
        for (int x = 0; x < w; ++x) {
            short& c = m_costTable.At(x, bestShift[x]);
            c = std::clamp<short>(c, 0, 255);
            io.SetGrayPixel(x, y, static_cast<BYTE>(c & 0xFF));
        }
    }
}
