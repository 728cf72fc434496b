// The rasteriser: every GDI primitive on a DC, in device coordinates, with
// GDI's pixel rules (end pixel of a line not drawn, right and bottom edges of
// rectangles exclusive, binary and ternary raster operations). Private.
#pragma once

#include "gdiobject.h"

#include <cstdint>
#include <vector>

namespace qn::gdi {

// A decoded image, top-down, 0xffRRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> px;
};

void Polyline(DcImpl& dc, const POINT* pts, int n, bool closed);
void FillPolygon(DcImpl& dc, const POINT* pts, int n);
void Rectangle(DcImpl& dc, RECT r);
void FillRectBrush(DcImpl& dc, RECT r, const GdiObject* brush);
void FrameRectBrush(DcImpl& dc, RECT r, const GdiObject* brush);
void InvertFocusFrame(DcImpl& dc, RECT r);
void EllipseShape(DcImpl& dc, RECT box, bool fill);
// kind 0 arc, 1 pie
void ArcShape(DcImpl& dc, RECT box, POINT start, POINT end, int kind);
COLORREF SetPixel(DcImpl& dc, int x, int y, COLORREF c);
COLORREF GetPixel(DcImpl& dc, int x, int y);
// Source-less or sourced ternary raster operation over a destination
// rectangle; `src` null means no source (patterns and destination only).
bool Blit(DcImpl& dst, int x, int y, int w, int h, const Image* src, int sx, int sy, int sw, int sh, DWORD rop,
          bool srcMono, COLORREF srcBk);
// A same-size copy (SRCCOPY) of a bottom-up or top-down 24-bit DIB's pixels,
// source rectangle at (sx, sy) counted from the top row; false when the DC's
// surface is monochrome (the caller takes the general path).
bool CopyDib24(DcImpl& dc, int x, int y, int w, int h, const unsigned char* bits, int dibWidth, int dibHeight,
               bool bottomUp, int sx, int sy);
// Stretches an image with a one-bit mask (alpha 0 transparent) onto
// w x h device pixels at (x, y), nearest neighbour. kMasked leaves the
// destination alone under transparent pixels; kMaskOnly blackens the
// opaque ones and leaves the rest; kImageOnly copies every pixel, the
// transparent ones black.
enum class MaskedMode { kMasked, kMaskOnly, kImageOnly };
void DrawMasked(DcImpl& dc, int x, int y, int w, int h, const Image& img, MaskedMode mode);
// Copies the part of a rectangle of a DC's surface that is on the surface;
// `offset` receives where that part starts within the rectangle.
Image Grab(DcImpl& dc, int x, int y, int w, int h, bool* mono, POINT* offset);
void TextRun(DcImpl& dc, int x, int y, const char* text, int n, const RECT* clip, bool opaqueBox);
std::vector<POINT> FlattenBezier(const POINT* pts, int n);

} // namespace qn::gdi
