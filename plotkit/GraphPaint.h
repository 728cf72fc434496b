// Drawing helpers shared by the graphs: scope objects that select GDI state
// into a device context and put the previous state back, and the two shapes
// more than one graph draws. Private to PlotKit.
#pragma once

#include "qnmfcgui.h"

#include <vector>

namespace plotkit {

// The graphs' text state: an 8-point font of the default face, transparent
// background and the given text colour.
class CTextScope {
public:
    CTextScope(CDC* pDC, COLORREF textColor);
    ~CTextScope();
    CTextScope(const CTextScope&) = delete;
    CTextScope& operator=(const CTextScope&) = delete;

private:
    CDC* m_pDC;
    CFont m_font;
    CFont* m_pOldFont;
    int m_oldBkMode;
    COLORREF m_oldTextColor;
};

// A 1-pixel pen of a style and colour, selected for the scope.
class CPenScope {
public:
    CPenScope(CDC* pDC, int style, COLORREF color);
    ~CPenScope();
    CPenScope(const CPenScope&) = delete;
    CPenScope& operator=(const CPenScope&) = delete;

private:
    CDC* m_pDC;
    CPen m_pen;
    CPen* m_pOldPen;
};

// A solid brush of a colour, selected for the scope.
class CBrushScope {
public:
    CBrushScope(CDC* pDC, COLORREF color);
    ~CBrushScope();
    CBrushScope(const CBrushScope&) = delete;
    CBrushScope& operator=(const CBrushScope&) = delete;

private:
    CDC* m_pDC;
    CBrush m_brush;
    CBrush* m_pOldBrush;
};

// Prints text at (x, y) in the current text state.
void PrintText(CDC* pDC, int x, int y, const char* text);

// A vertical line from (x, zeroRow) to every point, with the current pen.
void DrawBars(CDC* pDC, const std::vector<CPoint>& points, int zeroRow);

// The polygon of an area graph: (left, zeroRow), the points, (x of the last
// point, zeroRow). The points must not be empty.
void BuildArea(const std::vector<CPoint>& points, int left, int zeroRow,
               std::vector<CPoint>& polygon);

// Polyline and Polygon over an array of CPoint.
void DrawPolyline(CDC* pDC, const std::vector<CPoint>& points);
void DrawPolygon(CDC* pDC, const std::vector<CPoint>& points);

} // namespace plotkit
